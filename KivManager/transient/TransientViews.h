#pragma once

// Puts the transient view in the place of the session window's stand-in.
namespace TransientViews {

// The session windows made from now on get a transient view.
void install();

} // namespace TransientViews
