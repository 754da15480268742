// The terrain data asset: its stored layout in both byte orders and by name (older forms
// included), the checks of stored sizes after a read, the user set and the notifications its
// users hear, and the shut-down listener.

#include "modules/terrain/data/terrain_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <string>
#include <vector>

#include "modules/terrain/data/terrain_component_hooks.h"
#include "core/startup/global_callbacks.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "serialize/field_tree.h"
#include "tests/modules/terrain/data/terrain_data_images.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/report_capture.h"

namespace {

// Stands in for the terrain component: records the changes the asset hands it.
class FakeTerrain : public Component {
public:
    static constexpr int32_t PersistentId = 331;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<FakeTerrain, Component>("FakeTerrain"); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    FakeTerrain(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
    // Filled by the hooks that the fixture installs; the component itself overrides nothing to
    // hear changes.
    std::vector<uint32_t> changes;
    std::vector<int32_t> treeInstances;
};

// Hears the terrain-changed message, as the terrain collider does.
class ChangeListener : public Component {
public:
    static constexpr int32_t PersistentId = 332;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<ChangeListener, Component>("ChangeListener"); }
    static void RegisterHandlers()
    {
        MessageTable::Get().RegisterHandler(typeRecord, TerrainChangedMessage, &Handle, nullptr);
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    ChangeListener(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
    static void Handle(NativeObject* receiver, int32_t, MessageData* data)
    {
        // The cast holds because the handler is registered for this class's own type record. The
        // message value carries the change mask.
        static_cast<ChangeListener*>(receiver)->messages.push_back(uint32_t(data->value));
    }
    std::vector<uint32_t> messages;
};

// Starts the engine far enough for messages to reach components, with the terrain and serialize
// test libraries, and puts FakeTerrain behind the hooks through which the asset reaches its
// terrain component.
class TerrainDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        EngineTestLibrary terrain;
        terrain.registerClasses = [] { TerrainData::RegisterClass(); };
        terrain.registerTransfers = [] { TerrainData::RegisterTransfers(); };
        options.libraries = {SerializeTestLibrary(), terrain};
        options.registerClasses = [] {
            FakeTerrain::RegisterClass();
            ChangeListener::RegisterClass();
        };
        options.registerHandlers = &ChangeListener::RegisterHandlers;
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
        TerrainComponentHooks hooks;
        // The hooks below cast their component to FakeTerrain without a check, so this type and
        // those casts must change together.
        hooks.componentType = &FakeTerrain::typeRecord;
        hooks.handleDataChange = [](Component& c, uint32_t mask) { static_cast<FakeTerrain&>(c).changes.push_back(mask); };
        hooks.updateTreeInstance = [](Component& c, int32_t index) {
            static_cast<FakeTerrain&>(c).treeInstances.push_back(index);
        };
        SetTerrainComponentHooks(hooks);
    }
    void TearDown() override
    {
        // The hooks are shared by the whole process. They are cleared before the stop, so that
        // neither the shutdown nor a later test calls into FakeTerrain.
        SetTerrainComponentHooks({});
        startup.Stop();
    }
    static TerrainData* Make()
    {
        return static_cast<TerrainData*>(ProduceObject(&TerrainData::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }
    // Reads the fields alone. The checks of stored sizes run in AfterRead, which the caller adds
    // when it wants them.
    static void Read(TerrainData& target, const std::vector<uint8_t>& image, bool swapped)
    {
        BoundReader reader(image);
        if (swapped)
            target.TransferReadSwapped(reader.transfer);
        else
            target.TransferRead(reader.transfer);
        // Bytes left over mean that the reader and the layout disagree about a field, even when
        // the values look right.
        EXPECT_EQ(reader.End(), image.size()) << "every byte read";
    }
    static std::vector<uint8_t> Write(TerrainData& source)
    {
        BoundWriter writer;
        source.TransferWrite(writer.transfer);
        return writer.Complete();
    }
    // A stored tree and bytes of source, with the versions of the named nodes changed.
    static void ReadByNameWithVersions(TerrainData& source, TerrainData& target,
                                       const std::vector<std::pair<const char*, uint16_t>>& versions)
    {
        // The bytes stay in today's form; just the version numbers in the stored tree are altered,
        // before the reader is bound to it. That is enough to send the read down the upgrade
        // paths.
        StoredForm stored;
        StoreObject(stored, source);
        for (const auto& [path, version] : versions) {
            FieldTreeIterator node = FieldTree::FindByPath(stored.tree.Root(), path);
            // Guards against a path that matches nothing, which would leave the version unchanged
            // and test no upgrade. It returns from this helper only, so the caller still runs its
            // checks.
            ASSERT_FALSE(node.IsEnd()) << path;
            node.Node().version = version;
        }
        BoundByName reader(stored);
        target.TransferByName(reader.transfer);
        // Unlike Read, this helper includes the checks that follow a read.
        target.AfterRead();
    }

    EngineTestStartup startup;
};

}  // namespace

TEST_F(TerrainDataTest, AFreshAssetWritesTheDefaultsInFieldOrderInBothByteOrders)
{
    TerrainData* data = Make();
    data->SetName("t");
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        const std::vector<uint8_t> image = TerrainDataImages::Fresh(bigEndian, "t");
        // Write produces the native order alone, so the big-endian image is checked by reading it.
        if (!bigEndian) {
            EXPECT_EQ(Write(*data), image);
        }
        TerrainData* read = Make();
        ReportCapture reports;
        Read(*read, image, bigEndian);
        read->AfterRead();
        EXPECT_EQ(read->splatMaps.alphamapResolution, 512);
        EXPECT_EQ(read->splatMaps.baseMapResolution, 512);
        EXPECT_EQ(read->splatMaps.baseMapColorSpace, -1);
        EXPECT_EQ(read->splatMaps.hasMetallic, 1);
        EXPECT_EQ(read->splatMaps.hasSmoothness, 1);
        EXPECT_EQ(read->detailDatabase.PatchCount(), 0);
        EXPECT_EQ(read->detailDatabase.PatchResolution(), 8);
        EXPECT_EQ(read->detailDatabase.wavingSpeed, DetailDatabase::DefaultWaving);
        // A fresh heightmap names no levels: the read's check makes it the smallest flat map.
        EXPECT_EQ(read->heightmap.GetWidth(), 33);
        // The fresh image stores 0 levels, so the check must report it once, for either byte
        // order.
        EXPECT_EQ(reports.CountContaining({"levels"}), 1u);
        NativeObject::Destroy(read);
    }
    NativeObject::Destroy(data);
}

TEST_F(TerrainDataTest, EveryFieldRoundTripsThroughTheStreamAndByName)
{
    TerrainData* source = Make();
    TerrainDataImages::Fill(*source);
    const std::vector<uint8_t> written = Write(*source);
    // Form 0 goes through the byte stream, form 1 by field name with the versions left as they
    // are.
    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form);
        TerrainData* read = Make();
        ReportCapture reports;
        if (form == 0) {
            Read(*read, written, false);
        } else {
            ReadByNameWithVersions(*source, *read, {});
        }
        EXPECT_EQ(reports.Count(), 0u) << (reports.Count() ? reports.Reports()[0].text : "");
        TerrainDataImages::ExpectFilled(*read);
        // Writing the copy again covers the fields that ExpectFilled does not look at: a lost or
        // altered one changes the bytes.
        EXPECT_EQ(Write(*read), written);
        NativeObject::Destroy(read);
    }
    NativeObject::Destroy(source);
}

