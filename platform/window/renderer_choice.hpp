#pragma once
// Which of SDL's renderers to make for the window, decided before making
// one: OpenGL on a processor rasteriser (no GPU, or a virtual X server)
// costs a driver load of some 80 ms and 75 MB and several times the
// processor time of SDL's own software renderer drawing straight into the
// window, so where the GL driver can only be such a rasteriser the software
// renderer is made at once.

#include <SDL.h>

#include <string_view>

#include "common/environment.hpp"

namespace firedemo::window {

// What the system says, cheaply, about the GL driver an accelerated
// renderer would get.
struct GlSigns {
  bool softwareForced = false;   // LIBGL_ALWAYS_SOFTWARE or GALLIUM_DRIVER names a software driver
  bool gpuDevice = false;        // a DRM device node or an NVIDIA device exists
  bool x11 = false;              // the window is on an X server
  bool serverDirect = false;     // the X server offers direct rendering (DRI3, DRI2 or NV-GLX)
};

// Whether an accelerated renderer's GL would be a processor rasteriser.
bool glIsSoftware(const GlSigns& signs);

// The signs for this window, from the environment, /dev and the X server's
// extensions (a round trip on SDL's connection).
GlSigns glSignsOf(SDL_Window* window, const Environment& environment);

// Whether a GL_RENDERER string names a processor rasteriser.
bool namesSoftwareRasteriser(std::string_view glRenderer);

}  // namespace firedemo::window
