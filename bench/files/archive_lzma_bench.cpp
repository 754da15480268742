// A streamed LZMA block read through the archive reader in 64 KB pieces, beside the LZMA
// SDK's one-call decoder on the same data. Target: at most 1.2× the baseline's time.

#include <benchmark/benchmark.h>
#include <lzma/LzmaDec.h>

#include <vector>

#include "core/memory/labelled_new.h"
#include "files/archive/archive_file_system.h"
#include "files/streams/memory_stream.h"
#include "tests/files/archive/archive_test_support.h"
#include "tests/files/lzma_test_fixture.h"

namespace {

void* BenchAlloc(void*, size_t size) { return std::malloc(size); }
void BenchFree(void*, void* address) { std::free(address); }
ISzAlloc benchAllocator = {BenchAlloc, BenchFree};

void BM_ArchiveRead_StreamedLzma(benchmark::State& state)
{
    const uint32_t size = uint32_t(LzmaFixtureText().size());
    CurrentArchive built;
    built.blocks = {TestBlock{size, Bytes(LzmaFixture, LzmaFixture + sizeof LzmaFixture), uint16_t(1 | BlockFlagStreamed)}};
    MountedBytes mounted(built.Build());
    std::vector<uint8_t> out(ArchiveFileSystem::StreamPieceSize);
    uint64_t offset = 0;
    for (auto _ : state) {
        // Going back to the start takes a fresh decoding, as a new reader of the block would.
        for (offset = 0; offset < size; offset += out.size()) {
            uint64_t read = 0;
            mounted.archive->Read(offset, out.size(), out.data(), read);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * size));
}
BENCHMARK(BM_ArchiveRead_StreamedLzma);

void BM_Baseline_LzmaOneCall(benchmark::State& state)
{
    const size_t size = LzmaFixtureText().size();
    std::vector<uint8_t> out(size);
    for (auto _ : state) {
        SizeT outSize = size;
        SizeT inSize = sizeof LzmaFixture - 5;
        ELzmaStatus status;
        LzmaDecode(out.data(), &outSize, LzmaFixture + 5, &inSize, LzmaFixture, 5, LZMA_FINISH_ANY, &status,
                   &benchAllocator);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * size));
}
BENCHMARK(BM_Baseline_LzmaOneCall);

}  // namespace