TEST_F(TerrainDataTest, OlderStoredFormsAreUpgradedByName)
{
    TerrainData* source = Make();
    TerrainDataImages::Fill(*source);
    source->heightmap.PatchErrors()[0] = 99.0f;  // a stored error that the upgrade recomputes
    {
        TerrainData* current = Make();
        // The same source read with its versions unchanged, to show that the differences below
        // come from the version numbers and not from reading by name.
        ReadByNameWithVersions(*source, *current, {});
        EXPECT_EQ(current->heightmap.PatchErrors()[0], 99.0f) << "version 2 keeps the stored patches";
        EXPECT_EQ(current->treeDatabase.ignoreTemplateScale, 0);
        NativeObject::Destroy(current);
    }
    TerrainData* old = Make();
    // Version 1 of the heightmap recomputes the patch errors, version 1 of the detail node turns
    // on ignoreTemplateScale, and version 1 of a detail prototype derives usePrototypeMesh from
    // whether its object resolves.
    ReadByNameWithVersions(*source, *old,
                           {{"heightmap", 1}, {"detailDatabase", 1}, {"detailDatabase.detailPrototypes.array.data", 1}});
    EXPECT_EQ(old->heightmap.PatchErrors()[0], 0.0f) << "a level-0 patch's error, recomputed";
    EXPECT_EQ(old->treeDatabase.ignoreTemplateScale, 1);
    ASSERT_EQ(old->detailDatabase.Prototypes().size(), 2u);
    // The first prototype names an object that resolves (the source asset itself), the second none.
    EXPECT_EQ(old->detailDatabase.Prototypes()[0].usePrototypeMesh, 1);
    EXPECT_EQ(old->detailDatabase.Prototypes()[1].usePrototypeMesh, 0);
    NativeObject::Destroy(old);
    // The source goes last: the first detail prototype names it, and the upgrade has to find it
    // alive.
    NativeObject::Destroy(source);
}

