#include "objects/tag_layer_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "objects/global_manager_table.h"
#include "objects/script_bridge_object_slots.h"
#include "objects/tag_layer_manager_script.h"
#include "tests/objects/tag_layer_transfer_fakes.h"
#include "tests/support/engine_test_startup.h"
#include "tests/support/report_capture.h"

namespace {

class TagLayerManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        startup.Start(EngineTestStage::TypeRegistryFinalised);
        manager = static_cast<TagLayerManager*>(
            ProduceObject(&TagLayerManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        ASSERT_NE(manager, nullptr);
        SetGlobalManager(TagLayerManager::GlobalManagerSlot, manager);
    }
    void TearDown() override
    {
        NativeObject::Destroy(manager);
        startup.Stop();
    }

    // The stored form: tags, layer names, sorting layers {name, id}.
    static std::vector<uint8_t> Stored(bool bigEndian, const std::vector<std::string>& tags,
                                       const std::vector<std::string>& layers,
                                       const std::vector<std::pair<std::string, uint32_t>>& sortingLayers)
    {
        StoredBytes stored(bigEndian);
        stored.Texts(tags).Texts(layers).U32(static_cast<uint32_t>(sortingLayers.size()));
        for (const auto& [name, id] : sortingLayers)
            stored.Text(name).U32(id);
        return stored.bytes;
    }
    void ReadStream(const std::vector<uint8_t>& bytes, bool bigEndian, bool expectAllConsumed = true)
    {
        TagStreamReader reader(bytes, LabelCoreRecords);
        if (bigEndian)
            manager->TransferFieldsReadSwapped(reader);
        else
            manager->TransferFieldsRead(reader);
        if (expectAllConsumed) {
            EXPECT_TRUE(reader.ConsumedAll()) << "at " << reader.position << " of " << reader.data.size();
        }
        readFailed = reader.failed;
    }
    void ReadByName(NamedField root, uint32_t bytesRemaining = 1u << 20)
    {
        root.name = CommonString::Root;
        root.type = "TagLayerManager";
        FakeNamedReader context(std::move(root), bytesRemaining);
        ASSERT_EQ(context.FindField(CommonString::Root, "TagLayerManager", nullptr, true), 1);
        manager->TransferFieldsByName(context);
        context.EndField();
        EXPECT_EQ(context.OpenFrames(), 0u);
        readFailed = context.failed;
    }
    static std::vector<std::string> Names(const char* prefix, int count)
    {
        std::vector<std::string> names;
        for (int index = 0; index < count; ++index)
            names.push_back(prefix + std::to_string(index));
        return names;
    }
    std::vector<int32_t> SortingValues() const
    {
        std::vector<int32_t> values;
        for (uint32_t position = 0; position < manager->SortingLayerCount(); ++position)
            values.push_back(manager->SortingLayerValueFromId(manager->SortingLayerIdAt(position)));
        return values;
    }
    // The layer names 0 to 31 the reads must leave: the built-ins and, from 8, the file's.
    void ExpectProjectLayers(const char* prefix)
    {
        for (uint32_t layer = 0; layer < TagLayerManager::LayerCount; ++layer) {
            if (layer < TagLayerManager::FirstProjectLayer)
                continue;
            const std::string expected = prefix + std::to_string(layer);
            EXPECT_STREQ(manager->LayerToName(layer).Data(), expected.c_str()) << layer;
            EXPECT_EQ(manager->LayerFromName(expected.c_str()), static_cast<int32_t>(layer));
        }
        EXPECT_STREQ(manager->LayerToName(0).Data(), "General");
        EXPECT_STREQ(manager->LayerToName(3).Data(), "");
        EXPECT_EQ(manager->LayerFromName((std::string(prefix) + "3").c_str()), -1);
    }

    EngineTestStartup startup;
    TagLayerManager* manager = nullptr;
    bool readFailed = false;
};

class TagLayerStreamTest : public TagLayerManagerTest, public ::testing::WithParamInterface<bool> {};

}  // namespace

