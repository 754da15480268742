// WeldVertices on 60000 vertices with attributes, half of them duplicates, beside a weld
// through a std::unordered_map keyed by the position and attribute bits. Target: at most 1x
// the map's time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/vertex_welding.h"

namespace {

// Times two welds of one generated mesh, which Source builds on first use, before either timed
// loop. WeldVerticesBench hands the engine's weld working copies made with the timer paused;
// UnorderedMapBaseline does the whole job itself, compacting the vertices and renumbering the
// indices. VertexCount must not pass 65536, since the indices are 16 bits wide.
constexpr uint32_t VertexCount = 60000;

struct Mesh {
    std::vector<Vector3f> positions;
    std::vector<WeldAttributes> attributes;
    std::vector<uint16_t> indices;
};

const Mesh& Source()
{
    static const Mesh mesh = [] {
        Mesh made;
        for (uint32_t vertex = 0; vertex < VertexCount; ++vertex) {
            const uint32_t unique = vertex % (VertexCount / 2);  // each vertex twice
            // Vertices 1234 and 31234 both have unique 1234 and so the position (34, 12, 2). x and
            // y alone tell all 30000 unique values apart, so no other vertices coincide.
            made.positions.push_back(Vector3f(float(unique % 100), float(unique / 100), float(unique % 7)));
            made.attributes.push_back(WeldAttributes{{float(unique % 3), 0.5f, 0.25f, 1}, {1, 2, 3, unique % 5}});
        }
        // 7919 shares no factor with 60000, so the indices name every vertex exactly once in
        // scattered order: 0, 7919, 15838 and so on. The largest product still fits in 32 bits.
        for (uint32_t index = 0; index < VertexCount; ++index)
            made.indices.push_back(uint16_t((index * 7919u) % VertexCount));
        return made;
    }();
    return mesh;
}

template <class T>
void Fill(DynamicArray<T>& array, const std::vector<T>& values)
{
    array.Resize(uint32_t(values.size()));
    std::memcpy(array.Data(), values.data(), values.size() * sizeof(T));
}

void WeldVerticesBench(benchmark::State& state)
{
    const Mesh& mesh = Source();
    DynamicArray<Vector3f> positions(LabelTempThread);
    DynamicArray<WeldAttributes> attributes(LabelTempThread);
    DynamicArray<uint16_t> indices(LabelTempThread);
    DynamicArray<uint16_t> remap(LabelTempThread);
    for (auto _ : state) {
        // Refilled each pass, so that every weld starts from the full mesh whatever the last one
        // left in the arrays.
        state.PauseTiming();
        Fill(positions, mesh.positions);
        Fill(attributes, mesh.attributes);
        Fill(indices, mesh.indices);
        state.ResumeTiming();
        benchmark::DoNotOptimize(WeldVertices(positions, &attributes, indices, remap));
    }
}

// The baseline keys on the exact bits of all eleven values (no tolerance).
void UnorderedMapBaseline(benchmark::State& state)
{
    const Mesh& mesh = Source();
    for (auto _ : state) {
        std::vector<Vector3f> positions = mesh.positions;
        std::vector<WeldAttributes> attributes = mesh.attributes;
        std::vector<uint16_t> indices = mesh.indices;
        std::unordered_map<std::string, uint16_t> seen;
        std::vector<uint16_t> remap(VertexCount);
        uint32_t unique = 0;
        for (uint32_t vertex = 0; vertex < VertexCount; ++vertex) {
            std::string key(sizeof(Vector3f) + sizeof(WeldAttributes), '\0');
            std::memcpy(key.data(), &positions[vertex], sizeof(Vector3f));
            std::memcpy(key.data() + sizeof(Vector3f), &attributes[vertex], sizeof(WeldAttributes));
            // emplace leaves an existing entry alone and returns it, so a duplicate takes the new
            // index of its first occurrence: vertex 30000 finds the key of vertex 0 and maps to 0.
            const auto [found, inserted] = seen.emplace(std::move(key), uint16_t(unique));
            remap[vertex] = found->second;
            if (inserted) {
                // unique never exceeds vertex, so compacting in place cannot overwrite a vertex
                // that is still to be read.
                positions[unique] = positions[vertex];
                attributes[unique] = attributes[vertex];
                ++unique;
            }
        }
        positions.resize(unique);
        attributes.resize(unique);
        for (uint16_t& index : indices)
            index = remap[index];
        benchmark::DoNotOptimize(indices.data());
    }
}

BENCHMARK(WeldVerticesBench)->Unit(benchmark::kMicrosecond);
BENCHMARK(UnorderedMapBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
