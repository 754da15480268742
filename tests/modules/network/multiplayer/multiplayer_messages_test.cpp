/*
 * Checks the bytes that multiplayer values and messages put on the wire, and that reading them
 * gives back what was written. The encoding tests compare a stream's bytes as hex text, or ask
 * where the message id lies in a packet. In the round trips a message's Write puts its id byte
 * first while Read starts after it, so SkipId must run between the two. That test uses one stream
 * for message after message and resets it before each new one. The last test writes message bodies
 * by hand without an id byte, so Read is called on them directly.
 */
#include "modules/network/multiplayer/multiplayer_messages.h"

#include <gtest/gtest.h>

#include <string>

#include "modules/network/multiplayer/multiplayer_encoding.h"
#include "platform/packet/packet_message_ids.h"

namespace {

// The high four bits of a byte come first, so 27 prints as 1B. Spaces stand only between bytes,
// which lets the expected texts be compared whole; an empty stream gives an empty text.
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

// Reads the id byte and hands back a stream positioned after it.
uint8_t SkipId(PacketBitStream& stream)
{
    uint8_t id = 0;
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed read is recorded
    // here and the test goes on.
    EXPECT_TRUE(MultiplayerEncoding::ReadU8(stream, id));
    return id;
}

TEST(MultiplayerEncodingTest, ValuesTravelMostSignificantByteFirst)
{
    struct Case {
        const char* name;
        void (*write)(PacketBitStream&);
        const char* bytes;
    };
    // The host part of an address travels with its bits inverted: 0x7F000001 becomes 80 FF FF FE,
    // while port 25000 stays 61 A8. A timestamp is the byte 1B (27) and then eight bytes of time.
    // Length-prefixed data has a four-byte length in front.
    const Case cases[] = {
        {"u32 1", [](PacketBitStream& s) { MultiplayerEncoding::WriteU32(s, 1); }, "00 00 00 01"},
        {"i32 -2", [](PacketBitStream& s) { MultiplayerEncoding::WriteI32(s, -2); }, "FF FF FF FE"},
        {"f32 1.0 as its bits", [](PacketBitStream& s) { MultiplayerEncoding::WriteF32(s, 1.0f); }, "3F 80 00 00"},
        {"address", [](PacketBitStream& s) { MultiplayerEncoding::WriteAddress(s, PeerAddress::FromHostOrder(0x7F000001, 25000)); },
         "80 FF FF FE 61 A8"},
        {"timestamp", [](PacketBitStream& s) { MultiplayerEncoding::WriteTimestamp(s, 0x0102); }, "1B 00 00 00 00 00 00 01 02"},
        {"bytes", [](PacketBitStream& s) { const uint8_t b[2] = {7, 8}; MultiplayerEncoding::WriteLengthPrefixed(s, b, 2); },
         "00 00 00 02 07 08"},
    };
    for (const Case& c : cases) {
        PacketBitStream stream;
        c.write(stream);
        EXPECT_EQ(Hex(stream), c.bytes) << c.name;
    }
    PacketBitStream stream;
    // -3.25 has an exact binary form, so the comparison after reading can ask for equality without
    // a tolerance.
    MultiplayerEncoding::WriteF32(stream, -3.25f);
    float value = 0;
    ASSERT_TRUE(MultiplayerEncoding::ReadF32(stream, value));
    EXPECT_EQ(value, -3.25f);
}

TEST(MultiplayerEncodingTest, MessageIdsFollowTheTimestampAndTheRelayHeader)
{
    struct Case {
        std::vector<uint8_t> packet;
        uint32_t offset;
        bool found;
        uint8_t id;
    };
    // A stamp is the byte 27 and eight bytes of time, so the message id sits at index 9 and ten
    // bytes are the shortest stamped packet.
    std::vector<uint8_t> stamped(10, 0);
    stamped[0] = 27;
    stamped[9] = 127;
    // One byte too short to hold an id after the stamp; the answer is then the 27 itself.
    std::vector<uint8_t> nine(9, 0);
    nine[0] = 27;
    // The relay header takes 7 bytes, so the stamp starts at index 7 and the id follows at 7 + 9 =
    // 16.
    std::vector<uint8_t> relayed(17, 0);
    relayed[0] = 135;
    relayed[7] = 27;
    relayed[16] = 128;
    // An offset at or past the end finds nothing: seven bytes with offset 7, or an empty packet
    // with offset 0. With one byte more, the lone 27 at index 7 is itself the id.
    const Case cases[] = {
        {stamped, 0, true, 127}, {nine, 0, true, 27},       {relayed, 7, true, 128},
        {{135, 1, 2, 3, 4, 5, 6}, 7, false, 0}, {{135, 0, 0, 0, 0, 0, 0, 27}, 7, true, 27}, {{}, 0, false, 0},
    };
    for (const Case& c : cases) {
        uint8_t id = 0;
        EXPECT_EQ(InnerMessageId(c.packet.data(), static_cast<uint32_t>(c.packet.size()), c.offset, id), c.found);
        if (c.found) {
            EXPECT_EQ(id, c.id);
        }
    }
}

TEST(MultiplayerMessagesTest, MessagesRoundTripFieldForField)
{
    WelcomeMessage welcome;
    welcome.serverPlayerId = 0;
    welcome.newPlayerId = 3;
    welcome.batchSize = 50;
    welcome.batches = {4, 5};
    PacketBitStream stream;
    welcome.Write(stream);
    // One id byte, then version, both player ids, batch size and batch count at four bytes each,
    // then four bytes per batch: 1 + 20 + 8 = 29.
    EXPECT_EQ(stream.BytesUsed(), 1u + 5 * 4 + 2 * 4);
    EXPECT_EQ(SkipId(stream), MultiplayerMessageId::Welcome);
    WelcomeMessage welcomeRead;
    ASSERT_TRUE(welcomeRead.Read(stream));
    EXPECT_EQ(welcomeRead.version, 1u);
    EXPECT_EQ(welcomeRead.newPlayerId, 3);
    EXPECT_EQ(welcomeRead.batchSize, 50);
    EXPECT_EQ(welcomeRead.batches, welcome.batches);

    RemoveBufferedCallsMessage remove;
    // A negative player id and a mask with its top and bottom bits set show that neither the sign
    // nor the outer bits are lost.
    remove.playerId = -1;
    remove.viewId = {0, 77, 0};
    remove.groupMask = 0x80000001u;
    stream.Reset();
    ASSERT_TRUE(remove.Write(stream));
    EXPECT_EQ(SkipId(stream), MultiplayerMessageId::RemoveBufferedCalls);
    RemoveBufferedCallsMessage removeRead;
    ASSERT_TRUE(removeRead.Read(stream));
    EXPECT_EQ(removeRead.playerId, -1);
    EXPECT_EQ(removeRead.viewId, remove.viewId);
    EXPECT_EQ(removeRead.groupMask, remove.groupMask);

    for (uint8_t id : {MultiplayerMessageId::Hello, MultiplayerMessageId::RelayRegistration}) {
        stream.Reset();
        VersionMessage{id, 1}.Write(stream);
        // The id is one byte, 131 for Hello and 136 for RelayRegistration, and the version follows
        // in four.
        EXPECT_EQ(Hex(stream), (id == MultiplayerMessageId::Hello ? "83 00 00 00 01" : "88 00 00 00 01"));
    }

    RelayConnectMessage connect;
    connect.serverAddress = PeerAddress::FromHostOrder(0x7F000001, 25000);
    connect.hasPassword = true;
    connect.password = {'p', 'w'};
    connect.natEnabled = true;
    stream.Reset();
    connect.Write(stream);
    EXPECT_EQ(SkipId(stream), MultiplayerMessageId::RelayConnect);
    RelayConnectMessage connectRead;
    ASSERT_TRUE(connectRead.Read(stream));
    EXPECT_EQ(connectRead.serverAddress, connect.serverAddress);
    EXPECT_TRUE(connectRead.hasPassword);
    EXPECT_EQ(connectRead.password, connect.password);
    EXPECT_TRUE(connectRead.natEnabled);
    EXPECT_EQ(connectRead.trailer, 1u);
    // Nothing is left over, so Read takes exactly the fields that Write puts, the flags and the
    // trailer included.
    EXPECT_EQ(stream.BitsLeft(), 0u);

    for (uint8_t id : {MultiplayerMessageId::RelayToServer, MultiplayerMessageId::RelayToClient,
                       MultiplayerMessageId::FromRelayedClient}) {
        stream.Reset();
        RelayHeader{id, PeerAddress::FromHostOrder(0x0A000001, 9)}.Write(stream);
        // One id byte and a six-byte address make 7, the offset at which InnerMessageId has to
        // look for the relayed message.
        EXPECT_EQ(stream.BytesUsed(), MultiplayerMessageId::RelayedInnerOffset);
        EXPECT_EQ(SkipId(stream), id);
        RelayHeader header;
        ASSERT_TRUE(header.Read(stream));
        EXPECT_EQ(header.address, PeerAddress::FromHostOrder(0x0A000001, 9));
    }

    stream.Reset();
    // The answer carries the same id as the registration message above, so the id alone does not
    // tell the two apart. Port 40000 lies above 32767 and would not survive as a signed 16-bit
    // number.
    RelayAnswerMessage{1, 40000}.Write(stream);
    EXPECT_EQ(SkipId(stream), MultiplayerMessageId::RelayRegistration);
    RelayAnswerMessage answer;
    ASSERT_TRUE(answer.Read(stream));
    EXPECT_EQ(answer.value, 1u);
    EXPECT_EQ(answer.publicPort, 40000);
}

// Counts and lengths from a peer are checked against the bits present before anything is
// reserved: a welcome naming four billion batches and a relay password of 4 GB fail cleanly.
TEST(MultiplayerMessagesTest, CountsAndLengthsMustFitTheBitsLeft)
{
    PacketBitStream stream;
    // The fifth value is the batch count. Only one batch, the 7, follows it.
    for (uint32_t value : {1u, 0u, 1u, 50u, 0xFFFFFFFFu, 7u})
        MultiplayerEncoding::WriteU32(stream, value);
    WelcomeMessage welcome;
    EXPECT_FALSE(welcome.Read(stream));
    EXPECT_TRUE(welcome.batches.empty());

    stream.Reset();
    for (uint32_t value : {1u, 0u, 1u, 50u, 2u, 7u})
        MultiplayerEncoding::WriteU32(stream, value);
    EXPECT_FALSE(welcome.Read(stream));  // two batches named, one present

    stream.Reset();
    MultiplayerEncoding::WriteU32(stream, 1);
    MultiplayerEncoding::WriteAddress(stream, PeerAddress::FromHostOrder(0x7F000001, 1));
    stream.Write1();
    // The set bit before this says a password follows. Its length claims 4294967280 bytes, but
    // only the 40 bits written next, five bytes, are there.
    MultiplayerEncoding::WriteU32(stream, 0xFFFFFFF0u);
    stream.WriteUnsigned(0, 40);
    RelayConnectMessage connect;
    EXPECT_FALSE(connect.Read(stream));
    EXPECT_TRUE(connect.password.empty());

    PacketBitStream shortAnswer;
    MultiplayerEncoding::WriteU32(shortAnswer, 1);
    // A single byte is left for the port, which needs two to hold a value such as 40000.
    shortAnswer.WriteUnsigned(0, 8);
    RelayAnswerMessage answer;
    EXPECT_FALSE(answer.Read(shortAnswer));
}

}  // namespace
