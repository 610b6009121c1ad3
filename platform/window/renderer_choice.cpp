/*
 * Gathers cheap signs about the GL driver and judges from them, without creating a GL context.
 * glSignsOf does the asking; glIsSoftware only weighs the answers.
 */
#include "platform/window/renderer_choice.hpp"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace firedemo::window {
namespace {

bool softwareForcedByEnvironment(const Environment& environment) {
  // Unset and empty count alike. The comparison is exact: "0" falls through to the driver name,
  // while "no" or "False" forces software.
  const std::string always = environment.libglAlwaysSoftware.value_or("");
  if (!always.empty() && always != "0" && always != "false") return true;
  return environment.galliumDriver && namesSoftwareRasteriser(*environment.galliumDriver);
}

// A render node or card of a DRM driver, or the NVIDIA driver's device.
bool gpuDeviceExists() {
  std::error_code ec;
  // With the error_code overloads a missing /dev/dri ends the loop instead of throwing, and the
  // NVIDIA device decides.
  for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("renderD") || name.starts_with("card")) return true;
  }
  return std::filesystem::exists("/dev/nvidia0", ec);
}

bool serverOffersDirectRendering(::Display* display) {
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(display, extension, &opcode, &event, &error) != 0) return true;
  }
  return false;
}

}  // namespace

bool namesSoftwareRasteriser(std::string_view n) {
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
    // Matches anywhere, minding case: "llvmpipe (LLVM 15)" is found, "LLVMpipe" is not.
    if (n.find(software) != std::string_view::npos) return true;
  }
  return false;
}

bool glIsSoftware(const GlSigns& s) {
  if (s.softwareForced || !s.gpuDevice) return true;
  // Off X11 a GPU device is enough; on X11 the server must offer direct rendering too.
  return s.x11 && !s.serverDirect;
}

GlSigns glSignsOf(SDL_Window* window, const Environment& environment) {
  GlSigns signs;
  signs.softwareForced = softwareForcedByEnvironment(environment);
  signs.gpuDevice = gpuDeviceExists();
  SDL_SysWMinfo info;
  // SDL checks this version before filling the struct, so it is set first.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    signs.x11 = true;
    signs.serverDirect = serverOffersDirectRendering(info.info.x11.display);
  }
  return signs;
}

}  // namespace firedemo::window
