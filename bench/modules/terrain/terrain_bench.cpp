// Terrain benchmarks, each beside its baseline in this binary.
//
// Patch refresh: Heightmap::RecomputePatches over a whole 4097 x 4097 map (levels 8) of rough
// heights. Baseline: a plain loop that sums every sample once per level, eight passes over the
// same 33.5 MB. Target: at most 1.5 times the baseline.
//
// Level choice: TerrainQuadTree::UpdateLOD and BalanceAll on a 4097 x 4097 terrain (87,381
// nodes) with four neighbour terrains, over a recorded flight of 64 camera positions.
// Baseline: a flat pass over every node that tests its distance against its projected error.
// Target: at most 0.2 times the baseline.
//
// Base maps: SplatMaps::RebuildBaseMaps of a 512 x 512 base map from 8 layers (integer path),
// each a 512 x 512 texture tiled over the terrain, with 512 x 512 alphamaps: the layer pixels
// read, the weights gathered from the two alphamap textures, both maps blended and their mips
// rebuilt (no device: nothing is uploaded). BaseMapsBlendOnly times the blend alone on the
// same texels. Baseline: a straightforward float blend of the same texels and weights (float
// positions wrapped with floor, each channel weighted and summed in float, rounded to a
// byte). Target: RebuildBaseMaps at most 0.5 times the baseline.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench/modules/terrain/terrain_bench_startup.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/texture2d.h"
#include "graphics/texture/texture_classes.h"
#include "graphics/texture/texture_image_data.h"
#include "modules/terrain/data/base_map_blend.h"
#include "modules/terrain/data/terrain_data.h"
#include "modules/terrain/data/heightmap.h"
#include "modules/terrain/quadtree/terrain_quad_tree.h"

