#pragma once
// The factories that turn a codec number (files/codecs/codec_interfaces.h) into an adapter.
// Adapters are allocated under the given label with 16-byte alignment; destroy them with the
// same label.

#include <cstdint>

#include "core/memory/memory_label.h"
#include "files/codecs/codec_interfaces.h"

// 0 gives none quietly; 1 the LZMA decoder; 2 and 3 the LZ4 decoder; a number above 3 is
// reported as an error naming it and gives none.
Decompressor* CreateDecompressor(uint32_t codec, MemoryLabel label);
// 0 gives none quietly; 2 the LZ4 compressor; any other number is reported and gives none.
Compressor* CreateCompressor(uint32_t codec, MemoryLabel label);

void DestroyDecompressor(Decompressor* decompressor, MemoryLabel label);
void DestroyCompressor(Compressor* compressor, MemoryLabel label);
