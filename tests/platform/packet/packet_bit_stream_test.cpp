/*
 * Checks the bit stream from several sides: fixed byte patterns, a slow bit-by-bit reference, and
 * values read back in the order they were written. Hex turns a stream into text so that the write
 * tests can compare whole contents and show them on failure. Strings and peer addresses are then
 * tested on top of the stream, with attention to what a refused read leaves behind: the read
 * offset, the output text and the address.
 */
#include "platform/packet/packet_bit_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/packet/packet_peer.h"
#include "platform/packet/packet_string_codec.h"

namespace {

// A last byte that is only partly used is shown whole, so the three bits 101 read as A0.
std::string Hex(const PacketBitStream& stream)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint32_t i = 0; i < stream.BytesUsed(); ++i) {
        if (i > 0)
            text += ' ';
        text += digits[stream.Data()[i] >> 4];
        text += digits[stream.Data()[i] & 15];
    }
    return text;
}

TEST(PacketBitStreamTest, PacksFromTheMostSignificantBitDownInNetworkOrder)
{
    struct Case {
        const char* name;
        void (*write)(PacketBitStream&);
        const char* bytes;
    };
    // In "bit then u8" nine set bits fill one byte and the top of the next, giving FF 80. The
    // address is written inverted, 7F000001 becoming 80FFFFFE, while port 25000 stays 61A8.
    const Case cases[] = {
        {"u32 1", [](PacketBitStream& s) { s.WriteUnsigned(1, 32); }, "00 00 00 01"},
        {"u16", [](PacketBitStream& s) { s.WriteUnsigned(0x61A8, 16); }, "61 A8"},
        {"bits", [](PacketBitStream& s) { s.Write1(); s.Write0(); s.Write1(); }, "A0"},
        {"bit then u8", [](PacketBitStream& s) { s.Write1(); s.WriteUnsigned(0xFF, 8); }, "FF 80"},
        {"u64", [](PacketBitStream& s) { s.WriteUnsigned(0x0102030405060708, 64); }, "01 02 03 04 05 06 07 08"},
        {"address", [](PacketBitStream& s) { WriteComplementedAddress(s, PeerAddress::FromHostOrder(0x7F000001, 25000)); },
         "80 FF FF FE 61 A8"},
    };
    for (const Case& c : cases) {
        PacketBitStream stream;
        c.write(stream);
        EXPECT_EQ(Hex(stream), c.bytes) << c.name;
    }
}

// Values and byte runs of every width written at every bit offset give the bytes of the same
// bits written one at a time.
TEST(PacketBitStreamTest, WritesAtAnyOffsetMatchTheSameBitsWrittenOneByOne)
{
    // The fixed seed makes each run repeatable, so a reported run and step can be reached again.
    // It must not be zero, since shifts and xors of zero yield only zero.
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    const auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (int run = 0; run < 200; ++run) {
        PacketBitStream fast;
        PacketBitStream reference;
        for (int step = 0; step < 24; ++step) {
            const uint64_t value = next();
            if (next() % 2 == 0) {
                // The remainder by 65 covers 0 to 64, so empty and full-width writes are both
                // included. Widths add up within a run, which is what moves the later writes to
                // odd offsets.
                const uint32_t width = static_cast<uint32_t>(next() % 65);
                fast.WriteUnsigned(value, width);
                // Counting down to 1 and shifting by i - 1 sends the highest bit first and does
                // nothing for width 0. Value 5 in width 3 uses shifts 2, 1 and 0 and writes 1, 0,
                // 1.
                for (uint32_t i = width; i > 0; --i)
                    reference.WriteBit(((value >> (i - 1)) & 1) != 0);
            } else {
                uint8_t bytes[8];
                for (uint32_t i = 0; i < 8; ++i)
                    bytes[i] = static_cast<uint8_t>(value >> (8 * i));
                const uint32_t width = static_cast<uint32_t>(next() % 65);
                fast.WriteBits(bytes, width);
                // Bits are taken from the top of each byte: width 12 means all of bytes[0] and the
                // upper half of bytes[1].
                for (uint32_t i = 0; i < width; ++i)
                    reference.WriteBit((bytes[i / 8] & (0x80u >> (i % 8))) != 0);
            }
            // The bit counts are compared as well because Hex cannot tell trailing zeros apart: 1
            // and 10 both show as 80.
            ASSERT_EQ(fast.BitsUsed(), reference.BitsUsed());
            ASSERT_EQ(Hex(fast), Hex(reference)) << "run " << run << ", step " << step;
        }
    }
}

