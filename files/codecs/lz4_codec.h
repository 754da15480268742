#pragma once
// The LZ4 block codec behind the engine's codec interfaces. LZ4 output is always whole
// blocks: the stream operations answer false.

#include "files/codecs/codec_interfaces.h"

class Lz4Compressor final : public Compressor {
public:
    // Inputs above this are refused by GetBound (LZ4's own input limit).
    static constexpr uint32_t MaxInputSize = 0x7E000000;

    uint32_t GetCodec() const override { return CodecLz4; }
    uint32_t GetBound(uint32_t size) const override;
    // The level is ignored. False when LZ4 could not fit the output into dstSize bytes.
    bool Compress(const void* src, size_t srcSize, void* dst, size_t& dstSize, int32_t level) override;
    bool BeginStream(void*& state, int32_t level) override;
    void EndStream(void* state) override;
    bool CompressStream(void* state, const void* src, size_t& srcSize, void* dst, size_t& dstSize,
                        bool finish) override;
};

// Decodes codecs 2 and 3. Decompress never writes beyond dstSize and leaves srcSize as is.
class Lz4Decompressor final : public Decompressor {
public:
    bool Decompress(const void* src, size_t& srcSize, void* dst, size_t& dstSize) override;
    bool BeginStream(void*& state) override;
    void EndStream(void* state) override;
    bool DecompressStream(void* state, const void* src, size_t& srcSize, void* dst, size_t& dstSize,
                          bool finish) override;
};
