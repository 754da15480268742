// ArchiveFileSystem::Read in order over a 256 MB archive of 128 KB LZ4 blocks, with the
// page cache warm, beside a plain loop that preads each compressed block and decodes it
// with LZ4_decompress_safe into one 128 KB buffer. Targets: the reader at least 0.8× the
// loop's throughput on one thread; four threads reading different blocks at least 3× one.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <lz4.h>
#include <unistd.h>

#include <vector>

#include "archive_bench_support.h"
#include "core/memory/labelled_new.h"
#include "files/archive/archive_file_system.h"

namespace {

ArchiveFileSystem* OpenArchive()
{
    ArchiveFileSystem* archive = NewLabelled<ArchiveFileSystem>(LabelFileSystem);
    archive->Mount(ArchiveBenchArchivePath().c_str(), 0);
    return archive;
}

void BM_ArchiveRead_Sequential(benchmark::State& state)
{
    ArchiveFileSystem* archive = OpenArchive();
    std::vector<uint8_t> out(ArchiveBenchBlock);
    for (auto _ : state) {
        for (uint64_t offset = 0; offset < ArchiveBenchBytes; offset += ArchiveBenchBlock) {
            uint64_t read = 0;
            archive->Read(offset, ArchiveBenchBlock, out.data(), read);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * ArchiveBenchBytes));
    archive->CloseFile();
    archive->Release();
}
BENCHMARK(BM_ArchiveRead_Sequential)->Unit(benchmark::kMillisecond);

void BM_Baseline_PreadLz4Loop(benchmark::State& state)
{
    ArchiveFileSystem* archive = OpenArchive();
    const int file = open(ArchiveBenchArchivePath().c_str(), O_RDONLY);
    std::vector<char> packed(LZ4_compressBound(int(ArchiveBenchBlock)));
    std::vector<char> out(ArchiveBenchBlock);
    for (auto _ : state) {
        uint64_t position = archive->Header().DataOffset();
        for (const ArchiveBlock& block : archive->Blocks()) {
            pread(file, packed.data(), block.compressedSize, off_t(position));
            if (block.Codec() == CodecNone)
                std::copy(packed.begin(), packed.begin() + block.compressedSize, out.begin());
            else
                LZ4_decompress_safe(packed.data(), out.data(), int(block.compressedSize), int(out.size()));
            benchmark::DoNotOptimize(out.data());
            position += block.compressedSize;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * ArchiveBenchBytes));
    close(file);
    archive->CloseFile();
    archive->Release();
}
BENCHMARK(BM_Baseline_PreadLz4Loop)->Unit(benchmark::kMillisecond);

// Thread i of n reads blocks i, i + n, ... of one shared archive.
void BM_ArchiveRead_Threads(benchmark::State& state)
{
    static ArchiveFileSystem* archive = nullptr;
    if (state.thread_index() == 0)
        archive = OpenArchive();
    std::vector<uint8_t> out(ArchiveBenchBlock);
    const uint64_t stride = uint64_t(state.threads()) * ArchiveBenchBlock;
    for (auto _ : state) {
        for (uint64_t offset = uint64_t(state.thread_index()) * ArchiveBenchBlock; offset < ArchiveBenchBytes;
             offset += stride) {
            uint64_t read = 0;
            archive->Read(offset, ArchiveBenchBlock, out.data(), read);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * ArchiveBenchBytes / uint64_t(state.threads())));
    if (state.thread_index() == 0) {
        archive->CloseFile();
        archive->Release();
    }
}
BENCHMARK(BM_ArchiveRead_Threads)->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
