/*
 * Checks the tag, layer and sorting layer names that a TagLayerManager holds, going through the
 * manager itself and through the lookup that scripts use. The fixture starts the engine up to the
 * finalised type registry, produces one manager and puts it into its global slot, and each test
 * starts from the built-in names. Lookups run both ways, from index to name and from name to
 * index, and the tests treat the two directions as separate because a registration can succeed in
 * one and be turned down in the other. A report capture tells the silent misses from those that
 * log or raise an error.
 */
#include "objects/tag_layer_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "objects/global_manager_table.h"
#include "objects/script_bridge_object_slots.h"
#include "objects/tag_layer_manager_script.h"
#include "tests/support/engine_test_startup.h"
#include "tests/support/report_capture.h"

namespace {

// Owns the manager for the length of one test. The slot only refers to it, so a test may put
// another object there and TearDown still destroys the right one through the member.
class TagLayerManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The type registry has to be finalised first, because ProduceObject works from the
        // class's type record.
        startup.Start(EngineTestStage::TypeRegistryFinalised);
        manager = static_cast<TagLayerManager*>(
            ProduceObject(&TagLayerManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        ASSERT_NE(manager, nullptr);
        SetGlobalManager(TagLayerManager::GlobalManagerSlot, manager);
    }
    void TearDown() override
    {
        // The manager goes while the engine is still started; stopping first would leave an object
        // alive past the startup it was made under.
        NativeObject::Destroy(manager);
        startup.Stop();
    }

    EngineTestStartup startup;
    TagLayerManager* manager = nullptr;
};

}  // namespace

// ---- Class and slot -------------------------------------------------------------------------

