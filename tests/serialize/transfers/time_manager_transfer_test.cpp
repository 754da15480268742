// The time manager's four serialized floats through every transfer context.

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "serialize/field_tree.h"
#include "tests/runtime/time_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/serialize/listed_record_store.h"

namespace {

// Compares the manager's stream reads and writes with hand-built byte images, then checks its
// field tree and its reads by name. Floats supplies both the input of the stream reads and the
// expected bytes of the write, while OlderTimeSettings supplies a stored form with another field
// order and one field absent. Within each test the four fields get four different values, so two
// fields swapped by mistake show up as wrong numbers.
std::vector<uint8_t> Floats(bool bigEndian, std::initializer_list<float> values)
{
    ByteImage image(bigEndian);
    // The bit pattern is passed, not the numeric value: 0.25f goes in as 0x3E800000, where a plain
    // conversion to an integer would give 0.
    for (const float value : values)
        image.U32(std::bit_cast<uint32_t>(value));
    return image.bytes;
}

// A stored time manager of an older layout: no maximumParticleDeltaTime, and the time scale
// stored ahead of maximumDeltaTime.
struct OlderTimeSettings {
    float fixedDeltaTime = 0.125f;
    float timeScale = 4.0f;
    float maximumDeltaTime = 0.5f;

    // The fields are listed under the manager's own name constants, so the older record differs
    // from it in order and in the absent field, not in naming.
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float(TimeManager::FixedDeltaTimeFieldName, fixedDeltaTime);
        visitor.Float(TimeManager::TimeScaleFieldName, timeScale);
        visitor.Float(TimeManager::MaximumDeltaTimeFieldName, maximumDeltaTime);
    }
};

class TimeManagerTransferTest : public TimeManagerFixture {};

}  // namespace

TEST_F(TimeManagerTransferTest, StreamsCarryTheFourFloatsInOrderInBothByteOrders)
{
    TimeManager& time = Make();
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        // Without the reset, the second pass could succeed on values left behind by the first.
        time.ResetToDefaults();
        BoundReader reader(Floats(swapped, {0.25f, 0.75f, 2.0f, 0.5f}));
        if (swapped)
            time.TransferReadSwapped(reader.transfer);
        else
            time.TransferRead(reader.transfer);
        // Four floats of 4 bytes each: the read has to consume the whole image and no more.
        EXPECT_EQ(reader.End(), 16u);
        // Has to come before the checks on the fixed set, whose inverse is expected to be 1 / 0.25
        // = 4.
        time.OnLoaded(LoadMode::AfterRead);
        EXPECT_EQ(time.GetFixedDeltaTime(), 0.25f);
        EXPECT_EQ(time.GetMaximumDeltaTime(), 0.75f);
        EXPECT_EQ(time.GetTimeScale(), 2.0f);
        EXPECT_EQ(time.GetMaximumParticleDeltaTime(), 0.5f);
        EXPECT_EQ(time.GetFixedSet().smoothedDelta, 0.25f);
        EXPECT_EQ(time.GetFixedSet().inverseDelta, 4.0f);
    }
    // The manager still holds what the byte-swapped pass read, so a match with the native image
    // also shows that the swapped read left ordinary values in the fields.
    BoundWriter writer;
    time.TransferWrite(writer.transfer);
    EXPECT_EQ(writer.Complete(), Floats(false, {0.25f, 0.75f, 2.0f, 0.5f}));
}

TEST_F(TimeManagerTransferTest, TheFieldTreeNamesTheFourFloatsAndReadsBackByName)
{
    TimeManager& time = Make();
    time.SetFixedDeltaTime(0.0625f);
    time.SetMaximumDelta(0.375f);
    time.SetTimeScale(1.5f);
    time.SetMaximumParticleDelta(0.125f);
    StoredForm stored;
    StoreObject(stored, time);
    const FieldTree& tree = stored.tree;
    // One root plus four floats. This is an ASSERT because the loop below indexes nodes 1 to 4
    // directly.
    ASSERT_EQ(tree.nodes.Size(), 5u);
    const char* names[] = {TimeManager::FixedDeltaTimeFieldName, TimeManager::MaximumDeltaTimeFieldName,
                           TimeManager::TimeScaleFieldName, TimeManager::MaximumParticleDeltaTimeFieldName};
    EXPECT_STREQ(tree.ResolveName(tree.nodes[0].typeName), "TimeManager");
    for (uint32_t index = 0; index < 4; ++index) {
        const FieldTreeNode& node = tree.nodes[index + 1];
        EXPECT_STREQ(tree.ResolveName(node.fieldName), names[index]);
        EXPECT_STREQ(tree.ResolveName(node.typeName), "float");
        EXPECT_EQ(node.byteSize, 4);
    }

    TimeManager& copy = Make();
    BoundByName reader(stored);
    copy.TransferByName(reader.transfer);
    EXPECT_EQ(copy.GetFixedDeltaTime(), 0.0625f);
    EXPECT_EQ(copy.GetMaximumDeltaTime(), 0.375f);
    EXPECT_EQ(copy.GetTimeScale(), 1.5f);
    EXPECT_EQ(copy.GetMaximumParticleDeltaTime(), 0.125f);
}

TEST_F(TimeManagerTransferTest, AByNameReadFindsFieldsOutOfOrderAndKeepsAMissingOne)
{
    OlderTimeSettings older;
    StoredForm stored;
    StoreListedRecord(stored, older, "TimeManager");
    TimeManager& time = Make();
    // Set by hand to a value that the older record does not contain, so that finding it after the
    // read means the field was left alone.
    time.SetMaximumParticleDelta(0.75f);
    BoundByName reader(stored);
    time.TransferByName(reader.transfer);
    EXPECT_EQ(time.GetFixedDeltaTime(), 0.125f);
    EXPECT_EQ(time.GetTimeScale(), 4.0f);
    EXPECT_EQ(time.GetMaximumDeltaTime(), 0.5f);
    EXPECT_EQ(time.GetMaximumParticleDeltaTime(), 0.75f);  // not stored: kept
}
