/*
 * Checks the table of built-in resources against a small store file whose objects carry their own
 * local file id as value, so a lookup's result shows which row it came from. The first fixture
 * creates the manager over a remapped file, and its tests prepare the table, look rows up by name
 * and class, and empty it again. Preparation hands out instance ids without reading objects; the
 * first successful lookup of a row reads its object. The second fixture drives the same manager
 * through the engine's start-up and shut-down, with a device callback that succeeds or fails. The
 * manager must exist before either route prepares it.
 */
#include "runtime/builtin_resources.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "objects/instance_id_map.h"
#include "objects/type_registry.h"
#include "tests/runtime/engine_sequence_fixture.h"
#include "tests/serialize/object_store_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Record classes under the class ids of the built-in rows: a texture base (27) with the 2D
// texture (28) below it, a material (21), a font (128), a sprite (213) and a shader (48).
// Meshes (43) stay unregistered, so their rows carry no type record.
template <int32_t Id>
class BuiltinFixtureClass : public StoreRecord {
public:
    // Each Id instantiates a separate class with its own static record, so the record's address
    // tells the classes apart although all of them share StoreRecord's data.
    static inline TypeRecord typeRecord{};
    // The base is passed in because the C++ inheritance is flat: Texture2D derives directly from
    // StoreRecord, and only the type records place it below TextureBase.
    static void RegisterClass(const TypeRecord* base, const char* name)
    {
        RegisterRecord(typeRecord, base, name, Id, &ConstructObject<BuiltinFixtureClass>, 0, 0,
                       int32_t(sizeof(BuiltinFixtureClass)));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    BuiltinFixtureClass(MemoryLabel label, CreateMode mode) : StoreRecord(label, mode) {}
};
using TextureBase = BuiltinFixtureClass<27>;
using Texture2D = BuiltinFixtureClass<28>;
using Material = BuiltinFixtureClass<21>;
using Font = BuiltinFixtureClass<128>;
using Sprite = BuiltinFixtureClass<213>;
using Shader = BuiltinFixtureClass<48>;

// Three rows share this name: 10100 (material), 10102 (font) and 10103 (2D texture). A lookup by
// name alone would therefore be ambiguous.
constexpr const char* FontName = "DefaultFont";
constexpr const char* SpriteName = "UISprite";
constexpr const char* BackgroundName = "Background.tex";

class BuiltinResourcesTest : public ObjectStoreTest {
protected:
    EngineTestStartupOptions StartupOptions() override
    {
        EngineTestStartupOptions options = ObjectStoreTest::StartupOptions();
        // This replaces the inherited registration instead of wrapping it, so StoreRecord has to
        // be registered here too, ahead of the classes that name its record as their base.
        options.registerClasses = [] {
            StoreRecord::RegisterClass();
            TextureBase::RegisterClass(&StoreRecord::typeRecord, "Texture");
            Texture2D::RegisterClass(&TextureBase::typeRecord, "Texture2D");
            Material::RegisterClass(&StoreRecord::typeRecord, "Material");
            Font::RegisterClass(&StoreRecord::typeRecord, "Font");
            Sprite::RegisterClass(&StoreRecord::typeRecord, "Sprite");
            Shader::RegisterClass(&StoreRecord::typeRecord, "Shader");
        };
        return options;
    }
    void SetUp() override
    {
        ObjectStoreTest::SetUp();
        // The file's values name the rows: the local file id.
        std::vector<RecordSpec> records;
        // Pairs of local file id and class id. Only these eight rows have an object behind them;
        // the table has more rows, and a lookup that matches one of the others ends in null with a
        // report.
        for (const auto& [localId, classId] : std::vector<std::pair<int64_t, int32_t>>{
                 {10001, 28}, {10100, 21}, {10101, 48}, {10102, 128}, {10103, 28}, {10400, 28}, {10403, 28}, {10404, 213}})
            records.push_back(RecordSpec{localId, int32_t(localId), {0, 0}, classId});
        // Sends the fixed resource path to the file written for this test, so the manager's own
        // path constant can be used unchanged.
        store->SetPathRemap(BuiltinResources::FilePath, WriteRecords("builtin_resources", records));
        BuiltinResources::CreateInstance();
        builtins = GetBuiltinResourceManager();
        ASSERT_NE(builtins, nullptr);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the manager goes while the store it was created over is still
        // up.
        BuiltinResources::DestroyInstance();
        EXPECT_EQ(GetBuiltinResourceManager(), nullptr);
        ObjectStoreTest::TearDown();
    }
    // The stored value of the object, or -1 for null.
    static int32_t ValueOf(NativeObject* object)
    {
        // The cast holds because every class registered by this fixture derives from StoreRecord.
        // The stored values are positive local ids, so -1 cannot be mistaken for one.
        return object != nullptr ? static_cast<StoreRecord*>(object)->value : -1;
    }
    int32_t IdOf(int64_t localId) { return store->InstanceIdOf(BuiltinResources::FilePath, localId); }

