// Image files: Texture2D::LoadImage of a 2048 x 2048 PNG and JPEG, the decoders alone into
// format 4, and EncodeToPNG / EncodeToJPG of the same picture. Each beside a minimal direct
// libpng or libjpeg-turbo loop doing the same work into the same buffer (LoadImage decodes PNG
// into format 5 and JPEG into format 3, so those baselines produce those formats). Target:
// each within 1.05x of its baseline.

#include <benchmark/benchmark.h>

#include <png.h>

#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/graphics_classes_startup.h"
#include "graphics/image/image_decoder.h"
#include "graphics/image/image_encoding.h"
#include "graphics/texture/texture2d.h"
#include "graphics/texture/texture_image_data.h"

namespace {

// Measures PNG and JPEG decoding and encoding on one generated picture, the engine's path beside a
// direct library loop. GetFiles holds the raw pixels and both encoded files, so each pair works
// from the same data; the files come from the engine's own encoders. Engine textures are made by
// MakeTexture and destroyed once their loop ends. Rows are stored bottom first in memory but top
// first in the files, so the direct loops reverse the row order both ways.
constexpr int32_t Side = 2048;
// Used for the shared JPEG file as well as by both JPEG encoders, so changing it moves the
// decoding figures too.
constexpr int32_t JpegQuality = 90;

// A picture with some structure, so that neither codec meets only flat runs.
std::vector<uint8_t> MakePicture(int32_t channels)
{
    std::vector<uint8_t> pixels(size_t(Side) * Side * size_t(channels));
    // Each channel has its own slope in x, and the xor term adds fine detail. At x 5, y 3 the
    // first channel is 5 + 9 + 6 = 20 and the second 10 + 9 + 6 = 25. In the four-channel picture
    // alpha varies as well, so it isn't a constant plane.
    for (int32_t y = 0; y < Side; ++y)
        for (int32_t x = 0; x < Side; ++x)
            for (int32_t c = 0; c < channels; ++c)
                pixels[(size_t(y) * Side + size_t(x)) * size_t(channels) + size_t(c)] =
                    uint8_t((x * (c + 1) + y * 3 + ((x ^ y) & 15)) & 0xFF);
    return pixels;
}

struct Files {
    std::vector<uint8_t> rgba = MakePicture(4);
    std::vector<uint8_t> rgb = MakePicture(3);
    DynamicArray<uint8_t> png{LabelNewDelete};
    DynamicArray<uint8_t> jpeg{LabelNewDelete};
    // The member initialisers have already built both pictures when this body runs, so the views
    // below can point straight into the vectors.
    Files()
    {
        ImageReference rgbaImage;
        rgbaImage.Init(Side, Side, Side * 4, 4, rgba.data());
        EncodeToPng(rgbaImage, png);
        ImageReference rgbImage;
        rgbImage.Init(Side, Side, Side * 3, 3, rgb.data());
        EncodeToJpeg(rgbImage, jpeg, JpegQuality);
    }
};

// The picture is generated and encoded during the first call; later calls return the same object,
// which lives until the program exits.
Files& GetFiles()
{
    static Files files;
    return files;
}

// The graphics classes are started before the object is produced. The caller owns the result and
// releases it with DestroyWithoutStore.
Texture2D* MakeTexture()
{
    GraphicsClassesStartup::StartOnce();
    return static_cast<Texture2D*>(ProduceObject(&Texture2D::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
}

// ---- Direct library loops -------------------------------------------------------------------

struct MemoryReader {
    const uint8_t* bytes;
    size_t remaining;
};
// libpng expects this callback to deliver exactly count bytes or not return. The reader advances
// with every call, so successive reads continue through the file.
void ReadMemory(png_structp png, png_bytep out, size_t count)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // png_error doesn't return: it jumps back to the setjmp in DecodePngDirectly, so the copy
    // below never runs past the end of the file.
    if (count > reader->remaining)
        png_error(png, "short");
    std::memcpy(out, reader->bytes, count);
    reader->bytes += count;
    reader->remaining -= count;
}

// RGBA files into rows of the given order (format 4 plain, format 5 with alpha swapped to
// the front), bottom row first as the engine stores them.
bool DecodePngDirectly(const DynamicArray<uint8_t>& file, uint8_t* destination, bool alphaFirst,
                       std::vector<png_bytep>& rows)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping here with a nonzero value, and both structs are then freed.
    // The row vector belongs to the caller, so the jump skips no destructor in this function.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    MemoryReader reader{file.Data(), file.Size()};
    // libpng keeps the address of this local reader, which has to stay alive until the last read.
    png_set_read_fn(png, &reader, &ReadMemory);
    png_read_info(png, info);
    if (alphaFirst)
        png_set_swap_alpha(png);
    // Settles the requested transformations, so the alpha swap has to be set before this call.
    png_read_update_info(png, info);
    // File row 0 goes to the last row in memory, at offset 2047 * 8192 = 16,769,024, and file row
    // 2047 goes to offset 0. The rows vector needs at least Side entries.
    for (int32_t i = 0; i < Side; ++i)
        rows[size_t(i)] = destination + size_t(Side - 1 - i) * Side * 4;
    png_read_image(png, rows.data());
    // Reads the rest of the file up to its end chunk; the null info means that nothing found there
    // is kept.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// libpng calls this many times for one file. Each piece goes on the end of the array, so the array
// must be empty before an encode starts.
void AppendPng(png_structp png, png_bytep bytes, size_t count)
{
    auto* out = static_cast<DynamicArray<uint8_t>*>(png_get_io_ptr(png));
    AppendToByteArray(out, bytes, uint32_t(count));
}
// A null flush callback would make libpng use its default, which treats the io pointer as a FILE;
// here that pointer is a byte array.
void NoFlush(png_structp) {}

void EncodePngDirectly(const uint8_t* pixels, DynamicArray<uint8_t>& out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An encoding error lands here and frees both structs; bytes already appended stay in out.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return;
    }
    png_set_write_fn(png, &out, &AppendPng, &NoFlush);
    // Level 1 is zlib's fastest compressing level. Both the time and the output size depend on it.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, Side, Side, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Memory row 2047 is the top of the picture, so it is written first.
    for (int32_t row = Side - 1; row >= 0; --row)
        png_write_row(png, pixels + size_t(row) * Side * 4);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
}

void DecodeJpegDirectly(const DynamicArray<uint8_t>& file, uint8_t* destination, J_COLOR_SPACE space,
                        int32_t components)
{
    jpeg_decompress_struct decompressor;
    jpeg_error_mgr errors;
    // The error handler must be in place before jpeg_create_decompress, which can already report
    // errors through it.
    decompressor.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decompressor);
    jpeg_mem_src(&decompressor, file.Data(), file.Size());
    jpeg_read_header(&decompressor, TRUE);
    // Reading the header picks a default output space, so the override has to come after it and
    // before decompression starts.
    decompressor.out_color_space = space;
    jpeg_start_decompress(&decompressor);
    while (decompressor.output_scanline < decompressor.output_height) {
        // jpeg_read_scanlines advances output_scanline, so the pointer is worked out again for
        // each row. With three components, scanline 0 goes to offset 2047 * 6144 = 12,576,768. The
        // components argument must match the colour space.
        JSAMPROW row = destination + size_t(Side - 1 - decompressor.output_scanline) * Side * size_t(components);
        jpeg_read_scanlines(&decompressor, &row, 1);
    }
    jpeg_finish_decompress(&decompressor);
    jpeg_destroy_decompress(&decompressor);
}

