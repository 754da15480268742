// The screen and input mirror's frame step at 1280 x 720 on the OpenGL device (headless Mesa),
// with this process as the producer: the block and its lock are made as a launcher makes them
// and the header asks for the screen's size, so each step takes the lock, reads the back buffer
// into the shared frame area, sets every alpha and applies the (empty) events. The baseline is
// the device's read-back of the same rectangle into private memory. Target: at most 1.05x.
// The alpha pass alone beside memcpy of the frame's 3,686,400 bytes: at most 1.5x.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/main_thread_memory.h"
#include "bench/memcpy_baseline.h"
#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_backends.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/screen_manager.h"
#include "modules/vr/mirror/mirror_block.h"
#include "modules/vr/mirror/screen_input_mirror.h"

namespace {

constexpr int32_t Width = 1280;
constexpr int32_t Height = 720;
constexpr uint64_t FramePixels = uint64_t(Width) * Height;

// The OpenGL device at the frame's size, current on this thread, once per process; null when
// no context can be made.
GraphicsDevice* DeviceOnce()
{
    static GraphicsDevice* device = [] {
        EnsureMainThreadMemory();
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        GraphicsDevice* made = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
        if (made == nullptr)
            return made;
        SetRealGraphicsDevice(made);
        SetThreadGraphicsDevice(made);
        ResizeOpenGLBackBuffer(made, Width, Height);
        ScreenManager::Create(Width, Height);
        return made;
    }();
    return device;
}

// The producer's side: the numbered block (mode 0600) and its lock, removed when it goes.
class Producer {
public:
    Producer() : name(std::string(ScreenInputMirror::NamePrefix) + "bench-" + std::to_string(getpid()))
    {
        const int fd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            made = ftruncate(fd, MirrorBlock::TotalBytes) == 0;
            close(fd);
        }
        lock = sem_open(LockPath().c_str(), O_CREAT | O_EXCL, S_IRUSR | S_IWUSR, 1);
    }
    ~Producer()
    {
        if (lock != SEM_FAILED) {
            sem_close(lock);
            sem_unlink(LockPath().c_str());
        }
        shm_unlink(("/" + name).c_str());
    }
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;

    bool Ready() const { return made && lock != SEM_FAILED; }
    const std::string& Name() const { return name; }

private:
    std::string LockPath() const { return "/" + name + MirrorBlock::LockSuffix; }

    std::string name;
    bool made = false;
    sem_t* lock = SEM_FAILED;
};

void BM_MirrorFrameStep(benchmark::State& state)
{
    GraphicsDevice* device = DeviceOnce();
    if (device == nullptr) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    Producer producer;
    MirrorBlock block(MirrorBlock::FrameBytes, false, producer.Name());
    if (!producer.Ready() || !block.Open() || !block.HasLock()) {
        state.SkipWithError("the mirror block or its lock could not be made");
        return;
    }
    block.Write(MirrorBlock::WidthOffset, Width);
    block.Write(MirrorBlock::HeightOffset, Height);
    block.Write(MirrorBlock::MouseActionOffset, ScreenInputMirror::ActionNone);
    for (auto _ : state) {
        ScreenInputMirror::StepBlock(block);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FramePixels * 4));
}
BENCHMARK(BM_MirrorFrameStep)->Unit(benchmark::kMicrosecond);

void BM_ReadPixelsIntoPrivateMemory(benchmark::State& state)
{
    GraphicsDevice* device = DeviceOnce();
    if (device == nullptr) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    std::vector<uint8_t> pixels(FramePixels * 4);
    for (auto _ : state) {
        benchmark::DoNotOptimize(device->ReadPixels(0, 0, Width, Height, pixels.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FramePixels * 4));
}
BENCHMARK(BM_ReadPixelsIntoPrivateMemory)->Unit(benchmark::kMicrosecond);

void BM_MirrorAlphaPass(benchmark::State& state)
{
    std::vector<uint8_t> pixels(FramePixels * 4, 0x40);
    for (auto _ : state) {
        ScreenInputMirror::MakeOpaque(pixels.data(), FramePixels);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FramePixels * 4));
}
BENCHMARK(BM_MirrorAlphaPass)->Unit(benchmark::kMicrosecond);

void BM_MemcpyOfTheFrame(benchmark::State& state)
{
    RunMemcpyBaseline(state, std::vector<uint8_t>(FramePixels * 4, 0x40));
}
BENCHMARK(BM_MemcpyOfTheFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
