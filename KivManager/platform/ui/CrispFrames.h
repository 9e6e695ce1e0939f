#pragma once

// Frame lines that stay on screen at any display scale. The toolkit's own
// style draws a frame's one-pixel border on the frame's edge; at a scale of
// 1.5 a frame that starts on an odd position then has its edge on half a
// device pixel, outside the area the frame paints, and the top border line
// is lost (the bottom one doubles). The program's style draws the border
// half a pixel inside the frame instead, one device pixel wide.
namespace CrispFrames {

// Wraps the application's style (once; call after the application object
// exists). Styles other than the toolkit's plain one are left as they are.
void install();

} // namespace CrispFrames
