// Script behaviours on the installed Mono, started as the player starts it: the object model's
// script branches (adding by name, required components, single-instance classes, component
// queries, descriptions, cloning, wrappers on demand) and a behaviour's life end to end from a
// stored file. The behaviour classes live in EngineTestBehaviours.dll and write their calls
// into one journal. Mono starts once per process: every case runs in its own process.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "core/log/report.h"
#include "core/startup/global_run_flag.h"
#include "files/assets/archive_script_slots.h"
#include "files/file_read_thread.h"
#include "files/file_system.h"
#include "objects/behaviour_update_list.h"
#include "objects/component.h"
#include "objects/component_adding.h"
#include "objects/entity.h"
#include "objects/entity_description.h"
#include "objects/instance_id_map.h"
#include "objects/load_queue.h"
#include "objects/object_destruction.h"
#include "objects/script_class_slots.h"
#include "objects/transform/transform.h"
#include "platform/mono/mono_script_runtime.h"
#include "scripting/behaviour.h"
#include "scripting/script_api.h"
#include "scripting/script_asset.h"
#include "scripting/script_assembly_loading.h"
#include "scripting/script_core.h"
#include "scripting/script_invocation.h"
#include "scripting/script_runtime_start.h"
#include "scripting/script_wrapper.h"
#include "serialize/object_store_load_progress.h"
#include "serialize/object_cloning.h"
#include "serialize/field_tree.h"
#include "serialize/field_tree_builder.h"
#include "serialize/object_store.h"
#include "scripting/script_field_converters.h"
#include "tests/objects/test_class_registration.h"
#include "tests/platform/mono/mono_script_world_fixture.h"
#include "tests/platform/mono/mono_test_runtime.h"
#include "tests/scripting/scripting_test_library.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/report_capture.h"

namespace {

const std::string FixtureFile = ENGINE_TEST_BEHAVIOUR_FILE;
constexpr const char* UserAssembly = "EngineTestBehaviours.dll";
constexpr const char* UserNamespace = "EngineTests.Behaviours";

// The native component whose script class (Engine.Core.Tests.Sensor) a behaviour requires.
class Sensor : public Component {
public:
    static constexpr int32_t PersistentId = 331;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &Component::typeRecord, "Sensor", PersistentId, &ConstructObject<Sensor>, 0, 0,
                       sizeof(Sensor));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    Sensor(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
};

class MonoBehaviourTest : public MonoScriptWorldTest {
protected:
    MonoBehaviourTest() : MonoScriptWorldTest(UserAssembly, UserNamespace) {}

    void RegisterTestClasses() override { Sensor::RegisterClass(); }

    void SetUp() override
    {
        MonoScriptWorldTest::SetUp();
        if (HasFatalFailure())
            return;
        SetGlobalFlag(true);
        ClearJournal();
    }

    // The class's script asset, listed with the script core.
    ScriptAsset* AssetOf(const char* name)
    {
        ScriptClassPtr klass = UserClass(name);
        EXPECT_NE(klass, nullptr) << name;
        return ScriptAsset::CreateForClass(klass);
    }

    Entity* NewEntity(const char* name)
    {
        return Entity::CreateWithComponentsAndFlags(name, true, 0, {"Transform"});
    }