// ---- Class and slot -------------------------------------------------------------------------

TEST_F(TagLayerManagerTest, IsAConcreteGlobalManagerReachedThroughSlotTwo)
{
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
    SetGlobalManager(TagLayerManager::GlobalManagerSlot, other);
    SetGlobalManager(17, other);
    NativeObject::Destroy(other);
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
    const Case tags[] = {{0, 8}, {1, 7}, {2, 6}, {3, 10}, {5, 10}, {7, 14}, {6, 6}};
    for (size_t row = 0; row < std::size(tags); ++row) {
        EXPECT_EQ(TagLayerManager::BuiltInTags[row].index, tags[row].index) << "registration order";
        const LabelledString& name = manager->TagToName(tags[row].index);
        EXPECT_EQ(name.Length(), tags[row].length) << tags[row].index;
        EXPECT_EQ(manager->TagFromName(name.Data()), tags[row].index);
    }
    EXPECT_STREQ(manager->TagToName(4).Data(), "");

    const Case layers[] = {{0, 7}, {1, 13}, {2, 14}, {4, 5}, {5, 2}};
    for (const Case& layer : layers) {
        const LabelledString& name = manager->LayerToName(static_cast<uint32_t>(layer.index));
        EXPECT_EQ(name.Length(), layer.length) << layer.index;
        EXPECT_EQ(manager->LayerFromName(name.Data()), layer.index);
    }
    for (uint32_t layer : {3u, 6u, 7u, 8u, 31u})
        EXPECT_EQ(manager->LayerToName(layer).Length(), 0u) << layer;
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
    EXPECT_EQ(manager->SortingLayerValueFromId(77), 0);
    EXPECT_EQ(manager->SortingLayerValueFromName("Ghost"), 0);
    EXPECT_EQ(manager->SortingLayerIdFromName("Ghost"), 0u);
    EXPECT_FALSE(manager->IsValidSortingLayerId(77));
    EXPECT_TRUE(manager->IsValidSortingLayerId(0));
    EXPECT_STREQ(manager->SortingLayerNameFromId(77).Data(), TagLayerManager::UnknownSortingLayerName);
    EXPECT_STREQ(manager->SortingLayerNameFromId(0).Data(), TagLayerManager::DefaultSortingLayerName);
    EXPECT_EQ(reports.Count(), 0u);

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
    manager->RegisterTag(20000, "Enemy", 5);
    manager->RegisterTag(20001, "Enemy", 5);  // a name defined twice
    manager->RegisterTag(20000, "Other", 5);  // an index already used
    EXPECT_EQ(manager->TagFromName("Enemy"), 20000);
    EXPECT_STREQ(manager->TagToName(20001).Data(), "Enemy");
    EXPECT_STREQ(manager->TagToName(20000).Data(), "Enemy");
    EXPECT_EQ(manager->TagFromName("Other"), 20000) << "the name is entered even though its index was taken";
    ASSERT_EQ(reports.Count(), 2u);
    EXPECT_EQ(reports.CountContaining({"Enemy"}), 1u);
    EXPECT_EQ(reports.CountContaining({"20000", "Other"}), 1u);
    for (const ReportCapture::Entry& report : reports.Reports())
        EXPECT_EQ(report.mode, ReportMode::Log);

    reports.Clear();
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
    manager->RegisterLayer(32, "Beyond", 6);
    EXPECT_EQ(manager->LayerFromName("Beyond"), -1);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
}

// ---- Stream read and write, both byte orders ---------------------------------------------------

