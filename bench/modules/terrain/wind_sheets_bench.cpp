// Wind sheets, beside their baseline in this binary.
//
// BM_WindSheetsFill: WindShaderProperties::Fill (full layout) of 10,000 renderers' sheets from
// one live wind state and each renderer's phase record: the layout check, the 61 values with
// the ten phases from the record, and the sheet's hash.
// Baseline BM_WindSheetsMemcpyAndHash: a memcpy of 61 floats into each of 10,000 buffers and a
// hash (MurmurHash2A) of the same bytes. Target: at most 1.3 times the baseline.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/hash/hash_functions.h"
#include "graphics/shaders/property_sheet.h"
#include "modules/terrain/wind/wind_manager.h"
#include "modules/terrain/wind/wind_shader_properties.h"
#include "modules/terrain/wind/wind_state.h"

namespace {

constexpr int32_t SheetCount = 10000;

WindState MovingState()
{
    WindState state;
    state.Construct();
    for (int32_t index = 0; index < 100; ++index)
        state.parameters.p[WindParameters::OscillatorRateCurves + index] = 0.5f + float(index % 10) * 0.1f;
    state.Update(true, 0.0);
    state.SetTarget(Vector3f(0.0f, 0.0f, 1.0f), 0.7f);
    state.Update(true, 0.5);
    return state;
}

void BM_WindSheetsFill(benchmark::State& run)
{
    const WindState state = MovingState();
    std::vector<std::unique_ptr<PropertySheet>> sheets;
    std::vector<WindPhaseRecord> records(SheetCount);
    for (int32_t index = 0; index < SheetCount; ++index) {
        sheets.push_back(std::make_unique<PropertySheet>());
        WindShaderProperties::Setup(*sheets.back(), false);
        records[size_t(index)].Clear();
        records[size_t(index)].Advance(state);
    }
    for (auto _ : run) {
        for (int32_t index = 0; index < SheetCount; ++index)
            WindShaderProperties::Fill(*sheets[size_t(index)], false, &state, records[size_t(index)]);
        benchmark::ClobberMemory();
    }
    uint32_t hashes = 0;
    for (const auto& sheet : sheets)
        hashes ^= sheet->GetFullHash();
    benchmark::DoNotOptimize(hashes);
    run.SetItemsProcessed(int64_t(run.iterations()) * SheetCount);
}
BENCHMARK(BM_WindSheetsFill)->Unit(benchmark::kMicrosecond);

void BM_WindSheetsMemcpyAndHash(benchmark::State& run)
{
    const WindState state = MovingState();
    float source[WindShaderProperties::FullFloatCount];
    source[0] = 1.0f;
    std::memcpy(source + 1, state.outputs, sizeof(state.outputs));
    // One heap block per sheet, as each sheet's values are.
    std::vector<std::unique_ptr<float[]>> buffers;
    std::vector<uint32_t> hashes(SheetCount);
    for (int32_t index = 0; index < SheetCount; ++index)
        buffers.push_back(std::make_unique<float[]>(WindShaderProperties::FullFloatCount));
    for (auto _ : run) {
        for (int32_t index = 0; index < SheetCount; ++index) {
            float* target = buffers[size_t(index)].get();
            std::memcpy(target, source, sizeof(source));
            hashes[size_t(index)] = MurmurHash2A(target, sizeof(source), PropertySheet::HashSeed);
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(hashes.data());
    run.SetItemsProcessed(int64_t(run.iterations()) * SheetCount);
}
BENCHMARK(BM_WindSheetsMemcpyAndHash)->Unit(benchmark::kMicrosecond);

}  // namespace
