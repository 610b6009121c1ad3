// The least SDL2 program that shows a picture: the video subsystem alone, a
// window and its own surface (no renderer, no OpenGL), a 320 x 200 picture
// put into it with SDL_BlitScaled 10 times a second. Run by
// tools/measure-startup and bench/window-cost beside the demo, as the floor
// of what SDL itself costs; ended with SIGTERM.
//
//   sdl_least WIDTH HEIGHT

#include <SDL.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const int width = argc == 3 ? std::atoi(argv[1]) : 0;
  const int height = argc == 3 ? std::atoi(argv[2]) : 0;
  if (width < 1 || height < 1 || width > 16384 || height > 16384) {
    std::fputs("usage: sdl_least WIDTH HEIGHT (1 to 16384 each)\n", stderr);
    return 2;
  }
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the window's own frame, not a GL texture
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "sdl_least: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("sdl_least", 0, 0, width, height, 0);
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, 320, 200, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
  if (picture == nullptr || surface == nullptr) {
    std::fprintf(stderr, "sdl_least: %s\n", SDL_GetError());
    return 1;
  }
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (std::uint32_t frame = 0;; ++frame) {
    for (SDL_Event event; SDL_PollEvent(&event) != 0;) {
      if (event.type == SDL_QUIT) return 0;
    }
    // A picture that changes every frame and has no black pixel.
    for (int y = 0; y < 200; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(picture->pixels) + y * picture->pitch);
      for (int x = 0; x < 320; ++x) row[x] = 0xFF000080u | ((y + frame) & 0xFFu) << 16 | (x & 0xFFu) << 8;
    }
    surface = SDL_GetWindowSurface(window);
    if (surface != nullptr) {
      SDL_BlitScaled(picture, nullptr, surface, nullptr);
      SDL_UpdateWindowSurface(window);
    }
    next.tv_nsec += 100'000'000;
    if (next.tv_nsec >= 1'000'000'000) next.tv_nsec -= 1'000'000'000, ++next.tv_sec;
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
}
