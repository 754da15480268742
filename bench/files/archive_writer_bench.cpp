// ArchiveWriter in LZ4 block mode over 256 MB, beside a loop of LZ4_compress_default on the
// same 128 KB blocks followed by write(). Target: at most 1.2× the baseline's time.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <lz4.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "archive_bench_support.h"

namespace {

// Writes 256 MB per iteration by compressing one 128 KB block 2048 times, through ArchiveWriter or
// through LZ4 and write() directly. Both benchmarks write to the path given here, which carries
// the process id so that two processes running at once don't share a file, and both remove the
// file after their last iteration.
std::string OutputPath() { return ArchiveBenchFolder() + "/archive_writer_bench_" + std::to_string(getpid()); }

void BM_ArchiveWriter_Lz4Blocks(benchmark::State& state)
{
    FileSystem::Create();
    const std::vector<uint8_t> block = ArchiveBenchData(ArchiveBenchBlock);
    const std::string path = OutputPath();
    for (auto _ : state) {
        ArchiveWriter writer;
        writer.Begin(path.c_str(), false);
        writer.SetBlockMode(CodecLz4, 1, ArchiveBenchBlock);
        for (uint64_t written = 0; written < ArchiveBenchBytes; written += ArchiveBenchBlock)
            writer.Write(block.data(), block.size());
        // Finish is inside the loop, so completing the archive counts towards the writer's time.
        uint32_t crc = 0;
        writer.Finish(crc);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * ArchiveBenchBytes));
    std::remove(path.c_str());
}
BENCHMARK(BM_ArchiveWriter_Lz4Blocks)->Unit(benchmark::kMillisecond);

void BM_Baseline_Lz4CompressAndWrite(benchmark::State& state)
{
    const std::vector<uint8_t> block = ArchiveBenchData(ArchiveBenchBlock);
    // No larger than the block itself, so LZ4_compress_default returns 0 when the compressed form
    // would take more room than the raw bytes.
    std::vector<char> packed(ArchiveBenchBlock);
    const std::string path = OutputPath();
    for (auto _ : state) {
        // O_TRUNC empties the file of the iteration before, so each iteration writes from an empty
        // file.
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (uint64_t written = 0; written < ArchiveBenchBytes; written += ArchiveBenchBlock) {
            const int size = LZ4_compress_default(reinterpret_cast<const char*>(block.data()), packed.data(),
                                                  int(block.size()), int(packed.size()));
            // A result of 0 means that the block did not fit when compressed, and it is then
            // written raw.
            if (size > 0)
                benchmark::DoNotOptimize(write(file, packed.data(), size_t(size)));
            else
                benchmark::DoNotOptimize(write(file, block.data(), block.size()));
        }
        close(file);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * ArchiveBenchBytes));
    std::remove(path.c_str());
}
BENCHMARK(BM_Baseline_Lz4CompressAndWrite)->Unit(benchmark::kMillisecond);

}  // namespace