TEST_P(TagLayerStreamTest, ReadRegistersTheFilesNamesBesideTheBuiltIns)
{
    const bool bigEndian = GetParam();
    ReportCapture reports;
    ReadStream(Stored(bigEndian, {"Enemy", "Pickup", "Enemy"}, Names("L", 40),
                      {{"Back", 11}, {"Middle", 12}, {"Base", 0}, {"Front", 13}}),
               bigEndian);

    // Two stored tags with one name: both indices named, the smaller one found, one log line.
    EXPECT_EQ(manager->TagFromName("Enemy"), 20000);
    EXPECT_EQ(manager->TagFromName("Pickup"), 20001);
    EXPECT_STREQ(manager->TagToName(20002).Data(), "Enemy");
    EXPECT_EQ(manager->TagFromName("Avatar"), 6) << "built-in tags stay";
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Log);

    // 40 stored layer names: positions 8 to 31 register, 0 to 7 and 32 on do not.
    ExpectProjectLayers("L");
    EXPECT_EQ(manager->LayerFromName("L35"), -1);

    // The id-0 entry third: the first two layers lie before it.
    EXPECT_EQ(manager->GetDefaultSortingLayerIndex(), 2);
    EXPECT_EQ(SortingValues(), (std::vector<int32_t>{-2, -1, 0, 1}));
    EXPECT_EQ(manager->SortingLayerValueFromName("Middle"), -1);
    EXPECT_EQ(manager->SortingLayerIdFromName("Front"), 13u);
    EXPECT_STREQ(manager->SortingLayerNameFromId(11).Data(), "Back");
    EXPECT_TRUE(manager->IsValidSortingLayerId(12));

    manager->Reset();
    EXPECT_EQ(manager->TagFromName("Enemy"), -1);
    EXPECT_STREQ(manager->LayerToName(8).Data(), "");
    EXPECT_EQ(manager->SortingLayerCount(), 1u);
}

TEST_P(TagLayerStreamTest, FewLayersRegisterNoneAndAMissingDefaultSortingLayerIsAddedInFront)
{
    const bool bigEndian = GetParam();
    ReadStream(Stored(bigEndian, {}, Names("L", 5), {{"Back", 11}, {"Front", 13}}), bigEndian);
    for (uint32_t layer = TagLayerManager::FirstProjectLayer; layer < TagLayerManager::LayerCount; ++layer)
        EXPECT_STREQ(manager->LayerToName(layer).Data(), "") << layer;
    EXPECT_EQ(manager->LayerFromName("L4"), -1);
    EXPECT_STREQ(manager->LayerToName(4).Data(), "Fluid");

    ASSERT_EQ(manager->SortingLayerCount(), 3u);
    EXPECT_EQ(manager->SortingLayerIdAt(0), 0u);
    EXPECT_EQ(manager->GetDefaultSortingLayerIndex(), 0);
    EXPECT_EQ(SortingValues(), (std::vector<int32_t>{0, 1, 2}));
}