    std::string Journal()
    {
        ScriptInvocation invocation(ScriptCore::FindMethod(UserAssembly, UserNamespace, "Journal", "Text"));
        ScriptObjectPtr exception = nullptr;
        return ScriptString::ToStdString(static_cast<ScriptStringPtr>(invocation.Invoke(&exception)));
    }
    void ClearJournal()
    {
        ScriptInvocation invocation(ScriptCore::FindMethod(UserAssembly, UserNamespace, "Journal", "Clear"));
        ScriptObjectPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    // One frame's behaviour passes in the frame's order: fixed steps, update, late update.
    static void RunFrame()
    {
        BehaviourUpdateList::GetFixedUpdateList()->Run();
        BehaviourUpdateList::GetUpdateList()->Run();
        BehaviourUpdateList::GetLateUpdateList()->Run();
    }
};

}  // namespace

// ===== The object model's script branches =====

TEST_F(MonoBehaviourTest, AddingByClassNameGivesABoundBehaviourThatQueriesAndTextsName)
{
    AssetOf("Logged");
    Entity* entity = NewEntity("host");
    CoreString error;
    Component* added = AddComponentByName(entity, "Logged", &error);
    ASSERT_NE(added, nullptr) << error.c_str();
    Behaviour* behaviour = Behaviour::Cast(added);
    ASSERT_NE(behaviour, nullptr);
    ASSERT_NE(behaviour->Instance(), nullptr);
    EXPECT_EQ(behaviour->ScriptClass(), UserClass("Logged"));
    EXPECT_EQ(ScriptWrapper::NativeObjectOf(behaviour->Instance()), behaviour);
    EXPECT_EQ(Journal(), "Logged.awake Logged.enable");

    EXPECT_EQ(entity->GetComponentByClassId(ScriptBehaviourClassId, UserClass("Logged")), added);
    EXPECT_EQ(entity->GetComponentByClassId(ScriptBehaviourClassId, UserClass("Quiet")), nullptr);
    EXPECT_NE(std::string(DescribeComponent(added).c_str()).find("Logged"), std::string::npos)
        << DescribeComponent(added).c_str();
}

TEST_F(MonoBehaviourTest, UnknownOrUnlistedClassNamesAreRefusedWithTheirText)
{
    Entity* entity = NewEntity("host");
    CoreString error;
    // Quiet exists in the assembly but has no script asset.
    EXPECT_EQ(AddComponentByName(entity, "Quiet", &error), nullptr);
    EXPECT_NE(std::string(error.c_str()).find("no class of that name"), std::string::npos) << error.c_str();
    EXPECT_EQ(entity->GetComponentCount(), 1u);
}

// The script asset's class status, as the adding reader's texts name it.
TEST_F(MonoBehaviourTest, AClassThatIsNoUsableBehaviourIsRefusedWithItsReason)
{
    struct Case {
        const char* className;
        const char* reason;
    };
    const Case cases[] = {
        {"Unfinished", "the script class is abstract"},
        {"Plain", "the script class is not a behaviour"},
        {"Settings", "the script is not valid"},
    };
    Entity* entity = NewEntity("host");
    for (const Case& entry : cases) {
        AssetOf(entry.className);
        CoreString error;
        EXPECT_EQ(AddComponentByName(entity, entry.className, &error), nullptr) << entry.className;
        EXPECT_EQ(std::string(error.c_str()), std::string("The script behaviour '") + entry.className +
                                                  "' cannot be added: " + entry.reason);
    }
    EXPECT_EQ(entity->GetComponentCount(), 1u);
}

TEST_F(MonoBehaviourTest, ARequiredNativeComponentIsAddedFirst)
{
    AssetOf("NeedsSensor");
    Entity* entity = NewEntity("host");
    CoreString error;
    Component* added = AddComponentByName(entity, "NeedsSensor", &error);
    ASSERT_NE(added, nullptr) << error.c_str();
    ASSERT_EQ(entity->GetComponentCount(), 3u);
    EXPECT_EQ(entity->GetComponentAtIndex(1)->GetTypeRecord(), &Sensor::typeRecord);
    EXPECT_EQ(entity->GetComponentAtIndex(2), added);
}

TEST_F(MonoBehaviourTest, ASingleInstanceClassRefusesASecondBehaviourOfItOrOfADerivedClass)
{
    AssetOf("Lonely");
    AssetOf("LonelyChild");
    Entity* entity = NewEntity("host");
    CoreString error;
    ASSERT_NE(AddComponentByName(entity, "Lonely", &error), nullptr) << error.c_str();

    EXPECT_EQ(AddComponentByName(entity, "Lonely", &error), nullptr);
    EXPECT_EQ(std::string(error.c_str()),
              "Cannot add 'Lonely' to 'host': it already has a 'Lonely', which may appear only once");
    // The derived class carries the mark through its base.
    EXPECT_EQ(AddComponentByName(entity, "LonelyChild", &error), nullptr);
    EXPECT_NE(std::string(error.c_str()).find("which may appear only once"), std::string::npos) << error.c_str();
    EXPECT_EQ(entity->GetComponentCount(), 2u);

    // Another entity takes one.
    EXPECT_NE(AddComponentByName(NewEntity("other"), "LonelyChild", &error), nullptr) << error.c_str();
}

TEST_F(MonoBehaviourTest, ACloneGetsItsSourcesScriptAndItsOwnInstance)
{
    AssetOf("Logged");
    Entity* entity = NewEntity("host");
    Behaviour* source = Behaviour::Cast(AddComponentByName(entity, "Logged", nullptr));
    ASSERT_NE(source, nullptr);
    ClearJournal();

    Entity* copy = static_cast<Entity*>(InstantiateObject(entity));
    ASSERT_NE(copy, nullptr);
    Behaviour* clone = Behaviour::Cast(copy->GetComponentByClassId(ScriptBehaviourClassId, UserClass("Logged")));
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, source);
    EXPECT_EQ(clone->ScriptReference().instanceId, source->ScriptReference().instanceId);
    ASSERT_NE(clone->Instance(), nullptr);
    EXPECT_NE(clone->Instance(), source->Instance());
    EXPECT_EQ(ScriptWrapper::NativeObjectOf(clone->Instance()), clone);
    EXPECT_EQ(Journal(), "Logged.awake Logged.enable");
}