TEST_F(TagLayerManagerTest, IsAConcreteGlobalManagerReachedThroughSlotTwo)
{
    // The lookup by persistent id must give the very address of the static record, so the class is
    // registered once and under its own id.
    const TypeRecord* record = TypeRegistry::FindByPersistentID(TagLayerManager::PersistentId);
    ASSERT_EQ(record, &TagLayerManager::typeRecord);
    EXPECT_STREQ(record->name, "TagLayerManager");
    EXPECT_EQ(record->base, &GlobalManager::typeRecord);
    EXPECT_EQ(record->classFlag2, 1);
    EXPECT_EQ(record->isAbstract, 0);
    EXPECT_TRUE(manager->IsDerivedFrom(GlobalManager::typeRecord));
    EXPECT_EQ(TagLayerManager::Get(), manager);

    // A second manager in two slots: destroying it leaves both, and slot 2 goes on naming
    // nothing that was freed.
    NativeObject* other = ProduceObject(&TagLayerManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
    ASSERT_NE(other, nullptr);
    // This replaces the fixture's manager in its slot without destroying it. The fixture keeps its
    // own pointer, so TearDown can still free it.
    SetGlobalManager(TagLayerManager::GlobalManagerSlot, other);
    SetGlobalManager(17, other);
    NativeObject::Destroy(other);
    // Destroying an object empties the slots that name it, here both its own slot and slot 17.
    // Otherwise Get would return a dangling pointer.
    EXPECT_EQ(TagLayerManager::Get(), nullptr);
    EXPECT_FALSE(HasGlobalManager(17));
}

// ---- Built-in names and lookups -----------------------------------------------------------

TEST_F(TagLayerManagerTest, BuiltInNamesHaveTheirFixedLengths)
{
    struct Case {
        int32_t index;
        size_t length;
    };
    // The rows stand in registration order, not in index order: index 7 comes before 6, and 4 is
    // not used. The first expectation in the loop compares row by row, so sorting this table would
    // break it.
    const Case tags[] = {{0, 8}, {1, 7}, {2, 6}, {3, 10}, {5, 10}, {7, 14}, {6, 6}};
    for (size_t row = 0; row < std::size(tags); ++row) {
        EXPECT_EQ(TagLayerManager::BuiltInTags[row].index, tags[row].index) << "registration order";
        const LabelledString& name = manager->TagToName(tags[row].index);
        EXPECT_EQ(name.Length(), tags[row].length) << tags[row].index;
        // Takes the name back to its index, so both directions agree for each built-in tag.
        EXPECT_EQ(manager->TagFromName(name.Data()), tags[row].index);
    }
    // Index 4 is the gap in the built-in tags; a tag index without a name answers an empty string.
    EXPECT_STREQ(manager->TagToName(4).Data(), "");

    const Case layers[] = {{0, 7}, {1, 13}, {2, 14}, {4, 5}, {5, 2}};
    for (const Case& layer : layers) {
        const LabelledString& name = manager->LayerToName(static_cast<uint32_t>(layer.index));
        EXPECT_EQ(name.Length(), layer.length) << layer.index;
        EXPECT_EQ(manager->LayerFromName(name.Data()), layer.index);
    }
    for (uint32_t layer : {3u, 6u, 7u, 8u, 31u})
        EXPECT_EQ(manager->LayerToName(layer).Length(), 0u) << layer;
    // Layers such as 3 and 6 read back as empty, yet searching for the empty name finds none of
    // them. An unnamed layer is found by name only after it has been registered with an empty
    // name.
    EXPECT_EQ(manager->LayerFromName(""), -1) << "no unnamed layer is registered by default";

    EXPECT_EQ(manager->SortingLayerCount(), 1u);
    EXPECT_EQ(manager->SortingLayerIdAt(0), 0u);
    EXPECT_EQ(manager->GetDefaultSortingLayerIndex(), 0);
    EXPECT_EQ(std::strlen(TagLayerManager::UnknownSortingLayerName), 15u);
}

TEST_F(TagLayerManagerTest, UnknownNamesAndIdsAnswerNeutralValuesAndLayerPastThirtyOneReports)
{
    ReportCapture reports;
    EXPECT_EQ(manager->TagFromName("Ghost"), -1);
    EXPECT_EQ(manager->TagFromName(nullptr), -1);
    EXPECT_STREQ(manager->TagToName(12345).Data(), "");
    EXPECT_EQ(manager->LayerFromName("Ghost"), -1);
    // An unknown sorting layer answers 0, the same as the default layer, so the value alone can't
    // tell them apart. IsValidSortingLayerId can: it is false for 77 and true for 0.
    EXPECT_EQ(manager->SortingLayerValueFromId(77), 0);
    EXPECT_EQ(manager->SortingLayerValueFromName("Ghost"), 0);
    EXPECT_EQ(manager->SortingLayerIdFromName("Ghost"), 0u);
    EXPECT_FALSE(manager->IsValidSortingLayerId(77));
    EXPECT_TRUE(manager->IsValidSortingLayerId(0));
    EXPECT_STREQ(manager->SortingLayerNameFromId(77).Data(), TagLayerManager::UnknownSortingLayerName);
    EXPECT_STREQ(manager->SortingLayerNameFromId(0).Data(), TagLayerManager::DefaultSortingLayerName);
    EXPECT_EQ(reports.Count(), 0u);

    // 32 is the first layer past the limit, and 0xFFFFFFFF is what a signed -1 becomes as an
    // unsigned argument.
    for (uint32_t layer : {32u, 0xFFFFFFFFu}) {
        reports.Clear();
        EXPECT_STREQ(manager->LayerToName(layer).Data(), "");
        ASSERT_EQ(reports.Count(), 1u) << layer;
        EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
    }
}

// ---- Registration -----------------------------------------------------------------------------

TEST_F(TagLayerManagerTest, TheFirstRegistrationWinsAndRepeatsAreLogged)
{
    ReportCapture reports;
    // Each direction keeps its first entry by itself. After these three calls the names give Enemy
    // = 20000 and Other = 20000, while the indices give 20000 = Enemy and 20001 = Enemy.
    manager->RegisterTag(20000, "Enemy", 5);
    manager->RegisterTag(20001, "Enemy", 5);  // a name defined twice
    manager->RegisterTag(20000, "Other", 5);  // an index already used
    EXPECT_EQ(manager->TagFromName("Enemy"), 20000);
    EXPECT_STREQ(manager->TagToName(20001).Data(), "Enemy");
    EXPECT_STREQ(manager->TagToName(20000).Data(), "Enemy");
    EXPECT_EQ(manager->TagFromName("Other"), 20000) << "the name is entered even though its index was taken";
    ASSERT_EQ(reports.Count(), 2u);
    // Only the repeated name is reported with "Enemy"; the report on the repeated index names the
    // index and the new name, not the one that holds it.
    EXPECT_EQ(reports.CountContaining({"Enemy"}), 1u);
    EXPECT_EQ(reports.CountContaining({"20000", "Other"}), 1u);
    for (const ReportCapture::Entry& report : reports.Reports())
        EXPECT_EQ(report.mode, ReportMode::Log);

    reports.Clear();
    // Empty names are entered like others, and the first index wins again: 20005, not 20006.
    manager->RegisterTag(20005, "", 0);
    manager->RegisterTag(20006, "", 0);  // an empty name twice is not logged
    EXPECT_EQ(manager->TagFromName(""), 20005);
    manager->RegisterLayer(9, "", 0);
    manager->RegisterLayer(10, "", 0);
    EXPECT_EQ(manager->LayerFromName(""), 9) << "the first unnamed layer registered";
    EXPECT_EQ(reports.Count(), 0u);

    manager->RegisterLayer(0, "Backdrop", 8);  // layer 0 is named already
    EXPECT_STREQ(manager->LayerToName(0).Data(), "General");
    EXPECT_EQ(manager->LayerFromName("Backdrop"), 0);
    EXPECT_EQ(reports.CountContaining({"Backdrop"}), 1u);

    reports.Clear();
    // Unlike a repeat, which is logged and still half entered, a layer past 31 is an error and
    // enters nothing.
    manager->RegisterLayer(32, "Beyond", 6);
    EXPECT_EQ(manager->LayerFromName("Beyond"), -1);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
}

// ---- Script-facing lookup ---------------------------------------------------------------------------

namespace {

// Records what the script bridge would raise instead of throwing, so control returns to the lookup
// and its -1 can be checked. The list is static because the slots hold plain function pointers,
// and each test using it must clear it first.
struct FakeScriptExceptions {
    static inline std::vector<std::string> raised;
    static void ArgumentNull(const char* parameter) { raised.push_back(std::string("null ") + parameter); }
    static void ViaCore(const char* message) { raised.push_back(message); }
    // The script string is in truth a std::u16string passed by address. The length counts UTF-16
    // units, and the returned pointer is valid only while the caller's string lives.
    static const char16_t* Chars(void* scriptString, uint32_t* length)
    {
        const std::u16string& text = *static_cast<const std::u16string*>(scriptString);
        *length = static_cast<uint32_t>(text.size());
        return text.data();
    }
};

}  // namespace

TEST_F(TagLayerManagerTest, TagIndexFromScriptStringLooksUpTheConvertedText)
{
    FakeScriptExceptions::raised.clear();
    GetScriptBridgeObjectSlots().ThrowArgumentNull = &FakeScriptExceptions::ArgumentNull;
    GetScriptBridgeObjectSlots().ThrowViaCore = &FakeScriptExceptions::ViaCore;
    GetScriptBridgeSlots().StringChars = &FakeScriptExceptions::Chars;
    // The name needs one, two and four bytes per character in UTF-8, 12 bytes in all, against 8
    // units in UTF-16, where the last character is a surrogate pair. A conversion that mixed up
    // the two lengths or split the pair would miss the tag.
    const char* wideName = "Größe \xF0\x9F\x98\x80";
    manager->RegisterTag(20000, wideName, static_cast<uint32_t>(std::strlen(wideName)));

    std::u16string avatar = u"Avatar";
    std::u16string wide = u"Größe \U0001F600";
    std::u16string ghost = u"Ghost";
    EXPECT_EQ(TagIndexFromScriptString(&avatar), 6);
    EXPECT_EQ(TagIndexFromScriptString(&wide), 20000);
    EXPECT_TRUE(FakeScriptExceptions::raised.empty());
    EXPECT_EQ(TagIndexFromScriptString(&ghost), -1);
    EXPECT_EQ(TagIndexFromScriptString(nullptr), -1);
    ASSERT_EQ(FakeScriptExceptions::raised.size(), 2u);
    EXPECT_NE(FakeScriptExceptions::raised[0].find("Ghost"), std::string::npos);
    EXPECT_EQ(FakeScriptExceptions::raised[1], "null tag");

    // The slots are global to the process, so they are put back to empty or later tests would call
    // these fakes.
    GetScriptBridgeObjectSlots() = ScriptBridgeObjectSlots{};
    GetScriptBridgeSlots() = ScriptBridgeSlots{};
}
