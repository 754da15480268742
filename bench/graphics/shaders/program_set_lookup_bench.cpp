// ShaderProgramSet::GetProgram when the requested keywords are cached, on 1 and 8 threads, against
// the baseline of the bare work of a hit: XXH32 of the 32 set bytes and one probe of the same
// DenseHashMap. The figure that counts is the ratio: within 1.3 times the baseline on one thread,
// and no worse per lookup on eight.

#include <benchmark/benchmark.h>

#include <xxhash.h>

#include <vector>

#include "core/containers/dense_hash_map.h"
#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_program_set.h"
#include "graphics/shaders/shader_system.h"
#include "graphics/shaders/sub_program_description.h"

namespace {

constexpr int32_t RequestCount = 16;

struct ShaderProgramCacheKeyHash {
    size_t operator()(const ShaderProgramCacheKey& key) const { return key.hash; }
};

struct Fixture {
    ShaderProgramSet* set = nullptr;
    ShaderKeywordSet requests[RequestCount];
    DenseHashMap<ShaderProgramCacheKey, ShaderProgram*, ShaderProgramCacheKeyHash, Label65> baseline;

    Fixture()
    {
        InitShaderSystem();
        SetRealGraphicsDevice(CreateNullGraphicsDevice());
        std::vector<SubProgramDescription> variants(8);
        for (size_t index = 0; index < variants.size(); ++index) {
            variants[index].programType = 2;
            variants[index].keywordSet.Enable(uint32_t(40 + index));
        }
        set = ShaderProgramSet::Create(variants, 1, 0, nullptr, nullptr);
        ShaderKeywordSet all;
        for (uint32_t& word : all.words)
            word = ~0u;
        baseline.set_empty_key(ShaderProgramCacheKey{all, HashKeywordSet(all)});
        for (int32_t index = 0; index < RequestCount; ++index) {
            requests[index].Enable(uint32_t(40 + index % 8));
            requests[index].Enable(uint32_t(100 + index));
            set->GetProgram(requests[index], nullptr, nullptr);
            baseline.insert({ShaderProgramCacheKey{requests[index], HashKeywordSet(requests[index])}, nullptr});
        }
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void GetProgramCacheHit(benchmark::State& state)
{
    Fixture& fixture = Shared();
    int32_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fixture.set->GetProgram(fixture.requests[index], nullptr, nullptr));
        index = (index + 1) % RequestCount;
    }
}

void BaselineHashAndProbe(benchmark::State& state)
{
    Fixture& fixture = Shared();
    int32_t index = 0;
    for (auto _ : state) {
        const ShaderKeywordSet& set = fixture.requests[index];
        const ShaderProgramCacheKey key{set, XXH32(set.words, sizeof(set.words), ShaderKeywordHashSeed)};
        benchmark::DoNotOptimize(fixture.baseline.find(key));
        index = (index + 1) % RequestCount;
    }
}

}  // namespace

BENCHMARK(BaselineHashAndProbe)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(GetProgramCacheHit)->Threads(1)->Threads(8)->UseRealTime();
