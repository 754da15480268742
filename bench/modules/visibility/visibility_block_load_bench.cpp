// Loading: LoadVisibilityBlockFromMemory of a block of at least 16 MB written in the other
// byte order (the copy, the word swap and the load check), beside memcpy of the same bytes.
// Target: at most 4 times the copy.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/memcpy_baseline.h"
#include "modules/visibility/visibility_block.h"
#include "tests/modules/visibility/support/visibility_block_builder.h"

namespace {

const std::vector<uint8_t>& LargeOtherOrderBlock()
{
    static const std::vector<uint8_t> bytes = [] {
        VisibilityFixture::Scene scene = VisibilityFixture::LargeBlock(100);
        // The distance tables bring the large block past 16 MB.
        scene.distanceTables = true;
        scene.rangeRecords = true;
        return VisibilityFixture::BuildBlock(scene, true).bytes;
    }();
    return bytes;
}

void BM_LoadVisibilityBlockOtherOrder(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = LargeOtherOrderBlock();
    for (auto _ : state) {
        uint8_t* block = Visibility::LoadVisibilityBlockFromMemory(bytes.data(), bytes.size(), nullptr);
        if (block == nullptr)
            state.SkipWithError("the block did not load");
        benchmark::DoNotOptimize(block);
        Visibility::ReleaseVisibilityBlock(block, nullptr);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_LoadVisibilityBlockOtherOrder)->Unit(benchmark::kMillisecond);

void BM_MemcpyBaseline(benchmark::State& state)
{
    RunMemcpyBaseline(state, LargeOtherOrderBlock());
}
BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
