// Streaming through the texture upload queue: 512 MB of texture resource files on tmpfs
// (256 files of a 512 x 1024 RGBA texture, 2 MB each) read, and uploaded to the null device,
// with a 16 MB ring and a 2 ms slice. Baseline in the same binary: a sequential pread of the
// same files into one buffer. Target: at least 0.8x the baseline's bytes per second, and a
// p99 step (the counter StepP99Ms) within the slice plus one upload.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "bench/main_thread_memory.h"
#include "core/threads/performance_counter.h"
#include "files/file_read_thread.h"
#include "files/file_system.h"
#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"
#include "graphics/texture/texture_upload_queue.h"

namespace {

// Measures how fast texture files travel from disk reads through the upload queue to a device,
// next to plain reads of the same files. Files() writes the test files on first use and removes
// them at process exit, and both benchmarks share them. StartOnce() must run before the queue
// benchmark fetches the device, since it sets that device. Each iteration submits one request per
// file, then alternates Step and WaitCurrentSlot until the last request is done.
constexpr int32_t FileCount = 256;
constexpr int32_t Width = 512;
constexpr int32_t Height = 1024;
// 512 * 1024 * 4 = 2,097,152 bytes, used as the file size, the request's data size and the
// baseline's buffer size, so they must change together.
constexpr uint32_t FileBytes = uint32_t(Width) * Height * 4;
constexpr int32_t TimeSliceMs = 2;
constexpr int32_t RingMB = 16;

struct StreamingFiles {
    std::string folder;
    std::vector<std::string> paths;

    StreamingFiles()
    {
        char name[] = "/dev/shm/texture_streaming_XXXXXX";
        // mkdtemp replaces the X characters in place, which is why name is a writable array and
        // not a pointer to a literal. If it fails, the files go straight into /tmp.
        folder = mkdtemp(name) != nullptr ? name : "/tmp";
        std::vector<uint8_t> bytes(FileBytes);
        for (size_t index = 0; index < bytes.size(); ++index)
            bytes[index] = uint8_t(index * 31);
        for (int32_t file = 0; file < FileCount; ++file) {
            paths.push_back(folder + "/texture" + std::to_string(file) + ".resource");
            const int descriptor = open(paths.back().c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
            // A short write counts as a failure too, since a truncated file would make the later
            // reads come up short.
            if (descriptor < 0 || write(descriptor, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
                abort();
            close(descriptor);
        }
    }
    ~StreamingFiles()
    {
        // The files go first, because rmdir removes only an empty directory.
        for (const std::string& path : paths)
            unlink(path.c_str());
        rmdir(folder.c_str());
    }
};

StreamingFiles& Files()
{
    static StreamingFiles files;
    return files;
}

void StartOnce()
{
    // The benchmark library may call a benchmark function several times while it settles the
    // iteration count. The static keeps the file system, read thread and device from being created
    // again on each call.
    static const bool started = [] {
        EnsureMainThreadMemory();
        FileSystem::Create();
        FileReadThread::Create();
        SetRealGraphicsDevice(CreateNullGraphicsDevice());
        return true;
    }();
    (void)started;
}

void BM_StreamThroughUploadQueue(benchmark::State& state)
{
    StartOnce();
    StreamingFiles& files = Files();
    GraphicsDevice& device = *GetRealGraphicsDevice();
    TextureUploadQueue queue;
    std::vector<TextureUploadHandle> handles(FileCount);
    std::vector<double> steps;
    for (auto _ : state) {
        for (int32_t file = 0; file < FileCount; ++file) {
            TextureUploadRequest* request = queue.AcquireRequest();
            // Ids run from 1 to 256, so no request carries the id 0.
            request->textureId = uint32_t(file + 1);
            request->width = request->gpuWidth = Width;
            request->height = request->gpuHeight = Height;
            request->format = 4;
            request->dataSize = request->streamSize = FileBytes;
            // The pointer refers to a string in the static StreamingFiles, which outlives the
            // queue and its requests.
            request->path = files.paths[size_t(file)].c_str();
            handles[size_t(file)] = queue.Submit(request);
        }
        // Only the last handle is polled: its completion is taken as the end of the whole batch.
        while (!TextureUploadQueue::IsDone(handles.back())) {
            const int64_t start = ReadPerformanceCounter();
            queue.Step(device, TimeSliceMs, RingMB, 0);
            // Only Step is inside the measured span. The wait below counts towards the benchmark's
            // total time but not towards the step percentile. Dividing nanoseconds by 1e6 gives
            // milliseconds.
            steps.push_back(double(TicksToNanoseconds(ReadPerformanceCounter() - start)) / 1e6);
            queue.WaitCurrentSlot();
        }
    }
    queue.Step(device, TimeSliceMs, RingMB, 0);
    std::sort(steps.begin(), steps.end());
    // Needs the sorted order from the line above. With 1000 steps it picks index 990; with a
    // single step, index 0.
    state.counters["StepP99Ms"] = steps.empty() ? 0.0 : steps[std::min(steps.size() - 1, steps.size() * 99 / 100)];
    state.SetBytesProcessed(state.iterations() * int64_t(FileCount) * FileBytes);
}

void BM_SequentialPreadBaseline(benchmark::State& state)
{
    StreamingFiles& files = Files();
    std::vector<uint8_t> buffer(FileBytes);
    for (auto _ : state) {
        for (const std::string& path : files.paths) {
            const int descriptor = open(path.c_str(), O_RDONLY);
            if (descriptor < 0 || pread(descriptor, buffer.data(), buffer.size(), 0) != ssize_t(buffer.size()))
                abort();
            close(descriptor);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(FileCount) * FileBytes);
}

}  // namespace

// Wall-clock time is needed here: the default, the CPU time of the benchmark's thread, would leave
// out the time spent waiting for reads.
BENCHMARK(BM_StreamThroughUploadQueue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SequentialPreadBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
