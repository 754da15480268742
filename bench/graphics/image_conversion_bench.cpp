// The conversion engine, the resampler, the block decoders and the DXT compressor, each beside
// its baseline in this binary:
// - BlitImage 4096 x 4096 format 4 -> 14 against memcpy of the same bytes (target: at most
//   1.5x the copy);
// - BlitResampled 4096 x 4096 -> 2048 x 2048 format 4, and BlitImage mode 2 of the same,
//   against one raw stbir_resize_uint8 call (targets: within 1.05x, and at most 0.5x);
// - DecodeBlocks of a 2048 x 2048 DXT1 and DXT5 level against libsquish's DecompressImage
//   (target: at most 1x);
// - CompressImageDXT of a 1024 x 1024 image against a raw stb_compress_dxt_block loop
//   (target: within 1.1x).

#include <benchmark/benchmark.h>
#include <squish.h>
#include <stb/stb_dxt.h>
#include <stb/stb_image_resize.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/image/block_decoders.h"
#include "graphics/image/image_blit.h"
#include "graphics/texture/texture_block_codecs.h"

namespace {

// Times each engine path and its baseline on the same seeded random bytes, so the figures of a
// pair differ by the code under test and not by its input. Inputs and outputs are allocated and
// filled before the state loop, which keeps that work out of the timing. Square images are passed
// to the engine through View, while the baselines take raw pointers and explicit sizes. Loops end
// in ClobberMemory, so the compiler has to treat the written pixels as observed.
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    std::mt19937 random(seed);
    // Each byte is the low eight bits of one generator draw, so equal counts and seeds give equal
    // buffers.
    for (uint8_t& byte : bytes)
        byte = uint8_t(random());
    return bytes;
}

// Rows are packed without padding: side 4096 in format 4 gives a stride of 16384 bytes. The view
// takes the vector's own pointer, so the vector must outlive it, keep its size and hold at least
// side rows of that stride.
ImageReference View(std::vector<uint8_t>& bytes, int32_t side, TextureFormatCode format)
{
    ImageReference view;
    view.Init(side, side, side * int32_t(TextureFormat::BytesPerPixel(format)), format, bytes.data());
    return view;
}

constexpr int32_t Large = 4096, Half = 2048;

void BM_BlitImageRGBA32ToBGRA32(benchmark::State& state)
{
    // Seed 1 and this size are repeated in the memcpy baseline. The destination starts
    // zero-filled, so its memory has been written once before timing begins.
    std::vector<uint8_t> source = RandomBytes(size_t(Large) * Large * 4, 1), destination(source.size());
    const ImageReference from = View(source, Large, 4), to = View(destination, Large, 14);
    for (auto _ : state) {
        BlitImage(from, to, 0);
        benchmark::ClobberMemory();
    }
    // Counts source bytes only, 67,108,864 per iteration; the memcpy baseline counts the same way,
    // so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * int64_t(source.size()));
}
BENCHMARK(BM_BlitImageRGBA32ToBGRA32)->Unit(benchmark::kMillisecond);

void BM_MemcpyBaseline(benchmark::State& state)
{
    std::vector<uint8_t> source = RandomBytes(size_t(Large) * Large * 4, 1), destination(source.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(source.size()));
}
BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);

