#include "platform/window/wayland_shm.hpp"

#include <SDL_syswm.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "platform/posix/signals.hpp"

namespace firedemo::window {

// The largest buffer made: a bound on what a configure event can ask for
// (two of them at 8192 x 8192 are 512 MiB).
constexpr int maxSide = 8192;

struct WaylandShmOutput::Wayland {
  wl_display* display = nullptr;
  wl_surface* surface = nullptr;
  wl_event_queue* queue = nullptr;  // ours, apart from SDL's
  wl_shm* shm = nullptr;
  struct Buffer {
    wl_buffer* buffer = nullptr;
    bool busy = false;  // attached, not yet released by the compositor
    bool painted = false;  // holds a painting at this size
  };
  std::array<Buffer, 2> buffers{};
  wl_callback* frame = nullptr;  // asked for at the last commit, until the compositor wants the next frame
  void* memory = MAP_FAILED;
  std::size_t bytes = 0;

  void dropBuffers() {
    for (Buffer& b : buffers) {
      if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);  // a held one stays the compositor's
      b = {};
    }
    if (memory != MAP_FAILED) munmap(memory, bytes);
    memory = MAP_FAILED;
    bytes = 0;
  }

  ~Wayland() {
    dropBuffers();
    if (frame != nullptr) wl_callback_destroy(frame);
    if (shm != nullptr) wl_shm_destroy(shm);
    if (queue != nullptr) wl_event_queue_destroy(queue);
  }
};

namespace {

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
  auto* shm = static_cast<wl_shm**>(data);
  if (*shm == nullptr && std::strcmp(interface, wl_shm_interface.name) == 0)
    *shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener registryListener{onGlobal, onGlobalRemove};

void onRelease(void* data, wl_buffer*) { *static_cast<bool*>(data) = false; }
constexpr wl_buffer_listener bufferListener{onRelease};

void onFrameDone(void* data, wl_callback* callback, std::uint32_t) {
  wl_callback_destroy(callback);
  *static_cast<wl_callback**>(data) = nullptr;
}
constexpr wl_callback_listener frameListener{onFrameDone};

}  // namespace

WaylandShmOutput::WaylandShmOutput(SDL_Window* window) : window_(window), wl_(std::make_unique<Wayland>()) {}

WaylandShmOutput::~WaylandShmOutput() = default;

std::unique_ptr<WaylandShmOutput> WaylandShmOutput::create(SDL_Window* window, std::string& whyNot) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND) {
    whyNot = "not a Wayland window";
    return nullptr;
  }
  std::unique_ptr<WaylandShmOutput> out(new WaylandShmOutput(window));
  Wayland& wl = *out->wl_;
  wl.display = info.info.wl.display;
  wl.surface = info.info.wl.surface;
  wl.queue = wl_display_create_queue(wl.display);
  if (wl.queue == nullptr) {
    whyNot = "no Wayland event queue";
    return nullptr;
  }
  wl_registry* registry = wl_display_get_registry(wl.display);
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(registry), wl.queue);
  wl_registry_add_listener(registry, &registryListener, &wl.shm);
  {
    // The compositor answered SDL a moment ago; should it stop now, an end
    // signal still ends the program.
    const posix::EndSignals::AtOnce uninterruptible;
    wl_display_roundtrip_queue(wl.display, wl.queue);
  }
  wl_registry_destroy(registry);
  if (wl.shm == nullptr) {
    whyNot = "the compositor offers no shared memory";
    return nullptr;
  }
  return out;
}

namespace {

std::pair<int, int> pixelSize(SDL_Window* window) {
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window, &w, &h);
  return {std::clamp(w, 1, maxSide), std::clamp(h, 1, maxSide)};
}

}  // namespace

PixelTarget WaylandShmOutput::begin(bool& fresh) {
  Wayland& wl = *wl_;
  if (const auto [w, h] = pixelSize(window_); w != width_ || h != height_) {
    wl.dropBuffers();
    width_ = w;
    height_ = h;
    std::string whyNot;
    if (!makeBuffers(whyNot)) width_ = height_ = 0;  // tried again at the next frame
  }
  if (wl.memory == MAP_FAILED) return {};
  wl_display_dispatch_queue_pending(wl.display, wl.queue);  // releases SDL's reads brought in
  for (std::size_t i = 0; i < wl.buffers.size(); ++i) {
    auto& b = wl.buffers[i];
    if (b.busy) continue;
    fresh = !b.painted;
    b.painted = true;
    painting_ = i;
    const std::size_t one = wl.bytes / wl.buffers.size();
    return {reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(wl.memory) + i * one),
            static_cast<std::size_t>(width_) * 4, width_, height_};
  }
  return {};
}

bool WaylandShmOutput::makeBuffers(std::string& whyNot) {
  Wayland& wl = *wl_;
  const std::size_t stride = static_cast<std::size_t>(width_) * 4;
  const std::size_t one = stride * static_cast<std::size_t>(height_);
  // Memory refused (an address-space limit, a memory-hungry size) ends
  // the run with the size asked for.
  const auto refused = [&](int error) {
    if (error != ENOMEM && error != ENOSPC && error != EFBIG) return;
    failure_ = "no memory for the window's frames: 2 of " + std::to_string(width_) + " x " +
               std::to_string(height_) + " pixels, " + std::to_string((2 * one + (1 << 20) - 1) >> 20) + " MiB";
  };
  const int fd = memfd_create("firedemo-frame", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(2 * one)) != 0) {
    refused(errno);
    if (fd >= 0) close(fd);
    whyNot = "no shared memory for the frames";
    return false;
  }
  wl.memory = mmap(nullptr, 2 * one, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (wl.memory == MAP_FAILED) {
    refused(errno);
    close(fd);
    whyNot = "the frames' shared memory cannot be mapped";
    return false;
  }
  wl.bytes = 2 * one;
  wl_shm_pool* pool = wl_shm_create_pool(wl.shm, fd, static_cast<std::int32_t>(2 * one));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(pool), wl.queue);
  for (std::size_t i = 0; i < wl.buffers.size(); ++i) {
    auto& b = wl.buffers[i];
    b.buffer = wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(i * one), width_, height_,
                                         static_cast<std::int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(b.buffer), wl.queue);
    wl_buffer_add_listener(b.buffer, &bufferListener, &b.busy);
  }
  wl_shm_pool_destroy(pool);  // the buffers keep the memory
  close(fd);
  return true;
}

bool WaylandShmOutput::wantsFrame() {
  wl_display_dispatch_queue_pending(wl_->display, wl_->queue);  // what SDL's reads brought in
  if (wl_->frame == nullptr) return true;
  // A compositor that never asks again must not freeze the picture.
  return std::chrono::steady_clock::now() - committed_ > std::chrono::seconds(1);
}

void WaylandShmOutput::finish(const PictureRect& changed) {
  Wayland& wl = *wl_;
  auto& b = wl.buffers[painting_];
  if (b.buffer == nullptr || b.busy) return;
  // What differs from the buffer the compositor shows now: both hold the
  // same black around the picture.
  wl_surface_attach(wl.surface, b.buffer, 0, 0);
  wl_surface_damage_buffer(wl.surface, changed.x, changed.y, changed.width, changed.height);
  if (wl.frame != nullptr) wl_callback_destroy(wl.frame);
  wl.frame = wl_surface_frame(wl.surface);
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wl.frame), wl.queue);
  wl_callback_add_listener(wl.frame, &frameListener, &wl.frame);
  wl_surface_commit(wl.surface);
  committed_ = std::chrono::steady_clock::now();
  b.busy = true;
  wl_display_flush(wl.display);
}

}  // namespace firedemo::window
