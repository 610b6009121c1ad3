// The renderer chosen before one is made: the software renderer wherever
// an accelerated one's GL could only rasterise on the processor.

#include <gtest/gtest.h>

#include "platform/window/renderer_choice.hpp"

using namespace firedemo::window;

namespace {

// Each row fills a GlSigns by hand and checks the verdict, so no display or GPU is needed to run
// these tests. The rows pair up so that a single sign turns the answer, and fields left out of a
// row keep their defaults. The second test judges renderer names given as plain strings.
TEST(RendererChoice, SoftwareWhereGlCanOnlyBeAProcessorRasteriser) {
  const struct {
    GlSigns signs;
    bool software;
    const char* what;
  } rows[] = {
      {{.gpuDevice = true, .x11 = true, .serverDirect = true}, false, "a GPU and an X server with DRI"},
      {{.gpuDevice = true, .x11 = false}, false, "a GPU under Wayland"},
      {{.gpuDevice = true, .x11 = true, .serverDirect = false}, true, "a virtual X server on a machine with a GPU"},
      {{.gpuDevice = false, .x11 = true, .serverDirect = true}, true, "no GPU device at all"},
      {{.gpuDevice = false, .x11 = false}, true, "Wayland without a GPU"},
      {{.softwareForced = true, .gpuDevice = true, .x11 = true, .serverDirect = true}, true, "software GL asked for"},
  };
  for (const auto& r : rows) EXPECT_EQ(glIsSoftware(r.signs), r.software) << r.what;
}

// Both hardware names must be refused, and the first of them contains "LLVM" just as llvmpipe's
// does, so that word alone cannot decide.
TEST(RendererChoice, NamesOfProcessorRasterisers) {
  EXPECT_TRUE(namesSoftwareRasteriser("llvmpipe (LLVM 15.0.6, 256 bits)"));
  EXPECT_TRUE(namesSoftwareRasteriser("softpipe"));
  EXPECT_TRUE(namesSoftwareRasteriser("Mesa X11 swrast"));
  EXPECT_FALSE(namesSoftwareRasteriser("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)"));
  EXPECT_FALSE(namesSoftwareRasteriser("NVIDIA GeForce GTX 1080/PCIe/SSE2"));
}

}  // namespace
