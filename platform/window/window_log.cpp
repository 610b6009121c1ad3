/*
 * Writes optional debug lines and supplies SDL's error text.
 */
#include "platform/window/window_log.hpp"

#include <SDL.h>

#include "platform/posix/io.hpp"

namespace firedemo::window {

void debugLine(const Environment& environment, const std::string& line) {
  if (environment.debug) posix::writeAll(2, "firedemo: " + line + "\n");
}

// Call right after the failure, since a later SDL error replaces the text.
std::string sdlReason() {
  const char* e = SDL_GetError();
  return e != nullptr && *e != '\0' ? e : "unknown SDL error";
}

}  // namespace firedemo::window
