// The stream contexts' inline field paths over 10^7 u32 fields (40 MB).
// - Read: StreamReadTransfer::Read32 one field at a time over an in-memory store of 7168-byte
//   blocks, beside memcpy of the same 40 MB in the same run. Target: at most 2x memcpy.
// - Write: StreamWriteTransfer::Write32 into a ByteArrayWriteProvider, beside memcpy into a
//   presized buffer. Target: at most 4x memcpy.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/serialize/memory_block_provider.h"
#include "files/cache/byte_array_cache_providers.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"

namespace {

constexpr uint32_t FieldCount = 10'000'000;
constexpr size_t ByteCount = size_t(FieldCount) * 4;

const std::vector<uint8_t>& SourceBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> filled(ByteCount);
        for (size_t index = 0; index < filled.size(); ++index)
            filled[index] = uint8_t(index * 131 + 7);
        return filled;
    }();
    return bytes;
}

void BM_StreamRead32(benchmark::State& state)
{
    MemoryBlockProvider provider(SourceBytes());
    for (auto _ : state) {
        StreamReadTransfer transfer(0, 0, LabelTempThread);
        transfer.reader.Init(&provider, 0, uint32_t(ByteCount));
        uint32_t sum = 0;
        for (uint32_t index = 0; index < FieldCount; ++index) {
            uint32_t value;
            transfer.Read32(value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(transfer.reader.End());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ByteCount));
}
BENCHMARK(BM_StreamRead32)->Unit(benchmark::kMillisecond);

// The baseline of both: memcpy of the same 40 MB into a presized buffer.
void BM_Baseline_Memcpy(benchmark::State& state)
{
    const std::vector<uint8_t>& source = SourceBytes();
    std::vector<uint8_t> destination(ByteCount);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), ByteCount);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ByteCount));
}
BENCHMARK(BM_Baseline_Memcpy)->Unit(benchmark::kMillisecond);

// Room for the whole stream and for the block the writer locks as soon as the last one is
// exactly full (40 MB is a whole number of 256-byte blocks), its pages written once so that
// they are mapped. Without that block the last field would double the buffer.
void Presize(DynamicArray<uint8_t>& buffer)
{
    buffer.ResizeZeroFilled(uint32_t(ByteCount) + ByteArrayWriteProvider::BlockSize, LabelTempThread);
    buffer.Resize(0);
}

// The array keeps its capacity from one run to the next (clearing keeps it), as the
// baseline's buffer is presized: both write into memory that is already mapped.
void BM_StreamWrite32(benchmark::State& state)
{
    DynamicArray<uint8_t> buffer(LabelTempThread);
    Presize(buffer);
    for (auto _ : state) {
        buffer.Resize(0);
        ByteArrayWriteProvider provider(buffer);
        StreamWriteTransfer transfer(0, 0, -2, 0);
        transfer.writer.Init(&provider);
        for (uint32_t index = 0; index < FieldCount; ++index)
            transfer.Write32(index * 2654435761u);
        // Completing fits the allocation to the length, a one-off reallocation per stream that
        // is not the field path measured here.
        state.PauseTiming();
        benchmark::DoNotOptimize(transfer.writer.Complete());
        benchmark::DoNotOptimize(buffer.Data());
        Presize(buffer);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ByteCount));
}
BENCHMARK(BM_StreamWrite32)->Unit(benchmark::kMillisecond);

}  // namespace
