// The tag and layer manager's transfer routines run through the real stream contexts: what
// it writes reads back into a fresh manager, in the machine's byte order and swapped.

#include <gtest/gtest.h>

#include <vector>

#include "objects/global_manager_table.h"
#include "objects/tag_layer_manager.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/engine_test_startup.h"

namespace {

// Runs the manager's write, read and swapped read over byte buffers and checks the outcome through
// its lookup functions. The manager made in SetUp goes into the global slot, while each test reads
// into another, fresh one, so whatever is found there came from the bytes. Startup has to come
// first and stop last, since producing a manager needs the finalised type registry.
class TagLayerStreamContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        startup.Start(EngineTestStage::TypeRegistryFinalised);
        manager = Produce();
        SetGlobalManager(TagLayerManager::GlobalManagerSlot, manager);
    }
    void TearDown() override
    {
        NativeObject::Destroy(manager);
        startup.Stop();
    }
    // The caller owns the result and must pass it to NativeObject::Destroy before startup stops.
    static TagLayerManager* Produce()
    {
        return static_cast<TagLayerManager*>(
            ProduceObject(&TagLayerManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }

    EngineTestStartup startup;
    TagLayerManager* manager = nullptr;
};

TEST_F(TagLayerStreamContextTest, WrittenDataReadsBack)
{
    // The last argument is the length of the text without its terminator: 5 for "Alpha", 4 for
    // "Beta", 10 for "Water deep".
    manager->RegisterTag(20000, "Alpha", 5);
    manager->RegisterTag(20001, "Beta", 4);
    manager->RegisterLayer(9, "Water deep", 10);

    BoundWriter writer;
    manager->TransferFieldsWrite(writer.transfer);
    const std::vector<uint8_t> bytes = writer.Complete();

    TagLayerManager* copy = Produce();
    BoundReader reader(bytes, 0, LabelCoreRecords);
    copy->TransferFieldsRead(reader.transfer);
    // Consuming exactly the written size shows that the read and write routines agree on every
    // field and its padding.
    EXPECT_EQ(reader.End(), uint32_t(bytes.size()));
    EXPECT_FALSE(reader.transfer.reader.HasError());
    EXPECT_STREQ(copy->TagToName(20000).Data(), "Alpha");
    EXPECT_STREQ(copy->TagToName(20001).Data(), "Beta");
    EXPECT_STREQ(copy->LayerToName(9).Data(), "Water deep");
    EXPECT_EQ(copy->SortingLayerCount(), manager->SortingLayerCount());
    NativeObject::Destroy(copy);
}

// The same state stored big-endian: every count and id swapped, the text bytes as they are.
TEST_F(TagLayerStreamContextTest, SwappedDataReadsBack)
{
    ByteImage image(true);
    // One tag, in 4 + 4 + 5 + 3 = 16 bytes. Its id is not stored: the first tag in the list reads
    // back under 20000.
    image.U32(1).U32(5).Text("Alpha").Zeros(3);
    image.U32(TagLayerManager::LayerCount);
    // Every layer has an entry even when unnamed; an empty one is just a zero length. Layer 9 is
    // therefore found by its place in the list, with no stored index.
    for (uint32_t layer = 0; layer < TagLayerManager::LayerCount; ++layer) {
        if (layer == 9)
            image.U32(3).Text("Sky").Zeros(1);
        else
            image.U32(0);
    }
    // Two sorting layers, each a name followed by its id: "Base" with 0 and "Back" with 11. Both
    // names fill four bytes, so no padding is needed.
    image.U32(2).U32(4).Text("Base").U32(0).U32(4).Text("Back").U32(11);
    TagLayerManager* copy = Produce();
    BoundReader reader(image.bytes, 0, LabelCoreRecords);
    copy->TransferFieldsReadSwapped(reader.transfer);
    EXPECT_EQ(reader.End(), uint32_t(image.bytes.size()));
    EXPECT_STREQ(copy->TagToName(20000).Data(), "Alpha");
    EXPECT_STREQ(copy->LayerToName(9).Data(), "Sky");
    EXPECT_EQ(copy->SortingLayerCount(), 2u);
    EXPECT_EQ(copy->SortingLayerIdFromName("Back"), 11u);
    NativeObject::Destroy(copy);
}

}  // namespace
