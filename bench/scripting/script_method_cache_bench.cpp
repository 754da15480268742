// Method lookups by (script class, name) as engine messages make them: hits through the method
// cache beside a std::unordered_map keyed by (class, std::string) holding the same pairs.
// The figure that counts is the ratio of the two; neither lookup may allocate.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/script_fake/script_fake_runtime.h"
#include "scripting/script_method_cache.h"

namespace {

constexpr int ClassCount = 50;
constexpr int NamesPerClass = 20;  // 1000 pairs
constexpr int64_t LookupsPerIteration = 1000000;

struct Pair {
    ScriptClassPtr klass;
    std::string name;
};

// The fake runtime with 50 classes of 20 instance methods each, and the pairs in an order that
// does not follow the classes, so that neither map sees its keys in insertion order.
class LookupWorld {
public:
    LookupWorld()
    {
        fake.Install();
        ScriptImagePtr image = fake.AddImage("Bench");
        std::vector<std::string> names;
        const char* stems[] = {"OnCollisionEnter", "OnTriggerStay", "Update", "OnBecameVisible", "OnGui"};
        for (int n = 0; n < NamesPerClass; ++n)
            names.push_back(std::string(stems[n % 5]) + std::to_string(n));
        for (int c = 0; c < ClassCount; ++c) {
            classNames.push_back("Behaviour" + std::to_string(c));
            ScriptClassPtr klass = fake.AddClass(image, "Game", classNames.back().c_str(), fake.CoreClass("Object"));
            for (const std::string& name : names) {
                ScriptFakeMethodDeclaration declaration;
                declaration.body = [](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr { return nullptr; };
                fake.AddMethod(klass, name.c_str(), declaration);
            }
            for (const std::string& name : names)
                pairs.push_back(Pair{klass, name});
        }
        for (size_t i = 0; i < pairs.size(); ++i)
            std::swap(pairs[i], pairs[(i * 7919) % pairs.size()]);
    }

    ScriptFakeRuntime fake;
    std::vector<std::string> classNames;
    std::vector<Pair> pairs;
};

struct ClassAndName {
    ScriptClassPtr klass;
    std::string name;
    bool operator==(const ClassAndName&) const = default;
};
struct ClassAndNameHash {
    size_t operator()(const ClassAndName& key) const
    {
        return std::hash<std::string>()(key.name) ^ (std::hash<const void*>()(key.klass) * 31);
    }
};

void MethodCacheHits(benchmark::State& state)
{
    LookupWorld world;
    ScriptMethodCache::Create();
    for (const Pair& pair : world.pairs)
        ScriptMethodCache::Find(pair.klass, pair.name.c_str());
    const size_t count = world.pairs.size();
    for (auto _ : state) {
        for (int64_t i = 0; i < LookupsPerIteration; ++i) {
            const Pair& pair = world.pairs[static_cast<size_t>(i) % count];
            benchmark::DoNotOptimize(ScriptMethodCache::Find(pair.klass, pair.name.c_str()));
        }
    }
    state.SetItemsProcessed(state.iterations() * LookupsPerIteration);
    ScriptMethodCache::Destroy();
}
BENCHMARK(MethodCacheHits)->Unit(benchmark::kMillisecond);

// Baseline: the standard map, filled with the handles the runtime finds; each lookup builds its
// key from the caller's text as a message would (the names fit the short-string buffer).
void UnorderedMapHits(benchmark::State& state)
{
    LookupWorld world;
    std::unordered_map<ClassAndName, ScriptMethodHandle, ClassAndNameHash> map;
    for (const Pair& pair : world.pairs)
        map.emplace(ClassAndName{pair.klass, pair.name}, ScriptMethodHandle{});
    const size_t count = world.pairs.size();
    for (auto _ : state) {
        for (int64_t i = 0; i < LookupsPerIteration; ++i) {
            const Pair& pair = world.pairs[static_cast<size_t>(i) % count];
            const auto found = map.find(ClassAndName{pair.klass, pair.name.c_str()});
            benchmark::DoNotOptimize(found->second);
        }
    }
    state.SetItemsProcessed(state.iterations() * LookupsPerIteration);
}
BENCHMARK(UnorderedMapHits)->Unit(benchmark::kMillisecond);

}  // namespace