    // Not owned through this pointer: CreateInstance and DestroyInstance control the lifetime.
    BuiltinResources* builtins = nullptr;
};

}  // namespace

// Calls the comparison on hand-built entries whose ids and flag are equal, leaving only name and
// type to decide. In the first pair the class ids (128 against 21) would give the opposite answer,
// which shows that the name comes first. In the third, 'z' is 122 and the byte C3 is 195 unsigned;
// read as signed it would be -61 and sort before 'z'.
TEST_F(BuiltinResourcesTest, EntryOrderComparesUnsignedBytesThenClassIds)
{
    struct Case {
        const char* left;
        const TypeRecord* leftType;
        const char* right;
        const TypeRecord* rightType;
        bool less;
    };
    const Case cases[] = {
        {"Font", &Font::typeRecord, "FontX", &Material::typeRecord, true},  // a prefix first
        {"FontX", &Material::typeRecord, "Font", &Font::typeRecord, false},
        {"z", &Font::typeRecord, "\xC3\xA9", &Font::typeRecord, true},  // bytes compare unsigned
        {"same", &Material::typeRecord, "same", &Texture2D::typeRecord, true},  // 21 before 28
        {"same", &Texture2D::typeRecord, "same", &Material::typeRecord, false},
        {"same", nullptr, "same", &Material::typeRecord, true},  // no type before any type
        {"same", &Material::typeRecord, "same", nullptr, false},
        {"same", &Font::typeRecord, "same", &Font::typeRecord, false},
    };
    for (const Case& test : cases) {
        const BuiltinResourceEntry left{test.left, test.leftType, 0, 0, false};
        const BuiltinResourceEntry right{test.right, test.rightType, 0, 0, false};
        EXPECT_EQ(BuiltinResourceEntry::Less(left, right), test.less) << test.left << " < " << test.right;
    }
}

TEST_F(BuiltinResourcesTest, BuildTableAssignsIdsWithoutLoadingAndSorts)
{
    // Creating the manager does not prepare it; table and path are filled in by
    // InitializeBuiltinResources.
    EXPECT_FALSE(builtins->IsPrepared());
    EXPECT_TRUE(builtins->Path().empty());
    InitializeBuiltinResources();

    EXPECT_TRUE(builtins->IsPrepared());
    EXPECT_EQ(builtins->Path(), BuiltinResources::FilePath);
    const DynamicArray<BuiltinResourceEntry>& entries = builtins->Entries();
    ASSERT_EQ(entries.Size(), BuiltinResources::RowCount);
    uint32_t flagged = 0;
    for (uint32_t index = 0; index < entries.Size(); ++index) {
        const BuiltinResourceEntry& entry = entries[index];
        // Asks that no entry is less than its predecessor, so neighbours that compare equal would
        // also pass.
        if (index > 0) {
            EXPECT_FALSE(BuiltinResourceEntry::Less(entry, entries[index - 1])) << entry.name;
        }
        EXPECT_EQ(entry.instanceId, IdOf(entry.localFileId)) << entry.name;
        EXPECT_NE(entry.instanceId, 0) << entry.name;
        // The id is already assigned, yet no object is registered under it: preparation loads
        // nothing.
        EXPECT_EQ(InstanceIdMap::Get()->Find(entry.instanceId), nullptr) << entry.name;
        const bool meshRow = entry.localFileId >= 10200 && entry.localFileId <= 10213;
        if (meshRow) {
            EXPECT_EQ(entry.type, nullptr) << entry.name;  // the mesh class is not registered here
        }
        if (entry.localFileId == 10102) {
            EXPECT_EQ(entry.type, &Font::typeRecord);
        }
        flagged += entry.flag ? 1 : 0;
        const bool flagRow = entry.localFileId == 10101 || entry.localFileId == 10102 ||
                             entry.localFileId == 10202 || (entry.localFileId >= 10206 && entry.localFileId <= 10210);
        EXPECT_EQ(entry.flag, flagRow) << entry.name;
    }
    // One each for 10101, 10102 and 10202, plus five for 10206 to 10210. The loop compares only
    // rows that are present, so this total is what notices a flagged row missing from the table.
    EXPECT_EQ(flagged, 8u);
    EXPECT_TRUE(StoreEventLog::events.empty());
}

