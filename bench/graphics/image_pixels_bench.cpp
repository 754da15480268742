// Image::GetPixels32 of a 2048 x 2048 image in format 7 and in format 5 to 8-bit colours,
// against the baseline of a plain per-pixel loop that addresses each pixel and calls
// Image::ReadPixel32, over the same image into the same output. Target: at most the loop's
// time; aim for a quarter.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "graphics/image/image_pixels.h"

namespace {

constexpr int32_t Side = 2048;

struct Fixture {
    std::vector<uint8_t> image;
    std::vector<ColorRGBA32> out;

    explicit Fixture(TextureFormatCode format)
        : image(size_t(Side) * Side * TextureFormat::BytesPerPixel(format)), out(size_t(Side) * Side)
    {
        std::mt19937 random(7);
        for (uint8_t& byte : image)
            byte = uint8_t(random());
    }
};

void BM_GetPixels32(benchmark::State& state)
{
    const auto format = TextureFormatCode(state.range(0));
    Fixture fixture(format);
    for (auto _ : state) {
        Image::GetPixels32(fixture.image.data(), Side, Side, format, 0, 0, Side, Side, fixture.out.data());
        benchmark::DoNotOptimize(fixture.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(Side) * Side);
}

void BM_ReadPixel32LoopBaseline(benchmark::State& state)
{
    const auto format = TextureFormatCode(state.range(0));
    Fixture fixture(format);
    const size_t bytesPerPixel = TextureFormat::BytesPerPixel(format);
    const size_t rowBytes = size_t(Side) * bytesPerPixel;
    for (auto _ : state) {
        ColorRGBA32* out = fixture.out.data();
        for (int32_t y = 0; y < Side; ++y)
            for (int32_t x = 0; x < Side; ++x)
                Image::ReadPixel32(fixture.image.data() + size_t(y) * rowBytes + size_t(x) * bytesPerPixel, format,
                                   *out++);
        benchmark::DoNotOptimize(fixture.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(Side) * Side);
}

BENCHMARK(BM_GetPixels32)->Arg(7)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPixel32LoopBaseline)->Arg(7)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