TEST_F(MonoBehaviourTest, AnObjectWithoutWrapperGetsOneForAScriptClassFilter)
{
    // The transform's wrapper is of the core assembly's transform class.
    NativeObject& transform = *NewEntity("host")->GetTransform();
    ASSERT_EQ(transform.GetScriptWrapper(), nullptr);
    void* scriptClass = ScriptClassOfObjectCreatingWrapper(transform);
    ASSERT_NE(scriptClass, nullptr);
    ASSERT_NE(transform.GetScriptWrapper(), nullptr);
    EXPECT_EQ(ScriptObject::Class(static_cast<ScriptObjectPtr>(transform.GetScriptWrapper())), scriptClass);
    EXPECT_STREQ(ScriptClass::Name(static_cast<ScriptClassPtr>(scriptClass)), "Transform");
    EXPECT_EQ(ScriptClassOfObjectCreatingWrapper(transform), scriptClass);
}

// ===== A behaviour's life from a stored file =====

namespace {

// The number of journal entries of the class, and the entries of one class in order.
std::string EntriesOf(const std::string& journal, const std::string& className)
{
    std::string kept;
    size_t start = 0;
    while (start < journal.size()) {
        size_t end = journal.find(' ', start);
        if (end == std::string::npos)
            end = journal.size();
        const std::string entry = journal.substr(start, end - start);
        if (entry.rfind(className + ".", 0) == 0) {
            if (!kept.empty())
                kept += ' ';
            kept.append(entry, className.size() + 1);
        }
        start = end + 1;
    }
    return kept;
}

Entity* RootNamed(const char* name)
{
    for (const auto& [instanceId, object] : InstanceIdMap::Get()->Entries()) {
        if (object->IsDerivedFrom(Entity::typeRecord) && std::string(object->GetName()) == name)
            return static_cast<Entity*>(object);
    }
    return nullptr;
}

}  // namespace

constexpr const char* FixtureFileName = "behaviour_scene";

