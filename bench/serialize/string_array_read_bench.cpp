// A native read of an array of 10,000 strings of about 40 bytes each (a u32 count, then per
// string a u32 byte count and the bytes, aligned to 4) through the stream read's string
// transfer, beside the baseline: the same strings built directly from the buffer with the
// string's (pointer, length) constructor and push_back, under the same allocator (Label66).
// Target: at most 1.5x the baseline.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/serialize/memory_block_provider.h"
#include "core/containers/core_string.h"
#include "serialize/stream_read_transfer.h"

namespace {

constexpr uint32_t StringCount = 10'000;

using Strings = std::vector<CoreString, StlAllocator<CoreString, Label66>>;

const std::vector<uint8_t>& SourceBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> filled;
        const auto put32 = [&](uint32_t value) {
            for (int shift = 0; shift < 32; shift += 8)
                filled.push_back(uint8_t(value >> shift));
        };
        put32(StringCount);
        for (uint32_t index = 0; index < StringCount; ++index) {
            const uint32_t length = 36 + index % 9;  // 36 to 44 bytes
            put32(length);
            for (uint32_t byte = 0; byte < length; ++byte)
                filled.push_back(uint8_t('a' + (index + byte) % 26));
            while (filled.size() % 4 != 0)
                filled.push_back(0);
        }
        return filled;
    }();
    return bytes;
}

void BM_StringArrayRead(benchmark::State& state)
{
    MemoryBlockProvider provider(SourceBytes());
    for (auto _ : state) {
        StreamReadTransfer transfer(0, 0, LabelTempThread);
        transfer.reader.Init(&provider, 0, uint32_t(SourceBytes().size()));
        uint32_t count = 0;
        transfer.Read32(count);
        Strings strings(count);
        for (CoreString& text : strings) {
            transfer.TransferString(text);
            transfer.Align();
        }
        benchmark::DoNotOptimize(strings.data());
        benchmark::DoNotOptimize(transfer.reader.End());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * StringCount);
}
BENCHMARK(BM_StringArrayRead)->Unit(benchmark::kMicrosecond);

void BM_Baseline_StringConstructAndPushBack(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = SourceBytes();
    for (auto _ : state) {
        const uint8_t* cursor = bytes.data();
        uint32_t count = 0;
        std::memcpy(&count, cursor, 4);
        cursor += 4;
        Strings strings;
        strings.reserve(count);
        for (uint32_t index = 0; index < count; ++index) {
            uint32_t length = 0;
            std::memcpy(&length, cursor, 4);
            cursor += 4;
            strings.push_back(CoreString(reinterpret_cast<const char*>(cursor), length));
            cursor += (length + 3) & ~3u;
        }
        benchmark::DoNotOptimize(strings.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * StringCount);
}
BENCHMARK(BM_Baseline_StringConstructAndPushBack)->Unit(benchmark::kMicrosecond);

}  // namespace
