/*
 * Holds what the decoders share: choosing where bytes come from, serving them from memory, and
 * vetting the sides a header declares. Setting a source runs Open at once, so options that affect
 * opening must be set earlier.
 */
#include "graphics/image/image_decoder.h"

#include <algorithm>
#include <cstring>

void ImageDecoder::SetMemorySource(const void* bytes, uint32_t size)
{
    memory.bytes = static_cast<const uint8_t*>(bytes);
    memory.remaining = bytes != nullptr ? size : 0;
    SetSource(&memory, &ReadFromMemory);
}

void ImageDecoder::SetSource(void* context, ReadCallback callback)
{
    readerContext = context;
    // The reader must be in place and the old error cleared before Open, which reads the header
    // through it.
    read = callback;
    errorFlag = 0;
    Open();
}

uint32_t ImageDecoder::ReadFromMemory(void* context, void* buffer, uint32_t count)
{
    auto* source = static_cast<MemorySource*>(context);
    const uint32_t delivered = uint32_t(std::min<uint64_t>(count, source->remaining));
    if (delivered != 0) {
        std::memcpy(buffer, source->bytes, delivered);
        source->bytes += delivered;
        source->remaining -= delivered;
    }
    return delivered;
}

bool ImageDecoder::AcceptSides(uint64_t headerWidth, uint64_t headerHeight)
{
    // Compared before narrowing to 32 bits, so a huge side cannot wrap into range; 16384 passes
    // and 16385 fails.
    if (headerWidth == 0 || headerHeight == 0 || headerWidth > uint64_t(MaximumSide) ||
        headerHeight > uint64_t(MaximumSide)) {
        Fail();
        return false;
    }
    width = int32_t(headerWidth);
    height = int32_t(headerHeight);
    return true;
}
