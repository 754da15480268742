// The main-thread part of a 1920 x 1080 screen capture at factor 1 on the recording device:
// the read-back into the image and the hand-off to the writer thread (which encodes the PNG
// off the main thread; each iteration first waits, untimed, for the previous write). Beside
// it, memcpy of the same 8 MB. Target: at most 2 times the baseline.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/texture/screen_manager.h"
#include "render/screen_capture.h"

namespace {

constexpr int32_t Width = 1920;
constexpr int32_t Height = 1080;
constexpr size_t ImageBytes = size_t(Width) * Height * 4;

void BM_CaptureMainThread(benchmark::State& state)
{
    FileSystem::Create();
    ScreenManager::Create(Width, Height);
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
    SetThreadGraphicsDevice(device);
    char folder[] = "/tmp/capture_bench_XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(folder) + "/capture.png";
    for (auto _ : state) {
        state.PauseTiming();
        ScreenCapture::WaitForWriter();
        ScreenCapture::Request(path.c_str(), 1);
        state.ResumeTiming();
        ScreenCapture::GrabPending();
    }
    ScreenCapture::WaitForWriter();
    SetThreadGraphicsDevice(nullptr);
    DestroyGraphicsDevice(device);
    ScreenManager::Destroy();
    FileSystem::DeleteRecursive(folder);
    FileSystem::Destroy();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ImageBytes));
}
BENCHMARK(BM_CaptureMainThread)->Unit(benchmark::kMillisecond);

void BM_MemcpyBaseline(benchmark::State& state)
{
    std::vector<uint8_t> source(ImageBytes, 7);
    std::vector<uint8_t> destination(ImageBytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), ImageBytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ImageBytes));
}
BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
