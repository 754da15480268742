/*
 * Decodes LZMA data either in one call or piece by piece. For a stream, BeginStream creates or
 * resets the state, the first DecompressStream call reads the properties and allocates the
 * decoder's buffers, later calls carry on from there, and EndStream frees everything. The
 * propertiesRead flag records whether the decoder owns buffers, and BeginStream and EndStream test
 * it before freeing them. Decompress uses none of that state.
 */
#include "files/codecs/lzma_decompressor.h"

#include <new>

#include "LzmaDec.h"
#include "core/memory/memory_manager.h"
#include "files/file_memory_labels.h"

namespace {

constexpr uint32_t SdkAlignment = 16;

// Failure is allowed so that the SDK sees a null block and answers SZ_ERROR_MEM.
void* SdkAlloc(void*, size_t size)
{
    return size == 0 ? nullptr : MemAlloc(size, SdkAlignment, LabelFileSystem, AllocOptionAllowFailure);
}

void SdkFree(void*, void* address) { MemFree(address, LabelFileSystem); }

// Passed to the SDK calls that allocate and to those that free, so both sides use the same label.
ISzAlloc engineAllocator = {SdkAlloc, SdkFree};

struct LzmaStreamState {
    CLzmaDec decoder;
    uint8_t propertiesRead;
};

// LzmaDec_Construct only clears the buffer pointers, so buffers the decoder still owns must be
// freed before this call or they would leak.
void ResetState(LzmaStreamState& state)
{
    LzmaDec_Construct(&state.decoder);
    state.propertiesRead = 0;
}

}  // namespace

bool LzmaDecompressor::Decompress(const void* src, size_t& srcSize, void* dst, size_t& dstSize)
{
    if (srcSize < PropertiesSize)
        return false;
    const Byte* bytes = static_cast<const Byte*>(src);
    SizeT inputSize = srcSize - PropertiesSize;
    SizeT outputSize = dstSize;
    ELzmaStatus status;
    const SRes result = LzmaDecode(static_cast<Byte*>(dst), &outputSize, bytes + PropertiesSize, &inputSize, bytes,
                                   PropertiesSize, LZMA_FINISH_ANY, &status, &engineAllocator);
    if (result != SZ_OK)
        return false;
    // Counts the properties back in: of 100 bytes, 95 are offered to the SDK, and if it uses 90,
    // srcSize becomes 95.
    srcSize = inputSize + PropertiesSize;
    dstSize = outputSize;
    return true;
}

bool LzmaDecompressor::BeginStream(void*& state)
{
    LzmaStreamState* stream = static_cast<LzmaStreamState*>(state);
    if (stream == nullptr) {
        stream = new (MemAlloc(sizeof(LzmaStreamState), SdkAlignment, LabelFileSystem, 0)) LzmaStreamState();
        state = stream;
    } else if (stream->propertiesRead != 0) {
        LzmaDec_Free(&stream->decoder, &engineAllocator);
    }
    ResetState(*stream);
    return true;
}

void LzmaDecompressor::EndStream(void* state)
{
    LzmaStreamState* stream = static_cast<LzmaStreamState*>(state);
    if (stream == nullptr)
        return;
    if (stream->propertiesRead != 0)
        LzmaDec_Free(&stream->decoder, &engineAllocator);
    MemFree(stream, LabelFileSystem);
}

// The first call must bring all 5 property bytes, since a shorter piece is refused and not kept.
// On success the caller offers again whatever input lies beyond the returned srcSize. On false
// both sizes keep their incoming values, though some output may already have been written.
bool LzmaDecompressor::DecompressStream(void* state, const void* src, size_t& srcSize, void* dst, size_t& dstSize,
                                        bool finish)
{
    LzmaStreamState* stream = static_cast<LzmaStreamState*>(state);
    if (stream == nullptr)
        return false;
    const Byte* input = static_cast<const Byte*>(src);
    size_t consumed = 0;
    if (stream->propertiesRead == 0) {
        if (srcSize < PropertiesSize)
            return false;
        CLzmaProps properties;
        if (LzmaProps_Decode(&properties, input, PropertiesSize) != SZ_OK ||
            properties.dicSize > MaxStreamDictionarySize)
            return false;
        if (LzmaDec_Allocate(&stream->decoder, input, PropertiesSize, &engineAllocator) != SZ_OK)
            return false;
        LzmaDec_Init(&stream->decoder);
        // Set only once allocation has succeeded: after a failed one the SDK keeps no buffers, so
        // there is nothing for EndStream to free.
        stream->propertiesRead = 1;
        consumed = PropertiesSize;
    }
    size_t produced = 0;
    while (produced < dstSize) {
        SizeT inputSize = srcSize - consumed;
        SizeT outputSize = dstSize - produced;
        ELzmaStatus status;
        const SRes result =
            LzmaDec_DecodeToBuf(&stream->decoder, static_cast<Byte*>(dst) + produced, &outputSize, input + consumed,
                                &inputSize, finish ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status);
        if (result != SZ_OK)
            return false;
        consumed += inputSize;
        produced += outputSize;
        if (status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_NEEDS_MORE_INPUT)
            break;
        // A call that moved nothing would be repeated forever.
        if (inputSize == 0 && outputSize == 0)
            break;
    }
    srcSize = consumed;
    dstSize = produced;
    return true;
}