TEST_P(TagLayerStreamTest, WrittenDataReadsBackAndFileDataDropsEmptyTagNames)
{
    const bool bigEndian = GetParam();
    ReadStream(Stored(bigEndian, {"Alpha", "", "Beta"}, Names("Layer", 32), {{"Back", 11}, {"Base", 0}}), bigEndian);

    struct Case {
        uint32_t flags;
        std::vector<std::string> tagsReadBack;  // 20000 on, then one unnamed index
    };
    const Case cases[] = {
        {0, {"Alpha", "", "Beta", ""}},
        {TagLayerManager::TransferFlagFileData, {"Alpha", "Beta", ""}},
    };
    for (const Case& c : cases) {
        TagStreamWriter writer(bigEndian, c.flags);
        manager->TransferFieldsWrite(writer);
        NativeObject* copy = ProduceObject(&TagLayerManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
        TagLayerManager* readBack = static_cast<TagLayerManager*>(copy);
        TagStreamReader reader(writer.bytes, LabelCoreRecords);
        if (bigEndian)
            readBack->TransferFieldsReadSwapped(reader);
        else
            readBack->TransferFieldsRead(reader);
        EXPECT_TRUE(reader.ConsumedAll());

        for (size_t position = 0; position < c.tagsReadBack.size(); ++position)
            EXPECT_STREQ(readBack->TagToName(20000 + static_cast<int32_t>(position)).Data(),
                         c.tagsReadBack[position].c_str())
                << "flags " << c.flags << " position " << position;
        for (uint32_t layer = 0; layer < TagLayerManager::LayerCount; ++layer)
            EXPECT_STREQ(readBack->LayerToName(layer).Data(), manager->LayerToName(layer).Data()) << layer;
        EXPECT_EQ(readBack->SortingLayerCount(), 2u);
        EXPECT_EQ(readBack->SortingLayerIdFromName("Back"), 11u);
        EXPECT_EQ(readBack->GetDefaultSortingLayerIndex(), 1);
        NativeObject::Destroy(copy);
    }

    // Only the stored tags' indices are written: the built-in tags are not.
    TagStreamWriter writer(bigEndian, 0);
    manager->TransferFieldsWrite(writer);
    TagStreamReader reader(writer.bytes, LabelCoreRecords);
    uint32_t tagCount = 0;
    if (bigEndian)
        reader.ReadSwapped32(tagCount);
    else
        reader.Read32(tagCount);
    EXPECT_EQ(tagCount, 3u);
}

TEST_P(TagLayerStreamTest, CountsThatCannotFitFailTheReadAndKeepAValidManager)
{
    const bool bigEndian = GetParam();
    struct Case {
        const char* what;
        int brokenField;  // 0 tags, 1 layers, 2 sorting layers
    };
    const Case cases[] = {{"tags", 0}, {"layers", 1}, {"sorting layers", 2}};
    for (const Case& c : cases) {
        StoredBytes stored(bigEndian);
        if (c.brokenField == 0) {
            stored.U32(0x40000000u).Text("Enemy");
        } else {
            stored.Texts({"Enemy"});
            if (c.brokenField == 1) {
                stored.U32(0xFFFFFFFFu).Text("L0");
            } else {
                stored.Texts(Names("L", 10)).U32(0x40000000u).Text("Back").U32(11);
            }
        }
        ReportCapture reports;
        ReadStream(stored.bytes, bigEndian, false);
        EXPECT_TRUE(readFailed) << c.what;
        EXPECT_EQ(reports.CountContaining({"stored count"}), 1u) << c.what;
        EXPECT_EQ(manager->TagFromName("Enemy"), c.brokenField == 0 ? -1 : 20000) << c.what;
        EXPECT_STREQ(manager->LayerToName(9).Data(), c.brokenField == 2 ? "L9" : "") << c.what;
        EXPECT_EQ(manager->SortingLayerCount(), 1u) << c.what;
        EXPECT_EQ(manager->SortingLayerIdAt(0), 0u) << c.what;
        EXPECT_EQ(manager->GetDefaultSortingLayerIndex(), 0) << c.what;
        EXPECT_EQ(manager->TagFromName("Unmarked"), 0) << c.what;
    }
}

TEST_P(TagLayerStreamTest, TagsBeyondIndexThirtyThousandAreReadButNotRegistered)
{
    const bool bigEndian = GetParam();
    const int storedTags = static_cast<int>(TagLayerManager::StoredTagCapacity) + 2;
    ReportCapture reports;
    ReadStream(Stored(bigEndian, Names("t", storedTags), Names("L", 32), {{"Front", 13}}), bigEndian);
    EXPECT_EQ(manager->TagFromName("t0"), 20000);
    EXPECT_EQ(manager->TagFromName("t10000"), 30000);
    EXPECT_EQ(manager->TagFromName("t10001"), -1);
    EXPECT_EQ(manager->TagFromName("t10002"), -1);
    EXPECT_STREQ(manager->TagToName(30001).Data(), "");
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
    EXPECT_EQ(reports.CountContaining({"2 stored tags"}), 1u);
    // What follows the tags is read in step.
    ExpectProjectLayers("L");
    EXPECT_EQ(manager->SortingLayerIdFromName("Front"), 13u);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, TagLayerStreamTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OtherByteOrder" : "NativeByteOrder";
                         });

