/*
 * Checks that one sequence of Serialize calls can both write a state and read it back. A
 * serializer works on a bit stream in one of two modes: plain, where values are written in full,
 * or delta, where values are compared with a previous state and a new state is built alongside.
 * Writer and reader share nothing but the stream, so in delta mode both must hold equal previous
 * states and make the same calls in the same order. The tests follow that agreement over several
 * exchanges, count the bits spent, and then look at float tolerance, exhausted streams and short
 * previous states.
 */
#include "modules/network/multiplayer/state_sync_serializer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One state of every kind of value, passed through a serializer in either direction.
struct SampleState {
    bool flag = false;
    uint8_t small = 0;
    uint16_t medium = 0;
    int32_t count = 0;
    uint32_t mask = 0;
    float position[3] = {};
    NetworkViewId view;
    std::string name;
    uint8_t block[3] = {};

    // Used for both directions, which keeps writer and reader in step. The stream holds no names
    // or types, so the order of these calls is the format; in delta mode it also fixes where a
    // value lies in the previous state.
    void Serialize(StateSyncSerializer& serializer)
    {
        serializer.Serialize(flag);
        serializer.Serialize(small);
        serializer.Serialize(medium);
        serializer.Serialize(count);
        serializer.Serialize(mask);
        serializer.SerializeFloats(position, 3, 0.01f);
        serializer.Serialize(view);
        serializer.Serialize(name);
        serializer.SerializeBytes(block, 3);
    }
    // Floats are compared byte by byte, so a value has to arrive bit for bit and not just close to
    // it.
    bool operator==(const SampleState& other) const
    {
        return flag == other.flag && small == other.small && medium == other.medium && count == other.count &&
               mask == other.mask && std::memcmp(position, other.position, sizeof(position)) == 0 &&
               view == other.view && name == other.name && std::memcmp(block, other.block, sizeof(block)) == 0;
    }
};

// The values reach into the upper half of their types, such as 200 in a byte and 60000 in 16 bits,
// and one is negative, so an error in sign or width shows. The middle byte of the block stays 0
// for the delta test to change later.
SampleState Sample()
{
    SampleState state;
    state.flag = true;
    state.small = 200;
    state.medium = 60000;
    state.count = -5;
    state.mask = 0xF0F0F0F0u;
    state.position[0] = 1.5f;
    state.position[1] = -2.0f;
    state.position[2] = 3.25f;
    state.view = {0, 451, 0};
    state.name = "crate";
    state.block[0] = 9;
    state.block[2] = 7;
    return state;
}

// Both directions rebuild the same new state: the writer's and the reader's buffers agree
// after every exchange, and the reader gets what was written.
TEST(StateSyncSerializerTest, DeltaExchangesKeepBothSidesStatesEqual)
{
    // Both sides start with an empty previous state, which counts as zeros, so the first step
    // sends the sample as a change.
    std::vector<uint8_t> writerPrevious;
    std::vector<uint8_t> readerPrevious;
    SampleState written = Sample();
    SampleState read;
    for (int step = 0; step < 4; ++step) {
        // Steps 1 and 3 repeat the state before them and must report no change; step 2 alters a
        // number, a text and one byte of the block.
        if (step == 2) {
            written.count = 12;
            written.name = "barrel";
            written.block[1] = 1;
        }
        PacketBitStream stream;
        std::vector<uint8_t> writerNew;
        StateSyncSerializer writer(stream, &writerNew, writerPrevious.data(), static_cast<int32_t>(writerPrevious.size()), false);
        // Serialize takes its values by reference in both directions, so a copy is passed and the
        // expected state stays untouched.
        SampleState copy = written;
        copy.Serialize(writer);
        EXPECT_EQ(writer.HasChanged(), step == 0 || step == 2) << step;

        std::vector<uint8_t> readerNew;
        StateSyncSerializer reader(stream, &readerNew, readerPrevious.data(), static_cast<int32_t>(readerPrevious.size()), true);
        read.Serialize(reader);
        EXPECT_TRUE(reader.IsOk());
        // In the steps without changes the stream carries almost nothing, so the values must come
        // from the reader's own previous state.
        EXPECT_EQ(read, written) << step;
        EXPECT_EQ(readerNew, writerNew) << step;
        if (step == 1 || step == 3) {
            // The bool takes 1 bit; the four integers, the three floats, and the view id, text and
            // block take one each: 1 + 4 + 3 + 3 = 11.
            EXPECT_EQ(stream.BitsUsed(), 1u + 4 + 3 + 3) << "one bit a value, bools without a change bit";
        }
        // The new states become the base of the next step on both sides. Moving just one of them
        // on would make the reader fill in unchanged values from the wrong state.
        writerPrevious = writerNew;
        readerPrevious = readerNew;
    }
}

TEST(StateSyncSerializerTest, UnchangedIntegerCostsOneBit)
{
    int32_t previousValue = 41;
    std::vector<uint8_t> previous(sizeof(previousValue));
    std::memcpy(previous.data(), &previousValue, sizeof(previousValue));
    PacketBitStream stream;
    std::vector<uint8_t> next;
    StateSyncSerializer writer(stream, &next, previous.data(), 4, false);
    int32_t value = 41;
    writer.Serialize(value);
    EXPECT_EQ(stream.BitsUsed(), 1u);
    EXPECT_FALSE(writer.HasChanged());
    EXPECT_EQ(next, previous);
    value = 42;
    writer.Serialize(value);  // past the previous state: compared with 0
    // The first value cost 1 bit. The second adds its change bit and 32 bits of number, 34
    // together.
    EXPECT_EQ(stream.BitsUsed(), 1u + 1 + 32);
    EXPECT_TRUE(writer.HasChanged());
}