TEST_F(MonoBehaviourTest, AStoredBehaviourRunsItsLifeInTheFramesOrder)
{
    constexpr const char* FileName = FixtureFileName;
    constexpr int32_t SceneObjectCount = 12;  // per class: entity, transform, script asset, behaviour
    std::filesystem::copy_file(FixtureFile, data + "/" + FileName);
    ReportCapture reports;
    LoadProgress progress;
    // As a scene loads: its objects from one id range (not persistent), then integrated and
    // awakened through a load queue.
    int64_t localIds[SceneObjectCount];
    int32_t ids[SceneObjectCount] = {};
    for (int32_t index = 0; index < SceneObjectCount; ++index)
        localIds[index] = index + 1;
    ASSERT_EQ(store->LoadFileObjects(FileName, localIds, ids, SceneObjectCount, true, progress), 0);
    LoadQueue queue;
    store->TakeLoadedObjects(ids, SceneObjectCount, queue);
    queue.RegisterAll();
    queue.AwakeAll();
    queue.Release();
    for (const char* name : {"Logged", "Quiet", "Failing"}) {
        ASSERT_NE(RootNamed(name), nullptr) << name;
        EXPECT_TRUE(RootNamed(name)->IsActive()) << name;
    }
    for (int frame = 0; frame < 3; ++frame)
        RunFrame();

    Entity* logged = RootNamed("Logged");
    Behaviour* behaviour = Behaviour::Cast(logged->GetComponentByClassId(ScriptBehaviourClassId, UserClass("Logged")));
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(behaviour->ScriptClass(), UserClass("Logged"));
    DestroyObjectChecked(logged, false);
    const std::string journal = Journal();
    EXPECT_EQ(EntriesOf(journal, "Logged"),
              "awake enable start fixed update late fixed update late fixed update late disable destroy")
        << journal;

    // No update method: never in the update list, so the frames call nothing of it (its start
    // waits for the delayed start, and this world runs no delayed calls).
    Behaviour* quiet = Behaviour::Cast(RootNamed("Quiet")->GetComponentByClassId(ScriptBehaviourClassId, UserClass("Quiet")));
    ASSERT_NE(quiet, nullptr);
    EXPECT_FALSE(quiet->UpdateNode().IsLinked());
    EXPECT_EQ(EntriesOf(journal, "Quiet"), "made awake");

    // Awake raised: disabled, one report naming it, no update.
    Behaviour* failing =
        Behaviour::Cast(RootNamed("Failing")->GetComponentByClassId(ScriptBehaviourClassId, UserClass("Failing")));
    ASSERT_NE(failing, nullptr);
    EXPECT_FALSE(failing->IsEnabled());
    EXPECT_EQ(EntriesOf(journal, "Failing"), "");
    size_t awakeReports = 0;
    for (const ReportCapture::Entry& report : reports.Reports()) {
        if (report.text.find("awake refused") != std::string::npos) {
            ++awakeReports;
            EXPECT_EQ(report.mode, ReportMode::ScriptException) << report.text;
            EXPECT_EQ(report.context, failing->GetInstanceId());
        }
    }
    EXPECT_EQ(awakeReports, 1u);
}