void EncodeJpegDirectly(const uint8_t* rgb, DynamicArray<uint8_t>& out)
{
    jpeg_compress_struct compressor;
    jpeg_error_mgr errors;
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    // Starting from null makes jpeg_mem_dest allocate the buffer itself and enlarge it as needed;
    // the caller has to free it.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compressor, &buffer, &size);
    compressor.image_width = Side;
    compressor.image_height = Side;
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. They also set a quality of
    // their own, so jpeg_set_quality has to follow.
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, JpegQuality, FALSE);
    jpeg_start_compress(&compressor, TRUE);
    for (int32_t row = Side - 1; row >= 0; --row) {
        // The library's row type isn't const, but compression only reads the samples.
        JSAMPROW line = const_cast<JSAMPROW>(rgb + size_t(row) * Side * 3);
        jpeg_write_scanlines(&compressor, &line, 1);
    }
    // The buffer pointer and size get their final values here, so the append has to come
    // afterwards.
    jpeg_finish_compress(&compressor);
    AppendToByteArray(&out, buffer, uint32_t(size));
    jpeg_destroy_compress(&compressor);
    std::free(buffer);
}

// ---- LoadImage ----------------------------------------------------------------------------------

void BM_LoadImagePng(benchmark::State& state)
{
    Files& files = GetFiles();
    Texture2D* texture = MakeTexture();
    for (auto _ : state) {
        texture->LoadImage(files.png.Data(), files.png.Size(), 0, false);
        benchmark::DoNotOptimize(texture->GetPixelData()->GetData());
    }
    NativeObject::DestroyWithoutStore(texture);
}
BENCHMARK(BM_LoadImagePng)->Unit(benchmark::kMillisecond);