// ---- Read by name -------------------------------------------------------------------------------

namespace {

NamedField SortingLayerElement(const std::string& name, uint32_t id, bool withId = true)
{
    NamedField element{CommonString::Data, TagLayerManager::SortingLayerRecordType};
    element.children.push_back(StringField(TagLayerManager::SortingLayerNameField, name));
    if (withId)
        element.children.push_back(NamedField{TagLayerManager::SortingLayerIdField, CommonString::UInt32, "", id});
    return element;
}

}  // namespace

TEST_F(TagLayerManagerTest, ReadByNameTakesTheSameArraysAsTheStream)
{
    ReportCapture reports;
    NamedField root;
    root.version = 2;
    root.children.push_back(StringSequenceField(TagLayerManager::TagsField, {"Enemy", "Pickup", "Enemy"}));
    root.children.push_back(StringSequenceField(TagLayerManager::LayersField, Names("L", 40)));
    root.children.push_back(SequenceField(TagLayerManager::SortingLayersField,
                                          {SortingLayerElement("Back", 11), SortingLayerElement("Middle", 12),
                                           SortingLayerElement("Base", 0), SortingLayerElement("NoId", 0, false)}));
    ReadByName(root);
    EXPECT_FALSE(readFailed);
    EXPECT_EQ(manager->TagFromName("Enemy"), 20000);
    EXPECT_STREQ(manager->TagToName(20002).Data(), "Enemy");
    EXPECT_EQ(reports.Count(), 1u);
    ExpectProjectLayers("L");
    EXPECT_EQ(manager->GetDefaultSortingLayerIndex(), 2);
    EXPECT_EQ(manager->SortingLayerValueFromId(11), -2);
    EXPECT_EQ(manager->SortingLayerValueFromName("NoId"), 1) << "a missing id member reads as 0";
}

TEST_F(TagLayerManagerTest, ReadByNameKeepsTheDefaultsOfMissingOrRetypedFields)
{
    NamedField root;
    root.version = 2;
    root.children.push_back(StringSequenceField(TagLayerManager::TagsField, {"Enemy"}));
    NamedField retyped = StringSequenceField(TagLayerManager::LayersField, Names("L", 32));
    retyped.type = CommonString::Int32;
    root.children.push_back(retyped);
    ReadByName(root);
    EXPECT_FALSE(readFailed);
    EXPECT_EQ(manager->TagFromName("Enemy"), 20000);
    EXPECT_STREQ(manager->LayerToName(9).Data(), "");
    EXPECT_STREQ(manager->LayerToName(1).Data(), "TranslucentFX");
    EXPECT_EQ(manager->SortingLayerCount(), 1u);
    EXPECT_EQ(manager->GetDefaultSortingLayerIndex(), 0);
}

TEST_F(TagLayerManagerTest, ClassVersionOneReadsTheSeparateLayerFieldsFromEightOn)
{
    NamedField root;
    root.version = 1;
    for (uint32_t layer = 0; layer < TagLayerManager::LayerCount; ++layer) {
        if (layer == 12)
            continue;  // a missing field: the layer stays unnamed
        char name[32];
        std::snprintf(name, sizeof(name), TagLayerManager::VersionOneLayerFieldPattern, layer);
        root.children.push_back(StringField(name, "V" + std::to_string(layer)));
    }
    ReadByName(root);
    for (uint32_t layer = TagLayerManager::FirstProjectLayer; layer < TagLayerManager::LayerCount; ++layer) {
        const std::string expected = layer == 12 ? "" : "V" + std::to_string(layer);
        EXPECT_STREQ(manager->LayerToName(layer).Data(), expected.c_str()) << layer;
    }
    EXPECT_EQ(manager->LayerFromName(""), -1) << "the missing field registered nothing";
    EXPECT_STREQ(manager->LayerToName(3).Data(), "");
    EXPECT_STREQ(manager->LayerToName(2).Data(), "NoRayCollision");
}

