// Sequential object-file reading: every object of a 64 MB object file (1 KB objects), in
// table order, through a BlockCacheReader over a FileReadCache (7168-byte blocks, read
// ahead by the file read thread) into one buffer, with the page cache warm. Baseline in the
// same run: a plain pread loop over the same byte ranges in 7168-byte pieces into one
// buffer. Target: at most 2 times the baseline (the read-ahead hides the thread hand-off).
// A second variant reads each object word by word, as a class of 32-bit fields does, to
// show what the stream context adds on top.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/main_thread_memory.h"
#include "bench/serialize/bench_object_file.h"
#include "files/cache/file_read_cache.h"
#include "files/file_read_thread.h"
#include "files/file_system.h"
#include "serialize/object_file.h"
#include "serialize/stream_read_transfer.h"

namespace {

constexpr uint32_t ObjectSize = 1024;
constexpr uint32_t ObjectCount = 64 * 1024;  // 64 MB of object data
constexpr uint32_t BlockSize = FileReadCache::ObjectFileBlockSize;

// The file, its object table and the engine services, made once for both benchmarks.
struct BenchFile {
    BenchFile()
    {
        EnsureMainThreadMemory();
        FileSystem::Create();
        FileReadThread::Create();
        path = WriteBenchObjectFile("object_file_bench", 310, ObjectCount, ObjectSize);
        ObjectFile* file = ObjectFile::Create();
        if (file->Open(path.c_str(), nullptr, BlockSize, 0, 0, 0, -1) == ObjectFileOpened) {
            for (const ObjectEntry& entry : file->Objects())
                ranges.push_back({entry.start, entry.size});
        }
        file->Release();
    }
    ~BenchFile()
    {
        std::remove(path.c_str());
        FileReadThread::Destroy();
        FileSystem::Destroy();
    }
    struct Range {
        uint32_t start;
        uint32_t size;
    };
    std::string path;
    std::vector<Range> ranges;
};

BenchFile& Bench()
{
    static BenchFile bench;
    return bench;
}

void BM_ObjectFile_SequentialReadThroughFileReadCache(benchmark::State& state)
{
    BenchFile& bench = Bench();
    if (bench.ranges.size() != ObjectCount) {
        state.SkipWithError("the object file did not open");
        return;
    }
    std::vector<uint8_t> buffer(ObjectSize);
    for (auto _ : state) {
        FileReadCache cache(bench.path.c_str(), BlockSize);
        for (const BenchFile::Range& range : bench.ranges) {
            BlockCacheReader reader;
            reader.Init(&cache, range.start, range.size);
            reader.ReadLarge(buffer.data(), range.size);
            reader.End();
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * ObjectCount * ObjectSize);
}
BENCHMARK(BM_ObjectFile_SequentialReadThroughFileReadCache)->Unit(benchmark::kMillisecond);

void BM_ObjectFile_SequentialWordReadsThroughFileReadCache(benchmark::State& state)
{
    BenchFile& bench = Bench();
    if (bench.ranges.size() != ObjectCount) {
        state.SkipWithError("the object file did not open");
        return;
    }
    for (auto _ : state) {
        FileReadCache cache(bench.path.c_str(), BlockSize);
        uint32_t sum = 0;
        for (const BenchFile::Range& range : bench.ranges) {
            StreamReadTransfer transfer(0x101, 0, Label68);
            transfer.reader.Init(&cache, range.start, range.size);
            for (uint32_t offset = 0; offset < range.size; offset += 4) {
                uint32_t word = 0;
                transfer.Read32(word);
                sum += word;
            }
            transfer.reader.End();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * ObjectCount * ObjectSize);
}
BENCHMARK(BM_ObjectFile_SequentialWordReadsThroughFileReadCache)->Unit(benchmark::kMillisecond);

void BM_Baseline_PreadLoopInBlockPieces(benchmark::State& state)
{
    BenchFile& bench = Bench();
    const int descriptor = open(bench.path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<uint8_t> buffer(BlockSize);
    for (auto _ : state) {
        for (const BenchFile::Range& range : bench.ranges) {
            for (uint32_t done = 0; done < range.size;) {
                const uint32_t piece = std::min(BlockSize, range.size - done);
                const ssize_t read = pread(descriptor, buffer.data(), piece, off_t(range.start) + done);
                if (read <= 0)
                    break;
                done += uint32_t(read);
            }
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    close(descriptor);
    state.SetBytesProcessed(int64_t(state.iterations()) * ObjectCount * ObjectSize);
}
BENCHMARK(BM_Baseline_PreadLoopInBlockPieces)->Unit(benchmark::kMillisecond);

}  // namespace
