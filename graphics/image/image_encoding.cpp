/*
 * Turns an image view into PNG or JPEG bytes in a growable array, and can write the PNG to a path.
 * The pixels are first brought to a format the row encoder takes, in a temporary copy if needed;
 * the encoder then hands its output piece by piece to the append callback. A failure on the way
 * empties the array, so callers get a whole file or nothing.
 */
#include "graphics/image/image_encoding.h"

#include <algorithm>
#include <cstring>

#include "files/file_system.h"

bool AppendToByteArray(void* context, const uint8_t* bytes, uint32_t count)
{
    auto& array = *static_cast<DynamicArray<uint8_t>*>(context);
    // Summed in 64 bits so the limit check sees the true size. With capacity 4096 and 4200 bytes
    // needed, the array grows to 6144; growing by half keeps many small appends from reallocating
    // each time.
    const uint64_t needed = uint64_t(array.Size()) + count;
    if (needed > OwnedBuffer::CapacityMask)
        return false;
    if (needed > array.Capacity()) {
        const uint64_t grown = std::max<uint64_t>(uint64_t(array.Capacity()) + array.Capacity() / 2, needed);
        if (!array.Reserve(uint32_t(std::min<uint64_t>(grown, OwnedBuffer::CapacityMask))))
            return false;
    }
    const uint32_t at = array.Size();
    array.Resize(uint32_t(needed));
    if (count != 0)
        std::memcpy(array.Data() + at, bytes, count);
    return true;
}

namespace {

// The view itself when it is already in the target format, else a converted owned copy in
// temporary (freed by the caller).
const ImageReference* InTargetFormat(const ImageReference& image, TextureFormatCode target, ImageReference& temporary)
{
    if (image.format == target)
        return &image;
    // A null result means the allocation failed; both encoders treat it as a failed encode.
    temporary.Reallocate(image.width, image.height, target, true);
    if (temporary.data == nullptr)
        return nullptr;
    ImageReference::BlitWithMode(temporary, image, 0);
    return &temporary;
}

}  // namespace

bool EncodeToPng(const ImageReference& image, DynamicArray<uint8_t>& output)
{
    if (image.data == nullptr)
        return false;
    const TextureFormatCode target = TextureFormat::HasAlpha(image.format) ? 4 : 3;
    ImageReference temporary;
    const ImageReference* rows = InTargetFormat(image, target, temporary);
    // The encoder appends, so output should arrive empty: earlier bytes would stay in front of the
    // file.
    output.Reserve(4096);
    const bool encoded = rows != nullptr && EncodePngRows(rows->data, rows->width, rows->height, rows->rowBytes,
                                                          target, &output, &AppendToByteArray);
    // Freed after encoding, because rows may point at temporary.
    ImageReference::FreePixels(temporary.data);
    // The bytes of an encode that failed half-way are no file.
    if (!encoded)
        output.Resize(0);
    return !output.Empty();
}

bool EncodeToJpeg(const ImageReference& image, DynamicArray<uint8_t>& output, int32_t quality)
{
    if (image.data == nullptr)
        return false;
    ImageReference temporary;
    // Format 3 has no alpha, so transparency is dropped here.
    const ImageReference* rows = InTargetFormat(image, 3, temporary);
    const bool encoded = rows != nullptr && EncodeJpegRows(rows->data, rows->width, rows->height, rows->rowBytes,
                                                           quality, &output, &AppendToByteArray);
    ImageReference::FreePixels(temporary.data);
    if (!encoded)
        output.Resize(0);
    return !output.Empty();
}

bool WritePngFile(const ImageReference& image, const char* path)
{
    if (path == nullptr)
        return false;
    DynamicArray<uint8_t> bytes(LabelNewDelete);
    // Encoding finishes in memory first, so a failed encode leaves the path untouched.
    if (!EncodeToPng(image, bytes))
        return false;
    return FileSystem::WriteAllBytes(bytes.Data(), bytes.Size(), path);
}