// Steps of 0.6 and 0.6 against a tolerance of 1: the first stays unsent and the state keeps
// the old value, so the second, 1.2 from it, is sent.
TEST(StateSyncSerializerTest, SmallFloatStepsAddUpUntilTheyPassTheTolerance)
{
    std::vector<uint8_t> previous(4, 0);
    float values[] = {0.6f, 1.2f};
    bool sent[2] = {};
    for (int step = 0; step < 2; ++step) {
        PacketBitStream stream;
        std::vector<uint8_t> next;
        StateSyncSerializer writer(stream, &next, previous.data(), 4, false);
        writer.Serialize(values[step], 1.0f);
        sent[step] = writer.HasChanged();
        EXPECT_EQ(stream.BitsUsed(), sent[step] ? 33u : 1u);
        // The kept state is still 0 after the first step. Had it taken on 0.6, the second
        // difference would be 0.6 again, and a slow drift would never be sent.
        previous = next;
    }
    EXPECT_FALSE(sent[0]);
    EXPECT_TRUE(sent[1]);
    float stored = 0;
    std::memcpy(&stored, previous.data(), 4);
    // Once a value is sent the state holds it exactly, so later differences are measured from 1.2.
    EXPECT_EQ(stored, 1.2f);
}

TEST(StateSyncSerializerTest, ExhaustedStreamClearsOkForNumbersAndBoolsButNotTexts)
{
    struct Case {
        const char* name;
        void (*read)(StateSyncSerializer&);
        bool okAfter;
    };
    const Case cases[] = {
        {"i32", [](StateSyncSerializer& s) { int32_t v = 0; s.Serialize(v); }, false},
        {"byte", [](StateSyncSerializer& s) { uint8_t v = 0; s.Serialize(v); }, false},
        {"f32", [](StateSyncSerializer& s) { float v = 0; s.Serialize(v); }, false},
        {"view id", [](StateSyncSerializer& s) { NetworkViewId v; s.Serialize(v); }, false},
        {"bool", [](StateSyncSerializer& s) { bool v = false; s.Serialize(v); }, false},
        {"text", [](StateSyncSerializer& s) { std::string v = "x"; s.Serialize(v); }, true},
    };
    for (const Case& c : cases) {
        // Delta mode fails at the missing change bit and plain mode at the missing value; the
        // outcome must be the same for both.
        for (bool delta : {false, true}) {
            PacketBitStream empty;
            std::vector<uint8_t> next;
            StateSyncSerializer reader = delta ? StateSyncSerializer(empty, &next, nullptr, 0, true)
                                               : StateSyncSerializer(empty, true);
            c.read(reader);
            EXPECT_EQ(reader.IsOk(), c.okAfter) << c.name << (delta ? " delta" : " plain");
        }
    }
    PacketBitStream empty;
    StateSyncSerializer reader(empty, true);
    std::string text = "left";
    reader.Serialize(text);
    // A text that cannot be read is emptied and does not keep its old content. IsOk stays true in
    // that case, so callers cannot tell it from an empty text that was sent.
    EXPECT_EQ(text, "");
}

TEST(StateSyncSerializerTest, ShortPreviousStateReadsAsZerosAndTheNewStateKeepsFullSizes)
{
    // The writer compared against zeros; the reader's previous state holds only two bytes.
    PacketBitStream stream;
    std::vector<uint8_t> writerNew;
    StateSyncSerializer writer(stream, &writerNew, nullptr, 0, false);
    int32_t first = 0;
    int32_t second = 9;
    NetworkViewId view;
    std::string text;
    writer.Serialize(first);
    writer.Serialize(second);
    writer.Serialize(view);
    writer.Serialize(text);

    const uint8_t shortPrevious[2] = {0, 0};
    std::vector<uint8_t> readerNew;
    StateSyncSerializer reader(stream, &readerNew, shortPrevious, 2, true);
    // The starting values differ from the expected ones, so the checks pass only if the reader
    // assigns unchanged values too.
    int32_t a = -1;
    int32_t b = -1;
    NetworkViewId v{1, 1, 1};
    std::string t = "x";
    reader.Serialize(a);
    reader.Serialize(b);
    reader.Serialize(v);
    reader.Serialize(t);
    EXPECT_TRUE(reader.IsOk());
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 9);
    EXPECT_TRUE(v.IsZero());
    EXPECT_EQ(t, "");
    // Two integers of 4 bytes, a view id of 12 and 4 for the empty text. The two-byte previous
    // state must not shorten this, or the next exchange would look for its values at the wrong
    // places.
    EXPECT_EQ(readerNew.size(), 4u + 4 + 12 + 4);
    EXPECT_EQ(readerNew, writerNew);
}

TEST(StateSyncSerializerTest, PlainModeWritesEveryValue)
{
    PacketBitStream stream;
    StateSyncSerializer writer(stream, false);
    SampleState state = Sample();
    state.Serialize(writer);
    EXPECT_TRUE(writer.HasChanged());
    // There are no change bits here. The view id takes 16 bits, and the text a 16-bit length and
    // five letters of 8 bits; the sum is 281.
    EXPECT_EQ(stream.BitsUsed(), 1u + 8 + 16 + 32 + 32 + 96 + 16 + (16 + 5 * 8) + 24);
    StateSyncSerializer reader(stream, true);
    SampleState read;
    read.Serialize(reader);
    EXPECT_TRUE(reader.IsOk());
    EXPECT_EQ(read, state);

    // An id number this large does not fit the id's encoding, so IsOk can turn false on writing as
    // well as on reading.
    NetworkViewId tooLarge{0, 1 << 30, 0};
    PacketBitStream unwritable;
    StateSyncSerializer failing(unwritable, false);
    failing.Serialize(tooLarge);
    EXPECT_FALSE(failing.IsOk());
}

}  // namespace
