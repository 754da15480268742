/*
 * Covers the codec adapters behind the factories: which codec numbers give a compressor or a
 * decompressor, and how the LZ4 and LZMA ones treat sizes, full outputs and bad data. The size
 * arguments work both ways, going in as the bytes or room available and coming back as the bytes
 * consumed or produced, so the tests set them again before a call that reuses them. Streamed
 * decoding keeps a state that BeginStream creates or resets, DecompressStream advances and
 * EndStream ends.
 */
#include "files/codecs/codec_factories.h"

#include <gtest/gtest.h>

#include <lz4.h>

#include <cstring>
#include <vector>

#include "files/codecs/lz4_codec.h"
#include "files/codecs/lzma_decompressor.h"
#include "files/file_memory_labels.h"
#include "tests/files/lzma_test_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// A linear congruential generator with a fixed seed, so the bytes are the same on each run. Its
// products wrap in 32 bits as intended, and the top byte is taken because the low bits of such a
// generator repeat after short periods.
std::vector<uint8_t> NoiseBytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    uint32_t state = 0x12345678u;
    for (uint8_t& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    return bytes;
}

}  // namespace

TEST(CodecFactoriesTest, FactoriesGiveAdaptersForKnownCodecsAndReportTheRest)
{
    struct Case {
        bool compressor;
        uint32_t codec;
        bool created;
        size_t reports;
    };
    // Codec 0 gives null without a report, while codec 4 gives null with one. Codecs 1 and 3 can
    // be decoded but not compressed, so asking for their compressor is reported.
    const Case cases[] = {
        {false, 0, false, 0}, {false, 1, true, 0}, {false, 2, true, 0}, {false, 3, true, 0}, {false, 4, false, 1},
        {true, 0, false, 0},  {true, 1, false, 1}, {true, 2, true, 0},  {true, 3, false, 1},
    };
    for (const Case& c : cases) {
        // A new capture per case keeps the reports of one codec out of the next one's count.
        ReportCapture capture;
        if (c.compressor) {
            Compressor* compressor = CreateCompressor(c.codec, LabelFileSystem);
            EXPECT_EQ(compressor != nullptr, c.created) << "compressor " << c.codec;
            if (compressor != nullptr) {
                EXPECT_EQ(compressor->GetCodec(), c.codec);
            }
            // Reached with null as well, in the cases where nothing was created. The label is the
            // one used for creation.
            DestroyCompressor(compressor, LabelFileSystem);
        } else {
            Decompressor* decompressor = CreateDecompressor(c.codec, LabelFileSystem);
            EXPECT_EQ(decompressor != nullptr, c.created) << "decompressor " << c.codec;
            DestroyDecompressor(decompressor, LabelFileSystem);
        }
        EXPECT_EQ(capture.Count(), c.reports) << "codec " << c.codec;
    }
}

TEST(CodecFactoriesTest, CodecsTwoAndThreeDecodeAlike)
{
    const char text[] = "abcabcabcabcabcabcabcabcabcabcabcabcabcabc";
    char packed[128];
    // sizeof text counts the terminating zero, so that byte takes part in the round trip too.
    const int packedSize = LZ4_compress_default(text, packed, sizeof text, sizeof packed);
    ASSERT_GT(packedSize, 0);
    for (uint32_t codec : {CodecLz4, CodecLz4Alt}) {
        Decompressor* decompressor = CreateDecompressor(codec, LabelFileSystem);
        char out[sizeof text];
        // Both sizes are set again for each codec, because the decoder writes its results into
        // them.
        size_t srcSize = size_t(packedSize);
        size_t outSize = sizeof out;
        ASSERT_TRUE(decompressor->Decompress(packed, srcSize, out, outSize));
        EXPECT_EQ(outSize, sizeof text);
        EXPECT_EQ(srcSize, size_t(packedSize));
        EXPECT_EQ(std::memcmp(out, text, sizeof text), 0);
        DestroyDecompressor(decompressor, LabelFileSystem);
    }
}