// Each case gives a class, a name and the value of the expected object. The class must be the
// row's own, not a base of it, and a failed lookup yields null and exactly one error report.
TEST_F(BuiltinResourcesTest, LookupsMatchNameAndExactClass)
{
    InitializeBuiltinResources();
    struct Case {
        const TypeRecord* type;
        std::string_view name;
        int32_t value;  // -1: null with one report
    };
    const Case cases[] = {
        // One name, three classes, three objects.
        {&Material::typeRecord, FontName, 10100},
        {&Font::typeRecord, FontName, 10102},
        {&Texture2D::typeRecord, FontName, 10103},
        {&Shader::typeRecord, FontName, -1},
        {&Sprite::typeRecord, FontName, -1},
        // The sprite and its texture, told apart by class only.
        {&Texture2D::typeRecord, SpriteName, 10403},
        {&Sprite::typeRecord, SpriteName, 10404},
        // A base class of the registered class finds nothing, though the object would pass.
        {&TextureBase::typeRecord, BackgroundName, -1},
        {&Texture2D::typeRecord, BackgroundName, 10400},
        // Compared up to the first NUL.
        {&Font::typeRecord, std::string_view("DefaultFont\0tail", 16), 10102},
        {&Font::typeRecord, "DefaultFon", -1},
        {&Font::typeRecord, "Unknown", -1},
        // No type record (a class no native class stands for) matches no row, not even the
        // rows whose class is unregistered.
        {nullptr, "Cube.mesh", -1},
        // A row whose object is missing from the file.
        {&Shader::typeRecord, "Internal-ErrorShader.shader", -1},
    };
    for (const Case& test : cases) {
        // A fresh capture for each case keeps the counts below from including reports of earlier
        // cases.
        ReportCapture reports;
        NativeObject* object = builtins->GetByName(test.type, test.name);
        EXPECT_EQ(ValueOf(object), test.value) << test.name;
        if (test.value >= 0) {
            // Dereferencing the type is fine here, since the one case with a null type expects -1
            // and takes the other branch.
            EXPECT_TRUE(object != nullptr && object->IsDerivedFrom(*test.type)) << test.name;
            EXPECT_EQ(reports.Count(), 0u) << test.name;
        } else {
            // Stops the test on a wrong count, because the next line indexes the first report.
            ASSERT_EQ(reports.Count(), 1u) << test.name;
            EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
            // The name is cut at its first NUL, matching how far the lookup compares; without a
            // NUL, find gives npos and the whole name is used.
            EXPECT_EQ(reports.CountContaining({std::string(test.name.substr(0, test.name.find('\0'))).c_str(),
                                               "cannot be loaded"}),
                      1u);
        }
    }
    EXPECT_EQ(builtins->FindInstanceId(&Texture2D::typeRecord, FontName), IdOf(10103));
    // The id lookup is just as strict about the class, and 0 stands for no match.
    EXPECT_EQ(builtins->FindInstanceId(&TextureBase::typeRecord, FontName), 0);
}

// Until the table is prepared, other names give null silently, while the early name goes through
// the search and its failure is reported. Code that asks too early therefore sees no message for
// an ordinary name.
TEST_F(BuiltinResourcesTest, BeforePreparationOnlyTheEarlyNameIsSearched)
{
    ReportCapture reports;
    EXPECT_EQ(builtins->GetByName(&Texture2D::typeRecord, BackgroundName), nullptr);
    // The view is nine characters long, eight letters and the NUL, and must stay silent. It does
    // not pass as the early name, although the prepared table compares only up to the first NUL.
    EXPECT_EQ(builtins->GetByName(&Texture2D::typeRecord, std::string_view("WhiteTex\0", 9)), nullptr);
    EXPECT_EQ(builtins->GetByName(&Texture2D::typeRecord, "WhiteTe"), nullptr);
    EXPECT_EQ(reports.Count(), 0u);

    // Searched, and the empty table fails it with the report.
    EXPECT_EQ(builtins->GetByName(&Texture2D::typeRecord, BuiltinResources::EarlyName), nullptr);
    EXPECT_EQ(reports.CountContaining({BuiltinResources::EarlyName, "cannot be loaded"}), 1u);

    InitializeBuiltinResources();
    EXPECT_EQ(ValueOf(builtins->GetByName(&Texture2D::typeRecord, BuiltinResources::EarlyName)), 10001);
    EXPECT_EQ(ValueOf(builtins->GetByName(&Texture2D::typeRecord, BackgroundName)), 10400);
    // Still the single report from the early lookup: the two successful ones added none.
    EXPECT_EQ(reports.Count(), 1u);
}

