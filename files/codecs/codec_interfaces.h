#pragma once
// Compressor and Decompressor: the engine's two codec interfaces, with the LZ4 library and
// the LZMA SDK decoder behind them (files/codecs/lz4_codec.h,
// files/codecs/lzma_decompressor.h).
//
// Codec numbers are stored in 6-bit fields by the block archives and tag compressed shader
// program blobs. Adapters are stateless: CreateCompressor / CreateDecompressor
// (files/codecs/codec_factories.h) allocate them under the caller's label with 16-byte
// alignment, and the caller destroys them with DestroyCompressor / DestroyDecompressor and
// the same label. Per-stream state is an opaque pointer the caller keeps between
// BeginStream and EndStream.
//
// Sizes: on input dstSize is the capacity of dst, on output the bytes produced; srcSize is
// set to the bytes consumed where the adapter says so. Operations never report; they answer
// false and leave the sizes as described.

#include <cstddef>
#include <cstdint>

constexpr uint32_t CodecNone = 0;     // stored bytes; no adapter exists
constexpr uint32_t CodecLzma = 1;     // 5 bytes of LZMA properties, then the raw LZMA stream
constexpr uint32_t CodecLz4 = 2;      // LZ4 block data
constexpr uint32_t CodecLz4Alt = 3;   // LZ4 block data decoded like CodecLz4; never encoded
constexpr uint32_t CodecCount = 4;

class Compressor {
public:
    virtual ~Compressor() = default;
    virtual uint32_t GetCodec() const = 0;
    // Worst-case compressed size of size input bytes; 0 when the codec cannot take them.
    virtual uint32_t GetBound(uint32_t size) const = 0;
    virtual bool Compress(const void* src, size_t srcSize, void* dst, size_t& dstSize, int32_t level) = 0;
    virtual bool BeginStream(void*& state, int32_t level) = 0;
    virtual void EndStream(void* state) = 0;
    virtual bool CompressStream(void* state, const void* src, size_t& srcSize, void* dst, size_t& dstSize,
                                bool finish) = 0;
};

class Decompressor {
public:
    virtual ~Decompressor() = default;
    virtual bool Decompress(const void* src, size_t& srcSize, void* dst, size_t& dstSize) = 0;
    // Creates a stream state when state is null, otherwise resets it for a new stream.
    virtual bool BeginStream(void*& state) = 0;
    // Destroys the state (null is ignored).
    virtual void EndStream(void* state) = 0;
    // Continues the stream: consumes input from src, produces at most dstSize bytes; finish
    // marks the last piece of input.
    virtual bool DecompressStream(void* state, const void* src, size_t& srcSize, void* dst, size_t& dstSize,
                                  bool finish) = 0;
};
