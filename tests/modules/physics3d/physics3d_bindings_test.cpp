// The 3D physics script calls beyond the rays, on the fake script runtime: every instance entry
// of a destroyed object raises, the sweeps' direction rule comes before it, the casts' and
// overlaps' forms, the material getters and combine modes, and the collision object that a
// collision message hands to scripts from either side.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "modules/physics3d/bindings/physics3d_bindings.h"
#include "modules/physics3d/bindings/physics_script_classes.h"
#include "modules/physics3d/bindings/cloth_script_classes.h"
#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/capsule_shape_collider.h"
#include "modules/physics3d/cloth.h"
#include "modules/physics3d/cloth_system.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_event_records.h"
#include "modules/physics3d/physics_manager.h"
#include "modules/physics3d/physics_material.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "modules/physics3d/sphere_shape_collider.h"
#include "modules/physics3d/terrain_collider_module.h"
#include "modules/physics3d/vehicle_system.h"
#include "core/startup/global_run_flag.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/recording_graphics_device.h"
#include "objects/global_manager_table.h"
#include "objects/object_destruction.h"
#include "runtime/frame_flags.h"
#include "runtime/time_manager.h"
#include "scripting/script_array.h"
#include "scripting/script_object_fields.h"
#include "tests/modules/physics3d/fake_skinned_cloth_renderers.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// All 32 bits set, so a layer mask of this value leaves no layer out of a cast or overlap.
constexpr int32_t AllLayers = -1;

// The entries of a table before its end mark whose names start with the prefix.
std::vector<NativeCallBinding> Named(std::span<const NativeCallBinding> table, const std::string& prefix)
{
    // The end mark is an entry whose name is null, so that test has to come before the name
    // becomes a std::string. The rfind from position 0 can match only at the very start, and an
    // empty prefix matches there as well, which is how the registration test takes whole tables.
    std::vector<NativeCallBinding> named;
    for (const NativeCallBinding& entry : table) {
        if (entry.Name() == nullptr)
            break;
        if (std::string(entry.Name()).rfind(prefix, 0) == 0)
            named.push_back(entry);
    }
    return named;
}