TEST(Lz4CodecTest, BoundFollowsLz4AndStopsAtItsInputLimit)
{
    Lz4Compressor compressor;
    EXPECT_EQ(compressor.GetBound(0), 16u);
    // The bound is n + n / 255 + 16 in whole numbers, here 1000 + 3 + 16 = 1019.
    EXPECT_EQ(compressor.GetBound(1000), 1000u + 1000u / 255u + 16u);
    // 0x7E000000 is the largest input LZ4 accepts. One byte more gives 0, which a caller must take
    // as a refusal and not as a size.
    EXPECT_EQ(compressor.GetBound(0x7E000000), 0x7E000000u + 0x7E000000u / 255u + 16u);
    EXPECT_EQ(compressor.GetBound(0x7E000001), 0u);
    EXPECT_GE(compressor.GetBound(65536), uint32_t(LZ4_compressBound(65536)));
}

TEST(Lz4CodecTest, CompressFailsOnDataItCannotShrinkIntoTheInputSize)
{
    Lz4Compressor compressor;
    const std::vector<uint8_t> noise = NoiseBytes(4096);
    std::vector<uint8_t> out(noise.size());
    size_t outSize = out.size();
    // The output has room for 4096 bytes, the size of the input. Noise has no repeats to save on
    // and LZ4 adds its own length bytes, so the result can't fit and the call fails.
    EXPECT_FALSE(compressor.Compress(noise.data(), noise.size(), out.data(), outSize, 5));

    const std::vector<uint8_t> zeros(4096, 0);
    outSize = out.size();
    ASSERT_TRUE(compressor.Compress(zeros.data(), zeros.size(), out.data(), outSize, 5));
    EXPECT_LT(outSize, zeros.size());

    Lz4Decompressor decompressor;
    std::vector<uint8_t> back(zeros.size());
    size_t srcSize = outSize;
    size_t backSize = back.size();
    ASSERT_TRUE(decompressor.Decompress(out.data(), srcSize, back.data(), backSize));
    EXPECT_EQ(back, zeros);

    // The decoder never writes past the capacity it is given.
    backSize = back.size() - 1;
    // outSize still holds the packed size from Compress. The full input with room for 4095 of its
    // 4096 bytes has to fail, not deliver a shortened result.
    srcSize = outSize;
    EXPECT_FALSE(decompressor.Decompress(out.data(), srcSize, back.data(), backSize));

    void* state = nullptr;
    // The LZ4 adapters offer no streaming, so BeginStream refuses on both sides and one-call use
    // is what remains.
    EXPECT_FALSE(compressor.BeginStream(state, 5));
    EXPECT_FALSE(decompressor.BeginStream(state));
}

TEST(LzmaDecompressorTest, OneCallDecodingGivesTheFixtureText)
{
    const std::string text = LzmaFixtureText();
    LzmaDecompressor decompressor;
    std::vector<uint8_t> out(text.size());
    size_t srcSize = sizeof LzmaFixture;
    size_t outSize = out.size();
    ASSERT_TRUE(decompressor.Decompress(LzmaFixture, srcSize, out.data(), outSize));
    EXPECT_EQ(outSize, text.size());
    EXPECT_EQ(std::memcmp(out.data(), text.data(), text.size()), 0);

    // Stopping at a full output is allowed.
    srcSize = sizeof LzmaFixture;
    outSize = 1000;
    // The input goes on beyond these 1000 bytes, so success here means that the output was filled,
    // not that the stream ended.
    ASSERT_TRUE(decompressor.Decompress(LzmaFixture, srcSize, out.data(), outSize));
    EXPECT_EQ(outSize, 1000u);

    // LZMA data begins with 5 bytes of properties, so 4 bytes can't even configure the decoder.
    srcSize = 4;
    EXPECT_FALSE(decompressor.Decompress(LzmaFixture, srcSize, out.data(), outSize));
}

