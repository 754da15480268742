// CRC-32 over 64 MB beside zlib's crc32 over the same bytes. Target: at least zlib's
// throughput; both must give the same value.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdint>
#include <vector>

#include "core/hash/crc32.h"

namespace {

// Times Crc32 and zlib's crc32 over one shared buffer of fixed pseudo-random bytes, a full pass
// per iteration. ZlibCrc has two uses: it is the timed body of the baseline, and it gives the
// value that the Crc32 benchmark is checked against.
constexpr size_t BufferBytes = size_t(64) << 20;

const std::vector<uint8_t>& Buffer()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> filled(BufferBytes);
        // The start value must not be zero, since xorshift maps zero to zero and would fill the
        // buffer with zeros.
        uint32_t state = 0x2545F491u;
        for (uint8_t& byte : filled) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = static_cast<uint8_t>(state);
        }
        return filled;
    }();
    return bytes;
}

uint32_t ZlibCrc(const std::vector<uint8_t>& bytes)
{
    // A null pointer makes crc32 return its initial value, which the calls below carry on. The
    // step is also the length passed, so the buffer size must be a multiple of 16 MB; 64 MB takes
    // four calls.
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes 32-bit lengths: the buffer goes in 16 MB pieces.
    for (size_t offset = 0; offset < bytes.size(); offset += size_t(16) << 20)
        crc = crc32(crc, bytes.data() + offset, uInt(size_t(16) << 20));
    return uint32_t(crc);
}

void BM_Crc32Update64MB(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Buffer();
    uint32_t crc = 0;
    for (auto _ : state) {
        crc = Crc32::Finish(Crc32::Update(Crc32::Start, bytes.data(), bytes.size()));
        benchmark::DoNotOptimize(crc);
    }
    // Checked after the loop, so zlib's pass is not timed.
    if (crc != ZlibCrc(bytes))
        state.SkipWithError("the value differs from zlib's");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_Crc32Update64MB)->Name("hash/Crc32Update64MB")->Unit(benchmark::kMillisecond);

void BM_BaselineZlibCrc32_64MB(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = Buffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(ZlibCrc(bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_BaselineZlibCrc32_64MB)->Name("hash/BaselineZlibCrc32_64MB")->Unit(benchmark::kMillisecond);

}  // namespace
