#pragma once
// The LZMA decoder (codec 1) behind the engine's Decompressor interface, over the LZMA SDK.
// Data: 5 bytes of LZMA properties followed directly by the raw LZMA stream (no size field).
// The SDK allocates through an allocator of label 54 with 16-byte alignment.
//
// Streamed decoding keeps its state (the SDK decoder followed by a properties-read flag) in
// a block of label 54. Its dictionary is allocated from the properties, so properties that
// ask for more than MaxStreamDictionarySize are refused instead of allocated.

#include "files/codecs/codec_interfaces.h"

class LzmaDecompressor final : public Decompressor {
public:
    static constexpr uint32_t PropertiesSize = 5;
    static constexpr uint32_t MaxStreamDictionarySize = 64u << 20;  // bytes

    // One-call decoding; stopping at a full output is allowed. srcSize becomes the input
    // consumed, properties included.
    bool Decompress(const void* src, size_t& srcSize, void* dst, size_t& dstSize) override;
    bool BeginStream(void*& state) override;
    void EndStream(void* state) override;
    bool DecompressStream(void* state, const void* src, size_t& srcSize, void* dst, size_t& dstSize,
                          bool finish) override;
};
