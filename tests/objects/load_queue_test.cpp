/*
 * Tests the queue that sorts loaded objects into buckets by class and then calls PrepareClone and
 * OnLoaded on them bucket by bucket. Test classes built from one template append every call to a
 * shared log, and most tests compare that log with an expected list. Queue items are resolved
 * again by instance id during a pass, so the tests also destroy objects between adding and
 * calling, and watch what the store is asked for. The script bridge and the store are replaced
 * through global slots, and optional hooks let a test act or observe inside a callback. The
 * fixture resets this shared state around each test.
 */
#include "objects/load_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

#include "objects/component.h"
#include "objects/content_object.h"
#include "objects/instance_id_map.h"
#include "objects/manager_object.h"
#include "objects/named_object.h"
#include "objects/native_object.h"
#include "objects/object_store_slots.h"
#include "objects/script_bridge_object_slots.h"
#include "objects/type_registry.h"
#include "tests/objects/test_class_registration.h"
#include "tests/support/engine_test_startup.h"
#include "tests/support/report_capture.h"

namespace {

// ---- Recorded calls --------------------------------------------------------------------------

using enum LoadMode;

enum class CallKind { Prepare, OnLoaded };

struct Call {
    int32_t instanceId;
    CallKind kind;
    LoadMode mode;  // InPlace for Prepare
    bool operator==(const Call& other) const = default;
};

// GoogleTest finds this function by argument-dependent lookup and uses it when a comparison fails.
// The mode is left out for Prepare because it carries no information there.
void PrintTo(const Call& call, std::ostream* out)
{
    *out << (call.kind == CallKind::Prepare ? "Prepare(" : "OnLoaded(") << call.instanceId;
    if (call.kind == CallKind::OnLoaded)
        *out << ", mode " << int32_t(call.mode);
    *out << ")";
}

// The log is shared by all the test classes, so the order of its entries is the order of calls
// across buckets. SetUp clears it.
std::vector<Call>& Calls()
{
    static std::vector<Call> calls;
    return calls;
}

// Runs inside every recorded OnLoaded / PrepareClone, after the call is recorded.
void (*onLoadedHook)(NativeObject* object, LoadMode mode) = nullptr;
void (*prepareHook)(NativeObject* object) = nullptr;

// Builds the expected entry from the object's own id, so the object must still be alive when this
// is called. For an object destroyed during a pass the Call has to be written out with its id.
Call Loaded(const NativeObject* object, LoadMode mode)
{
    return Call{object->GetInstanceId(), CallKind::OnLoaded, mode};
}
Call Prepared(const NativeObject* object) { return Call{object->GetInstanceId(), CallKind::Prepare, InPlace}; }

// ---- Test classes ------------------------------------------------------------------------------

// A class under Base with the persistent id Id that records its OnLoaded and PrepareClone
// calls.
template <class Base, int32_t Id>
class Recorded : public Base {
public:
    static constexpr int32_t PersistentId = Id;
    // Each pair of base and id is its own instantiation with its own record, which makes it a
    // separate class to the registry.
    static inline TypeRecord typeRecord{};
    static void RegisterClass(const char* name)
    {
        // The parent is the record of Base, so nesting the template, as FakeTextureChild does over
        // FakeTexture, builds a matching inheritance chain in the registry.
        RegisterRecord(typeRecord, &Base::typeRecord, name, Id, &ConstructObject<Recorded>, 0, 0, sizeof(Recorded));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Recorded(MemoryLabel label, CreateMode mode) : Base(label, mode) {}

    void OnLoaded(LoadMode mode) override
    {
        // The entry is written before the hook runs, so a hook can find its own call as the last
        // one in the log. The base class version is not called.
        Calls().push_back(Loaded(this, mode));
        if (onLoadedHook != nullptr)
            onLoadedHook(this, mode);
    }
    void PrepareClone() override
    {
        Calls().push_back(Prepared(this));
        if (prepareHook != nullptr)
            prepareHook(this);
    }
};

// Classes of the object model.
using Manager = Recorded<GlobalManager, 340>;
using SceneManager = Recorded<PerSceneManager, 341>;
using Asset = Recorded<NamedObject, 342>;
using Content = Recorded<ContentObject, 343>;
using Plain = Recorded<NativeObject, 344>;
// Stand-ins, under the real ids and names, for classes of the libraries above the object model.
using FakeTexture = Recorded<NamedObject, 27>;
using FakeTextureChild = Recorded<FakeTexture, 345>;
using FakeShader = Recorded<NamedObject, 48>;
using FakeShaderChild = Recorded<FakeShader, 346>;
using FakeMaterial = Recorded<NamedObject, 21>;
using FakeMaterialChild = Recorded<FakeMaterial, 347>;
using FakeTerrainData = Recorded<NamedObject, 156>;
using FakeCollider2D = Recorded<NativeObject, 53>;
using FakeBoxCollider2D = Recorded<FakeCollider2D, 348>;
// Under Collider2D here so that the precedence of the rules shows: the exact rigid body rule
// comes before the collider rule, the collider rule before the exact canvas rule.
using FakeRigidBody2D = Recorded<FakeCollider2D, 50>;
using FakeUICanvas = Recorded<FakeCollider2D, 223>;
using FakeRigidBody3D = Recorded<NativeObject, 54>;
using FakeRigidBodyChild = Recorded<FakeRigidBody3D, 349>;
using FakeAnimationController = Recorded<NativeObject, 95>;
using FakeScriptBehaviour = Recorded<NativeObject, 114>;
using FakeScriptChild = Recorded<FakeScriptBehaviour, 350>;
// Sent to the entity and transform buckets by a bridge override.
using EntityLike = Recorded<NativeObject, 351>;
using TransformLike = Recorded<NativeObject, 352>;
using FakeComponent = Recorded<Component, 353>;

// Base classes are listed before the classes derived from them, for example Collider2D before
// BoxCollider2D, RigidBody2D and UICanvas, whose records name it as their parent.
void RegisterTestClasses()
{
    Manager::RegisterClass("TestManager");
    SceneManager::RegisterClass("TestSceneManager");
    Asset::RegisterClass("TestAsset");
    Content::RegisterClass("TestContent");
    Plain::RegisterClass("TestPlain");
    FakeTexture::RegisterClass("Texture");
    FakeTextureChild::RegisterClass("TextureChild");
    FakeShader::RegisterClass("Shader");
    FakeShaderChild::RegisterClass("ShaderChild");
    FakeMaterial::RegisterClass("Material");
    FakeMaterialChild::RegisterClass("MaterialChild");
    FakeTerrainData::RegisterClass("TerrainData");
    FakeCollider2D::RegisterClass("Collider2D");
    FakeBoxCollider2D::RegisterClass("BoxCollider2D");
    FakeRigidBody2D::RegisterClass("RigidBody2D");
    FakeUICanvas::RegisterClass("UICanvas");
    FakeRigidBody3D::RegisterClass("RigidBody3D");
    FakeRigidBodyChild::RegisterClass("RigidBodyChild");
    FakeAnimationController::RegisterClass("AnimationController");
    FakeScriptBehaviour::RegisterClass("ScriptBehaviour");
    FakeScriptChild::RegisterClass("ScriptChild");
    EntityLike::RegisterClass("EntityLike");
    TransformLike::RegisterClass("TransformLike");
    FakeComponent::RegisterClass("TestComponent");
}

// ---- Fake bridge -------------------------------------------------------------------------------

std::map<const TypeRecord*, int32_t>& BucketOverrides()
{
    static std::map<const TypeRecord*, int32_t> overrides;
    return overrides;
}
std::map<int32_t, int32_t>& ExecutionOrders()
{
    static std::map<int32_t, int32_t> orders;
    return orders;
}
void* scriptThreadSlot = nullptr;
int scriptThreadSlotWrites = 0;

// A class without an entry answers NoBucketOverride, so installing the fake bridge alone changes
// no bucket.
int32_t FakeBucketOverride(const TypeRecord* record)
{
    auto found = BucketOverrides().find(record);
    return found != BucketOverrides().end() ? found->second : NoBucketOverride;
}
// The order belongs to the single object, not to its class: two behaviours of the same class can
// have different orders. An id without an entry counts as 0.
int32_t FakeExecutionOrderOf(int32_t instanceId, const TypeRecord*)
{
    auto found = ExecutionOrders().find(instanceId);
    return found != ExecutionOrders().end() ? found->second : 0;
}
void* FakeGetScriptThreadSlot() { return scriptThreadSlot; }
// Writes are counted because the value alone cannot show whether an empty slot was left alone or
// had null written into it again.
void FakeSetScriptThreadSlot(void* value)
{
    scriptThreadSlot = value;
    ++scriptThreadSlotWrites;
}

// The slots are global and keep these functions until TearDown empties them. Tests that do not
// call this run without a bridge.
void InstallFakeBridge()
{
    ScriptBridgeObjectSlots& bridge = GetScriptBridgeObjectSlots();
    bridge.BucketOverride = &FakeBucketOverride;
    bridge.ExecutionOrderOf = &FakeExecutionOrderOf;
    bridge.GetScriptThreadSlot = &FakeGetScriptThreadSlot;
    bridge.SetScriptThreadSlot = &FakeSetScriptThreadSlot;
}

// ---- Fixture -----------------------------------------------------------------------------------

// The object system with the core classes and the test classes numbered, an empty bridge
// and no object store.
class LoadQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The logs, hooks and maps live outside the fixture object, so what an earlier test left
        // in them would otherwise reach this one.
        Calls().clear();
        onLoadedHook = nullptr;
        prepareHook = nullptr;
        BucketOverrides().clear();
        ExecutionOrders().clear();
        scriptThreadSlot = nullptr;
        scriptThreadSlotWrites = 0;
        EngineTestStartupOptions options;
        options.registerClasses = &RegisterTestClasses;
        startup.Start(EngineTestStage::TypeRegistryFinalised, std::move(options));
        queue.Init(Label68);
    }
    void TearDown() override
    {
        // The queue gives up its storage while the engine start-up it was initialised under is
        // still in place; the objects go next, and the start-up is stopped last.
        queue.Release();
        // Objects are looked up by id because a test may have destroyed some already, and a kept
        // pointer would then dangle. An id may also be listed twice, as 40 is after a reload: the
        // first round destroys the object and the second finds nothing.
        for (int32_t instanceId : made)
            NativeObject::Destroy(InstanceIdMap::Get()->Find(instanceId));
        // Both sets of slots may point to functions of this test program, so they go back to their
        // empty state before the next test.
        GetScriptBridgeObjectSlots() = ScriptBridgeObjectSlots{};
        GetObjectStoreSlots() = ObjectStoreSlots{};
        startup.Stop();
    }