void BM_LoadImagePngDirectLibpngBaseline(benchmark::State& state)
{
    Files& files = GetFiles();
    Texture2D* texture = MakeTexture();
    // Storage is set up once, outside the timed loop, in the format LoadImage uses for PNG. The
    // loop then decodes straight into the texture's pixels.
    texture->InitTexture(Side, Side, Texture2D::PngDefaultFormat, Texture2D::CreateUnfilled, 1, -1);
    // Allocated once and refilled by each decode, so the timing holds no allocation for the row
    // table.
    std::vector<png_bytep> rows(Side);
    for (auto _ : state) {
        DecodePngDirectly(files.png, texture->GetPixelData()->GetData(), true, rows);
        benchmark::DoNotOptimize(texture->GetPixelData()->GetData());
    }
    NativeObject::DestroyWithoutStore(texture);
}
BENCHMARK(BM_LoadImagePngDirectLibpngBaseline)->Unit(benchmark::kMillisecond);

void BM_LoadImageJpeg(benchmark::State& state)
{
    Files& files = GetFiles();
    Texture2D* texture = MakeTexture();
    for (auto _ : state) {
        texture->LoadImage(files.jpeg.Data(), files.jpeg.Size(), 0, false);
        benchmark::DoNotOptimize(texture->GetPixelData()->GetData());
    }
    NativeObject::DestroyWithoutStore(texture);
}
BENCHMARK(BM_LoadImageJpeg)->Unit(benchmark::kMillisecond);

void BM_LoadImageJpegDirectLibjpegBaseline(benchmark::State& state)
{
    Files& files = GetFiles();
    Texture2D* texture = MakeTexture();
    texture->InitTexture(Side, Side, Texture2D::JpegDefaultFormat, Texture2D::CreateUnfilled, 1, -1);
    for (auto _ : state) {
        // Three packed bytes per pixel, matching the texture's format 3.
        DecodeJpegDirectly(files.jpeg, texture->GetPixelData()->GetData(), JCS_RGB, 3);
        benchmark::DoNotOptimize(texture->GetPixelData()->GetData());
    }
    NativeObject::DestroyWithoutStore(texture);
}
BENCHMARK(BM_LoadImageJpegDirectLibjpegBaseline)->Unit(benchmark::kMillisecond);

// ---- Decoders into format 4 -------------------------------------------------------------------