// A loading thread reads the behaviour before its script asset is bound: the stored values of
// the script's fields, a reference within the file among them, reach the instance that the
// load completion makes, before its awake.
TEST_F(MonoBehaviourTest, AStoredBehaviourReadOnALoadingThreadHasItsStoredFieldValues)
{
    constexpr int32_t StoredObjectCount = 4;
    constexpr int64_t FirstStoredLocalId = 13;  // entity, transform, script asset, behaviour
    std::filesystem::copy_file(FixtureFile, data + "/" + FixtureFileName);
    ReportCapture reports;
    int64_t localIds[StoredObjectCount];
    int32_t ids[StoredObjectCount] = {};
    for (int32_t index = 0; index < StoredObjectCount; ++index)
        localIds[index] = FirstStoredLocalId + index;
    int32_t result = -1;
    // Attached to the runtime, as the background-job worker's threads are.
    const ScriptDomainPtr domain = ScriptApi::GetDomain();
    std::thread loader([&] {
        const ScriptThreadPtr attached = ScriptApi::AttachThread(domain);
        LoadProgress progress;
        result = store->LoadFileObjects(FixtureFileName, localIds, ids, StoredObjectCount, true, progress);
        ScriptApi::DetachThread(attached);
    });
    loader.join();
    ASSERT_EQ(result, 0);
    LoadQueue queue;
    store->TakeLoadedObjects(ids, StoredObjectCount, queue);
    queue.RegisterAll();
    queue.AwakeAll();
    queue.Release();

    const ScriptClassPtr klass = UserClass("Stored");
    ASSERT_NE(RootNamed("Stored"), nullptr);
    Behaviour* behaviour = Behaviour::Cast(RootNamed("Stored")->GetComponentByClassId(ScriptBehaviourClassId, klass));
    ASSERT_NE(behaviour, nullptr);
    const ScriptObjectPtr instance = behaviour->Instance();
    ASSERT_NE(instance, nullptr);
    EXPECT_FALSE(behaviour->HoldsKeptScriptFields());
    const auto at = [&](const char* field) {
        return reinterpret_cast<const char*>(instance) + ScriptField::Offset(ScriptClass::FieldByName(klass, field));
    };
    int32_t health = 0;
    float speed = 0.0f;
    ScriptStringPtr title = nullptr;
    std::memcpy(&health, at("health"), sizeof(health));
    std::memcpy(&speed, at("speed"), sizeof(speed));
    std::memcpy(&title, at("title"), sizeof(title));
    EXPECT_EQ(health, 42);
    EXPECT_EQ(speed, 2.5f);
    EXPECT_EQ(ScriptString::ToStdString(title), "kept");
    // The stored reference names the transform of the behaviour's entity in the same file.
    ScriptObjectPtr buddy = nullptr;
    std::memcpy(&buddy, at("buddy"), sizeof(buddy));
    ASSERT_NE(buddy, nullptr);
    EXPECT_EQ(ScriptWrapper::NativeObjectOf(buddy), RootNamed("Stored")->GetTransform());
    EXPECT_EQ(Journal(), "Stored.awake:42:kept");
    for (const ReportCapture::Entry& report : reports.Reports())
        EXPECT_EQ(report.mode & ReportMode::Error, 0u) << report.text;
}

// A behaviour read on a loading thread before its script asset is bound, as a scene's are,
// keeps its stored reference to a transform in another file, though its own file (and with it
// the file's reference map) is closed before its awake, as the scene loader closes a scene's.
TEST_F(MonoBehaviourTest, AStoredReferenceToAnotherFileOutlivesTheClosingOfItsFile)
{
    constexpr const char* FileName = "behaviour_scene_external";
    constexpr const char* ReferencedFileName = "behaviour_assets";
    constexpr int32_t StoredObjectCount = 4;  // entity, transform, script asset, behaviour
    const std::filesystem::path fixtures = std::filesystem::path(FixtureFile).parent_path();
    for (const char* name : {FileName, ReferencedFileName})
        std::filesystem::copy_file(fixtures / name, data + "/" + name);
    ReportCapture reports;
    int64_t localIds[StoredObjectCount] = {1, 2, 3, 4};
    int32_t ids[StoredObjectCount] = {};
    int32_t result = -1;
    const ScriptDomainPtr domain = ScriptApi::GetDomain();
    std::thread loader([&] {
        const ScriptThreadPtr attached = ScriptApi::AttachThread(domain);
        LoadProgress progress;
        result = store->LoadFileObjects(FileName, localIds, ids, StoredObjectCount, true, progress);
        ScriptApi::DetachThread(attached);
    });
    loader.join();
    ASSERT_EQ(result, 0);
    store->CloseFile(FileName, true);
    LoadQueue queue;
    store->TakeLoadedObjects(ids, StoredObjectCount, queue);
    queue.RegisterAll();
    queue.AwakeAll();
    queue.Release();

    const ScriptClassPtr klass = UserClass("Stored");
    ASSERT_NE(RootNamed("Stored"), nullptr);
    Behaviour* behaviour = Behaviour::Cast(RootNamed("Stored")->GetComponentByClassId(ScriptBehaviourClassId, klass));
    ASSERT_NE(behaviour, nullptr);
    ASSERT_NE(behaviour->Instance(), nullptr);
    ScriptObjectPtr buddy = nullptr;
    std::memcpy(&buddy, reinterpret_cast<const char*>(behaviour->Instance()) +
                            ScriptField::Offset(ScriptClass::FieldByName(klass, "buddy")),
                sizeof(buddy));
    ASSERT_NE(buddy, nullptr) << "the reference across files was lost";
    const auto* transform = static_cast<const Transform*>(ScriptWrapper::NativeObjectOf(buddy));
    ASSERT_NE(transform, nullptr);
    EXPECT_STREQ(transform->GetEntity()->GetName(), "buddy");
    EXPECT_EQ(Journal(), "Stored.awake:42:kept");
    for (const ReportCapture::Entry& report : reports.Reports())
        EXPECT_EQ(report.mode & ReportMode::Error, 0u) << report.text;
}

