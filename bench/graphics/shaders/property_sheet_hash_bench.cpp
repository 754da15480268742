// PropertySheet::ComputeHash of a 40-entry sheet (floats, vectors, matrices and textures with
// their auxiliary vectors), against the baseline of one MurmurHash2A call over the same bytes
// laid out contiguously. The figure that counts is the ratio: within 1.1x the baseline.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/hash/hash_functions.h"
#include "graphics/shaders/property_sheet.h"

namespace {

// Measures hashing a property sheet in place against hashing one flat buffer with the same
// contents. Both benchmarks use a single sheet, built on first use and kept for the process, and
// neither changes it. The baseline lays out ids, then descriptors, then values before its loop
// starts, so only the hash call is timed there.
PropertySheet& FortyEntrySheet()
{
    static PropertySheet* sheet = [] {
        auto* made = new PropertySheet();
        const float vector[4] = {1, 2, 3, 4};
        const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // Runs until the entry count is reached, not the index, because a texture may add more
        // than one entry.
        for (int32_t index = 0; made->EntryCount() < 40; ++index) {
            const ShaderPropertyId id = ShaderPropertyNameToID("_Hashed" + std::to_string(index));
            switch (index % 4) {
            case 0: made->SetFloat(id, float(index)); break;
            case 1: made->SetVector(id, vector); break;
            case 2: made->SetMatrix(id, matrix); break;
            default:
                // Four entries are set aside for a texture, and a float takes its place when they
                // no longer fit. If textures use all four, each round of four indices adds 7
                // entries: 35 after index 19, 38 after index 22, then index 23 falls back to a
                // float and index 24 makes 40.
                if (made->EntryCount() + 4 <= 40)
                    made->SetTexture(id, static_cast<const Texture*>(nullptr));
                else
                    made->SetFloat(id, 0.5f);
                break;
            }
        }
        return made;
    }();
    return *sheet;
}

void SheetComputeHash(benchmark::State& state)
{
    PropertySheet& sheet = FortyEntrySheet();
    for (auto _ : state)
        benchmark::DoNotOptimize(sheet.ComputeHash());
    state.counters["entries"] = double(sheet.EntryCount());
    state.counters["valueBytes"] = double(sheet.ValueByteCount());
}
BENCHMARK(SheetComputeHash);

void ContiguousMurmurBaseline(benchmark::State& state)
{
    PropertySheet& sheet = FortyEntrySheet();
    std::vector<uint8_t> bytes;
    for (uint32_t position = 0; position < sheet.EntryCount(); ++position) {
        const ShaderPropertyId id = sheet.IdAt(int32_t(position));
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&id), reinterpret_cast<const uint8_t*>(&id) + 4);
    }
    for (uint32_t position = 0; position < sheet.EntryCount(); ++position) {
        const uint32_t descriptor = sheet.DescriptorAt(int32_t(position));
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&descriptor),
                     reinterpret_cast<const uint8_t*>(&descriptor) + 4);
    }
    // With 40 entries the values follow 320 bytes of ids and descriptors, 160 each.
    bytes.insert(bytes.end(), sheet.Values(), sheet.Values() + sheet.ValueByteCount());
    for (auto _ : state)
        benchmark::DoNotOptimize(MurmurHash2A(bytes.data(), bytes.size(), PropertySheet::HashSeed));
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(ContiguousMurmurBaseline);

}  // namespace
