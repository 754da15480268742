// The picture conversion of the video textures: a 1920 x 1080 4:2:0 frame to ARGB through
// the integer tables, beside a memcpy of the same 8 MB of output (memory bandwidth) and a
// plain per-pixel float conversion of the same frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/memcpy_baseline.h"
#include "modules/audio/video/yuv_frame_conversion.h"

namespace {

// Times the conversion of one full-size planar frame to four-byte pixels, beside a plain copy and
// a simple float version. Frame owns the three planes and the descriptor that points into them,
// and each of the two converting benchmarks builds its own. All three count only the output bytes,
// 1920 x 1080 x 4 or 8294400 a pass, so their rates can be compared directly.
constexpr int32_t Width = 1920;
constexpr int32_t Height = 1080;

struct Frame {
    // The luma plane has 2073600 bytes and each chroma plane 960 x 540, or 518400. Sizing v from u
    // depends on u being declared before it.
    Frame() : y(size_t(Width) * Height), u(size_t(Width / 2) * (Height / 2)), v(u.size())
    {
        // Gradients, so that every table entry and clamp path is used.
        for (size_t index = 0; index < y.size(); ++index)
            y[index] = uint8_t(index * 7 % 256);
        for (size_t index = 0; index < u.size(); ++index) {
            u[index] = uint8_t(index * 3 % 256);
            v[index] = uint8_t(index * 5 % 256);
        }
        // The descriptor borrows the vectors' storage, so the planes must not be resized, and a
        // copied Frame would still point at the original's planes.
        desc.yPlane = y.data();
        desc.uPlane = u.data();
        desc.vPlane = v.data();
        desc.pictureWidth = Width;
        desc.pictureHeight = Height;
        // Strides equal the plane widths: the rows are packed without padding.
        desc.yStride = Width;
        desc.chromaStride = Width / 2;
        desc.yWidth = Width;
        desc.yHeight = Height;
        desc.chromaWidth = Width / 2;
        desc.chromaHeight = Height / 2;
    }
    std::vector<uint8_t> y, u, v;
    YuvFrameDesc desc;
};

void BM_ConvertYuvFrame(benchmark::State& state)
{
    Frame frame;
    // One row more than the picture. The conversion is given a pointer 7680 bytes in, which leaves
    // the spare row in front of the picture.
    std::vector<uint8_t> buffer(size_t(Width) * (Height + 1) * 4, 255);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ConvertYuvFrame(frame.desc, buffer.data() + size_t(Width) * 4, Width, Height));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * Width * Height * 4);
}
BENCHMARK(BM_ConvertYuvFrame)->Unit(benchmark::kMillisecond);

void BM_MemcpyBaseline(benchmark::State& state)
{
    const std::vector<uint8_t> bytes(size_t(Width) * Height * 4, 1);
    RunMemcpyBaseline(state, bytes);
}
BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);

// The textbook conversion, one float evaluation per pixel.
void BM_FloatConversionBaseline(benchmark::State& state)
{
    Frame frame;
    // The fill supplies the alpha: the loop writes bytes 1 to 3 of each pixel and leaves byte 0 at
    // 255.
    std::vector<uint8_t> out(size_t(Width) * Height * 4, 255);
    // Clamping comes before the cast, because converting an out-of-range float to uint8_t is
    // undefined. The fraction is cut off, not rounded.
    const auto clamp = [](float value) { return uint8_t(std::clamp(value, 0.0f, 255.0f)); };
    for (auto _ : state) {
        for (int32_t row = 0; row < Height; ++row) {
            // The picture is written upside down: source row 0 goes to output row 1079.
            uint8_t* pixel = out.data() + size_t(Height - 1 - row) * Width * 4;
            for (int32_t x = 0; x < Width; ++x, pixel += 4) {
                // Stretches video-range luma to the full range: 16 becomes 0 and 235 becomes about
                // 254.9.
                const float luma = 1.164f * (float(frame.y[size_t(row) * Width + x]) - 16.0f);
                // Each chroma sample serves a block of 2 x 2 pixels: row 5, x 7 reads index 2 *
                // 960 + 3 = 1923.
                const size_t chroma = size_t(row / 2) * (Width / 2) + size_t(x / 2);
                const float u = float(frame.u[chroma]) - 128.0f;
                const float v = float(frame.v[chroma]) - 128.0f;
                // Red, green and blue in that order after alpha. With both chroma values at 128
                // the offsets vanish and all three equal the luma, giving grey.
                pixel[1] = clamp(luma + 1.596f * v);
                pixel[2] = clamp(luma - 0.391f * u - 0.813f * v);
                pixel[3] = clamp(luma + 2.018f * u);
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * Width * Height * 4);
}
BENCHMARK(BM_FloatConversionBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
