#pragma once

// Puts the transient view in the place of the stand-ins of the session
// window and of the output sequence editor ("Details").
namespace TransientViews {

// The session windows and sequence editors made from now on get a
// transient view.
void install();

} // namespace TransientViews