TEST(PacketBitStreamTest, ReadsBackUnalignedValuesAndRefusesReadsPastTheEnd)
{
    PacketBitStream stream;
    // This single bit pushes what follows off the byte boundaries; the two raw bytes, for
    // instance, start at bit 36.
    stream.Write1();
    stream.WriteUnsigned(0xDEADBEEF, 32);
    stream.WriteUnsigned(5, 3);
    const uint8_t bytes[2] = {0xAB, 0xCD};
    stream.WriteBytes(bytes, 2);
    PeerAddress address;
    WriteComplementedAddress(stream, PeerAddress::FromHostOrder(0x0A010203, 7));
    EXPECT_EQ(stream.BitsUsed(), 1u + 32 + 3 + 16 + 48);

    bool bit = false;
    uint64_t value = 0;
    uint8_t read[2] = {};
    ASSERT_TRUE(stream.ReadBit(bit));
    EXPECT_TRUE(bit);
    ASSERT_TRUE(stream.ReadUnsigned(value, 32));
    EXPECT_EQ(value, 0xDEADBEEFu);
    ASSERT_TRUE(stream.ReadUnsigned(value, 3));
    EXPECT_EQ(value, 5u);
    ASSERT_TRUE(stream.ReadBytes(read, 2));
    EXPECT_EQ(read[0], 0xAB);
    EXPECT_EQ(read[1], 0xCD);
    ASSERT_TRUE(ReadComplementedAddress(stream, address));
    EXPECT_EQ(address, PeerAddress::FromHostOrder(0x0A010203, 7));

    // All 100 bits are consumed, so even a one-bit read or skip must fail.
    EXPECT_EQ(stream.BitsLeft(), 0u);
    EXPECT_FALSE(stream.ReadBit(bit));
    EXPECT_FALSE(stream.ReadUnsigned(value, 1));
    EXPECT_FALSE(stream.SkipBits(1));
    EXPECT_FALSE(ReadComplementedAddress(stream, address));
    stream.ResetReadOffset();
    // The stream holds 12 whole bytes and four bits. A request for 100 bytes is refused as a whole
    // and the offset stays at 0.
    EXPECT_FALSE(stream.ReadBytes(read, 100));
    EXPECT_EQ(stream.ReadOffset(), 0u);
}

TEST(PacketBitStreamTest, StringCodecCutsAt4096AndAFailedDecodeIsEmpty)
{
    PacketBitStream stream;
    PacketStringCodec::Encode(std::string(5000, 'x'), stream);
    // The second string shows that the cut one was stored with its shortened length; otherwise
    // decoding would not find the start of this one.
    PacketStringCodec::Encode("short", stream);
    std::string text = "left over";
    ASSERT_TRUE(PacketStringCodec::Decode(stream, text));
    EXPECT_EQ(text, std::string(4096, 'x'));
    ASSERT_TRUE(PacketStringCodec::Decode(stream, text));
    EXPECT_EQ(text, "short");

    // The text is filled beforehand so that the clearing on failure can be seen.
    text = "left over";
    EXPECT_FALSE(PacketStringCodec::Decode(stream, text));
    EXPECT_EQ(text, "");

    // A length past the bytes present, and one past the limit: nothing is read.
    PacketBitStream truncated;
    // The length promises ten bytes and one follows. The offset checked below is 0, so the 16 bits
    // of the length are given back too.
    truncated.WriteUnsigned(10, 16);
    truncated.WriteUnsigned(0x41, 8);
    text = "x";
    EXPECT_FALSE(PacketStringCodec::Decode(truncated, text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(truncated.ReadOffset(), 0u);
    PacketBitStream tooLong;
    // Here all 4097 bytes are present, so it is the limit of 4096 that causes the refusal.
    tooLong.WriteUnsigned(4097, 16);
    tooLong.WriteBytes(reinterpret_cast<const uint8_t*>(std::string(4097, 'y').data()), 4097);
    EXPECT_FALSE(PacketStringCodec::Decode(tooLong, text));
}

TEST(PeerAddressTest, TextsAndLookup)
{
    const PeerAddress address = PeerAddress::FromHostOrder(0x7F000001, 25000);
    EXPECT_EQ(address.ToText(true), "127.0.0.1:25000");
    EXPECT_EQ(address.ToText(false), "127.0.0.1");
    EXPECT_EQ(PeerAddress::Unassigned().ToText(true), "UNASSIGNED");
    PeerAddress resolved;
    ASSERT_TRUE(resolved.SetFromHostText("localhost", 7));
    EXPECT_EQ(resolved, PeerAddress::FromHostOrder(0x7F000001, 7));
    EXPECT_FALSE(resolved.SetFromHostText("", 8));
    // The refused lookup leaves the earlier result alone: the port is still 7, not the 8 passed
    // with it.
    EXPECT_EQ(resolved.port, 7);
    PeerId id;
    EXPECT_TRUE(id.IsUnassigned());
    id.value = 42;
    EXPECT_EQ(id.ToText(), "42");
}

}  // namespace
