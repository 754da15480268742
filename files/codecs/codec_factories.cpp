/*
 * Chooses the adapter class for a codec number, constructs it in memory from the memory manager
 * and hands it to the caller as an interface pointer. The Create functions return either such an
 * adapter or null, and the matching Destroy function takes the adapter back. A null result alone
 * does not tell the stored codec from an unsupported one.
 */
#include "files/codecs/codec_factories.h"

#include <new>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "files/codecs/lz4_codec.h"
#include "files/codecs/lzma_decompressor.h"

namespace {

constexpr uint32_t AdapterAlignment = 16;

template <class T>
T* NewAdapter(MemoryLabel label)
{
    return new (MemAlloc(sizeof(T), AdapterAlignment, label, 0)) T();
}

void ReportUnsupportedCodec(const char* kind, uint32_t codec)
{
    ReportAt(FormatString("No %s for compression codec %u", kind, codec).c_str(), ReportMode::Error);
}

}  // namespace

Decompressor* CreateDecompressor(uint32_t codec, MemoryLabel label)
{
    switch (codec) {
    case CodecNone:
        return nullptr;
    case CodecLzma:
        return NewAdapter<LzmaDecompressor>(label);
    case CodecLz4:
    case CodecLz4Alt:
        return NewAdapter<Lz4Decompressor>(label);
    default:
        ReportUnsupportedCodec("decompressor", codec);
        return nullptr;
    }
}

Compressor* CreateCompressor(uint32_t codec, MemoryLabel label)
{
    if (codec == CodecNone)
        return nullptr;
    // CodecLz4Alt is refused here although CreateDecompressor accepts it: 3 reports "No compressor
    // for compression codec 3".
    if (codec == CodecLz4)
        return NewAdapter<Lz4Compressor>(label);
    ReportUnsupportedCodec("compressor", codec);
    return nullptr;
}

void DestroyDecompressor(Decompressor* decompressor, MemoryLabel label) { DeleteLabelled(decompressor, label); }

void DestroyCompressor(Compressor* compressor, MemoryLabel label) { DeleteLabelled(compressor, label); }