// With its script asset already loaded, the store binds a behaviour it produces before reading
// it, and the read keeps that binding: one managed instance is made.
TEST_F(MonoBehaviourTest, ALoadedBehaviourIsBoundByTheStoreBeforeItsRead)
{
    constexpr int64_t QuietAssetLocalId = 7;
    constexpr int64_t QuietBehaviourLocalId = 8;
    std::filesystem::copy_file(FixtureFile, data + "/" + FixtureFileName);
    ReportCapture reports;
    int64_t assetLocalId = QuietAssetLocalId;
    int32_t assetId = 0;
    LoadProgress progress;
    ASSERT_EQ(store->LoadFileObjects(FixtureFileName, &assetLocalId, &assetId, 1, false, progress), 0);
    LoadQueue queue;
    store->TakeLoadedObjects(&assetId, 1, queue);
    queue.RegisterAll();
    queue.AwakeAll();
    queue.Release();
    ASSERT_NE(InstanceIdMap::Get()->Find(assetId), nullptr);

    int64_t behaviourLocalId = QuietBehaviourLocalId;
    int32_t behaviourId = 0;
    ASSERT_EQ(store->LoadFileObjects(FixtureFileName, &behaviourLocalId, &behaviourId, 1, false, progress), 0);
    Behaviour* behaviour = Behaviour::Cast(store->FindLoadedObject(behaviourId));
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(behaviour->ScriptReference().instanceId, assetId);
    EXPECT_EQ(behaviour->ScriptClass(), UserClass("Quiet"));
    EXPECT_NE(behaviour->Instance(), nullptr);
    EXPECT_EQ(Journal(), "Quiet.made");
}

// ===== The field tree of a behaviour =====

namespace {

constexpr int32_t Int32Code = 8;

// A test converter of 32-bit integer fields for the field-tree pass only: one node at the
// field's address, as the converters' field-tree kind records it.
void RecordIntField(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    auto& builder = *static_cast<FieldTreeBuilder*>(frame.context);
    builder.BeginField(command.info.name, "int", frame.host.ValueAddress(command.info), 0);
    builder.SetByteSize(4);
    builder.EndField();
}

}  // namespace

TEST_F(MonoBehaviourTest, ABehavioursFieldTreeRecordsItsScriptFieldsInTheSecondRange)
{
    ScriptFieldConverterSet integers;
    integers.fieldTree = &RecordIntField;
    ScriptFieldConverters::SetScalar(Int32Code, integers, ScriptElementConverterSet{});
    AssetOf("Logged");
    Behaviour* behaviour = Behaviour::Cast(AddComponentByName(NewEntity("host"), "Logged", nullptr));
    ASSERT_NE(behaviour, nullptr);
    ASSERT_NE(behaviour->Instance(), nullptr);

    FieldTree tree(Label75);
    FieldTree::BuildForObject(*behaviour, tree, 0);
    const FieldTreeIterator health = FieldTree::FindByPath(tree.Root(), "health");
    ScriptFieldConverters::Clear();
    ASSERT_FALSE(health.IsEnd());
    const ScriptFieldPtr field = ScriptClass::FieldByName(UserClass("Logged"), "health");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(uint32_t(health.ByteOffset()), ScriptField::Offset(field) | 0x80000000u);
    // The native fields before it keep plain offsets into the behaviour.
    const FieldTreeIterator name = FieldTree::FindByPath(tree.Root(), Behaviour::NameFieldName);
    ASSERT_FALSE(name.IsEnd());
    EXPECT_EQ(uint32_t(name.ByteOffset()) & 0x80000000u, 0u);
}