    // A registered object of the class; destroyed by TearDown unless a test destroys it.
    template <class T>
    T* Make(int32_t instanceId = 0)
    {
        NativeObject* object = ProduceObject(&T::typeRecord, instanceId, LabelCoreRecords, CreateMode::Normal);
        EXPECT_NE(object, nullptr);
        // The id is read back from the object because an argument of 0 leaves the choice of a
        // run-time id to the object system.
        made.push_back(object->GetInstanceId());
        return static_cast<T*>(object);
    }
    template <class T>
    T* MakeAndAdd()
    {
        T* object = Make<T>();
        EXPECT_TRUE(queue.Add(object));
        return object;
    }

    EngineTestStartup startup;
    LoadQueue queue;
    std::vector<int32_t> made;
};

}  // namespace

// ---- Buckets -------------------------------------------------------------------------------------

TEST_F(LoadQueueTest, BucketForClassTakesTheFirstRuleThatHolds)
{
    struct Case {
        const TypeRecord* record;
        LoadBucket bucket;
    };
    // A rule that covers subclasses shows in a child that keeps its parent's bucket, and an exact
    // rule in a child that falls back to PlainObjects. TextureChild stays in Textures, while
    // ScriptChild does not stay in ScriptBehaviours. A null record also lands in PlainObjects.
    const Case cases[] = {
        {&ManagerObject::typeRecord, LoadBucket::Managers},
        {&Manager::typeRecord, LoadBucket::Managers},
        {&SceneManager::typeRecord, LoadBucket::Managers},
        {&NativeObject::typeRecord, LoadBucket::PlainObjects},
        {&ContentObject::typeRecord, LoadBucket::PlainObjects},
        {&NamedObject::typeRecord, LoadBucket::PlainObjects},
        {&Asset::typeRecord, LoadBucket::PlainObjects},
        {&Content::typeRecord, LoadBucket::PlainObjects},
        {&Plain::typeRecord, LoadBucket::PlainObjects},
        {&FakeTexture::typeRecord, LoadBucket::Textures},
        {&FakeTextureChild::typeRecord, LoadBucket::Textures},  // Texture is a derived-from rule
        {&FakeShader::typeRecord, LoadBucket::Shaders},
        {&FakeShaderChild::typeRecord, LoadBucket::PlainObjects},  // Shader, Material: exactly
        {&FakeMaterial::typeRecord, LoadBucket::Materials},
        {&FakeMaterialChild::typeRecord, LoadBucket::PlainObjects},
        {&FakeTerrainData::typeRecord, LoadBucket::TerrainData},
        {&FakeCollider2D::typeRecord, LoadBucket::Colliders2D},
        {&FakeBoxCollider2D::typeRecord, LoadBucket::Colliders2D},
        {&FakeRigidBody2D::typeRecord, LoadBucket::RigidBodies},  // exact rigid body before Collider2D
        {&FakeUICanvas::typeRecord, LoadBucket::Colliders2D},     // Collider2D before exact UICanvas
        {&FakeRigidBody3D::typeRecord, LoadBucket::RigidBodies},
        {&FakeRigidBodyChild::typeRecord, LoadBucket::PlainObjects},
        {&FakeAnimationController::typeRecord, LoadBucket::AnimationControllers},
        {&FakeScriptBehaviour::typeRecord, LoadBucket::ScriptBehaviours},
        {&FakeScriptChild::typeRecord, LoadBucket::PlainObjects},
        {&FakeComponent::typeRecord, LoadBucket::Components},
        {nullptr, LoadBucket::PlainObjects},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadQueue::BucketForClass(c.record), c.bucket) << (c.record != nullptr ? c.record->name : "null");
    }
}

