// Generated content: a cache load of 64 cached 256 x 256 RGBA outputs through CacheFile::Read
// (header checks, the temporary block, the pixel block and the decode) beside the raw LZ4
// decode of the same blocks from the same memory-resident files; and the grey 8-bit and colour
// 16-bit image-input conversions of a 1024 x 1024 texture beside a copy of the output bytes.

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstring>
#include <vector>

#include "files/file.h"
#include "files/streams/memory_stream.h"
#include "graphics/generated/cache_file.h"
#include "graphics/generated/image_slot.h"

namespace {

constexpr uint16_t Side = 256;
constexpr int32_t Outputs = 64;
// 256 x 256 x 4 = 262,144 bytes per decoded image, so one pass over the 64 outputs yields 16 MiB.
constexpr uint32_t ImageBytes = uint32_t(Side) * Side * 4;

// A generated-looking image: checker cells with a gradient, so that LZ4 has work to do.
std::vector<uint8_t> OutputPixels(int32_t seed)
{
    std::vector<uint8_t> pixels(ImageBytes);
    for (uint32_t y = 0; y < Side; ++y) {
        for (uint32_t x = 0; x < Side; ++x) {
            uint8_t* pixel = &pixels[(size_t(y) * Side + x) * 4];
            // Cells are 8 pixels wide: x = 8, y = 0 gives 1 + 0, odd, so a dark cell; x = 8, y = 8
            // gives 2, a light one.
            const bool light = ((x / 8) + (y / 8)) % 2 == 0;
            // The seed makes each output differ. The sum wraps at a byte: x = 250 with seed 10
            // gives 260, stored as 4.
            pixel[0] = light ? uint8_t(x + seed) : 0;
            pixel[1] = light ? uint8_t(y) : 0;
            // The largest product, 255 x 255 = 65,025, shifts down to 254, so this channel does
            // not wrap.
            pixel[2] = uint8_t((x * y) >> 8);
            pixel[3] = 255;
        }
    }
    return pixels;
}

std::vector<std::vector<uint8_t>> CacheFiles()
{
    std::vector<std::vector<uint8_t>> files;
    for (int32_t i = 0; i < Outputs; ++i) {
        std::vector<uint8_t> pixels = OutputPixels(i);
        CachedImage image;
        image.pixels = pixels.data();
        image.width = Side;
        image.height = Side;
        image.mipCount = 1;
        // LZ4 can expand data it cannot compress, at worst to n + n / 255 + 16 bytes. Here that is
        // 262,144 + 1,028 + 16, which leaves 48 bytes for what precedes the block.
        std::vector<uint8_t> buffer(ImageBytes + ImageBytes / 255 + 64);
        FileEntry entry;
        MakeMemoryFile(entry, Label54, MemoryStreamMode::ReadWrite, buffer.data(), buffer.size(), false);
        File file;
        if (!file.OpenEntry(entry, FileOpenMode::ReadWrite, 0) || !CacheFile::Write(image, ImageBytes, file))
            return {};
        // The position after the write is the file's length. The trim matters to the raw baseline,
        // which takes everything after the header as the compressed block, and LZ4 needs that size
        // exactly.
        buffer.resize(size_t(file.position));
        files.push_back(std::move(buffer));
    }
    return files;
}

void BM_CacheLoad_CacheFileRead(benchmark::State& state)
{
    // Compression happens here, ahead of the timed loop, so only loading is measured.
    std::vector<std::vector<uint8_t>> files = CacheFiles();
    for (auto _ : state) {
        for (std::vector<uint8_t>& bytes : files) {
            FileEntry entry;
            MakeMemoryFile(entry, Label54, MemoryStreamMode::ReadOnly, bytes.data(), bytes.size(), false);
            File file;
            file.OpenEntry(entry, FileOpenMode::Read, 0);
            CachedImage image;
            if (!CacheFile::CheckHeader(file) || !CacheFile::Read(file, image, 4))
                state.SkipWithError("a cache file did not read");
            benchmark::DoNotOptimize(image.pixels);
            // Each load's pixels are released before the next, so memory does not grow with the
            // iteration count; the release is part of the measured time.
            image.FreePixels();
        }
    }
    // Decoded bytes are counted, not compressed ones, as in the baseline, so the two rates compare
    // directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * Outputs * ImageBytes);
}
BENCHMARK(BM_CacheLoad_CacheFileRead)->Unit(benchmark::kMillisecond);

// Baseline: the blocks decoded straight from the files' bytes into one allocation each.
void BM_CacheLoad_RawLz4Baseline(benchmark::State& state)
{
    const std::vector<std::vector<uint8_t>> files = CacheFiles();
    for (auto _ : state) {
        for (const std::vector<uint8_t>& bytes : files) {
            std::vector<uint8_t> pixels(ImageBytes);
            const int decoded = LZ4_decompress_safe(reinterpret_cast<const char*>(bytes.data() + CacheFile::HeaderBytes),
                                                    reinterpret_cast<char*>(pixels.data()),
                                                    int(bytes.size() - CacheFile::HeaderBytes), int(ImageBytes));
            // LZ4 returns the decoded byte count, or a negative value for a malformed block, so
            // this one test catches both a failure and a short result.
            if (decoded != int(ImageBytes))
                state.SkipWithError("a block did not decode");
            benchmark::DoNotOptimize(pixels.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * Outputs * ImageBytes);
}
BENCHMARK(BM_CacheLoad_RawLz4Baseline)->Unit(benchmark::kMillisecond);

// Stays a 32-bit type because RunConversion copies exactly 4 bytes of it into the request.
constexpr int32_t TextureSide = 1024;

void RunConversion(benchmark::State& state, uint8_t layout)
{
    ImageSlot slot;
    ImageLayoutInfo info;
    // Zeroed first, so every request field not set below reads as zero.
    uint8_t request[GeneratorLayout::RequestBytes] = {};
    std::memcpy(request + GeneratorLayout::RequestWidth, &TextureSide, 4);
    std::memcpy(request + GeneratorLayout::RequestHeight, &TextureSide, 4);
    request[GeneratorLayout::RequestLayout] = layout;
    // Fills in the layout info and the slot's image, both used below, so it has to succeed before
    // any pixel is touched.
    if (slot.Prepare(request, info) != ImageSlotResult::Ready) {
        state.SkipWithError("the slot was not set up");
        return;
    }
    // Sized by the image's own format, which can differ from the output's bytes per pixel in info.
    const uint64_t engineBytes = uint64_t(TextureSide) * TextureSide * ImageBuffer::BytesPerPixel(slot.image->Format());
    // Since 7 is odd, the pattern passes through all 256 byte values before repeating; i = 37
    // gives 259, stored as 3.
    for (uint64_t i = 0; i < engineBytes; ++i)
        slot.image->Data()[i] = uint8_t(i * 7);
    for (auto _ : state) {
        slot.ConvertPixels(info);
        benchmark::DoNotOptimize(slot.ownedBuffer);
        benchmark::ClobberMemory();
    }
    // Counts the bytes written by the conversion, not those read, to match what the copy baselines
    // report.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(slot.PixelCount() * info.bytesPerPixel));
}

void BM_ImageInput_Grey8(benchmark::State& state) { RunConversion(state, 12); }
BENCHMARK(BM_ImageInput_Grey8);
void BM_ImageInput_Colour16(benchmark::State& state) { RunConversion(state, 24); }
BENCHMARK(BM_ImageInput_Colour16);

// Baselines: a copy of the bytes each conversion writes.
void RunCopy(benchmark::State& state, uint64_t bytes)
{
    // Both vectors are filled on construction, so their pages are already touched when timing
    // starts.
    std::vector<uint8_t> source(bytes, 3);
    std::vector<uint8_t> target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
void BM_ImageInput_Grey8_MemcpyBaseline(benchmark::State& state) { RunCopy(state, uint64_t(TextureSide) * TextureSide); }
BENCHMARK(BM_ImageInput_Grey8_MemcpyBaseline);
void BM_ImageInput_Colour16_MemcpyBaseline(benchmark::State& state)
{
    // Six bytes per pixel make 6,291,456 bytes, six times the grey copy.
    RunCopy(state, uint64_t(TextureSide) * TextureSide * 6);
}
BENCHMARK(BM_ImageInput_Colour16_MemcpyBaseline);

}  // namespace
