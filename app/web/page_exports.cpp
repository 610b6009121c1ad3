// What the page's script calls: a session from the page's settings, its runs
// stepped once an animation frame, the presented frame, the keys and the
// picture's layout. The script holds the session's address; nothing here is
// global.

#include <emscripten.h>

#include <cstdint>

#include "app/web/page_run.hpp"

using firedemo::web::PageKeyEvent;
using firedemo::web::PageRun;
using firedemo::web::PageSession;

extern "C" {

EMSCRIPTEN_KEEPALIVE PageSession* firedemo_open(const char* fps, const char* seconds, const char* frames) {
  return new PageSession(fps, seconds, frames);
}

EMSCRIPTEN_KEEPALIVE void firedemo_close(PageSession* session) { delete session; }

// The screen's size in pixels, for the page's canvases.
EMSCRIPTEN_KEEPALIVE int firedemo_screen_width() { return firedemo::Screen::width; }
EMSCRIPTEN_KEEPALIVE int firedemo_screen_height() { return firedemo::Screen::height; }

EMSCRIPTEN_KEEPALIVE const char* firedemo_problem(PageSession* session) { return session->problem().c_str(); }

EMSCRIPTEN_KEEPALIVE void firedemo_start(PageSession* session) { session->start(); }

// A PageRun::Step; -1 without a run.
EMSCRIPTEN_KEEPALIVE int firedemo_step(PageSession* session) {
  PageRun* run = session->run();
  return run ? static_cast<int>(run->step(PageRun::Time::clock::now())) : -1;
}

// Milliseconds until the next frame is due; 0 without a run.
EMSCRIPTEN_KEEPALIVE double firedemo_wait(PageSession* session) {
  PageRun* run = session->run();
  return run ? run->millisecondsToNextFrame(PageRun::Time::clock::now()) : 0.0;
}

EMSCRIPTEN_KEEPALIVE long firedemo_frames(PageSession* session) {
  return session->run() ? session->run()->framesRun() : 0;
}

// The 64,000 palette indices of the last presented frame, row-major.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* firedemo_pixels(PageSession* session) {
  return session->run() ? session->run()->display().pixels() : nullptr;
}

// Its 256 colours as bytes red, green, blue, 255.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* firedemo_palette(PageSession* session) {
  return session->run() ? session->run()->display().palette().data() : nullptr;
}

// A keydown: bit 0 set when the page should keep the browser from acting on
// it, bit 1 when it toggles fullscreen. `modifiers`: 1 Shift, 2 Ctrl, 4 Alt,
// 8 meta, 16 Caps Lock.
EMSCRIPTEN_KEEPALIVE int firedemo_key(PageSession* session, const char* code, const char* key, int modifiers) {
  const auto action = firedemo::web::pageKeyAction(PageKeyEvent{.code = code,
                                                                 .key = key,
                                                                 .shift = (modifiers & 1) != 0,
                                                                 .ctrl = (modifiers & 2) != 0,
                                                                 .alt = (modifiers & 4) != 0,
                                                                 .meta = (modifiers & 8) != 0,
                                                                 .capsLock = (modifiers & 16) != 0});
  if (action.keystroke && session->run()) session->run()->type(*action.keystroke);
  return (action.preventDefault ? 1 : 0) | (action.toggleFullscreen ? 2 : 0);
}

// The layout for a window of width x height device pixels: six ints, the
// picture's x, y, width and height, then the two whole scaling factors.
EMSCRIPTEN_KEEPALIVE const int* firedemo_layout(PageSession* session, int width, int height) {
  static_assert(sizeof(firedemo::window::WindowLayout) == 6 * sizeof(int));
  return &session->layout(width, height).picture.x;
}

}  // extern "C"