void BM_BlitResampled(benchmark::State& state)
{
    // The three resize benchmarks share seed 2 and these sizes; a change here has to be made in
    // all of them.
    std::vector<uint8_t> source = RandomBytes(size_t(Large) * Large * 4, 2), destination(size_t(Half) * Half * 4);
    const ImageReference from = View(source, Large, 4), to = View(destination, Half, 4);
    for (auto _ : state) {
        ImageReference::BlitResampled(from, to, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlitResampled)->Unit(benchmark::kMillisecond);

void BM_BlitImageBilinear(benchmark::State& state)
{
    std::vector<uint8_t> source = RandomBytes(size_t(Large) * Large * 4, 2), destination(size_t(Half) * Half * 4);
    const ImageReference from = View(source, Large, 4), to = View(destination, Half, 4);
    for (auto _ : state) {
        BlitImage(from, to, 2);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlitImageBilinear)->Unit(benchmark::kMillisecond);

void BM_StbResizeBaseline(benchmark::State& state)
{
    std::vector<uint8_t> source = RandomBytes(size_t(Large) * Large * 4, 2), destination(size_t(Half) * Half * 4);
    for (auto _ : state) {
        // The strides spell out packed rows of four-byte pixels, the layout View describes, and
        // the last argument is the channel count.
        stbir_resize_uint8(source.data(), Large, Large, Large * 4, destination.data(), Half, Half, Half * 4, 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StbResizeBaseline)->Unit(benchmark::kMillisecond);

void BM_DecodeBlocks(benchmark::State& state)
{
    const auto format = TextureFormatCode(state.range(0));
    // A 2048 side gives 512 x 512 = 262,144 blocks. Every bit pattern is a decodable DXT1 or DXT5
    // block, so random bytes serve as input.
    std::vector<uint8_t> blocks = RandomBytes(size_t(Half / 4) * (Half / 4) * BlockDecoders::BlockBytes(format), 3);
    std::vector<uint8_t> pixels(size_t(Half) * Half * 4);
    for (auto _ : state) {
        DecodeBlocks(format, 4, Half, Half, blocks.data(), Half, pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DecodeBlocks)->Arg(10)->Arg(12)->Unit(benchmark::kMillisecond);

void BM_SquishDecompressBaseline(benchmark::State& state)
{
    const auto format = TextureFormatCode(state.range(0));
    std::vector<uint8_t> blocks = RandomBytes(size_t(Half / 4) * (Half / 4) * BlockDecoders::BlockBytes(format), 3);
    std::vector<uint8_t> pixels(size_t(Half) * Half * 4);
    for (auto _ : state) {
        // Any code other than 10 is decoded as DXT5, so a further Arg needs its own case here.
        squish::DecompressImage(pixels.data(), Half, Half, blocks.data(), format == 10 ? squish::kDxt1 : squish::kDxt5);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SquishDecompressBaseline)->Arg(10)->Arg(12)->Unit(benchmark::kMillisecond);

constexpr int32_t CompressSide = 1024;

void BM_CompressImageDXT(benchmark::State& state)
{
    std::vector<uint8_t> image = RandomBytes(size_t(CompressSide) * CompressSide * 4, 4);
    // Sixteen bytes for each of 256 x 256 blocks, 1 MiB in all.
    std::vector<uint8_t> blocks(size_t(CompressSide / 4) * (CompressSide / 4) * 16);
    for (auto _ : state) {
        CompressImageDXT(CompressSide, CompressSide, image.data(), blocks.data(), true, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CompressImageDXT)->Unit(benchmark::kMillisecond);

void BM_StbCompressBaseline(benchmark::State& state)
{
    std::vector<uint8_t> image = RandomBytes(size_t(CompressSide) * CompressSide * 4, 4);
    std::vector<uint8_t> blocks(size_t(CompressSide / 4) * (CompressSide / 4) * 16);
    for (auto _ : state) {
        // Restarts at the first block in each iteration, then moves 16 bytes per block in the
        // inner loop.
        uint8_t* out = blocks.data();
        for (int32_t top = 0; top < CompressSide; top += 4)
            for (int32_t left = 0; left < CompressSide; left += 4, out += 16) {
                uint8_t block[64];
                // Gathers four separate image rows into the 64 contiguous bytes that stb expects.
                // For top 4, left 8 and y 1, the copy starts at 4 * (5 * 1024 + 8) = 20,512.
                for (int32_t y = 0; y < 4; ++y)
                    std::memcpy(block + 16 * y, image.data() + 4 * (size_t(top + y) * CompressSide + size_t(left)), 16);
                // The alpha argument of 1 makes stb write an alpha block as well as a colour
                // block, 16 bytes that match the step of out.
                stb_compress_dxt_block(out, block, 1, STB_DXT_NORMAL);
            }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StbCompressBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