namespace {

constexpr int32_t Resolution = 4097;

void FillRough(Heightmap& map)
{
    map.SetResolution(Resolution);
    map.SetSize(Vector3f(4096.0f, 600.0f, 4096.0f));
    std::vector<float> values(size_t(Resolution) * Resolution);
    std::mt19937 random(77);
    std::uniform_real_distribution<float> noise(-0.002f, 0.002f);
    for (int32_t z = 0; z < Resolution; ++z)
        for (int32_t x = 0; x < Resolution; ++x)
            values[size_t(z) * Resolution + x] =
                0.5f + 0.25f * std::sin(float(x) * 0.01f) * std::cos(float(z) * 0.013f) + noise(random);
    map.SetHeights(0, 0, Resolution, Resolution, values.data(), false);
}

Heightmap& RoughMap()
{
    static Heightmap* map = [] {
        auto* made = new Heightmap(nullptr);
        FillRough(*made);
        return made;
    }();
    return *map;
}

void PatchRefresh(benchmark::State& state)
{
    Heightmap& map = RoughMap();
    for (auto _ : state)
        map.RecomputePatches(0, 0, Resolution, Resolution, false);
    benchmark::DoNotOptimize(map.PatchErrors()[0]);
}
BENCHMARK(PatchRefresh)->Unit(benchmark::kMillisecond);

void PatchRefreshBaseline(benchmark::State& state)
{
    const Heightmap& map = RoughMap();
    const int16_t* samples = map.Samples().Data();
    const size_t count = map.Samples().Size();
    for (auto _ : state) {
        int64_t total = 0;
        for (int32_t level = 1; level <= map.GetLevels(); ++level)
            for (size_t i = 0; i < count; ++i)
                total += samples[i];
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(PatchRefreshBaseline)->Unit(benchmark::kMillisecond);

// ---- level choice

struct Terrains {
    std::vector<TerrainData*> data;
    std::vector<TerrainQuadTree*> trees;  // centre, then left, top, right, bottom
    std::vector<Vector3f> flight;

    Terrains()
    {
        const Vector3f offsets[5] = {{0, 0, 0}, {-4096, 0, 0}, {0, 0, 4096}, {4096, 0, 0}, {0, 0, -4096}};
        for (const Vector3f& offset : offsets) {
            TerrainData* asset = NewTerrainBenchAsset();
            FillRough(asset->heightmap);
            data.push_back(asset);
            trees.push_back(new TerrainQuadTree(ObjectRef{asset->GetInstanceId()}, offset));
        }
        trees[0]->SetNeighbors(trees[1], trees[2], trees[3], trees[4]);
        trees[1]->SetNeighbors(nullptr, nullptr, trees[0], nullptr);
        trees[2]->SetNeighbors(nullptr, nullptr, nullptr, trees[0]);
        trees[3]->SetNeighbors(trees[0], nullptr, nullptr, nullptr);
        trees[4]->SetNeighbors(nullptr, trees[0], nullptr, nullptr);
        for (int i = 0; i < 64; ++i) {
            float t = float(i) / 64.0f;
            flight.push_back(Vector3f(200.0f + 3600.0f * t, 350.0f + 100.0f * std::sin(t * 6.0f), 2048.0f + 1500.0f * std::cos(t * 3.0f)));
        }
    }
};

Terrains& Flight()
{
    static Terrains* terrains = new Terrains;
    return *terrains;
}

constexpr float PixelError = 5.0f;
constexpr float FieldOfView = 60.0f;
constexpr float PixelHeight = 1080.0f;

void LevelChoice(benchmark::State& state)
{
    Terrains& terrains = Flight();
    for (auto _ : state) {
        for (const Vector3f& camera : terrains.flight) {
            const TerrainLodView view{camera, FieldOfView, PixelHeight};
            for (TerrainQuadTree* tree : terrains.trees)
                tree->UpdateLOD(view, 0, PixelError, 1000.0f);
            for (TerrainQuadTree* tree : terrains.trees)
                tree->BalanceAll();
        }
        benchmark::DoNotOptimize(terrains.trees[0]->Nodes().back().state);
    }
}
BENCHMARK(LevelChoice)->Unit(benchmark::kMillisecond);

void LevelChoiceBaseline(benchmark::State& state)
{
    Terrains& terrains = Flight();
    const float lodScale = PixelHeight / (2.0f * PixelError * std::tan(FieldOfView * 0.5f * 0.017453292f));
    for (auto _ : state) {
        int64_t near = 0;
        for (const Vector3f& camera : terrains.flight) {
            for (TerrainQuadTree* tree : terrains.trees) {
                for (const TerrainQuadTreeNode& node : tree->Nodes()) {
                    float d2 = 0.0f;
                    const float p[3] = {camera.x - node.bounds.center.x, camera.y - node.bounds.center.y,
                                        camera.z - node.bounds.center.z};
                    const float e[3] = {node.bounds.extents.x, node.bounds.extents.y, node.bounds.extents.z};
                    for (int axis = 0; axis < 3; ++axis) {
                        const float outside = std::fabs(p[axis]) - e[axis];
                        d2 += outside > 0.0f ? outside * outside : 0.0f;
                    }
                    const float projected = lodScale * node.error;
                    near += d2 <= projected * projected ? 1 : 0;
                }
            }
        }
        benchmark::DoNotOptimize(near);
    }
}
BENCHMARK(LevelChoiceBaseline)->Unit(benchmark::kMillisecond);

// ---- base maps

constexpr int32_t BaseMapSide = 512;
constexpr int32_t BlendLayers = 8;
constexpr float BlendTerrainSide = 1000.0f;
constexpr float BlendTileOffsetX = 3.0f;
constexpr float BlendTileOffsetZ = 7.0f;
// Tiles of 15 to 50 units over the terrain.
float BlendTileSize(int32_t layer) { return 15.0f + 5.0f * float(layer); }

struct BlendInputs {
    std::vector<LayerSampler> samplers;
    std::vector<uint8_t> weights;
    std::vector<ColorRGBA32> out;

    BlendInputs() : samplers(BlendLayers), weights(size_t(BaseMapSide) * BaseMapSide * BlendLayers), out(size_t(BaseMapSide) * BaseMapSide)
    {
        std::mt19937 random(5);
        for (int32_t l = 0; l < BlendLayers; ++l) {
            LayerSampler& sampler = samplers[size_t(l)];
            sampler.width = sampler.height = BaseMapSide;
            sampler.pixels.Resize(uint32_t(BaseMapSide * BaseMapSide));
            for (ColorRGBA32& pixel : sampler.pixels)
                pixel = ColorRGBA32::FromWord(uint32_t(random()));
            const float tile = BlendTileSize(l);
            PlaceLayerSampler(sampler,
                              LayerTiling{BlendTerrainSide, BlendTerrainSide, tile, tile, BlendTileOffsetX, BlendTileOffsetZ},
                              BaseMapSide);
        }
        for (uint8_t& weight : weights)
            weight = uint8_t(random() % 32);
    }
};

BlendInputs& Inputs()
{
    static BlendInputs inputs;
    return inputs;
}

// A terrain whose layers and alphamaps hold the texels and weights of the blend inputs. The
// layer textures have one mip, so the rebuild samples them at full size as the baseline does.
TerrainData& SplatTerrain()
{
    static TerrainData* terrain = [] {
        BlendInputs& in = Inputs();
        TerrainData* made = NewTerrainBenchAsset();
        made->heightmap.SetResolution(33);
        made->heightmap.SetSize(Vector3f(BlendTerrainSide, 100.0f, BlendTerrainSide));
        SplatMaps& maps = made->splatMaps;
        maps.alphamapResolution = BaseMapSide;
        maps.baseMapResolution = BaseMapSide;
        std::vector<SplatPrototype> layers(BlendLayers);
        for (int32_t l = 0; l < BlendLayers; ++l) {
            auto* texture = static_cast<Texture2D*>(ProduceObject(&Texture2D::typeRecord, 0, Label50, CreateMode::Normal));
            texture->Reset();
            texture->InitTexture(BaseMapSide, BaseMapSide, 4, 0, 1, 1);
            const LayerSampler& sampler = in.samplers[size_t(l)];
            std::memcpy(texture->GetPixelData()->GetData(), sampler.pixels.Data(), sampler.pixels.Size() * sizeof(ColorRGBA32));
            layers[size_t(l)].texture.instanceId = texture->GetInstanceId();
            layers[size_t(l)].tileSize = Vector2f(BlendTileSize(l), BlendTileSize(l));
            layers[size_t(l)].tileOffset = Vector2f(BlendTileOffsetX, BlendTileOffsetZ);
        }
        maps.hasSmoothness = 0;
        maps.SetPrototypes(layers.data(), BlendLayers);
        std::vector<float> weights(in.weights.size());
        for (size_t i = 0; i < weights.size(); ++i)
            weights[i] = float(in.weights[i]) / 255.0f;
        maps.SetAlphamaps(0, 0, BaseMapSide, BaseMapSide, weights.data());
        return made;
    }();
    return *terrain;
}

void BaseMaps(benchmark::State& state)
{
    SplatMaps& maps = SplatTerrain().splatMaps;
    for (auto _ : state) {
        maps.RebuildBaseMaps();
        benchmark::DoNotOptimize(maps.baseMapsDirty);
    }
}
BENCHMARK(BaseMaps)->Unit(benchmark::kMillisecond);

void BaseMapsBlendOnly(benchmark::State& state)
{
    BlendInputs& in = Inputs();
    for (auto _ : state) {
        BlendBaseMap(in.samplers.data(), BlendLayers, in.weights.data(), BaseMapSide, BaseMapSide, false, in.out.data());
        benchmark::DoNotOptimize(in.out[0]);
    }
}
BENCHMARK(BaseMapsBlendOnly)->Unit(benchmark::kMillisecond);

void BaseMapsBaseline(benchmark::State& state)
{
    BlendInputs& in = Inputs();
    for (auto _ : state) {
        for (int32_t row = 0; row < BaseMapSide; ++row) {
            for (int32_t column = 0; column < BaseMapSide; ++column) {
                float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                const uint8_t* texelWeights = in.weights.data() + (size_t(row) * BaseMapSide + size_t(column)) * BlendLayers;
                for (int32_t l = 0; l < BlendLayers; ++l) {
                    const LayerSampler& sampler = in.samplers[size_t(l)];
                    const float w = float(sampler.width);
                    const float h = float(sampler.height);
                    float u = (float(sampler.xStart) + float(sampler.xStep) * (float(column) + 0.5f)) / 65536.0f;
                    float v = (float(sampler.zStep) * (float(row) + 0.5f) - float(sampler.z)) / 65536.0f;
                    u -= std::floor(u / w) * w;
                    v -= std::floor(v / h) * h;
                    const ColorRGBA32 pixel =
                        sampler.pixels[uint32_t(std::min(int32_t(v), sampler.height - 1) * sampler.width + std::min(int32_t(u), sampler.width - 1))];
                    const float weight = float(texelWeights[l]) / 255.0f;
                    sum[0] += weight * float(pixel.r);
                    sum[1] += weight * float(pixel.g);
                    sum[2] += weight * float(pixel.b);
                    sum[3] += weight * float(pixel.a);
                }
                ColorRGBA32& out = in.out[size_t(row) * BaseMapSide + size_t(column)];
                out.r = uint8_t(std::min(sum[0] + 0.5f, 255.0f));
                out.g = uint8_t(std::min(sum[1] + 0.5f, 255.0f));
                out.b = uint8_t(std::min(sum[2] + 0.5f, 255.0f));
                out.a = uint8_t(std::min(sum[3] + 0.5f, 255.0f));
            }
        }
        benchmark::DoNotOptimize(in.out[0]);
    }
}
BENCHMARK(BaseMapsBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