TEST(LzmaDecompressorTest, StreamedDecodingOfArbitraryPiecesMatchesOneCallDecoding)
{
    const std::string text = LzmaFixtureText();
    LzmaDecompressor decompressor;
    // Input pieces of varying lengths (the first shorter than the properties would fail, so
    // it starts at 5), output pieces of varying capacity.
    const size_t inputSteps[] = {5, 1, 7, 300, 2, 64, 1000};
    // Seven input steps against five output steps pair up differently for 35 rounds before the
    // pattern repeats.
    const size_t outputSteps[] = {1, 4096, 13, 65536, 777};
    void* state = nullptr;
    ASSERT_TRUE(decompressor.BeginStream(state));
    std::string out;
    size_t inputPosition = 0;
    size_t step = 0;
    size_t idle = 0;
    // A decoder that stops making progress would keep this loop running forever. After 10000 idle
    // rounds in a row it ends, and the comparison with the text fails.
    while (out.size() < text.size() && idle < 10000) {
        const size_t available = std::min(sizeof LzmaFixture - inputPosition, inputSteps[step % 7]);
        // The last-piece flag means the last input and the last output, as the archive
        // reader sets it.
        std::vector<uint8_t> piece(std::min(outputSteps[step % 5], text.size() - out.size()));
        const bool last = inputPosition + available == sizeof LzmaFixture && out.size() + piece.size() == text.size();
        size_t srcSize = available;
        size_t outSize = piece.size();
        ASSERT_TRUE(decompressor.DecompressStream(state, LzmaFixture + inputPosition, srcSize, piece.data(), outSize,
                                                  last));
        ASSERT_LE(srcSize, available);
        // Advances by what was consumed, not by what was offered, so bytes the decoder left are
        // offered again in the next round.
        inputPosition += srcSize;
        out.append(reinterpret_cast<const char*>(piece.data()), outSize);
        idle = srcSize == 0 && outSize == 0 ? idle + 1 : 0;
        ++step;
    }
    EXPECT_EQ(out, text);

    // The same state, reset, decodes the stream again.
    ASSERT_TRUE(decompressor.BeginStream(state));
    std::vector<uint8_t> whole(text.size());
    size_t srcSize = sizeof LzmaFixture;
    size_t outSize = whole.size();
    // Input and output are both complete in this one call, so the last-piece flag is true from the
    // start.
    ASSERT_TRUE(decompressor.DecompressStream(state, LzmaFixture, srcSize, whole.data(), outSize, true));
    EXPECT_EQ(outSize, text.size());
    // One EndStream is enough for the two BeginStream calls, as the second one reset the state it
    // was given.
    decompressor.EndStream(state);
}

TEST(LzmaDecompressorTest, StreamedDecodingRefusesShortPropertiesAndOversizedDictionaries)
{
    LzmaDecompressor decompressor;
    uint8_t out[64];
    size_t outSize = sizeof out;
    size_t srcSize = 4;
    // Without a state from BeginStream the call has to fail and not crash.
    EXPECT_FALSE(decompressor.DecompressStream(nullptr, LzmaFixture, srcSize, out, outSize, false));

    void* state = nullptr;
    ASSERT_TRUE(decompressor.BeginStream(state));
    srcSize = 4;
    // The first piece has to hold the 5 property bytes together; they are not collected over
    // several calls.
    EXPECT_FALSE(decompressor.DecompressStream(state, LzmaFixture, srcSize, out, outSize, false));

    // Properties asking for a dictionary above the cap (bytes 1-4, little-endian).
    std::vector<uint8_t> hostile(LzmaFixture, LzmaFixture + sizeof LzmaFixture);
    // One above the cap is the smallest size that must be refused, which pins the limit exactly.
    const uint32_t dictionary = LzmaDecompressor::MaxStreamDictionarySize + 1;
    std::memcpy(hostile.data() + 1, &dictionary, 4);
    srcSize = hostile.size();
    EXPECT_FALSE(decompressor.DecompressStream(state, hostile.data(), srcSize, out, outSize, false));

    // Garbage after valid properties fails instead of looping.
    std::vector<uint8_t> garbage(LzmaFixture, LzmaFixture + 5);
    // Bytes 5 to 199 become 0xFF. The range coder data that follows the properties has to start
    // with a zero byte, so the input is already invalid at index 5.
    garbage.resize(200, 0xFF);
    // Resets the state after the refused calls, so that the next input is again read from its
    // properties on.
    ASSERT_TRUE(decompressor.BeginStream(state));
    srcSize = garbage.size();
    outSize = sizeof out;
    EXPECT_FALSE(decompressor.DecompressStream(state, garbage.data(), srcSize, out, outSize, true));
    decompressor.EndStream(state);
}
