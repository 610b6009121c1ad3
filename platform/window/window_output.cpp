#include "platform/window/window_output.hpp"

#include <cstring>

#include "platform/window/renderer_choice.hpp"
#include "platform/window/window_log.hpp"

namespace firedemo::window {
namespace {

// Whether the renderer is OpenGL on a software rasteriser.
bool drawsWithSoftwareGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr || std::strncmp(info.name, "opengl", 6) != 0) {
    return false;
  }
  using GetString = const unsigned char* (*)(unsigned int);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return false;
  constexpr unsigned int glRenderer = 0x1F01;  // GL_RENDERER; the renderer's context is current
  const auto* name = reinterpret_cast<const char*>(getString(glRenderer));
  return name != nullptr && namesSoftwareRasteriser(name);
}

}  // namespace

std::unique_ptr<WindowOutput> WindowOutput::create(SDL_Window* window, bool foreignWindow, Scaling scaling,
                                                   const Environment& environment, std::string& whyNot) {
  std::unique_ptr<WindowOutput> out(new WindowOutput(window, scaling, environment));
  if (!out->choose(foreignWindow, whyNot)) return nullptr;
  if (foreignWindow) out->clearToBlack();  // another program's window shows what it last held until the first frame
  return out;
}

WindowOutput::~WindowOutput() {
  painter_.reset();
  soft_.reset();
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
}

bool WindowOutput::choose(bool foreignWindow, std::string& whyNot) {
  // OpenGL rasterised on the processor (no GPU driver, or a virtual X
  // server) costs several times the processor time of painting the
  // window's own pixels, and has no vsync to offer either. Where the signs
  // say GL would be such a rasteriser, the frames are painted straight into
  // the window's surface; where they are wrong, the accelerated renderer's
  // own name says so. A renderer the user chose stays.
  const bool chosen = environment_.renderDriverChosen;
  const bool x11 = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;  // SDL puts a surface into it without GL
  const bool wayland = std::strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0;
  const bool softwareGl = !chosen && (x11 || wayland) && glIsSoftware(glSignsOf(window_, environment_));
  // Memory refused for the window's surface ends the run: OpenGL on the
  // processor needs more of it still, and its driver does not survive the
  // lack.
  std::string refused;
  if (softwareGl && x11) paintSurface(refused);
  if (!refused.empty()) {
    whyNot = refused;
    return false;
  }
  // SDL draws a Wayland window only with OpenGL: without a GPU the picture
  // goes to the compositor in shared memory.
  if (softwareGl && wayland && !foreignWindow) {
    std::string why;
    shm_ = WaylandShmOutput::create(window_, why);
    if (shm_) soft_.emplace(*shm_, scaling_);
    else debugLine(environment_, "no shared-memory window: " + why);
  }
  if (soft_) {
    debugLine(environment_, shm_ ? "painting into shared memory" : "painting into the window's surface");
    return true;
  }
  if (softwareGl && x11) renderer_ = createSoftwareRenderer();
  if (renderer_ == nullptr) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ != nullptr && !chosen && x11 && drawsWithSoftwareGl(renderer_)) {
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
      paintSurface(refused);
      if (soft_) return true;
      if (!refused.empty()) {
        whyNot = refused;
        return false;
      }
      renderer_ = createSoftwareRenderer();
    }
  }
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) {
    whyNot = "cannot draw in the window: " + sdlReason();
    return false;
  }
  SDL_RenderSetVSync(renderer_, 1);  // where the renderer has it; no tearing
  if (SDL_RendererInfo info{}; SDL_GetRendererInfo(renderer_, &info) == 0) {
    debugLine(environment_, std::string("drawing with SDL's ") + info.name + " renderer");
  }
  painter_.emplace(renderer_, scaling_);
  return true;
}

// The frames painted into the window's own surface, where it has one of
// 32-bit pixels.
void WindowOutput::paintSurface(std::string& refused) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the window's own frame, not a GL texture
  std::string why;
  surface_ = WindowSurfaceSink::create(window_, why, refused);
  if (surface_) soft_.emplace(*surface_, scaling_);
  else debugLine(environment_, "no painting into the window's surface: " + why);
}

void WindowOutput::clearToBlack() {
  if (renderer_ != nullptr) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
  } else if (SDL_Surface* s = surface_ ? SDL_GetWindowSurface(window_) : nullptr) {
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    SDL_UpdateWindowSurface(window_);
  }
}

SDL_Renderer* WindowOutput::createSoftwareRenderer() {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the window's own frame, not a GL texture
  return SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
}

bool WindowOutput::show(const Screen& screen) {
  if (soft_) {
    soft_->show(screen.pixels(), screen.palette());
    if (const std::string why = surface_ ? surface_->takeRefusal() : std::string(); !why.empty()) {
      debugLine(environment_, why + "; painting again at the next size");
    }
    return true;
  }
  if (!painter_->upload(screen)) return false;
  painter_->draw();
  return true;
}

std::string WindowOutput::failure() const {
  if (shm_ && !shm_->failure().empty()) return shm_->failure();
  return soft_ ? soft_->failure() : std::string();
}

void WindowOutput::showAgain() {
  if (soft_) soft_->showAgain();
  else if (painter_) painter_->draw();
}

}  // namespace firedemo::window