template <class Decoder>
void DecodeIntoRgba(benchmark::State& state, const DynamicArray<uint8_t>& file)
{
    std::vector<uint8_t> pixels(size_t(Side) * Side * 4);
    for (auto _ : state) {
        // A new decoder is made in each iteration, so its setup and teardown are timed, as the
        // direct loops time creating and destroying their library structs.
        Decoder decoder;
        decoder.SetMemorySource(file.Data(), file.Size());
        decoder.Decode(pixels.data(), Side * 4, true, 4);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BM_DecodePngIntoFormat4(benchmark::State& state) { DecodeIntoRgba<PngImageDecoder>(state, GetFiles().png); }
BENCHMARK(BM_DecodePngIntoFormat4)->Unit(benchmark::kMillisecond);

void BM_DecodePngIntoFormat4DirectLibpngBaseline(benchmark::State& state)
{
    std::vector<uint8_t> pixels(size_t(Side) * Side * 4);
    std::vector<png_bytep> rows(Side);
    for (auto _ : state) {
        // Without the alpha swap the rows keep the file's RGBA order, which is the layout of
        // format 4.
        DecodePngDirectly(GetFiles().png, pixels.data(), false, rows);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_DecodePngIntoFormat4DirectLibpngBaseline)->Unit(benchmark::kMillisecond);

void BM_DecodeJpegIntoFormat4(benchmark::State& state) { DecodeIntoRgba<JpegImageDecoder>(state, GetFiles().jpeg); }
BENCHMARK(BM_DecodeJpegIntoFormat4)->Unit(benchmark::kMillisecond);

void BM_DecodeJpegIntoFormat4DirectLibjpegBaseline(benchmark::State& state)
{
    std::vector<uint8_t> pixels(size_t(Side) * Side * 4);
    for (auto _ : state) {
        // JCS_EXT_RGBA is a libjpeg-turbo extension that writes four bytes per pixel with an
        // opaque alpha, so no separate expansion from RGB is needed.
        DecodeJpegDirectly(GetFiles().jpeg, pixels.data(), JCS_EXT_RGBA, 4);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_DecodeJpegIntoFormat4DirectLibjpegBaseline)->Unit(benchmark::kMillisecond);

// ---- Encoders ---------------------------------------------------------------------------------------

void BM_EncodeToPNG(benchmark::State& state)
{
    Texture2D* texture = MakeTexture();
    texture->InitTexture(Side, Side, 4, 0, 1, -1);
    // Fills the texture once before timing. The copy is 16,777,216 bytes, so the format and size
    // given to InitTexture must match the RGBA picture.
    std::memcpy(texture->GetPixelData()->GetData(), GetFiles().rgba.data(), GetFiles().rgba.size());
    DynamicArray<uint8_t> out(LabelNewDelete);
    for (auto _ : state) {
        out.Resize(0);
        texture->EncodeToPNG(out);
        benchmark::DoNotOptimize(out.Data());
    }
    NativeObject::DestroyWithoutStore(texture);
}
BENCHMARK(BM_EncodeToPNG)->Unit(benchmark::kMillisecond);

void BM_EncodeToPNGDirectLibpngBaseline(benchmark::State& state)
{
    DynamicArray<uint8_t> out(LabelNewDelete);
    for (auto _ : state) {
        // EncodePngDirectly appends, so without this each iteration would add another file behind
        // the last.
        out.Resize(0);
        EncodePngDirectly(GetFiles().rgba.data(), out);
        benchmark::DoNotOptimize(out.Data());
    }
}
BENCHMARK(BM_EncodeToPNGDirectLibpngBaseline)->Unit(benchmark::kMillisecond);

void BM_EncodeToJPG(benchmark::State& state)
{
    Texture2D* texture = MakeTexture();
    // Format 3 matches the three-channel picture copied in next.
    texture->InitTexture(Side, Side, 3, 0, 1, -1);
    std::memcpy(texture->GetPixelData()->GetData(), GetFiles().rgb.data(), GetFiles().rgb.size());
    DynamicArray<uint8_t> out(LabelNewDelete);
    for (auto _ : state) {
        out.Resize(0);
        texture->EncodeToJPG(out, JpegQuality);
        benchmark::DoNotOptimize(out.Data());
    }
    NativeObject::DestroyWithoutStore(texture);
}
BENCHMARK(BM_EncodeToJPG)->Unit(benchmark::kMillisecond);

void BM_EncodeToJPGDirectLibjpegBaseline(benchmark::State& state)
{
    DynamicArray<uint8_t> out(LabelNewDelete);
    for (auto _ : state) {
        // EncodeJpegDirectly also appends to out, so it is emptied before each encode.
        out.Resize(0);
        EncodeJpegDirectly(GetFiles().rgb.data(), out);
        benchmark::DoNotOptimize(out.Data());
    }
}
BENCHMARK(BM_EncodeToJPGDirectLibjpegBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
