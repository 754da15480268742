// Fuzz target of the PNG and JPEG decoders and of the texture's image loading over them.
//
// Input: one byte of options, then the file's bytes, copied into a buffer of exactly their
// size. Options modulo 4: 0 LoadImage into the texture's own format (5 for PNG, 3 for JPEG),
// 1 LoadImage with compression (format 12 through an RGBA32 scratch), 2 the PNG decoder
// straight into format 4, 3 the JPEG decoder straight into format 4. Every byte of what was
// decoded is read, so a destination smaller than the decoder's rows shows as a sanitizer
// finding. Pictures are held to a budget of MaximumPixels, as downloaded data are.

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GraphicsClassesStartup::StartOnce();
    FuzzLog::Capture();
    if (size < 1 || size > (size_t(1) << 22))
        return 0;
    const uint8_t options = data[0] % 4;
    const std::vector<uint8_t> file(data + 1, data + size);
    uint32_t sum = 0;
    if (options < 2) {
        auto* texture =
            static_cast<Texture2D*>(ProduceObject(&Texture2D::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        if (texture == nullptr)
            return 0;
        texture->LoadImage(file.empty() ? nullptr : file.data(), uint32_t(file.size()), options, false, MaximumPixels);
        if (const TextureImageData* block = texture->GetPixelData())
            sum = SumBytes(block->GetData(), size_t(block->GetImageSize()) * size_t(block->GetImageCount()));
        NativeObject::DestroyWithoutStore(texture);
    } else if (options == 2) {
        PngImageDecoder decoder;
        sum = DecodeDirectly(decoder, file);
    } else {
        JpegImageDecoder decoder;
        sum = DecodeDirectly(decoder, file);
    }
    return int(sum & 0);
}