TEST_F(LoadQueueTest, ABridgeOverrideComesFirstAndOneNamingNoBucketIsReportedAndIgnored)
{
    InstallFakeBridge();
    // As the checks below show, 5 names Materials, 0 Managers and 7 PlainObjects. None of these is
    // the bucket the class would get from the rules, so the result can only come from the
    // override.
    BucketOverrides()[&FakeBoxCollider2D::typeRecord] = 5;
    BucketOverrides()[&FakeComponent::typeRecord] = 5;
    BucketOverrides()[&Asset::typeRecord] = 0;
    BucketOverrides()[&FakeScriptBehaviour::typeRecord] = 7;
    BucketOverrides()[&FakeTexture::typeRecord] = NoBucketOverride;
    BucketOverrides()[&FakeShader::typeRecord] = 15;
    // -1 is not another way to say NoBucketOverride: it is reported as naming no bucket, while
    // NoBucketOverride above leaves the choice to the rules without a report.
    BucketOverrides()[&FakeMaterial::typeRecord] = -1;

    ReportCapture reports;
    EXPECT_EQ(LoadQueue::BucketForClass(&FakeBoxCollider2D::typeRecord), LoadBucket::Materials);
    EXPECT_EQ(LoadQueue::BucketForClass(&FakeComponent::typeRecord), LoadBucket::Materials);
    EXPECT_EQ(LoadQueue::BucketForClass(&Asset::typeRecord), LoadBucket::Managers);
    EXPECT_EQ(LoadQueue::BucketForClass(&FakeScriptBehaviour::typeRecord), LoadBucket::PlainObjects);
    EXPECT_EQ(LoadQueue::BucketForClass(&FakeTexture::typeRecord), LoadBucket::Textures);
    // Counted before the two bad overrides are asked for, so that the two reports below can only
    // be theirs.
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(LoadQueue::BucketForClass(&FakeShader::typeRecord), LoadBucket::Shaders);
    EXPECT_EQ(LoadQueue::BucketForClass(&FakeMaterial::typeRecord), LoadBucket::Materials);
    ASSERT_EQ(reports.Count(), 2u);
    // Each report has to name both the rejected number and the class, and the class still gets the
    // bucket its own rule gives.
    EXPECT_EQ(reports.CountContaining({"15", "'Shader'"}), 1u);
    EXPECT_EQ(reports.CountContaining({"-1", "'Material'"}), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
}

TEST_F(LoadQueueTest, ARowMatchesOnlyWhileItsClassIsRegistered)
{
    // A registry of the core classes alone: the stand-ins' ids name no class now, although
    // their records still carry the indices the previous registry gave them.
    startup.Stop();
    startup.Start(EngineTestStage::TypeRegistryFinalised);
    // A stale index may now fall inside a registered range (Component's, say), so only the
    // rows of the stand-ins' own classes are ruled out.
    const struct {
        const TypeRecord* record;
        LoadBucket whenRegistered;
    } cases[] = {
        {&FakeTexture::typeRecord, LoadBucket::Textures},         {&FakeTextureChild::typeRecord, LoadBucket::Textures},
        {&FakeShader::typeRecord, LoadBucket::Shaders},           {&FakeCollider2D::typeRecord, LoadBucket::Colliders2D},
        {&FakeRigidBody3D::typeRecord, LoadBucket::RigidBodies},  {&FakeScriptBehaviour::typeRecord, LoadBucket::ScriptBehaviours},
    };
    for (const auto& c : cases)
        EXPECT_NE(LoadQueue::BucketForClass(c.record), c.whenRegistered) << c.record->name;
    // A core class is still placed by its rule, which shows that the new registry works and that
    // the mismatches above come from the absent classes.
    EXPECT_EQ(LoadQueue::BucketForClass(&GlobalManager::typeRecord), LoadBucket::Managers);
}

namespace {
// Shader and Material as components, each with a subclass, in a registry of their own.
using ComponentShader = Recorded<Component, 48>;
using ComponentShaderChild = Recorded<ComponentShader, 354>;
using ComponentMaterial = Recorded<Component, 21>;
using ComponentMaterialChild = Recorded<ComponentMaterial, 355>;
}  // namespace

TEST_F(LoadQueueTest, SubclassesOfShaderAndMaterialThatAreComponentsGoToTheComponentBucket)
{
    // In the registry made by SetUp the ids 48 and 21 belong to FakeShader and FakeMaterial, which
    // are not components. It has to be stopped before other classes can take the same ids.
    startup.Stop();
    EngineTestStartupOptions options;
    options.registerClasses = [] {
        ComponentShader::RegisterClass("Shader");
        ComponentShaderChild::RegisterClass("ShaderChild");
        ComponentMaterial::RegisterClass("Material");
        ComponentMaterialChild::RegisterClass("MaterialChild");
    };
    startup.Start(EngineTestStage::TypeRegistryFinalised, std::move(options));
    // The component rule comes before the exact Shader and Material rows, so a component
    // class goes to the component bucket whether or not it is one of those classes.
    for (const TypeRecord* record : {&ComponentShader::typeRecord, &ComponentShaderChild::typeRecord,
                                     &ComponentMaterial::typeRecord, &ComponentMaterialChild::typeRecord})
        EXPECT_EQ(LoadQueue::BucketForClass(record), LoadBucket::Components) << record->name;
}

TEST_F(LoadQueueTest, InitReserveAndReleaseManageTheBucketStorage)
{
    queue.Init(LabelCoreRecords);
    queue.Reserve(6);
    for (int32_t index = 0; index < LoadBucketCount; ++index) {
        const LoadQueue::Bucket& bucket = queue.GetBucket(static_cast<LoadBucket>(index));
        EXPECT_EQ(bucket.Label(), LabelCoreRecords) << index;
        EXPECT_EQ(bucket.Size(), 0u) << index;
        // Reserve leaves the first bucket, Managers, without storage and gives each of the others
        // room for 6 items.
        EXPECT_EQ(bucket.Capacity(), index == 0 ? 0u : 6u) << index;
    }
    MakeAndAdd<Manager>();
    for (int count = 0; count < 7; ++count)
        MakeAndAdd<Plain>();
    // The manager bucket had no reserved room, so its first item makes it grow from 0 to 1.
    EXPECT_EQ(queue.GetBucket(LoadBucket::Managers).Capacity(), 1u);
    EXPECT_EQ(queue.GetBucket(LoadBucket::PlainObjects).Size(), 7u);
    // Seven items do not fit the 6 reserved places, so the seventh doubles the capacity to 12.
    EXPECT_EQ(queue.GetBucket(LoadBucket::PlainObjects).Capacity(), 12u);

    queue.Release();
    for (int32_t index = 0; index < LoadBucketCount; ++index) {
        const LoadQueue::Bucket& bucket = queue.GetBucket(static_cast<LoadBucket>(index));
        EXPECT_EQ(bucket.Size(), 0u) << index;
        EXPECT_EQ(bucket.Capacity(), 0u) << index;
        // Release frees the storage but keeps the label, so the queue can be filled again
        // afterwards without another Init.
        EXPECT_EQ(bucket.Label(), LabelCoreRecords) << index;
    }

    // Init over a filled queue frees what it held (the leak checker sees the rest), and a
    // queue destroyed while filled frees its buckets.
    MakeAndAdd<Plain>();
    queue.Init(Label68);
    EXPECT_EQ(queue.GetBucket(LoadBucket::PlainObjects).Capacity(), 0u);
    EXPECT_EQ(queue.GetBucket(LoadBucket::PlainObjects).Label(), Label68);
    // This queue is destroyed at the end of the test body while it still holds items. The objects
    // themselves belong to the fixture, which destroys them later through its list of ids, so the
    // queue has only its buckets to free.
    LoadQueue discarded;
    discarded.Init(LabelCoreRecords);
    EXPECT_TRUE(discarded.Add(Make<FakeTexture>()));
    EXPECT_TRUE(discarded.Add(Make<FakeScriptBehaviour>()));
}

TEST_F(LoadQueueTest, AnItemCarriesTheObjectItsIdAndTheRecordOfItsClassIndex)
{
    FakeShader* shader = MakeAndAdd<FakeShader>();
    // Null is accepted as an item: it goes to PlainObjects with id 0 and no record. Passes over
    // the queue therefore have to cope with it.
    ASSERT_TRUE(queue.Add(nullptr));
    const LoadQueue::Bucket& shaders = queue.GetBucket(LoadBucket::Shaders);
    ASSERT_EQ(shaders.Size(), 1u);
    EXPECT_EQ(shaders[0].object, shader);
    EXPECT_EQ(shaders[0].instanceId, shader->GetInstanceId());
    EXPECT_EQ(shaders[0].typeRecord, &FakeShader::typeRecord);
    const LoadQueue::Bucket& plain = queue.GetBucket(LoadBucket::PlainObjects);
    ASSERT_EQ(plain.Size(), 1u);
    EXPECT_EQ(plain[0].object, nullptr);
    EXPECT_EQ(plain[0].instanceId, 0);
    EXPECT_EQ(plain[0].typeRecord, nullptr);
}

TEST_F(LoadQueueTest, AQueueKeepsTheBucketOfAClassForOneFillAndAsksAgainAfterInit)
{
    InstallFakeBridge();
    BucketOverrides()[&FakeShader::typeRecord] = 15;
    ReportCapture reports;
    // The override 15 names no bucket, so this call reports it and falls back to Shaders. The
    // second shader reuses that answer without asking the bridge again.
    MakeAndAdd<FakeShader>();
    MakeAndAdd<FakeShader>();
    // A bad override is reported once per class and fill, not once per object.
    EXPECT_EQ(reports.Count(), 1u);
    BucketOverrides()[&FakeShader::typeRecord] = static_cast<int32_t>(LoadBucket::Materials);
    MakeAndAdd<FakeShader>();
    // The override is valid by now, but the answer from the first shader still holds for this
    // fill, so all three are in Shaders.
    EXPECT_EQ(queue.GetBucket(LoadBucket::Shaders).Size(), 3u);

    queue.Init(Label68);
    MakeAndAdd<FakeShader>();
    // Init dropped the remembered answer along with the items, so the bridge is asked again and
    // its new override, Materials, takes effect.
    EXPECT_EQ(queue.GetBucket(LoadBucket::Materials).Size(), 1u);
    EXPECT_EQ(queue.GetBucket(LoadBucket::Shaders).Size(), 0u);
}

// ---- The loading order ------------------------------------------------------------------------------

namespace {
// Holds the guard flags seen by each call, at the same index as the call's entry in the log.
uint32_t guardAtCall[1024];
}  // namespace

TEST_F(LoadQueueTest, AwakeAllCallsEveryBucketByIncreasingIdWithTheEntityGuardOnlyDuringEntities)
{
    InstallFakeBridge();
    BucketOverrides()[&EntityLike::typeRecord] = 1;
    // An order of -10 would put 40 ahead of 4 in the ordered pass, so this entry shows that
    // AwakeAll does not look at execution orders.
    ExecutionOrders()[40] = -10;  // the loading order sorts by id alone
    // Ids given out of order and added out of order, across the manager, entity, plain and
    // script buckets.
    NativeObject* plain30 = Make<Plain>(30);
    NativeObject* entity12 = Make<EntityLike>(12);
    NativeObject* manager8 = Make<Manager>(8);
    NativeObject* script4 = Make<FakeScriptBehaviour>(4);
    NativeObject* plain6 = Make<Plain>(6);
    NativeObject* entity2 = Make<EntityLike>(2);
    NativeObject* script40 = Make<FakeScriptBehaviour>(40);
    NativeObject* manager100 = Make<Manager>(100);
    NativeObject* plainRuntime = Make<Plain>();
    NativeObject* entityRuntime = Make<EntityLike>();
    for (NativeObject* object : {plain30, entity12, manager100, script40, entityRuntime, plain6, manager8, entity2,
                                 script4, plainRuntime})
        ASSERT_TRUE(queue.Add(object));

    onLoadedHook = [](NativeObject*, LoadMode) { guardAtCall[Calls().size() - 1] = GetCallbackGuardFlags(); };
    const uint32_t outerFlags = CallbackGuardPhysicsCallbacks;
    // The outer flags are not zero, so that a pass which cleared the flags instead of restoring
    // them would be noticed.
    SetCallbackGuardFlags(outerFlags);
    queue.AwakeAll();
    EXPECT_EQ(GetCallbackGuardFlags(), outerFlags);

    // Buckets come first, then ids within each bucket: managers 8 and 100, then the entities, then
    // the plain objects, then scripts 4 and 40. Run-time ids are negative, so entityRuntime
    // precedes 2 and 12, and plainRuntime precedes 6 and 30.
    const std::vector<Call> expected = {
        Loaded(manager8, AfterRead),     Loaded(manager100, AfterRead), Loaded(entityRuntime, AfterRead),
        Loaded(entity2, AfterRead),      Loaded(entity12, AfterRead),   Loaded(plainRuntime, AfterRead),
        Loaded(plain6, AfterRead),       Loaded(plain30, AfterRead),    Loaded(script4, AfterRead),
        Loaded(script40, AfterRead),
    };
    ASSERT_EQ(Calls(), expected);
    for (size_t index = 0; index < expected.size(); ++index) {
        // Calls 2 to 4 are the three entities. During them the guard is exactly the entity flag,
        // so it replaces the outer flags and is not added to them.
        const bool entity = index >= 2 && index <= 4;
        EXPECT_EQ(guardAtCall[index], entity ? CallbackGuardAwakingEntities : outerFlags) << index;
    }
    // The flags are not part of the fixture and would otherwise stay set after this test.
    SetCallbackGuardFlags(0);
}

TEST_F(LoadQueueTest, RegisterAllEntersTheQueuedObjectsSoThatTheLoadingOrderFindsThem)
{
    // Objects made for the loader are not in the map: without RegisterAll the passes would
    // not find them and would ask the (empty) store.
    std::vector<NativeObject*> loaded;
    // The ids are deliberately out of order: loaded[0] is 14, loaded[1] is 6 and loaded[2] is 10,
    // so the expected calls run through loaded[1], loaded[2] and loaded[0].
    for (int32_t instanceId : {14, 6, 10}) {
        NativeObject* object = ProduceObject(&Plain::typeRecord, instanceId, LabelCoreRecords, CreateMode::ForLoading);
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(InstanceIdMap::Get()->Find(instanceId), nullptr);
        // These objects are not made through Make, so their ids are listed by hand. TearDown can
        // find them only because RegisterAll enters them into the map.
        made.push_back(instanceId);
        loaded.push_back(object);
        ASSERT_TRUE(queue.Add(object));
    }
    // A null item has no object to register and none to call, so both RegisterAll and AwakeAll
    // have to pass over it.
    ASSERT_TRUE(queue.Add(nullptr));

    queue.RegisterAll();
    for (NativeObject* object : loaded)
        EXPECT_EQ(InstanceIdMap::Get()->Find(object->GetInstanceId()), object);
    queue.AwakeAll();
    EXPECT_EQ(Calls(), (std::vector<Call>{Loaded(loaded[1], AfterRead), Loaded(loaded[2], AfterRead),
                                          Loaded(loaded[0], AfterRead)}));
}

// ---- The ordered pass ----------------------------------------------------------------------------

TEST_F(LoadQueueTest, AwakeAllOrderedCallsBucketByBucketInTheOrderOfAddingWithTheMode)
{
    // Objects are added in an order that differs from the bucket order. The script is added first
    // and yet has to be called last.
    NativeObject* script = MakeAndAdd<FakeScriptBehaviour>();
    NativeObject* asset = MakeAndAdd<Asset>();
    NativeObject* collider = MakeAndAdd<FakeBoxCollider2D>();
    NativeObject* manager = MakeAndAdd<Manager>();
    NativeObject* texture = MakeAndAdd<FakeTextureChild>();
    NativeObject* animation = MakeAndAdd<FakeAnimationController>();
    NativeObject* shader = MakeAndAdd<FakeShader>();
    ASSERT_TRUE(queue.Add(nullptr));
    NativeObject* rigidBody = MakeAndAdd<FakeRigidBody3D>();
    NativeObject* material = MakeAndAdd<FakeMaterial>();
    NativeObject* content = MakeAndAdd<Content>();
    NativeObject* terrain = MakeAndAdd<FakeTerrainData>();
    NativeObject* sceneManager = MakeAndAdd<SceneManager>();

    queue.AwakeAllOrdered(MadeByCode, false);

    // Two buckets hold more than one object, and there the order of adding decides: manager before
    // sceneManager, and asset before content.
    const std::vector<Call> expected = {
        Loaded(manager, MadeByCode),   Loaded(sceneManager, MadeByCode), Loaded(texture, MadeByCode),
        Loaded(shader, MadeByCode),    Loaded(material, MadeByCode),     Loaded(terrain, MadeByCode),
        Loaded(asset, MadeByCode),     Loaded(content, MadeByCode),      Loaded(rigidBody, MadeByCode),
        Loaded(collider, MadeByCode),  Loaded(animation, MadeByCode),    Loaded(script, MadeByCode),
    };
    EXPECT_EQ(Calls(), expected);
    // The three items are asset, null and content. The pass skips null but takes nothing out of
    // the bucket, so a queue can be run again until Init or Release empties it.
    EXPECT_EQ(queue.GetBucket(LoadBucket::PlainObjects).Size(), 3u);  // the null item was skipped
}

TEST_F(LoadQueueTest, ScriptBehavioursGoBySmallerExecutionOrderThenLargerInstanceId)
{
    // Without the bridge every order is 0: the larger (earlier made) id first.
    NativeObject* first = Make<FakeScriptBehaviour>();
    NativeObject* second = Make<FakeScriptBehaviour>();
    NativeObject* third = Make<FakeScriptBehaviour>();
    // Run-time ids fall with each new object, so first has the largest id. Adding third, first,
    // second makes sure that neither the order of adding nor its reverse gives the expected
    // result.
    for (NativeObject* script : {third, first, second})
        ASSERT_TRUE(queue.Add(script));
    queue.AwakeAllOrdered(MadeByCode, false);
    EXPECT_EQ(Calls(),
              (std::vector<Call>{Loaded(first, MadeByCode), Loaded(second, MadeByCode), Loaded(third, MadeByCode)}));

    // With the bridge's orders.
    Calls().clear();
    // Init empties the queue without touching the objects, so the same three behaviours can be
    // added again.
    queue.Init(Label68);
    InstallFakeBridge();
    NativeObject* late = Make<FakeScriptBehaviour>();
    // The orders are now -10 for second, 0 for first, which has no entry, 0 for late and 5 for
    // third. First and late tie, and first wins because it was made earlier and so has the larger
    // id.
    ExecutionOrders()[second->GetInstanceId()] = -10;
    ExecutionOrders()[third->GetInstanceId()] = 5;
    ExecutionOrders()[late->GetInstanceId()] = 0;
    for (NativeObject* script : {late, third, first, second})
        ASSERT_TRUE(queue.Add(script));
    queue.AwakeAllOrdered(MadeByCode, false);
    EXPECT_EQ(Calls(), (std::vector<Call>{Loaded(second, MadeByCode), Loaded(first, MadeByCode), Loaded(late, MadeByCode),
                                          Loaded(third, MadeByCode)}));
}

TEST_F(LoadQueueTest, PrepareRunsOverEntitiesAndTransformsFirstThenRightBeforeEachBucket)
{
    InstallFakeBridge();
    BucketOverrides()[&EntityLike::typeRecord] = 1;
    BucketOverrides()[&TransformLike::typeRecord] = 2;
    NativeObject* script = MakeAndAdd<FakeScriptBehaviour>();
    NativeObject* transform = MakeAndAdd<TransformLike>();
    NativeObject* asset = MakeAndAdd<Asset>();
    NativeObject* entity = MakeAndAdd<EntityLike>();
    NativeObject* manager = MakeAndAdd<Manager>();

    queue.AwakeAllOrdered(MadeByCode, true);

    // Entity and transform are prepared ahead of everything, even the managers, and are not
    // prepared again when their buckets are called. Each later bucket is prepared just before its
    // own calls, so the asset is not prepared until the transform has been called.
    const std::vector<Call> expected = {
        Prepared(entity),  Prepared(transform),           Prepared(manager),
        Loaded(manager, MadeByCode), Loaded(entity, MadeByCode), Loaded(transform, MadeByCode),
        Prepared(asset),   Loaded(asset, MadeByCode),     Prepared(script),
        Loaded(script, MadeByCode),
    };
    EXPECT_EQ(Calls(), expected);
}

// ---- Items that no longer resolve ------------------------------------------------------------------

namespace {

std::vector<int32_t> storeLoads;
// These variables are at namespace scope because the hook and the store slot take plain function
// pointers, and a lambda that captures does not convert to one.
int32_t destroyerId = 0;
NativeObject* destroyedByFirst[2] = {};
std::vector<int32_t>* madeByFixture = nullptr;

// The store reloads id 40 from its file; every other id is not in a file.
NativeObject* LoadFromFile(int32_t instanceId, StoreLoadMode)
{
    storeLoads.push_back(instanceId);
    if (instanceId != 40)
        return nullptr;
    NativeObject* object = ProduceObject(&Plain::typeRecord, instanceId, LabelCoreRecords, CreateMode::ForLoading);
    object->SetPersistent(true);
    // An object made for loading is not in the map by itself. Registering it here lets the fixture
    // find it by id and destroy it at the end.
    object->RegisterLocked();
    // The id is already listed from the object that was destroyed; a second entry does no harm,
    // since TearDown looks each id up before it destroys anything.
    madeByFixture->push_back(instanceId);
    return object;
}

}  // namespace

TEST_F(LoadQueueTest, AnObjectDestroyedByAnEarlierCallIsSkippedOrLoadedAgainFromItsFile)
{
    storeLoads.clear();
    madeByFixture = &made;
    GetObjectStoreSlots().LoadByInstanceId = &LoadFromFile;

    NativeObject* first = MakeAndAdd<Plain>();
    NativeObject* runtimeVictim = MakeAndAdd<Plain>();
    NativeObject* fileVictim = Make<Plain>(40);
    fileVictim->SetPersistent(true);
    ASSERT_TRUE(queue.Add(fileVictim));
    NativeObject* gone = Make<Plain>(60);
    ASSERT_TRUE(queue.Add(gone));
    NativeObject::Destroy(gone);  // before the pass; the store has no file for it
    NativeObject* last = MakeAndAdd<Plain>();
    // The ids are read before the pass, because the victim is destroyed during it and cannot be
    // asked afterwards.
    const int32_t runtimeVictimId = runtimeVictim->GetInstanceId();
    destroyerId = first->GetInstanceId();

    destroyedByFirst[0] = runtimeVictim;
    destroyedByFirst[1] = fileVictim;
    // The hook acts only in the call for the first object. At that moment both victims are still
    // waiting in the same bucket, so their items outlive the objects they were made from.
    onLoadedHook = [](NativeObject* object, LoadMode) {
        if (object->GetInstanceId() != destroyerId)
            return;
        for (NativeObject*& victim : destroyedByFirst) {
            NativeObject::Destroy(victim);
            // The array outlives the test, so no pointer to a destroyed object is left in it.
            victim = nullptr;
        }
    };
    queue.AwakeAllOrdered(MadeByCode, false);

    // Of the five items, first is called, the run-time victim is skipped, 40 is called on its
    // reloaded object, 60 is skipped because the store returns null, and last is called. The entry
    // for 40 is spelled out because fileVictim no longer points to an object.
    const std::vector<Call> expected = {Loaded(first, MadeByCode), Call{40, CallKind::OnLoaded, MadeByCode},
                                        Loaded(last, MadeByCode)};
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(storeLoads, (std::vector<int32_t>{40, 60}));  // the run-time id is never asked
    EXPECT_EQ(InstanceIdMap::Get()->Find(runtimeVictimId), nullptr);
}

// ---- The script thread slot ------------------------------------------------------------------------

TEST_F(LoadQueueTest, TheScriptThreadSlotIsEmptyDuringTheCallsAndRestoredAfterwards)
{
    InstallFakeBridge();
    static int marker = 0;
    // Static so that the hooks can reach it without capturing, which also means it must be cleared
    // before use.
    static std::vector<void*> seen;
    seen.clear();
    onLoadedHook = [](NativeObject*, LoadMode) { seen.push_back(scriptThreadSlot); };
    prepareHook = [](NativeObject*) { seen.push_back(scriptThreadSlot); };

    scriptThreadSlot = &marker;
    NativeObject* manager = MakeAndAdd<Manager>();
    MakeAndAdd<FakeScriptBehaviour>();
    queue.AwakeAllOrdered(MadeByCode, true);
    // Four calls were made, a Prepare and an OnLoaded for the manager and for the script, and each
    // saw an empty slot although the marker had been set before the pass.
    EXPECT_EQ(seen, (std::vector<void*>{nullptr, nullptr, nullptr, nullptr}));
    EXPECT_EQ(scriptThreadSlot, &marker);

    seen.clear();
    // The guarded call for a single object, made outside any queue, treats the slot in the same
    // way.
    CallOnLoadedGuarded(manager, Activated);
    EXPECT_EQ(Calls().back(), Loaded(manager, Activated));
    EXPECT_EQ(seen, (std::vector<void*>{nullptr}));
    EXPECT_EQ(scriptThreadSlot, &marker);

    // A slot without a value is left alone.
    scriptThreadSlot = nullptr;
    // The passes above wrote to the slot to empty and restore it, so the count starts again from 0
    // here.
    scriptThreadSlotWrites = 0;
    queue.AwakeAllOrdered(MadeByCode, true);
    CallOnLoadedGuarded(manager, Activated);
    EXPECT_EQ(scriptThreadSlotWrites, 0);
}

// ---- The global object lock ------------------------------------------------------------------------

namespace {

// Whether another thread takes and leaves the global object lock while the caller waits.
// The wait is bounded, so that a lock the caller holds fails the test instead of hanging
// it; the locking threads are joined later, by ReleaseLockers.
std::vector<std::future<void>> lockers;
// A second thread is needed because what matters is whether others can take the lock while the
// caller is inside a callback. The result is false if that thread has not finished within five
// seconds.
bool OtherThreadTakesTheLock()
{
    std::future<void> taken = std::async(std::launch::async, [] {
        ObjectLock::Lock();
        ObjectLock::Unlock();
    });
    const bool done = taken.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // The destructor of a future from std::async waits for its thread. If it ran here while the
    // caller held the lock, the function would never return, so the future is moved to a list that
    // lives on.
    lockers.push_back(std::move(taken));
    return done;
}
// Clearing the futures waits for their threads, so this may only be called once the lock is no
// longer held by the caller.
void ReleaseLockers() { lockers.clear(); }

std::vector<bool> lockFreeAtCall;

// Returns null after the check, so the pass skips the item and goes on as it does for an id
// without a file.
NativeObject* LoadWhileCheckingTheLock(int32_t instanceId, StoreLoadMode)
{
    (void)instanceId;
    lockFreeAtCall.push_back(OtherThreadTakesTheLock());
    return nullptr;
}

}  // namespace

TEST_F(LoadQueueTest, TheLockIsNotHeldAcrossCallbacksOrStoreLoads)
{
    lockFreeAtCall.clear();
    GetObjectStoreSlots().LoadByInstanceId = &LoadWhileCheckingTheLock;
    onLoadedHook = [](NativeObject*, LoadMode) { lockFreeAtCall.push_back(OtherThreadTakesTheLock()); };
    prepareHook = [](NativeObject*) { lockFreeAtCall.push_back(OtherThreadTakesTheLock()); };
    MakeAndAdd<Manager>();
    NativeObject* gone = Make<Plain>(60);
    ASSERT_TRUE(queue.Add(gone));
    // With the object gone its item can only be resolved through the store, which brings the pass
    // to the loading function.
    NativeObject::Destroy(gone);

    queue.AwakeAllOrdered(MadeByCode, true);
    ReleaseLockers();
    // Prepare and OnLoaded of the manager; the store asked for id 60 in each pass.
    EXPECT_EQ(lockFreeAtCall, (std::vector<bool>{true, true, true, true}));
}

namespace {

// Atomic because the test thread and the thread that runs the pass both use these variables at the
// same time.
std::atomic<bool> passStarted{false};
std::atomic<bool> testHoldsTheLock{false};
std::atomic<int> callsWhileHeld{0};
std::atomic<int> callsMade{0};

// Installed as the bridge's getter for the script thread slot, which the pass reads before its
// first lookup, so the call tells the test that the pass has begun. The null result means that
// there is nothing to empty or restore, so no setter is needed.
void* SignalPassStart()
{
    passStarted = true;
    return nullptr;
}

}  // namespace

TEST_F(LoadQueueTest, EachLookupWaitsForTheLockHeldByAnotherThread)
{
    passStarted = false;
    testHoldsTheLock = false;
    callsWhileHeld = 0;
    callsMade = 0;
    GetScriptBridgeObjectSlots().GetScriptThreadSlot = &SignalPassStart;
    onLoadedHook = [](NativeObject*, LoadMode) {
        callsWhileHeld += testHoldsTheLock ? 1 : 0;
        ++callsMade;
    };
    MakeAndAdd<Plain>();
    const LoadQueue::Bucket& bucket = queue.GetBucket(LoadBucket::PlainObjects);

    // Taken before the thread starts, so that the pass cannot reach its lookup before the lock is
    // held.
    ObjectLock::Lock();
    testHoldsTheLock = true;
    // CallOnLoaded works on the items of one bucket directly. The bucket is passed by reference
    // and must not change until the thread has been joined.
    std::thread pass([&bucket] { LoadQueue::CallOnLoaded(bucket.Data(), bucket.Size(), MadeByCode); });
    while (!passStarted)
        std::this_thread::yield();
    // The pass is under way; without the lock its lookup would reach the call at once.
    for (int wait = 0; wait < 20 && callsMade == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(callsMade.load(), 0);
    // Cleared before the unlock: the other thread may make its call as soon as the lock is free,
    // and with the flag still set that call would be counted as made while the lock was held.
    testHoldsTheLock = false;
    ObjectLock::Unlock();
    // After the join the call has been made, so the counters are final and the thread no longer
    // uses the bucket.
    pass.join();

    EXPECT_EQ(callsMade.load(), 1);
    EXPECT_EQ(callsWhileHeld.load(), 0);
}