TEST_F(TerrainDataTest, AMissingDetailNodeLeavesTheConstructedDatabase)
{
    TerrainData* source = Make();
    TerrainDataImages::Fill(*source);
    StoredForm stored;
    StoreObject(stored, *source);
    FieldTreeIterator detail = FieldTree::FindByPath(stored.tree.Root(), "detailDatabase");
    ASSERT_FALSE(detail.IsEnd());
    // Renames the node in the stored tree and leaves its bytes where they are, so the read finds
    // no field by the expected name.
    stored.tree.InternName("somethingElse", detail.Node().fieldName);
    TerrainData* read = Make();
    BoundByName reader(stored);
    read->TransferByName(reader.transfer);
    EXPECT_EQ(read->detailDatabase.PatchCount(), 0);
    EXPECT_EQ(read->detailDatabase.PatchResolution(), 8);
    // The trees are stored inside the detail node, so they are lost with it. The heightmap comes
    // after that node and must still be read from the right place.
    EXPECT_TRUE(read->treeDatabase.Instances().Empty());
    EXPECT_EQ(read->heightmap.GetLevels(), source->heightmap.GetLevels());
    NativeObject::Destroy(read);
    NativeObject::Destroy(source);
}

TEST_F(TerrainDataTest, StoredSizesThatDisagreeAreRepairedWithOneErrorEach)
{
    // spoil damages a filled asset before it is written, report is text that exactly one report
    // must contain, and expect checks what the repair left.
    struct Case {
        const char* what;
        void (*spoil)(TerrainData&);
        const char* report;
        void (*expect)(const TerrainData&);
    };
    const Case cases[] = {
        {"levels above nine", [](TerrainData& d) { d.heightmap.StoredLevels() = 12; }, "levels",
         [](const TerrainData& d) { EXPECT_EQ(d.heightmap.GetWidth(), 33); }},
        {"grid count disagrees", [](TerrainData& d) { d.detailDatabase.patchCount = 3; }, "detail grid",
         [](const TerrainData& d) { EXPECT_EQ(d.detailDatabase.PatchCount(), 0); }},
        {"resolution zero", [](TerrainData& d) { d.detailDatabase.patchResolution = 0; }, "detail grid",
         [](const TerrainData& d) { EXPECT_TRUE(d.detailDatabase.patches.empty()); }},
        {"densities disagree with layers",
         [](TerrainData& d) { d.detailDatabase.patches[1].densities.Resize(3); }, "density bytes",
         [](const TerrainData& d) {
             // The repair is confined to the patch that disagrees; its neighbour keeps its layers.
             EXPECT_TRUE(d.detailDatabase.patches[1].layers.Empty());
             EXPECT_FALSE(d.detailDatabase.patches[0].layers.Empty());
         }},
        {"a layer names prototype 7 of 2",
         [](TerrainData& d) { d.detailDatabase.patches[0].layers[0] = 7; }, "prototype 7",
         [](const TerrainData& d) { EXPECT_TRUE(d.detailDatabase.patches[0].layers.Empty()); }},
        {"trees name prototype 7 of 2",
         [](TerrainData& d) {
             // Three bad trees are added to two good ones. They must share one report, and the
             // good ones must remain.
             for (int i = 0; i < 3; ++i) {
                 TreePlacement p;
                 p.prototypeIndex = 7;
                 d.treeDatabase.Instances().PushBack(p);
             }
         },
         "prototype 7", [](const TerrainData& d) { EXPECT_EQ(d.treeDatabase.Instances().Size(), 2u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerrainData* source = Make();
        TerrainDataImages::Fill(*source);
        c.spoil(*source);
        const std::vector<uint8_t> image = Write(*source);
        TerrainData* read = Make();
        ReportCapture reports;
        Read(*read, image, false);
        read->AfterRead();  // as the object store calls it after its own reads
        EXPECT_EQ(reports.CountContaining({c.report}), 1u);
        c.expect(*read);
        NativeObject::Destroy(read);
        NativeObject::Destroy(source);
    }
}

TEST_F(TerrainDataTest, StoredCountsThatCannotFitFailTheReadBeforeSizing)
{
    std::vector<uint8_t> image = TerrainDataImages::Fresh(false, "t");
    // The splat layer count right after the name: far more than the bytes that remain.
    const uint32_t huge = 0x40000000u;
    // Offset 8 is the end of the name: 4 bytes of length, "t" and 3 bytes of padding. The count
    // claims 1073741824 layers.
    std::memcpy(image.data() + 8, &huge, 4);
    TerrainData* read = Make();
    ReportCapture reports;
    // Bound directly rather than through Read, which expects every byte to be consumed; a failed
    // read stops short.
    BoundReader reader(image);
    read->TransferRead(reader.transfer);
    EXPECT_EQ(reports.CountContaining({"splat layers"}), 1u);
    EXPECT_TRUE(read->splatMaps.splatPrototypes.empty());
    NativeObject::Destroy(read);
}

TEST_F(TerrainDataTest, TheUserSetIsSortedWithoutDuplicates)
{
    TerrainData* data = Make();
    Entity* a = Entity::CreateWithComponents("a", {"Transform"});
    Entity* b = Entity::CreateWithComponents("b", {"Transform"});
    // b goes in first and once more later, so the set has to place its entries itself and drop the
    // repeat. With the null user that makes three ids.
    data->AddUser(b);
    data->AddUser(a);
    data->AddUser(b);
    data->AddUser(nullptr);
    ASSERT_EQ(data->Users().Size(), 3u);
    EXPECT_TRUE(std::binary_search(data->Users().begin(), data->Users().end(), 0)) << "null adds id 0";
    EXPECT_TRUE(std::is_sorted(data->Users().begin(), data->Users().end()));
    EXPECT_TRUE(data->HasUser(a));
    EXPECT_TRUE(data->RemoveUser(a));
    // Removing a user that is not in the set changes nothing and says so by returning false.
    EXPECT_FALSE(data->RemoveUser(a));
    EXPECT_FALSE(data->HasUser(a));
    EXPECT_EQ(data->Users().Size(), 2u);
    NativeObject::Destroy(data);
}

TEST_F(TerrainDataTest, UsersHearChangesThroughTheirTerrainComponentAndTheMessage)
{
    TerrainData* data = Make();
    Entity* withTerrain = Entity::CreateWithComponents("terrain", {"Transform", "FakeTerrain", "ChangeListener"});
    Entity* withoutTerrain = Entity::CreateWithComponents("collider only", {"Transform", "ChangeListener"});
    Entity* gone = Entity::CreateWithComponents("gone", {"Transform", "ChangeListener"});
    data->AddUser(withTerrain);
    data->AddUser(withoutTerrain);
    data->AddUser(gone);
    // Destroyed while its id is still in the set, so the notification meets an id that finds no
    // object and has to pass over it.
    NativeObject::Destroy(gone);

    data->NotifyUsers(TerrainChangeFlags::AllChanged);
    auto* terrain = static_cast<FakeTerrain*>(withTerrain->QueryComponentByTypeRange(FakeTerrain::typeRecord));
    auto* listener = static_cast<ChangeListener*>(withTerrain->QueryComponentByTypeRange(ChangeListener::typeRecord));
    auto* otherListener =
        static_cast<ChangeListener*>(withoutTerrain->QueryComponentByTypeRange(ChangeListener::typeRecord));
    // Braces make this a list holding the single value 8, not eight zeros: one call, with the mask
    // passed on unchanged.
    EXPECT_EQ(terrain->changes, std::vector<uint32_t>{8});
    EXPECT_EQ(listener->messages, std::vector<uint32_t>{8});
    EXPECT_EQ(otherListener->messages, std::vector<uint32_t>{8});
    EXPECT_EQ(data->Users().Size(), 3u) << "an id that no longer resolves stays until its terrain leaves";

    // One replaced tree instance: the component updates it, the message says trees changed.
    TreeSpecies species;
    data->treeDatabase.SetPrototypes(&species, 1);
    TreePlacement placement;
    data->treeDatabase.Instances().PushBack(placement);
    // Drops the earlier message and whatever setting the prototypes sent, so that just the
    // replaced instance is counted. The tree was pushed straight into the list, which tells no
    // one.
    listener->messages.clear();
    EXPECT_TRUE(data->treeDatabase.SetInstance(0, placement));
    EXPECT_EQ(terrain->treeInstances, std::vector<int32_t>{0});
    EXPECT_EQ(listener->messages, std::vector<uint32_t>{TerrainChangeFlags::TreesChanged});
    NativeObject::Destroy(data);
}

TEST_F(TerrainDataTest, AHandlerThatAddsUsersDuringANotificationIsSafe)
{
    TerrainData* data = Make();
    // Static, because the hook below is a lambda without captures and can reach the test's objects
    // in no other way.
    static TerrainData* target = nullptr;
    static std::vector<Entity*> added;
    target = data;
    // Statics outlive the test, so a repeated run would otherwise start with pointers from the run
    // before.
    added.clear();
    TerrainComponentHooks hooks = GetTerrainComponentHooks();
    hooks.handleDataChange = [](Component&, uint32_t) {
        for (int i = 0; i < 20; ++i) {
            Entity* extra = Entity::CreateWithComponents("extra", {"Transform"});
            added.push_back(extra);
            target->AddUser(extra);  // grows the set that is being walked
        }
    };
    SetTerrainComponentHooks(hooks);
    Entity* user = Entity::CreateWithComponents("terrain", {"Transform", "FakeTerrain"});
    data->AddUser(user);
    data->NotifyUsers(TerrainChangeFlags::HeightsChanged);
    // The first user and the 20 added by its one call. The new entities carry no FakeTerrain, so
    // the handler does not run again for them, whether or not the walk reaches them.
    EXPECT_EQ(data->Users().Size(), 21u);
    NativeObject::Destroy(data);
}

TEST_F(TerrainDataTest, TheTeardownListenerDestroysEveryAssetStillAlive)
{
    TerrainData* first = Make();
    TerrainData* second = Make();
    // Ids, not pointers, since both assets are gone after the callback. The test does not destroy
    // them itself.
    const int32_t ids[2] = {first->GetInstanceId(), second->GetInstanceId()};
    GlobalCallbacks::Get().Invoke<GlobalList::BetweenTeardownPasses>();
    for (int32_t id : ids)
        EXPECT_EQ(InstanceIdMap::Get()->Find(id), nullptr);
}

// The fuzz target's seeds, an options byte (0 native, 1 swapped, 2 by name, 3 by name with
// version-1 nodes) and an object's data each. Each is read here as the target reads it; with
// ENGINE_WRITE_FUZZ_SEEDS set to a folder (fuzz/terrain_data_corpus) they are written there.
TEST_F(TerrainDataTest, TheFuzzSeedsReadAsTheTargetReadsThem)
{
    // Kept alive to the end: the by-name seeds are read from this object, not from the bytes
    // beside them.
    TerrainData* filled = Make();
    TerrainDataImages::Fill(*filled);
    const std::vector<uint8_t> filledBytes = Write(*filled);
    TerrainData* spoiled = Make();
    TerrainDataImages::Fill(*spoiled);
    // Three densities no longer match the patch's layers, which makes the read's check empty that
    // patch.
    spoiled->detailDatabase.patches[1].densities.Resize(3);
    const std::vector<uint8_t> spoiledBytes = Write(*spoiled);
    NativeObject::Destroy(spoiled);

    struct Seed {
        const char* name;
        uint8_t options;
        std::vector<uint8_t> bytes;
        void (*check)(const TerrainData&);
    };
    const Seed seeds[] = {
        {"fresh_native", 0, TerrainDataImages::Fresh(false, "t"),
         [](const TerrainData& d) { EXPECT_EQ(d.splatMaps.baseMapResolution, 512); }},
        {"fresh_swapped", 1, TerrainDataImages::Fresh(true, "t"),
         [](const TerrainData& d) { EXPECT_EQ(d.detailDatabase.PatchResolution(), 8); }},
        {"filled_by_name", 2, filledBytes, [](const TerrainData& d) { TerrainDataImages::ExpectFilled(d); }},
        {"older_nodes_by_name", 3, filledBytes,
         [](const TerrainData& d) { EXPECT_EQ(d.treeDatabase.ignoreTemplateScale, 1); }},
        {"densities_disagree_with_layers", 0, spoiledBytes,
         [](const TerrainData& d) { EXPECT_TRUE(d.detailDatabase.patches[1].layers.Empty()); }},
    };
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        TerrainData* read = Make();
        ReportCapture reports;
        // Options 2 and 3 go by name, and just 3 lowers the node versions. Options 0 and 1 go
        // through the stream and need the AfterRead call that the by-name helper already makes.
        if (seed.options >= 2) {
            ReadByNameWithVersions(*filled, *read,
                                   seed.options == 3
                                       ? std::vector<std::pair<const char*, uint16_t>>{{"heightmap", 1},
                                                                                       {"detailDatabase", 1}}
                                       : std::vector<std::pair<const char*, uint16_t>>{});
        } else {
            Read(*read, seed.bytes, seed.options == 1);
            read->AfterRead();
        }
        seed.check(*read);
        NativeObject::Destroy(read);
        // Without the variable the test just reads the seeds. With it, the options byte goes first
        // and the object's bytes follow, in binary mode so that no byte is translated.
        if (folder != nullptr) {
            std::ofstream out(std::string(folder) + "/" + seed.name, std::ios::binary);
            out.put(char(seed.options));
            out.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
        }
    }
    NativeObject::Destroy(filled);
}
