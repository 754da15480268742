// Fuzz target of the block decoders behind the Decompressor interface (the LZMA decoder and
// the LZ4 decoder, reached through CreateDecompressor as the archive reader reaches them).
//
// Input: byte 0 picks the codec (modulo 3: codec 1, 2 or 3); bytes 1-4 are the declared
// decoded size (little-endian, modulo 1 MiB + 1); byte 5 seeds the piece sizes of the
// streamed decode; the rest is the block. The one-call decode writes into a buffer of exactly
// the declared size and must answer no more than it; a decoder that streams (LZMA) is then fed
// the block in pieces of random sizes into outputs of random sizes, and where both decodes
// succeed, the bytes they both produced agree. Every block is also LZ4-compressed and decoded
// back, which must give it again.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/memory/memory_label.h"
#include "files/codecs/codec_factories.h"
#include "files/codecs/lzma_decompressor.h"
#include "fuzz/fuzz_log_capture.h"

namespace {

constexpr size_t HeaderSize = 6;
constexpr uint32_t MaximumDeclaredSize = 1u << 20;
constexpr uint32_t Codecs[3] = {CodecLzma, CodecLz4, CodecLz4Alt};

// A small generator for the piece sizes, so that one input always splits the same way.
struct Pieces {
    uint32_t state;
    size_t Next(size_t limit)
    {
        state = state * 1103515245u + 12345u;
        return limit == 0 ? 0 : 1 + (state >> 8) % limit;
    }
};

// The decoded bytes of a streamed decode; false when the decoder refused a piece.
bool DecodeStreamed(Decompressor& decoder, const uint8_t* block, size_t blockSize, uint8_t seed,
                    std::vector<uint8_t>& out)
{
    void* state = nullptr;
    if (!decoder.BeginStream(state))
        return false;
    Pieces pieces{seed};
    size_t consumed = 0;
    bool ok = true;
    // Each step must move input or output, or the stream has ended: the bound stops a decoder
    // that would loop without progress.
    for (uint32_t step = 0; ok && step < 4096; ++step) {
        // The properties arrive whole with the first piece.
        const size_t remaining = blockSize - consumed;
        size_t pieceSize = pieces.Next(remaining < 64 ? remaining : 64);
        if (consumed == 0 && pieceSize < LzmaDecompressor::PropertiesSize)
            pieceSize = remaining < LzmaDecompressor::PropertiesSize ? remaining : LzmaDecompressor::PropertiesSize;
        const bool finish = consumed + pieceSize == blockSize;
        std::vector<uint8_t> chunk(pieces.Next(256));
        size_t srcSize = pieceSize;
        size_t dstSize = chunk.size();
        ok = decoder.DecompressStream(state, block + consumed, srcSize, chunk.data(), dstSize, finish);
        if (!ok)
            break;
        if (srcSize > pieceSize || dstSize > chunk.size())
            __builtin_trap();
        consumed += srcSize;
        out.insert(out.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(dstSize));
        if (out.size() > MaximumDeclaredSize || (srcSize == 0 && dstSize == 0 && finish))
            break;
    }
    decoder.EndStream(state);
    return ok;
}

void CheckLz4RoundTrip(const uint8_t* block, size_t blockSize)
{
    Compressor* compressor = CreateCompressor(CodecLz4, Label54);
    Decompressor* decompressor = CreateDecompressor(CodecLz4, Label54);
    if (compressor == nullptr || decompressor == nullptr)
        __builtin_trap();
    std::vector<uint8_t> packed(compressor->GetBound(uint32_t(blockSize)));
    size_t packedSize = packed.size();
    if (!compressor->Compress(block, blockSize, packed.data(), packedSize, 1) || packedSize > packed.size())
        __builtin_trap();
    std::vector<uint8_t> unpacked(blockSize);
    size_t unpackedSize = unpacked.size();
    if (!decompressor->Decompress(packed.data(), packedSize, unpacked.data(), unpackedSize) ||
        unpackedSize != blockSize || std::memcmp(unpacked.data(), block, blockSize) != 0)
        __builtin_trap();
    DestroyCompressor(compressor, Label54);
    DestroyDecompressor(decompressor, Label54);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    if (size < HeaderSize || size > MaximumDeclaredSize)
        return 0;
    const uint32_t codec = Codecs[data[0] % 3];
    const uint32_t declared =
        (uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 | uint32_t(data[4]) << 24) %
        (MaximumDeclaredSize + 1);
    const uint8_t seed = data[5];
    // The block lives in a buffer of its own size, so that a read past it is seen.
    const std::vector<uint8_t> block(data + HeaderSize, data + size);

    Decompressor* decoder = CreateDecompressor(codec, Label54);
    if (decoder == nullptr)
        __builtin_trap();
    std::vector<uint8_t> whole(declared);
    size_t srcSize = block.size();
    size_t dstSize = whole.size();
    const bool decoded = decoder->Decompress(block.data(), srcSize, whole.data(), dstSize);
    if (decoded && (dstSize > declared || srcSize > block.size()))
        __builtin_trap();

    std::vector<uint8_t> streamed;
    if (codec == CodecLzma && DecodeStreamed(*decoder, block.data(), block.size(), seed, streamed) && decoded) {
        const size_t common = streamed.size() < dstSize ? streamed.size() : dstSize;
        if (common > 0 && std::memcmp(streamed.data(), whole.data(), common) != 0)
            __builtin_trap();
    }
    DestroyDecompressor(decoder, Label54);

    if (!block.empty())
        CheckLz4RoundTrip(block.data(), block.size());
    return 0;
}
