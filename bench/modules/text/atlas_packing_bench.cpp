// The glyph atlas packer beside stb_rect_pack (its skyline packer) on the same rectangles: 2000
// glyph-sized rectangles (as a font at size 32 renders them, with one pixel of padding on each
// side) packed into a 1024 x 1024 atlas. Target: within 1.5 times the time of stb_rect_pack,
// and no more area used. The counters give the area each used, in pixels: for the atlas the
// blocks it started (the packer fills one square block at a time), for stb_rect_pack the
// atlas width times the lowest edge it reached.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <stb/stb_rect_pack.h>

#include "modules/text/glyph_atlas_packer.h"

namespace {

constexpr int32_t AtlasSide = 1024;
constexpr int32_t GlyphCount = 2000;
constexpr uint32_t FontSize = 32;

struct Size {
    int32_t width;
    int32_t height;
};

// Widths and heights spread as a text face's glyphs at size 32: narrow marks to wide capitals,
// low x-height letters to tall ascenders and descenders.
const std::vector<Size>& GlyphRectangles()
{
    static const std::vector<Size> sizes = [] {
        std::mt19937 random(32);
        std::uniform_int_distribution<int32_t> width(4, 28);
        std::uniform_int_distribution<int32_t> height(5, 32);
        std::vector<Size> made;
        for (int32_t index = 0; index < GlyphCount; ++index)
            made.push_back({width(random) + 2, height(random) + 2});
        return made;
    }();
    return sizes;
}

void AtlasPacker(benchmark::State& state)
{
    const std::vector<Size>& sizes = GlyphRectangles();
    double area = 0;
    for (auto _ : state) {
        GlyphAtlasPacker packer;
        packer.SetTextureSize(AtlasSide, AtlasSide);
        packer.Restart(FontSize);
        int32_t placed = 0;
        for (const Size& size : sizes) {
            AtlasCorner at;
            placed += packer.Place(size.width, size.height, at) ? 1 : 0;
        }
        if (placed != GlyphCount) {
            state.SkipWithError("the atlas ran out of room");
            return;
        }
        area = double(packer.BlockIndex() + 1) * packer.BlockSize() * packer.BlockSize();
        benchmark::DoNotOptimize(placed);
    }
    state.counters["AreaUsed"] = area;
}
BENCHMARK(AtlasPacker)->Unit(benchmark::kMicrosecond);

void Baseline_StbRectPack(benchmark::State& state)
{
    const std::vector<Size>& sizes = GlyphRectangles();
    std::vector<stbrp_node> nodes(AtlasSide);
    std::vector<stbrp_rect> rects(sizes.size());
    double area = 0;
    for (auto _ : state) {
        for (size_t index = 0; index < sizes.size(); ++index)
            rects[index] = stbrp_rect{int(index), sizes[index].width, sizes[index].height, 0, 0, 0};
        stbrp_context context;
        stbrp_init_target(&context, AtlasSide, AtlasSide, nodes.data(), int(nodes.size()));
        if (stbrp_pack_rects(&context, rects.data(), int(rects.size())) != 1) {
            state.SkipWithError("stb_rect_pack ran out of room");
            return;
        }
        int32_t bottom = 0;
        for (const stbrp_rect& rect : rects)
            bottom = std::max(bottom, int32_t(rect.y + rect.h));
        area = double(AtlasSide) * bottom;
        benchmark::DoNotOptimize(rects.data());
    }
    state.counters["AreaUsed"] = area;
}
BENCHMARK(Baseline_StbRectPack)->Unit(benchmark::kMicrosecond);

}  // namespace
