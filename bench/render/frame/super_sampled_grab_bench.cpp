// The super-sampled screen capture of the sample's lit scene on the OpenGL device at 640 x 360:
// ScreenCapture::Grab at factor 2, inside a frame as the frame loop's capture slot runs it, with
// its four renders through the display slot at sub-pixel camera offsets, their read-backs
// interleaved into the 1280 x 720 image and the cameras, limits and biases put back. The
// baseline, in the same frame framing, is four plain renders of the display and four read-backs
// of the whole back buffer done here. Target: at most 1.1x the baseline.

#include <benchmark/benchmark.h>

#include "bench/render/frame/sample_engine.h"
#include "graphics/image_buffer.h"
#include "render/screen_capture.h"
#include "runtime/frame_loop.h"
#include "runtime/frame_service_slots.h"

namespace {

constexpr int32_t Factor = 2;
constexpr int32_t TileCount = Factor * Factor;

// The engine started and one frame of the scene played, so every camera and resource exists.
GraphicsDevice* StartWithOneFrame()
{
    GraphicsDevice* device = StartSampleEngineOnce();
    if (device != nullptr)
        FrameLoop::RunFrame();
    return device;
}

void BM_SuperSampledGrab(benchmark::State& state)
{
    GraphicsDevice* device = StartWithOneFrame();
    if (device == nullptr) {
        state.SkipWithError("the engine did not start on the OpenGL device");
        return;
    }
    ImageBuffer image;
    for (auto _ : state) {
        device->BeginFrameRendering();
        const bool grabbed = ScreenCapture::Grab(Factor, image);
        device->PresentFrame();
        if (!grabbed) {
            state.SkipWithError("the capture failed");
            return;
        }
        benchmark::DoNotOptimize(image.Data());
    }
}
BENCHMARK(BM_SuperSampledGrab)->Unit(benchmark::kMillisecond);

void BM_FourRendersAndReadBacks(benchmark::State& state)
{
    GraphicsDevice* device = StartWithOneFrame();
    const auto drawDisplay = GetRenderFrameSlots().DrawDisplay;
    const ScreenManager* screen = ScreenManager::Get();
    if (device == nullptr || drawDisplay == nullptr || screen == nullptr) {
        state.SkipWithError("the engine did not start on the OpenGL device");
        return;
    }
    const int32_t width = screen->GetWidth();
    const int32_t height = screen->GetHeight();
    ImageBuffer tile;
    if (!tile.Allocate(width, height, ImageFormat::RGBA32)) {
        state.SkipWithError("no tile image");
        return;
    }
    for (auto _ : state) {
        device->BeginFrameRendering();
        for (int32_t render = 0; render < TileCount; ++render) {
            drawDisplay(0);
            benchmark::DoNotOptimize(device->ReadPixels(0, 0, width, height, tile.Data()));
        }
        device->PresentFrame();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FourRendersAndReadBacks)->Unit(benchmark::kMillisecond);

}  // namespace