TEST_F(BuiltinResourcesTest, FirstLookupLoadsAndUnloadAllEmptiesTheTable)
{
    InitializeBuiltinResources();
    const int32_t fontId = IdOf(10102);
    const int32_t materialId = IdOf(10100);
    NativeObject* font = builtins->GetByName(&Font::typeRecord, FontName);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetInstanceId(), fontId);
    EXPECT_EQ(StoreEventLog::Count(fontId, "read"), 1);
    // The second lookup returns the same object, and the read count stays at 1.
    EXPECT_EQ(builtins->GetByName(&Font::typeRecord, FontName), font);
    EXPECT_EQ(StoreEventLog::Count(fontId, "read"), 1);

    builtins->UnloadAll();
    EXPECT_EQ(InstanceIdMap::Get()->Find(fontId), nullptr);
    // Nothing is loaded only to be destroyed.
    EXPECT_EQ(StoreEventLog::Count(materialId, "read"), 0);
    EXPECT_EQ(builtins->Entries().Size(), 0u);
    // Prepared stays true over an empty table, so it does not tell whether there are rows to find.
    // Lookups now fail with a report, unlike the silent nulls before preparation.
    EXPECT_TRUE(builtins->IsPrepared());
    EXPECT_EQ(builtins->Path(), BuiltinResources::FilePath);

    ReportCapture reports;
    EXPECT_EQ(builtins->GetByName(&Font::typeRecord, FontName), nullptr);
    EXPECT_EQ(builtins->GetByName(&Material::typeRecord, FontName), nullptr);
    EXPECT_EQ(builtins->GetByName(&Texture2D::typeRecord, BuiltinResources::EarlyName), nullptr);
    EXPECT_EQ(reports.CountContaining({"cannot be loaded"}), 3u);
    EXPECT_EQ(StoreEventLog::Count(materialId, "read"), 0);
}

// ---- Start-up and shut-down ---------------------------------------------------------------------

namespace {
bool DeviceCreated() { return true; }
bool DeviceFails() { return false; }
}  // namespace

// Runs the real start-up steps instead of calling the preparation directly. The entry count and a
// copy of the first entry are taken between start-up and shut-down, because shut-down empties the
// table.
class BuiltinResourcesSequenceTest : public EngineSequenceTest {
protected:
    // Start-up phase 2 with or without a device, then shut-down; the manager outlives both,
    // as it does in the process.
    void RunSequence(bool deviceWorks)
    {
        BuiltinResources::CreateInstance();
        builtins = GetBuiltinResourceManager();
        ASSERT_NE(builtins, nullptr);
        // The callback has to be in its slot before GraphicsAndManagers runs, whose result follows
        // the device's.
        GetEngineSequenceSlots().CreateGraphicsDevice = deviceWorks ? &DeviceCreated : &DeviceFails;
        ASSERT_TRUE(EngineCoreInit());
        EXPECT_EQ(GraphicsAndManagers(), deviceWorks);
        preparedEntries = builtins->Entries().Size();
        // Without a device the table is empty and has no first element to copy.
        if (preparedEntries != 0)
            firstEntry = builtins->Entries()[0];
        Shutdown();
    }
    void TearDown() override
    {
        BuiltinResources::DestroyInstance();
        EngineSequenceTest::TearDown();
    }

    BuiltinResources* builtins = nullptr;
    uint32_t preparedEntries = 0;
    BuiltinResourceEntry firstEntry{};
};

TEST_F(BuiltinResourcesSequenceTest, GraphicsAndManagersPreparesAndShutdownEmpties)
{
    RunSequence(true);
    EXPECT_EQ(preparedEntries, BuiltinResources::RowCount);
    EXPECT_EQ(firstEntry.instanceId, store->InstanceIdOf(BuiltinResources::FilePath, firstEntry.localFileId));
    EXPECT_NE(firstEntry.instanceId, 0);
    EXPECT_EQ(builtins->Entries().Size(), 0u);
    EXPECT_TRUE(builtins->IsPrepared());
}

// A failed device ends the phase before the table is prepared, and shut-down must cope with that
// state and leave the manager unprepared.
TEST_F(BuiltinResourcesSequenceTest, NoDeviceLeavesTheTableUnprepared)
{
    RunSequence(false);
    EXPECT_EQ(preparedEntries, 0u);
    EXPECT_FALSE(builtins->IsPrepared());
}
