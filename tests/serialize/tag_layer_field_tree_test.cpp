// The tag and layer manager's field-tree routine through the real builder.

#include <gtest/gtest.h>

#include "objects/global_manager_table.h"
#include "objects/tag_layer_manager.h"
#include "serialize/field_tree_builder.h"
#include "tests/support/engine_test_startup.h"

namespace {

// Builds the field tree of a real manager object and checks its shape and repeatability. The
// manager can only be produced once startup has brought the type registry to its finalised stage,
// and it is destroyed before startup is stopped. The test wraps the manager's routine in a root
// field, because the routine adds only the fields below it.
class TagLayerFieldTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        startup.Start(EngineTestStage::TypeRegistryFinalised);
        manager = static_cast<TagLayerManager*>(
            ProduceObject(&TagLayerManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        SetGlobalManager(TagLayerManager::GlobalManagerSlot, manager);
    }
    void TearDown() override
    {
        NativeObject::Destroy(manager);
        startup.Stop();
    }

    EngineTestStartup startup;
    TagLayerManager* manager = nullptr;
};

TEST_F(TagLayerFieldTreeTest, TheTreeHoldsTwoStringArraysAndTheAlignedSortingLayerRecords)
{
    FieldTree tree(Label75);
    FieldTreeBuilder builder(tree, 0, manager, size_t(TagLayerManager::typeRecord.size));
    builder.BeginField(CommonString::Root, "TagLayerManager", manager, 0);
    manager->TransferFieldsFieldTree(builder);
    builder.EndField();

    const FieldTreeIterator root = tree.Root();
    EXPECT_EQ(root.Node().version, TagLayerManager::ClassVersion);
    EXPECT_EQ(root.Node().byteSize, -1);
    // Each path passes two array levels: the outer one is the list, the inner one the characters
    // of a single string.
    for (const char* path : {"tags.array.data.array.data", "layers.array.data.array.data"})
        EXPECT_EQ(FieldTree::FindByPath(root, path).TypeName(), CommonString::Char) << path;

    const FieldTreeIterator record = FieldTree::FindByPath(root, "sortingLayers.array.data");
    ASSERT_FALSE(record.IsEnd());
    EXPECT_STREQ(record.TypeName(), TagLayerManager::SortingLayerRecordType);
    // The mask tests one bit and lets the record carry others, whereas uniqueId below must have
    // exactly 0x4000.
    EXPECT_EQ(record.Node().metaFlags & 0x8000u, 0x8000u);
    const FieldTreeIterator uniqueId = FieldTree::FindByPath(record, "uniqueId");
    EXPECT_EQ(uniqueId.Node().byteSize, 4);
    EXPECT_EQ(uniqueId.Node().metaFlags, 0x4000u);
    // The last sibling of the first child is the record's last field, so nothing may follow
    // uniqueId.
    EXPECT_EQ(uniqueId, record.FirstChild().LastSibling());
    // The sorting layer list lies inside the manager.
    EXPECT_GT(FieldTree::FindByPath(root, "sortingLayers").ByteOffset(), 0);

    // A second run over the same object fills a separate tree; equality shows that the routine
    // leaves nothing behind that changes its next result.
    FieldTree again(Label75);
    FieldTreeBuilder second(again, 0, manager, size_t(TagLayerManager::typeRecord.size));
    second.BeginField(CommonString::Root, "TagLayerManager", manager, 0);
    manager->TransferFieldsFieldTree(second);
    second.EndField();
    EXPECT_TRUE(FieldTree::Equal(tree.Root(), again.Root()));
}

}  // namespace
