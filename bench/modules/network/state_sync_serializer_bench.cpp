// The delta state serializer: 10,000 transform states of ten floats each, 10% of them
// changed, written against their previous states and read back. Baseline: a hand-written
// loop that writes (and reads) the same change bits and values in a PacketBitStream. Target:
// at most 1.25 times its time, for the write and for the read.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "modules/network/multiplayer/multiplayer_encoding.h"
#include "modules/network/multiplayer/state_sync_serializer.h"

namespace {

// Measures delta coding of float arrays, where a value is sent only if it differs from the state
// before it. One constant workload supplies the previous and current states to all four
// benchmarks. The write pair encodes it into a stream that is reset for each iteration; the read
// pair decodes a stream that WriteDelta filled beforehand, rewinding it each time. Reading needs
// the same previous states as writing, because unchanged floats are taken from there.
constexpr uint32_t States = 10000;
constexpr uint32_t Floats = 10;
constexpr float Tolerance = 0.001f;

struct Workload {
    std::vector<float> previous;  // States x Floats
    std::vector<float> current;
    Workload() : previous(States * Floats), current(States * Floats)
    {
        // Both arrays start equal, with values from 0 to 24 in steps of 0.25; element 100, for
        // example, gets 3 x 0.25 = 0.75.
        for (uint32_t i = 0; i < States * Floats; ++i)
            previous[i] = current[i] = static_cast<float>(i % 97) * 0.25f;
        // Raises one float by 1.0, far beyond Tolerance, in each of 1,000 states. State 20 changes
        // element 200, from 1.5 to 2.5.
        for (uint32_t state = 0; state < States; state += 10)
            current[state * Floats + state % Floats] += 1.0f;
    }
};

const Workload& Data()
{
    static const Workload workload;
    return workload;
}

void WriteDelta(PacketBitStream& stream, std::vector<uint8_t>& next, uint32_t state)
{
    const Workload& data = Data();
    // The serializer gets next as the place for the new state, so the previous state's bytes are
    // cleared first while the capacity is kept.
    next.clear();
    float values[Floats];
    // The workload is const, while SerializeFloats takes the same kind of array for reading and
    // writing, so it is given a local copy.
    std::memcpy(values, &data.current[state * Floats], sizeof(values));
    // The last argument picks the direction: false writes here, true reads in the read benchmark.
    // The previous state is passed as raw bytes, 10 x 4 = 40 of them.
    StateSyncSerializer writer(stream, &next, reinterpret_cast<const uint8_t*>(&data.previous[state * Floats]),
                               static_cast<int32_t>(Floats * sizeof(float)), false);
    writer.SerializeFloats(values, Floats, Tolerance);
}

void BM_StateSyncSerializerDeltaWrite(benchmark::State& state)
{
    PacketBitStream stream;
    std::vector<uint8_t> next;
    // Room for one state's 40 bytes is set aside before timing starts.
    next.reserve(Floats * sizeof(float));
    for (auto _ : state) {
        // Without the reset the stream would grow with each iteration instead of holding one
        // batch.
        stream.Reset();
        for (uint32_t i = 0; i < States; ++i)
            WriteDelta(stream, next, i);
        benchmark::DoNotOptimize(stream.BitsUsed());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * States));
}
BENCHMARK(BM_StateSyncSerializerDeltaWrite)->Unit(benchmark::kMicrosecond);

void BM_HandWrittenDeltaWrite(benchmark::State& state)
{
    const Workload& data = Data();
    PacketBitStream stream;
    std::vector<float> next(Floats);
    for (auto _ : state) {
        stream.Reset();
        for (uint32_t i = 0; i < States; ++i) {
            for (uint32_t f = 0; f < Floats; ++f) {
                const float value = data.current[i * Floats + f];
                const float old = data.previous[i * Floats + f];
                if (std::fabs(value - old) <= Tolerance) {
                    stream.Write0();
                    // Keeps the old value, not the slightly different new one, because a reader
                    // that gets a 0 bit only has the old one. Both sides then agree on the next
                    // baseline, and small drifts add up until they pass the tolerance.
                    next[f] = old;
                } else {
                    stream.Write1();
                    MultiplayerEncoding::WriteF32(stream, value);
                    next[f] = value;
                }
            }
            benchmark::DoNotOptimize(next.data());
        }
        benchmark::DoNotOptimize(stream.BitsUsed());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * States));
}
BENCHMARK(BM_HandWrittenDeltaWrite)->Unit(benchmark::kMicrosecond);

// Both read benchmarks use this stream, so the hand-written reader must follow the serializer's
// layout: one change bit per float, then the value if the bit is set.
PacketBitStream WrittenStream()
{
    PacketBitStream stream;
    std::vector<uint8_t> next;
    for (uint32_t i = 0; i < States; ++i)
        WriteDelta(stream, next, i);
    return stream;
}

void BM_StateSyncSerializerDeltaRead(benchmark::State& state)
{
    const Workload& data = Data();
    PacketBitStream stream = WrittenStream();
    std::vector<uint8_t> next;
    next.reserve(Floats * sizeof(float));
    for (auto _ : state) {
        stream.ResetReadOffset();
        for (uint32_t i = 0; i < States; ++i) {
            next.clear();
            float values[Floats];
            // State i must be paired with the same previous state it was written against, and the
            // states read in the order written, since the stream holds no index.
            StateSyncSerializer reader(stream, &next, reinterpret_cast<const uint8_t*>(&data.previous[i * Floats]),
                                       static_cast<int32_t>(Floats * sizeof(float)), true);
            reader.SerializeFloats(values, Floats, Tolerance);
            benchmark::DoNotOptimize(values);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * States));
}
BENCHMARK(BM_StateSyncSerializerDeltaRead)->Unit(benchmark::kMicrosecond);

void BM_HandWrittenDeltaRead(benchmark::State& state)
{
    const Workload& data = Data();
    PacketBitStream stream = WrittenStream();
    std::vector<float> next(Floats);
    for (auto _ : state) {
        stream.ResetReadOffset();
        for (uint32_t i = 0; i < States; ++i) {
            for (uint32_t f = 0; f < Floats; ++f) {
                bool changed = false;
                // Starting from the previous value means a 0 bit, or a bit that could not be read,
                // leaves the float unchanged.
                float value = data.previous[i * Floats + f];
                if (stream.ReadBit(changed) && changed)
                    MultiplayerEncoding::ReadF32(stream, value);
                next[f] = value;
            }
            benchmark::DoNotOptimize(next.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations() * States));
}
BENCHMARK(BM_HandWrittenDeltaRead)->Unit(benchmark::kMicrosecond);

}  // namespace