TEST_F(TagLayerManagerTest, ReadByNameRefusesCountsThatCannotFit)
{
    struct Case {
        const char* field;
        int32_t storedCount;
    };
    const Case cases[] = {
        {TagLayerManager::TagsField, 1000000},
        {TagLayerManager::TagsField, -5},
        {TagLayerManager::LayersField, 1000000},
        {TagLayerManager::SortingLayersField, 300000},
    };
    for (const Case& c : cases) {
        // The broken field stores the case's count; the others their element counts.
        const auto countOf = [&c](const char* field) {
            return c.field == field ? std::optional<int32_t>(c.storedCount) : std::nullopt;
        };
        NamedField root;
        root.version = 2;
        root.children.push_back(
            StringSequenceField(TagLayerManager::TagsField, {"Enemy"}, countOf(TagLayerManager::TagsField)));
        root.children.push_back(
            StringSequenceField(TagLayerManager::LayersField, Names("L", 32), countOf(TagLayerManager::LayersField)));
        root.children.push_back(SequenceField(TagLayerManager::SortingLayersField, {SortingLayerElement("Back", 11)},
                                              countOf(TagLayerManager::SortingLayersField)));
        ReportCapture reports;
        ReadByName(root, 4096);
        EXPECT_TRUE(readFailed) << c.field << " " << c.storedCount;
        EXPECT_EQ(reports.CountContaining({"stored count"}), 1u) << c.field << " " << c.storedCount;
        EXPECT_EQ(manager->SortingLayerCount(), 1u);
        EXPECT_EQ(manager->GetDefaultSortingLayerIndex(), 0);
    }
}

TEST_F(TagLayerManagerTest, ReadByNameRegistersAtMostTheTagsTheWriterKeeps)
{
    ReportCapture reports;
    NamedField root;
    root.version = 2;
    root.children.push_back(
        StringSequenceField(TagLayerManager::TagsField, Names("t", TagLayerManager::StoredTagCapacity + 1)));
    ReadByName(root);
    EXPECT_EQ(manager->TagFromName("t10000"), 30000);
    EXPECT_EQ(manager->TagFromName("t10001"), -1);
    EXPECT_EQ(reports.CountContaining({"1 stored tags"}), 1u);
}

// ---- Field tree ------------------------------------------------------------------------------------

TEST_F(TagLayerManagerTest, FieldTreeIsVersionTwoWithThreeArrays)
{
    TagFieldTreeBuilder builder;
    manager->TransferFieldsFieldTree(builder);
    const std::vector<std::string> expected = {
        "Version 2",
        "Begin tags vector", "BeginArray array array", "String data", "EndVariableSize", "End",
        "Begin layers vector", "BeginArray array array", "String data", "EndVariableSize", "End",
        "Begin sortingLayers vector", "BeginArray array array",
        "Begin data SortingLayerRecord", "String name", "Begin uniqueId uint32", "Size 4", "End", "Align", "End",
        "EndVariableSize", "End",
    };
    EXPECT_EQ(builder.calls, expected);
}

// ---- Script-facing lookup ---------------------------------------------------------------------------

namespace {

struct FakeScriptExceptions {
    static inline std::vector<std::string> raised;
    static void ArgumentNull(const char* parameter) { raised.push_back(std::string("null ") + parameter); }
    static void ViaCore(const char* message) { raised.push_back(message); }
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

    GetScriptBridgeObjectSlots() = ScriptBridgeObjectSlots{};
    GetScriptBridgeSlots() = ScriptBridgeSlots{};
}
