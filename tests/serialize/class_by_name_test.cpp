// The object model's classes read by field name through their transfer entry points, from
// data the stream write made of them: every field back, a field the stored data lacks keeps
// its value, a renamed field is found through its former name, a retyped one converts.

#include <gtest/gtest.h>

#include "objects/global_manager_table.h"
#include "objects/tag_layer_manager.h"
#include "serialize/stored_type_conversion.h"
#include "serialize/transfer_rename.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/object_transfer_test_support.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/report_capture.h"

namespace {

// The stored node at the path takes another name or type, as an older layout had it.
void RenameStored(StoredForm& stored, const char* path, const char* name)
{
    // The path starts below the root, so a field of the object is given by its bare name.
    const FieldTreeIterator node = FieldTree::FindByPath(stored.tree.Root(), path);
    ASSERT_FALSE(node.IsEnd()) << path;
    // Only the tree changes; the bytes stay as written, so the field still lies where the tree
    // says.
    stored.tree.InternName(name, node.Node().fieldName);
}
// The stored bytes are not converted, so the new type must have the same size in the stream as the
// old one.
void RetypeStored(StoredForm& stored, const char* path, const char* type)
{
    const FieldTreeIterator node = FieldTree::FindByPath(stored.tree.Root(), path);
    ASSERT_FALSE(node.IsEnd()) << path;
    stored.tree.InternName(type, node.Node().typeName);
}

// The bytes run on past the object, so its own size is passed as the limit. The result is compared
// with that size as the position where the read ended.
uint32_t ReadStored(NativeObject& object, StoredForm& stored, uint32_t flags = 0)
{
    ByteArrayReadProvider provider(stored.bytes);
    return ReadObjectByName(object, stored.tree, provider, 0, stored.size, flags);
}

// Stores an entity with two components before each test. The tests then edit the stored tree to
// imitate other layouts, and since each has its own fixture, the edits do not reach the next one.
class EntityByNameTest : public EntityTransferTest {
protected:
    void SetUp() override
    {
        EntityTransferTest::SetUp();
        // Needed for a stored field whose type differs from the class's, such as the retyped
        // layer.
        StoredTypeConversions::RegisterAll();
        source = MakeEntity("Stored", false, 300);
        source->SetLayer(6);
        first = AddComponent(source);
        second = AddComponent<Quiet>(source);
        // Comes after the components are added, as the stored list holds what the entity has at
        // this moment.
        StoreObject(stored, *source);
    }
    void TearDown() override
    {
        // Renames and conversions are global, so they are dropped here lest one test's rename be
        // found by another.
        TransferRename::DestroyGlobal();
        StoredTypeConversions::Clear();
        EntityTransferTest::TearDown();
    }

    Entity* source = nullptr;
    Probe* first = nullptr;
    Quiet* second = nullptr;
    StoredForm stored;
};

TEST_F(EntityByNameTest, AnEntityReadsEveryStoredFieldBack)
{
    Entity* read = MakeEntity("Default");
    ReportCapture reports;
    EXPECT_EQ(ReadStored(*read, stored), stored.size - 1);  // the flag is the last byte read
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_STREQ(read->GetName(), "Stored");
    EXPECT_EQ(read->GetLayer(), 6);
    EXPECT_EQ(read->GetTag(), 300);
    EXPECT_FALSE(read->IsActiveSelf());
    ASSERT_EQ(read->GetComponentCount(), 2u);
    // The stored references lead to the living components of the source, so the same pointers are
    // expected and not copies.
    EXPECT_EQ(read->GetComponentAtIndex(0), first);
    EXPECT_EQ(read->GetComponentAtIndex(1), second);
}

TEST_F(EntityByNameTest, AnOlderLayoutKeepsWhatItLacksFindsRenamesAndConverts)
{
    RenameStored(stored, "name", "title");  // a name the class has never had
    RenameStored(stored, "tag", "oldTag");
    RetypeStored(stored, "layer", CommonString::UInt32);

    // Tag 4 differs from the stored 300, which shows whether the read kept or replaced it.
    Entity* unregistered = MakeEntity("Default", true, 4);
    ReadStored(*unregistered, stored);
    EXPECT_STREQ(unregistered->GetName(), "Default");
    EXPECT_EQ(unregistered->GetTag(), 4);
    EXPECT_EQ(unregistered->GetLayer(), 6);  // stored as uint32, converted
    // The list is found by its own name, so the unmatched fields before it do not disturb it.
    EXPECT_EQ(unregistered->GetComponentCount(), 2u);

    // Registered after the first read, so the same stored data is seen both without and with the
    // rename.
    TransferRename::RegisterRenamedField("Entity", "oldTag", Entity::TagFieldName);
    Entity* renamed = MakeEntity("Default", true, 4);
    ReadStored(*renamed, stored);
    EXPECT_EQ(renamed->GetTag(), 300);
}

TEST_F(EntityByNameTest, UnderTheCopyFlagTheComponentListIsLeftOut)
{
    StoredForm copyForm;
    // The flag is given to the store and to the read alike, so both sides leave out the list.
    StoreObject(copyForm, *source, FlagBits(TransferFlags::CopyingBetweenObjects));
    EXPECT_TRUE(FieldTree::FindByPath(copyForm.tree.Root(), "components").IsEnd());
    Entity* read = MakeEntity("Default");
    Quiet* kept = AddComponent<Quiet>(read);
    ReadStored(*read, copyForm, FlagBits(TransferFlags::CopyingBetweenObjects));
    EXPECT_STREQ(read->GetName(), "Stored");
    // The source has two components; a count of 1 shows that the reader's own list was neither
    // replaced nor extended.
    ASSERT_EQ(read->GetComponentCount(), 1u);
    EXPECT_EQ(read->GetComponentAtIndex(0), kept);
}

// ---- Tags and layers ------------------------------------------------------------------------

class TagLayerByNameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary()};
        // The startup has to run before the manager is produced, and TearDown undoes the two in
        // reverse order.
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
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

TEST_F(TagLayerByNameTest, TagsLayersAndSortingLayersComeBackByName)
{
    manager->RegisterTag(20000, "Enemy", 5);
    manager->RegisterTag(20001, "Pickup", 6);
    manager->RegisterLayer(9, "Water", 5);
    manager->RegisterLayer(12, "Sky", 3);
    // Taken before the reset, to be compared with the count after the read.
    const uint32_t sortingLayers = manager->SortingLayerCount();
    StoredForm stored;
    StoreObject(stored, *manager);

    // The read goes into the same manager, so without the reset the old tags and layers would pass
    // the checks by themselves.
    manager->ResetToDefaults();
    // An unknown tag name gives -1, which proves that the reset took effect.
    ASSERT_EQ(manager->TagFromName("Pickup"), -1);
    ReportCapture reports;
    EXPECT_LE(ReadStored(*manager, stored), stored.size);
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(manager->TagFromName("Enemy"), 20000);
    EXPECT_EQ(manager->TagFromName("Pickup"), 20001);
    EXPECT_EQ(manager->LayerFromName("Water"), 9);
    EXPECT_EQ(manager->LayerFromName("Sky"), 12);
    EXPECT_EQ(manager->SortingLayerCount(), sortingLayers);
}

}  // namespace
