#pragma once
// The message bar's rhythm and the pace the programs keep by default: a new
// line every ten frames, so at ten frames a second each line stays up for a
// second. The demo itself is unpaced; firedemo, the page, the server and the
// capture's GIF and video take this pace unless told otherwise.

namespace firedemo {

inline constexpr int framesPerMessageLine = 10;
inline constexpr int defaultFramesPerSecond = framesPerMessageLine;

}  // namespace firedemo
