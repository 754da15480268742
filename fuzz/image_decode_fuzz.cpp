// Fuzz target of the PNG and JPEG decoders and of the texture's image loading over them.
//
// Input: one byte of options, then the file's bytes, copied into a buffer of exactly their
// size. Options modulo 6: 0 LoadImage into the texture's own format (5 for PNG, 3 for JPEG),
// 1 LoadImage with compression (format 12 through an RGBA32 scratch), 2 the PNG decoder
// straight into format 4, 3 the JPEG decoder straight into format 4, 4 and 5 LoadImageOrKeep
// (the scripts' load: a trial texture decodes, this one takes its pixels) into a 4 x 4
// mipmapped texture, 5 with compression. Every byte of what was decoded is read, so a
// destination smaller than the decoder's rows shows as a sanitizer finding, and a refused load
// that changed its texture stops the run. Pictures are held to a budget of MaximumPixels, as
// downloaded data are; LoadImageOrKeep has no budget, so larger pictures are skipped before it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_log_capture.h"
#include "fuzz/graphics_classes_startup.h"
#include "graphics/image/image_decoder.h"
#include "graphics/texture/texture2d.h"
#include "graphics/texture/texture_image_data.h"

namespace {

constexpr uint64_t MaximumPixels = 1u << 20;

uint32_t SumBytes(const uint8_t* bytes, size_t count)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += bytes[i];
    return sum;
}

uint32_t DecodeDirectly(ImageDecoder& decoder, const std::vector<uint8_t>& file)
{
    decoder.SetMemorySource(file.empty() ? nullptr : file.data(), uint32_t(file.size()));
    if (decoder.Failed() || uint64_t(decoder.GetWidth()) * uint64_t(decoder.GetHeight()) > MaximumPixels)
        return 0;
    const size_t rowBytes = size_t(decoder.GetWidth()) * 4;
    std::vector<uint8_t> pixels(rowBytes * size_t(decoder.GetHeight()));
    decoder.Decode(pixels.data(), int32_t(rowBytes), true, 4);
    return SumBytes(pixels.data(), pixels.size());
}

uint32_t SumBlock(const Texture2D& texture)
{
    const TextureImageData* block = texture.GetPixelData();
    return block == nullptr ? 0 : SumBytes(block->GetData(), size_t(block->GetImageSize()) * size_t(block->GetImageCount()));
}

Texture2D* MakeTexture()
{
    return static_cast<Texture2D*>(ProduceObject(&Texture2D::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
}

// The picture's size as the load's own decoder choice reads it: JPEG for a first byte of
// 0xFF, PNG otherwise.
bool WithinBudget(const std::vector<uint8_t>& file)
{
    if (file.empty())
        return true;
    PngImageDecoder png;
    JpegImageDecoder jpeg;
    ImageDecoder& decoder = file[0] == 0xFF ? static_cast<ImageDecoder&>(jpeg) : png;
    decoder.SetMemorySource(file.data(), uint32_t(file.size()));
    return decoder.Failed() || uint64_t(decoder.GetWidth()) * uint64_t(decoder.GetHeight()) <= MaximumPixels;
}

uint32_t LoadOrKeep(const std::vector<uint8_t>& file, int32_t compressionMode)
{
    if (!WithinBudget(file))
        return 0;
    Texture2D* texture = MakeTexture();
    if (texture == nullptr)
        return 0;
    if (!texture->InitTexture(4, 4, 4, Texture2D::CreateMipmapped, 1, -1)) {
        NativeObject::DestroyWithoutStore(texture);
        return 0;
    }
    const TextureImageData* before = texture->GetPixelData();
    const uint32_t beforeSum = SumBlock(*texture);
    const bool loaded =
        texture->LoadImageOrKeep(file.empty() ? nullptr : file.data(), uint32_t(file.size()), compressionMode, false);
    if (!loaded && (texture->GetPixelData() != before || texture->GetDataWidth() != 4 || SumBlock(*texture) != beforeSum))
        __builtin_trap();
    const uint32_t sum = SumBlock(*texture);
    NativeObject::DestroyWithoutStore(texture);
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GraphicsClassesStartup::StartOnce();
    FuzzLog::Capture();
    if (size < 1 || size > (size_t(1) << 22))
        return 0;
    const uint8_t options = data[0] % 6;
    const std::vector<uint8_t> file(data + 1, data + size);
    uint32_t sum = 0;
    if (options < 2) {
        Texture2D* texture = MakeTexture();
        if (texture == nullptr)
            return 0;
        texture->LoadImage(file.empty() ? nullptr : file.data(), uint32_t(file.size()), options, false, MaximumPixels);
        sum = SumBlock(*texture);
        NativeObject::DestroyWithoutStore(texture);
    } else if (options >= 4) {
        sum = LoadOrKeep(file, options - 4);
    } else if (options == 2) {
        PngImageDecoder decoder;
        sum = DecodeDirectly(decoder, file);
    } else {
        JpegImageDecoder decoder;
        sum = DecodeDirectly(decoder, file);
    }
    return int(sum & 0);
}