// Each test gets script classes declared on the fake runtime, a time manager and a physics manager
// in their global slots, and the physics entries registered. Only a test that calls StartCloths
// also gets a graphics device and the cloth module, and TearDown takes those down again.
class Physics3DBindingsTest : public BindingTest {
protected:
    void RegisterMoreClasses() override
    {
        Physics3D::RegisterClasses();
        TerrainColliders::RegisterClasses();
        Vehicles::RegisterClasses();
        FakeSkinnedMeshRenderer::RegisterClass();
        ClothSystems::RegisterClasses();
        Mesh::RegisterClass();
    }
    void SetUp() override
    {
        BindingTest::SetUp();
        // A fatal assertion in the base set-up returns only from that function. Without this check
        // the code below would go on with a runtime that may not be there.
        if (HasFatalFailure())
            return;
        // The value types are declared with the sizes of the native structs, because tests read
        // and write the elements of such arrays directly as those structs.
        const ScriptFakeClassDeclaration vector3{.isValueType = true, .valueSize = sizeof(Vector3f)};
        vector3Class = EngineClass("Vector3f", nullptr, vector3);
        hitClass = EngineClass("RaycastHit", nullptr,
                               ScriptFakeClassDeclaration{.isValueType = true, .valueSize = sizeof(ScriptRayHit)});
        contactClass = EngineClass("ContactPoint", nullptr,
                                   ScriptFakeClassDeclaration{.isValueType = true, .valueSize = sizeof(ScriptContactPoint)});
        collisionClass = EngineClass("Collision", root);
        const ScriptTypePtr reference = ScriptFakeRuntime::TypeOf(root);
        // Field finds these by name, so the names have to match. The contacts array is declared as
        // a plain reference too, and the collision test casts it back to an array.
        for (const char* field : {"rigidbody", "collider", "contacts"})
            fake.AddField(collisionClass, field, reference);
        for (const char* field : {"relativeVelocity", "impulse"})
            fake.AddField(collisionClass, field, ScriptFakeRuntime::TypeOf(vector3Class));
        EngineClass("CharacterContact", root);
        bodyClass = EngineClass("Rigidbody", component);
        colliderClass = EngineClass("Collider", component);
        EngineClass("PhysicMaterial", engineObject);
        clothClass = EngineClass("Cloth", component);
        coefficientClass = EngineClass("ClothSkinningCoefficient", nullptr,
                                       ScriptFakeClassDeclaration{.isValueType = true, .valueSize = sizeof(ClothCoefficient)});
        spherePairClass = EngineClass(
            "ClothSphereColliderPair", nullptr,
            ScriptFakeClassDeclaration{.isValueType = true, .valueSize = sizeof(ScriptClothSpherePair)});
        // Runs after the last EngineClass call, so that the index can cover every class declared
        // above.
        core->RebuildNativeClassIndex();
        // Both sets are freed at the start and again in TearDown, so that no class pointer found
        // in one test's runtime is used in the next.
        PhysicsScriptClasses::Free();
        ClothScriptClasses::Free();
        time = static_cast<TimeManager*>(
            ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        manager = static_cast<PhysicsManager*>(
            ProduceObject(&PhysicsManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        SetGlobalManager(PhysicsManager::Slot, manager);
        // The entries are registered only once there is a scene; otherwise the assertion leaves
        // SetUp here.
        ASSERT_NE(Physics3D::GetScene(), nullptr);
        Physics3DBindings::RegisterAll();
        Physics3DBindings::RegisterTerrainCollider();
        Physics3DBindings::RegisterWheelCollider();
        Physics3DBindings::RegisterCloth();
        // Starts the test without reports from the set-up, so a count of zero later speaks for the
        // test's own calls.
        reports.Clear();
    }
    void TearDown() override
    {
        PhysicsScriptClasses::Free();
        ClothScriptClasses::Free();
        // Only StartCloths saves the two flags. In a test that never called it they still hold
        // their initial false, and restoring them would overwrite the real state.
        if (clothStarted) {
            SetGraphicsActive(graphicsWasActive);
            SetGlobalFlag(globalFlagWas);
        }
        // The objects go first: their SDK cloths are released or queued before the module goes.
        BindingTest::TearDown();
        // The module goes before the renderers it was given. The device is taken off the thread
        // before it is destroyed, so the thread never points at a freed device, and it goes last
        // because the steps before may still need it.
        if (clothStarted) {
            ClothSystems::Shutdown();
            SetSkinnedClothRenderers(nullptr);
            DestroyVertexFormatCache();
            SetThreadGraphicsDevice(nullptr);
            DestroyGraphicsDevice(device);
        }
    }

    // The cloth module over the fake skinned renderers, graphics active and the engine running,
    // with a recording device for the cloth's mesh.
    void StartCloths()
    {
        device = CreateRecordingGraphicsDevice();
        SetThreadGraphicsDevice(device);
        ClothSystems::Initialise();
        SetSkinnedClothRenderers(&clothRenderers);
        // Both values are read before the two setters below overwrite them; TearDown puts them
        // back.
        graphicsWasActive = IsGraphicsActive();
        globalFlagWas = GetGlobalFlag();
        SetGraphicsActive(true);
        SetGlobalFlag(true);
        // TearDown decides by this flag alone whether there is a cloth set-up to undo.
        clothStarted = true;
    }
    // Rendered frames: each cloth's late update, then the cloth hook.
    void RunClothFrames(int32_t count)
    {
        constexpr float Frame = 1.0f / 60.0f;
        for (int32_t i = 0; i < count; ++i) {
            // All cloths update before the single RunFrame of the same frame. A record without a
            // cloth is skipped. The second argument is the reciprocal of the frame time, here 60,
            // so a count of 30 stands for half a second.
            for (auto& record : clothRenderers.records)
                if (record->cloth != nullptr)
                    static_cast<Cloth*>(record->cloth)->LateUpdateWith(Frame, 1.0f / Frame);
            ClothSystems::RunFrame(Frame);
        }
    }

    static Entity* With(const char* components, const Vector3f& at = {0, 0, 0})
    {
        // The component's name also serves as the entity's name. The entity starts with a
        // Transform alone and is moved before the component is added, so the component finds the
        // final position when it is set up.
        Entity* entity = Entity::CreateWithComponents(components, {"Transform"});
        entity->GetTransform()->SetPosition(at);
        Entity::AddComponentsByName(entity, {components});
        return entity;
    }
    template <class T>
    static T* Get(Entity* entity)
    {
        // The cast is unchecked; it holds because the query goes by the type record of T itself.
        return static_cast<T*>(entity->QueryComponentByTypeRange(T::typeRecord));
    }
    static BoxShapeCollider* Box(const Vector3f& at) { return Get<BoxShapeCollider>(With("BoxCollider", at)); }

    ScriptArrayPtr Hits(uint32_t length) { return ScriptArray::New(hitClass, sizeof(ScriptRayHit), length); }
    ScriptArrayPtr Colliders(uint32_t length) { return ScriptArray::New(colliderClass, sizeof(void*), length); }
    template <class T>
    T Field(ScriptObjectPtr object, const char* name)
    {
        // Starts at zero, so a field without an address reads as null or zero. The copy takes
        // sizeof(T) bytes, which means T has to match the type the field was declared with.
        T value{};
        if (const char* address = ScriptObjectFields::Address(object, collisionClass, name))
            std::memcpy(&value, address, sizeof(value));
        return value;
    }

    ScriptClassPtr vector3Class = nullptr;
    ScriptClassPtr hitClass = nullptr;
    ScriptClassPtr contactClass = nullptr;
    ScriptClassPtr collisionClass = nullptr;
    ScriptClassPtr colliderClass = nullptr;
    ScriptClassPtr bodyClass = nullptr;
    ScriptClassPtr clothClass = nullptr;
    ScriptClassPtr coefficientClass = nullptr;
    ScriptClassPtr spherePairClass = nullptr;
    TimeManager* time = nullptr;
    PhysicsManager* manager = nullptr;
    // StartCloths hands out the address of this member, so TearDown has to reset the renderers to
    // null before the fixture is gone.
    FakeSkinnedRenderers clothRenderers;
    GraphicsDevice* device = nullptr;
    bool clothStarted = false;
    bool graphicsWasActive = false;
    bool globalFlagWas = false;
    const Vector3f origin{0.0f, 0.0f, 0.0f};
    const Quaternionf identity = Quaternionf::Identity();
};

TEST_F(Physics3DBindingsTest, EveryTableEntryIsRegisteredOnceUnderItsName)
{
    std::set<std::string> names;
    size_t count = 0;
    for (auto table : {Physics3DBindings::QueryEntries(), Physics3DBindings::SettingEntries(),
                       Physics3DBindings::RigidBodyEntries(), Physics3DBindings::ColliderEntries(),
                       Physics3DBindings::ControllerAndMaterialEntries(), Physics3DBindings::JointEntries(),
                       Physics3DBindings::TerrainColliderEntries(), Physics3DBindings::WheelColliderEntries(),
                       Physics3DBindings::ClothEntries()})
        for (const NativeCallBinding& entry : Named(table, "")) {
            // The second part of the insert result is false for a name already seen, so a name
            // listed twice fails, whether in one table or in two.
            EXPECT_TRUE(names.insert(entry.Name()).second) << entry.Name();
            // The runtime has to give back the very pointer the table holds; a different function
            // registered later under the same name would show here.
            EXPECT_EQ(fake.FindInternalCall(entry.Name()), entry.Function()) << entry.Name();
            ++count;
        }
    // A lower bound and not an exact count. It catches a table that ends too early, whose entries
    // the loop would pass over in silence, while added entries need no change here.
    EXPECT_GE(count, 280u);
}

TEST_F(Physics3DBindingsTest, EveryInstanceEntryOfADestroyedObjectRaisesAndChangesNothing)
{
    struct Case {
        const char* component;
        std::span<const NativeCallBinding> table;
        const char* prefix;
    };
    // One live component per case serves as receiver for every entry its prefix selects: the
    // BoxCollider for the whole collider table, the HingeJoint for the whole joint table. The
    // controller table holds entries of several classes, so each of its cases needs a narrower
    // prefix.
    const Case cases[] = {
        {"Rigidbody", Physics3DBindings::RigidBodyEntries(), "Engine.Core.Rigidbody::"},
        {"BoxCollider", Physics3DBindings::ColliderEntries(), "Engine.Core."},
        {"CharacterController", Physics3DBindings::ControllerAndMaterialEntries(), "Engine.Core.CharacterController::"},
        {"ConstantForce", Physics3DBindings::ControllerAndMaterialEntries(), "Engine.Core.ConstantForce::"},
        {"HingeJoint", Physics3DBindings::JointEntries(), "Engine.Core."},
        {"TerrainCollider", Physics3DBindings::TerrainColliderEntries(), "Engine.Core."},
        {"WheelCollider", Physics3DBindings::WheelColliderEntries(), "Engine.Core."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        Entity* entity = With(c.component, {0, 2, 0});
        ScriptObjectPtr wrapper = nullptr;
        // The entity holds at least a Transform besides the component, so the right one is picked
        // by its exact type name.
        for (uint32_t i = 0; i < entity->GetComponentCount(); ++i)
            if (std::string(entity->GetComponentAtIndex(i)->GetTypeRecord()->name) == c.component)
                wrapper = WrapperOf(entity->GetComponentAtIndex(i));
        ASSERT_NE(wrapper, nullptr);
        // The wrapper was fetched while the component lived and outlasts it. The assertion after
        // this confirms that it now leads to no native object, which is the state a script holds
        // after a destroy.
        DestroyObjectChecked(entity, false);
        ASSERT_EQ(ScriptWrapper::NativeObjectOf(wrapper), nullptr);
        // Drops whatever the creation and destruction reported, so the zero count after the loop
        // concerns the entry calls only.
        reports.Clear();

        // Every entry reads its receiver before any other argument, so one signature of
        // pointer words reaches each check; the arguments point at storage that is not a
        // direction too short to use.
        alignas(16) float scratch[32];
        // Read as a vector the storage gives (1, 1, 1), about 1.73 long. With zeros the sweep
        // entries would return early for a short direction and never reach the receiver check.
        for (float& value : scratch)
            value = 1.0f;
        for (const NativeCallBinding& entry : Named(c.table, c.prefix)) {
            using Any = void (*)(ScriptObjectPtr, void*, void*, void*);
            // The real parameter lists differ, so this works only while the receiver arrives in
            // the same place for each entry and the entry raises before it uses another argument.
            // An entry that reads an argument first does not fit this loop.
            reinterpret_cast<Any>(const_cast<void*>(entry.Function()))(wrapper, scratch, scratch, scratch);
            EXPECT_EQ(RaisedKind(), "NullReferenceException") << entry.Name();
        }
        // The exception has to be the whole outcome; an entry that also wrote a report would be
        // counted here.
        EXPECT_EQ(reports.Count(), 0u);
    }

    // A destroyed material, through each of its property entries.
    PhysicsMaterial* material = static_cast<PhysicsMaterial*>(
        ProduceObject(&PhysicsMaterial::typeRecord, 0, Label50, CreateMode::Normal));
    // The material belongs to no entity, so the test itself resets and wakes it after producing
    // it.
    NativeObject::ResetAndAwake(material);
    ScriptObjectPtr materialWrapper = WrapperOf(material);
    DestroyObjectChecked(material, false);
    for (const NativeCallBinding& entry :
         Named(Physics3DBindings::ControllerAndMaterialEntries(), "Engine.Core.PhysicMaterial::")) {
        // Entries whose method name starts with Create are not property entries, so they are left
        // out.
        if (std::string(entry.Name()).find("::Create") != std::string::npos)
            continue;
        using Any = void (*)(ScriptObjectPtr, int32_t);
        // The second argument is an integer 1 even where the entry takes some other type; the
        // raise has to come before that value matters.
        reinterpret_cast<Any>(const_cast<void*>(entry.Function()))(materialWrapper, 1);
        EXPECT_EQ(RaisedKind(), "NullReferenceException") << entry.Name();
    }
}

TEST_F(Physics3DBindingsTest, ABodySweepAnswersAShortDirectionBeforeItChecksTheBody)
{
    ScriptObjectPtr dead = DeadWrapper(bodyClass);
    const Vector3f zero{0, 0, 0};
    ScriptRayHit hit{};
    // A non-null value that is never followed. The null found after the call then proves that the
    // entry cleared the hit, where a zeroed struct would prove nothing.
    hit.collider = reinterpret_cast<void*>(uintptr_t{0x10});
    EXPECT_FALSE(Call<bool>("Engine.Core.Rigidbody::SweepTest", dead, &zero, &hit, 10.0f, 0));
    EXPECT_EQ(hit.collider, nullptr);
    // The form that returns an array answers a short direction with an empty array and not with
    // null, so a script can loop over the result.
    ScriptArrayPtr none = Call<ScriptArrayPtr>("Engine.Core.Rigidbody::SweepTestAll", dead, &zero, 10.0f, 0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(ScriptArray::Length(none), 0u);
    // Three facts meet here: the body is dead, both sweeps have run, and nothing was raised. The
    // direction was therefore looked at before the receiver.
    EXPECT_EQ(RaisedKind(), "");
    const Vector3f down{0, -1, 0};
    // The same dead wrapper with a usable direction gets as far as the receiver check. The return
    // value is ignored, since the exception is the result.
    Call<bool>("Engine.Core.Rigidbody::SweepTest", dead, &down, &hit, 10.0f, 0);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");

    // A live body sweeps onto the box below it, never its own collider.
    Entity* body = With("Rigidbody", {0, 5, 0});
    Entity::AddComponentsByName(body, {"SphereCollider"});
    BoxShapeCollider* floor = Box({0, 0, 0});
    ScriptObjectPtr self = WrapperOf(Get<RigidBody3D>(body));
    // The body starts 5 units above the box's centre, within the sweep distance of 10. The
    // direction has length 2, which shows that a caller need not pass a unit vector.
    const Vector3f twiceDown{0, -2, 0};
    ASSERT_TRUE(Call<bool>("Engine.Core.Rigidbody::SweepTest", self, &twiceDown, &hit, 10.0f, 0));
    EXPECT_EQ(hit.collider, WrapperOf(floor));
}

TEST_F(Physics3DBindingsTest, CastsAndOverlapsGiveWrappersAndKeepTheElementsPastTheirCount)
{
    // The three boxes stand in line along z, all within the cast distance of 100. A single cast
    // therefore has to pick this one, the nearest, and the form that returns all hits has to count
    // three.
    BoxShapeCollider* near = Box({0, 0, 5});
    Box({0, 0, 8});
    Box({0, 0, 11});
    const Vector3f half{0.25f, 0.25f, 0.25f};
    const Vector3f twice{0, 0, 2};
    const Vector3f zero{0, 0, 0};

    ScriptRayHit hit{};
    ASSERT_TRUE(Call<bool>("Engine.Core.Physics::BoxCast", &origin, &half, &identity, &twice, &hit, 100.0f, AllLayers, 0));
    EXPECT_EQ(hit.collider, WrapperOf(near));
    // The hit still holds the near box from the call before, so the null collider shows that a
    // zero direction clears it.
    EXPECT_FALSE(Call<bool>("Engine.Core.Physics::BoxCast", &origin, &half, &identity, &zero, &hit, 100.0f, AllLayers, 0));
    EXPECT_EQ(hit.collider, nullptr);
    // Both end points are the origin, which makes the capsule a sphere of radius 0.25.
    ScriptArrayPtr all = Call<ScriptArrayPtr>("Engine.Core.Physics::CapsuleCastAll", &origin, &origin, 0.25f, &twice,
                                              100.0f, AllLayers, 0);
    EXPECT_EQ(ScriptArray::Length(all), 3u);
    // The argument order differs between the forms. BoxCast takes the orientation before the
    // direction, BoxCastAll the direction before the orientation, and BoxCastNonAlloc has the
    // result array between the two.
    ScriptArrayPtr none =
        Call<ScriptArrayPtr>("Engine.Core.Physics::BoxCastAll", &origin, &half, &zero, &identity, 100.0f, AllLayers, 0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(ScriptArray::Length(none), 0u);

    // Into a buffer of 2 with three boxes on the way; the direction passes on as given.
    ScriptArrayPtr two = Hits(2);
    // Three boxes are hit but the result is 2: the count is that of the elements written, capped
    // by the buffer's length, and not that of the hits found.
    EXPECT_EQ(Call<int32_t>("Engine.Core.Physics::BoxCastNonAlloc", &origin, &half, &twice, two, &identity, 100.0f,
                            AllLayers, 0),
              2);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Physics::BoxCastNonAlloc", &origin, &half, &zero, two, &identity, 100.0f,
                            AllLayers, 0),
              0);

    // Overlaps: every collider inside, as wrappers; the buffer form keeps its tail.
    const Vector3f middle{0, 0, 8};
    // A radius of 4 around z = 8 reaches from 4 to 12, so the centres at 5, 8 and 11 all lie
    // inside.
    ScriptArrayPtr inside = Call<ScriptArrayPtr>("Engine.Core.Physics::OverlapSphere", &middle, 4.0f, AllLayers, 0);
    ASSERT_EQ(ScriptArray::Length(inside), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_NE(ScriptWrapper::NativeObjectOf(ScriptArray::GetRef(inside, i)), nullptr) << i;
    ScriptArrayPtr five = Colliders(5);
    // The marker goes into the last of five slots, beyond what the call below fills. If the entry
    // cleared or rewrote the whole buffer, the marker would be gone.
    ScriptObjectPtr marker = fake.NewObject(colliderClass);
    ScriptArray::SetRef(five, 4, marker);
    // Here the vector serves as half extents of (0, 0, 2). Around z = 8 that reaches from 6 to 10,
    // so only the middle box is found and only slot 0 is written.
    EXPECT_EQ(Call<int32_t>("Engine.Core.Physics::OverlapBoxNonAlloc", &middle, &twice, five, &identity, AllLayers, 0), 1);
    EXPECT_NE(ScriptArray::GetRef(five, 0), nullptr);
    EXPECT_EQ(ScriptArray::GetRef(five, 4), marker);
    // A null buffer has no room, so the count is 0 although three colliders lie inside the sphere.
    EXPECT_EQ(Call<int32_t>("Engine.Core.Physics::OverlapSphereNonAlloc", &middle, 4.0f, ScriptArrayPtr{}, AllLayers, 0), 0);
    EXPECT_TRUE(Call<bool>("Engine.Core.Physics::CheckSphere", &middle, 4.0f, AllLayers, 0));
    const Vector3f far{50, 0, 0};
    EXPECT_FALSE(Call<bool>("Engine.Core.Physics::CheckBox", &far, &half, &identity, AllLayers, 0));
}

TEST_F(Physics3DBindingsTest, TheOwnMaterialIsOneCopyPerColliderAndTheSharedOneIsTheAsset)
{
    BoxShapeCollider* box = Box({0, 0, 0});
    PhysicsMaterial* asset = static_cast<PhysicsMaterial*>(
        ProduceObject(&PhysicsMaterial::typeRecord, 0, Label50, CreateMode::Normal));
    NativeObject::ResetAndAwake(asset);
    ScriptObjectPtr self = WrapperOf(box);
    // Setting the shared material assigns the asset itself, so the getter below has to return the
    // asset's own wrapper.
    Call<void>("Engine.Core.Collider::SetSharedMaterial", self, WrapperOf(asset));
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.Collider::GetSharedMaterial", self), WrapperOf(asset));

    // This getter changes the collider: the first read makes a copy of the asset and puts it in
    // use. Later reads find that copy, and the shared getter then returns it too, so the asset is
    // no longer what the collider uses.
    ScriptObjectPtr own = Call<ScriptObjectPtr>("Engine.Core.Collider::GetMaterial", self);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, WrapperOf(asset));
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.Collider::GetMaterial", self), own) << "the same copy the second time";
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.Collider::GetSharedMaterial", self), own)
        << "the collider now uses its copy";
}

TEST_F(Physics3DBindingsTest, TheCombineModesSwapMinimumAndMultiplyBothWays)
{
    PhysicsMaterial* material = static_cast<PhysicsMaterial*>(
        ProduceObject(&PhysicsMaterial::typeRecord, 0, Label50, CreateMode::Normal));
    NativeObject::ResetAndAwake(material);
    ScriptObjectPtr self = WrapperOf(material);
    struct Case {
        int32_t script;
        int32_t stored;
        int32_t readBack;
    };
    // Script value 1 is stored as 2 and reads back as 1; script value 2 is stored as 1 and reads
    // back as 2. 0 and 3 stay as they are, and 7, outside that range, is stored as 0. The stored
    // value is checked as well because a pair of accessors without any swap would also read back
    // what was set.
    for (const Case& c : {Case{1, 2, 1}, Case{2, 1, 2}, Case{3, 3, 3}, Case{0, 0, 0}, Case{7, 0, 0}}) {
        SCOPED_TRACE(c.script);
        Call<void>("Engine.Core.PhysicMaterial::SetFrictionCombine", self, c.script);
        Call<void>("Engine.Core.PhysicMaterial::SetBounceCombine", self, c.script);
        EXPECT_EQ(material->GetStoredFrictionCombine(), c.stored);
        EXPECT_EQ(material->GetStoredBounceCombine(), c.stored);
        EXPECT_EQ(Call<int32_t>("Engine.Core.PhysicMaterial::GetFrictionCombine", self), c.readBack);
        EXPECT_EQ(Call<int32_t>("Engine.Core.PhysicMaterial::GetBounceCombine", self), c.readBack);
    }
}

TEST_F(Physics3DBindingsTest, IgnoringAPairChecksBothCollidersTheSecondFirst)
{
    ScriptObjectPtr live = WrapperOf(Box({0, 0, 0}));
    ScriptObjectPtr dead = DeadWrapper(colliderClass);
    // The dead collider is passed once as the second argument and once as the first, so neither
    // position can go unchecked.
    Call<void>("Engine.Core.Physics::IgnoreCollision", live, dead, 1);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    Call<void>("Engine.Core.Physics::IgnoreCollision", dead, live, 1);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    // Neither call may have recorded an ignored pair, not even on the live collider, so the raise
    // comes before any change.
    EXPECT_FALSE(Collider::AnyIgnoreLists());
}

TEST_F(Physics3DBindingsTest, TheCollisionObjectShowsTheOtherSideAndTheContactsFromThisOne)
{
    Entity* first = With("Rigidbody", {0, 0, 0});
    Entity::AddComponentsByName(first, {"BoxCollider"});
    // This collider has no rigid body, so the record's second body stays null. Seen from side 0,
    // the collision object then has a collider but a null rigidbody.
    BoxShapeCollider* b = Box({0, 0, 2});
    // The record is filled by hand and no physics step runs, so the test covers only the
    // conversion to a script object.
    CollisionRecord record;
    record.bodyA = Get<RigidBody3D>(first);
    record.colliderA = Get<BoxShapeCollider>(first);
    record.colliderB = b;
    record.impulse = Vector3f(0, 3, 0);
    record.relativeVelocity = Vector3f(1, 2, 3);
    ContactPointRecord point;
    point.colliderA = record.colliderA;
    point.colliderB = b;
    point.point = Vector3f(0, 0, 1);
    point.normal = Vector3f(0, 0, 1);
    point.separation = -0.01f;
    record.points.push_back(point);
    const int32_t idA = record.colliderA->GetInstanceId();
    const int32_t idB = b->GetInstanceId();

    struct Case {
        uint8_t side;
        NativeObject* body;
        NativeObject* collider;
        float velocitySign;
        float normalSign;
        int32_t thisId;
        int32_t otherId;
    };
    // The stored velocity has z = 3, which side 0 has to see as -3 and side 1 as 3. The contact
    // normal goes the other way: kept for side 0, negated for side 1. The impulse is the same for
    // both, and the two collider ids change places.
    for (const Case& c : {Case{0, nullptr, b, -1.0f, 1.0f, idA, idB},
                          Case{1, record.bodyA, record.colliderA, 1.0f, -1.0f, idB, idA}}) {
        SCOPED_TRACE(int(c.side));
        record.side = c.side;
        // Both sides are converted from the same record. The second case can hold only if the
        // first conversion left the stored vectors as they were and negated its own copies.
        ScriptObjectPtr object = record.ToScriptObject();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(Field<ScriptObjectPtr>(object, "rigidbody"), WrapperOf(c.body));
        EXPECT_EQ(Field<ScriptObjectPtr>(object, "collider"), WrapperOf(c.collider));
        const Vector3f velocity = Field<Vector3f>(object, "relativeVelocity");
        EXPECT_FLOAT_EQ(velocity.z, 3.0f * c.velocitySign);
        EXPECT_FLOAT_EQ(Field<Vector3f>(object, "impulse").y, 3.0f);
        // The field is declared as an object reference, so it is read as one and then cast to the
        // array type.
        ScriptArrayPtr contacts = reinterpret_cast<ScriptArrayPtr>(Field<ScriptObjectPtr>(object, "contacts"));
        ASSERT_EQ(ScriptArray::Length(contacts), 1u);
        ScriptContactPoint contact;
        std::memcpy(&contact, ScriptArray::ElementAddress(contacts, 0, sizeof(contact)), sizeof(contact));
        EXPECT_FLOAT_EQ(contact.point.z, 1.0f);
        EXPECT_FLOAT_EQ(contact.normal.z, c.normalSign);
        EXPECT_EQ(contact.thisColliderId, c.thisId);
        EXPECT_EQ(contact.otherColliderId, c.otherId);
        EXPECT_FLOAT_EQ(contact.separation, -0.01f);
    }
}

}  // namespace

TEST_F(Physics3DBindingsTest, EveryClothEntryOfADestroyedClothRaises)
{
    // A wrapper with no native object behind it is enough here, so the cloth module does not have
    // to run for this test.
    ScriptObjectPtr dead = DeadWrapper(clothClass);
    alignas(16) float scratch[32];
    for (float& value : scratch)
        value = 1.0f;
    size_t count = 0;
    for (const NativeCallBinding& entry : Named(Physics3DBindings::ClothEntries(), "Engine.Core.Cloth::")) {
        using Any = void (*)(ScriptObjectPtr, void*, void*, void*);
        reinterpret_cast<Any>(const_cast<void*>(entry.Function()))(dead, scratch, scratch, scratch);
        EXPECT_EQ(RaisedKind(), "NullReferenceException") << entry.Name();
        ++count;
    }
    // Keeps the loop from passing with hardly any entries, as it would if the prefix or the
    // table's end mark were off.
    EXPECT_GE(count, 40u);
}

TEST_F(Physics3DBindingsTest, ClothSettingsAndArraysThroughTheirEntries)
{
    // This cloth has no entity and the cloth module is not started, so there are no particles. The
    // settings are stored and read back on the object alone.
    Cloth* cloth = static_cast<Cloth*>(ProduceObject(&Cloth::typeRecord, 0, Label68, CreateMode::Normal));
    NativeObject::ResetAndAwake(cloth);
    ScriptObjectPtr self = WrapperOf(cloth);

    // The solver frequency keeps values past a byte, stores at least one and reads as an integer.
    Call<void>("Engine.Core.Cloth::SetClothSolverFrequency", self, uint32_t{300});
    // A store cut down to one byte would give 44 here, which is 300 - 256.
    EXPECT_EQ(Call<int32_t>("Engine.Core.Cloth::GetClothSolverFrequency", self), 300);
    Call<void>("Engine.Core.Cloth::SetClothSolverFrequency", self, uint32_t{0});
    EXPECT_EQ(Call<int32_t>("Engine.Core.Cloth::GetClothSolverFrequency", self), 1);
    // The float flags: any value but 0 is on, and they read back as 0 or 1.
    Call<void>("Engine.Core.Cloth::SetUseVirtualParticles", self, 0.25f);
    EXPECT_EQ(Call<float>("Engine.Core.Cloth::GetUseVirtualParticles", self), 1.0f);
    Call<void>("Engine.Core.Cloth::SetEnableContinuousCollision", self, 0.0f);
    EXPECT_EQ(Call<float>("Engine.Core.Cloth::GetEnableContinuousCollision", self), 0.0f);
    EXPECT_FALSE(cloth->GetContinuousCollision());
    // Friction is limited to 1 at the top: 2 goes in and 1 comes back, without an exception.
    Call<void>("Engine.Core.Cloth::SetFriction", self, 2.0f);
    EXPECT_EQ(Call<float>("Engine.Core.Cloth::GetFriction", self), 1.0f);
    EXPECT_EQ(RaisedKind(), "");

    // Without particles the particle arrays are empty, never null.
    ScriptArrayPtr vertices = Call<ScriptArrayPtr>("Engine.Core.Cloth::GetVertices", self);
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(ScriptArray::Length(vertices), 0u);

    // A coefficient array of another length than the particle count raises and writes nothing;
    // a null one raises too.
    ScriptArrayPtr two = ScriptArray::New(coefficientClass, sizeof(ClothCoefficient), 2);
    // Two coefficients against zero particles: the lengths differ, so the call raises and the
    // stored array stays empty.
    Call<void>("Engine.Core.Cloth::SetCoefficients", self, two);
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    EXPECT_EQ(cloth->GetCoefficients().Size(), 0u);
    Call<void>("Engine.Core.Cloth::SetCoefficients", self, ScriptArrayPtr{nullptr});
    EXPECT_NE(RaisedKind(), "");
    // An empty array matches the particle count of zero and is accepted, so the rule is equal
    // length and not a refusal of empty input.
    ScriptArrayPtr none = ScriptArray::New(coefficientClass, sizeof(ClothCoefficient), 0);
    Call<void>("Engine.Core.Cloth::SetCoefficients", self, none);
    EXPECT_EQ(RaisedKind(), "");

    // Colliders: a null array raises with a message and keeps what was set; elements of the
    // wrong class are stored as none.
    CapsuleShapeCollider* capsule = Get<CapsuleShapeCollider>(With("CapsuleCollider"));
    SphereShapeCollider* sphere = Get<SphereShapeCollider>(With("SphereCollider"));
    // Slot 0 gets a capsule, slot 1 stays null and slot 2 gets a sphere, which is the wrong class
    // for this setter.
    ScriptArrayPtr capsules = Colliders(3);
    ScriptArray::SetRef(capsules, 0, WrapperOf(capsule));
    ScriptArray::SetRef(capsules, 2, WrapperOf(sphere));
    Call<void>("Engine.Core.Cloth::SetCapsuleColliders", self, capsules);
    Call<void>("Engine.Core.Cloth::SetCapsuleColliders", self, ScriptArrayPtr{nullptr});
    const std::string raised = Raised();
    EXPECT_EQ(raised.rfind("NullReferenceException: ", 0), 0u) << raised;
    // The text has to go on after the kind and the colon, so an exception with an empty message
    // fails.
    EXPECT_GT(raised.size(), std::string("NullReferenceException: ").size());
    ScriptArrayPtr back = Call<ScriptArrayPtr>("Engine.Core.Cloth::GetCapsuleColliders", self);
    // All three slots come back in their places. The null and the wrong class read as null and are
    // not squeezed out, so a script's indices keep their meaning.
    ASSERT_EQ(ScriptArray::Length(back), 3u);
    EXPECT_EQ(ScriptArray::GetRef(back, 0), WrapperOf(capsule));
    EXPECT_EQ(ScriptArray::GetRef(back, 1), nullptr);
    EXPECT_EQ(ScriptArray::GetRef(back, 2), nullptr);

    ScriptArrayPtr pairs = ScriptArray::New(spherePairClass, sizeof(ScriptClothSpherePair), 2);
    // The elements lie next to each other as plain structs, so the address of element 0 is enough
    // to index the others.
    auto* first = reinterpret_cast<ScriptClothSpherePair*>(ScriptArray::ElementAddress(pairs, 0, sizeof(ScriptClothSpherePair)));
    first[0] = {WrapperOf(sphere), WrapperOf(sphere)};
    first[1] = {WrapperOf(sphere), WrapperOf(capsule)};
    Call<void>("Engine.Core.Cloth::SetSphereColliders", self, pairs);
    ASSERT_EQ(cloth->GetSphereColliders().Size(), 2u);
    // The capsule is no sphere, so the pair's second half is stored as instance id 0, which stands
    // for no object. The pair itself is kept, and its first half is not affected.
    EXPECT_EQ(cloth->GetSphereColliders()[1].second.instanceId, 0);
    ScriptArrayPtr pairsBack = Call<ScriptArrayPtr>("Engine.Core.Cloth::GetSphereColliders", self);
    ASSERT_EQ(ScriptArray::Length(pairsBack), 2u);
    const auto* got =
        reinterpret_cast<const ScriptClothSpherePair*>(ScriptArray::ElementAddress(pairsBack, 0, sizeof(ScriptClothSpherePair)));
    EXPECT_EQ(got[0].first, WrapperOf(sphere));
    EXPECT_EQ(got[0].second, WrapperOf(sphere));
    EXPECT_EQ(got[1].second, nullptr);
    EXPECT_EQ(RaisedKind(), "");
    // No entity owns this cloth, so the test destroys it itself.
    DestroyObjectChecked(cloth, false);
}

TEST_F(Physics3DBindingsTest, ALiveClothTakesCoefficientsOfItsParticleCountAndHandsOutItsSimulatedParticles)
{
    StartCloths();
    // A 3 x 3 sheet in the x-z plane, row z = 0 first.
    std::vector<Vector3f> rest;
    std::vector<uint16_t> indices;
    for (int32_t z = 0; z < 3; ++z)
        for (int32_t x = 0; x < 3; ++x)
            rest.push_back({0.1f * float(x), 0.0f, 0.1f * float(z)});
    for (uint16_t z = 0; z < 2; ++z)
        for (uint16_t x = 0; x < 2; ++x) {
            // The four corners of one cell, in rows of three. For z = 1 and x = 1 they are 4, 5, 7
            // and 8, giving the triangles 4, 7, 5 and 5, 7, 8. Four cells make 8 triangles, or 24
            // indices.
            const uint16_t a = uint16_t(z * 3 + x), b = uint16_t(a + 1), c = uint16_t(a + 3), d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, Label68, CreateMode::Normal));
    ASSERT_TRUE(mesh->SetVertices(rest.data(), uint32_t(rest.size())));
    ASSERT_TRUE(mesh->AddSubMesh(int32_t(MeshTopology::Triangles), indices.data(), uint32_t(indices.size())));
    // The entity is created without its cloth first. The renderer record has to exist before the
    // Cloth component is added, because the SDK cloth checked below is already there right after
    // the adding.
    Entity* entity = Entity::CreateWithComponents("Cloth", {"Transform"});
    FakeSkinnedRenderers::Record& record = clothRenderers.Add(entity, mesh, rest);
    Entity::AddComponentsByName(entity, {"Cloth"});
    Cloth* cloth = Get<Cloth>(entity);
    ASSERT_NE(cloth->GetSdkCloth(), nullptr);
    ScriptObjectPtr self = WrapperOf(cloth);

    // The script pins row z = 0 through the coefficient array it read, of the particle count.
    ScriptArrayPtr coefficients = Call<ScriptArrayPtr>("Engine.Core.Cloth::GetCoefficients", self);
    ASSERT_EQ(ScriptArray::Length(coefficients), 9u);
    auto* values = reinterpret_cast<ClothCoefficient*>(ScriptArray::ElementAddress(coefficients, 0, sizeof(ClothCoefficient)));
    // Element 4 is the middle of the sheet. Its distance above zero shows that a particle starts
    // out free, so the pins below are a real change.
    EXPECT_GT(values[4].maxDistance, 0.0f);
    // Indices 0 to 2 are the row z = 0, and a maximum distance of 0 lets a particle move nowhere.
    for (int32_t x = 0; x < 3; ++x)
        values[x].maxDistance = 0.0f;
    Call<void>("Engine.Core.Cloth::SetCoefficients", self, coefficients);
    ASSERT_EQ(RaisedKind(), "");
    ASSERT_EQ(cloth->GetCoefficients()[2].maxDistance, 0.0f);
    // Rebuilds the SDK cloth, so that the pins are already set when it is created and hold from
    // the first frame.
    cloth->Destroy();
    cloth->Create();
    ASSERT_NE(cloth->GetSdkCloth(), nullptr);

    RunClothFrames(30);

    // The arrays are the simulated particles: the pinned row in place, the rest fallen, each as
    // written back into the renderer's buffer; the normals are unit vectors.
    ScriptArrayPtr vertices = Call<ScriptArrayPtr>("Engine.Core.Cloth::GetVertices", self);
    ScriptArrayPtr normals = Call<ScriptArrayPtr>("Engine.Core.Cloth::GetNormals", self);
    ASSERT_EQ(ScriptArray::Length(vertices), 9u);
    ASSERT_EQ(ScriptArray::Length(normals), 9u);
    const auto* vertex = reinterpret_cast<const Vector3f*>(ScriptArray::ElementAddress(vertices, 0, sizeof(Vector3f)));
    const auto* normal = reinterpret_cast<const Vector3f*>(ScriptArray::ElementAddress(normals, 0, sizeof(Vector3f)));
    for (uint32_t k = 0; k < 9; ++k) {
        // Particle order follows the mesh's vertex order, so k below 3 is the pinned row. The
        // others need only have sunk by more than 0.01 after half a second, which leaves room for
        // differences in the solver.
        if (k < 3)
            EXPECT_NEAR(vertex[k].y, 0.0f, 1e-5f) << "pinned particle " << k;
        else
            EXPECT_LT(vertex[k].y, -0.01f) << "free particle " << k;
        // Exact equality is meant: the script array and the renderer's buffer have to hold the
        // same simulated values, not two separate results that happen to lie close.
        EXPECT_EQ(vertex[k], clothRenderers.PositionAt(record, k)) << "particle " << k;
        EXPECT_EQ(normal[k], cloth->GetParticleNormals()[k]) << "particle " << k;
        EXPECT_NEAR(Magnitude(normal[k]), 1.0f, 1e-4f) << "particle " << k;
    }
    EXPECT_EQ(RaisedKind(), "");
}
