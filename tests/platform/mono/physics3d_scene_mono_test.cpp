// A 3D physics scene played through the frame loop on the installed Mono: a script behaviour's
// fixed-step method walks a character controller over a mesh floor, up a step lower than its
// step offset and into a wall, and its controller-hit handler sees the wall; a crate falls onto
// the floor and its collision handler gets a collision object with the contact point; a third
// script's every-hit ray finds the floor's mesh collider and the source triangle under a point.
// The behaviours live in EngineTestPhysics3D.dll. Mono starts once per process: every case
// runs in its own process.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/startup/global_run_flag.h"
#include "core/startup/module_callbacks.h"
#include "core/startup/module_static_initialisers.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/mesh.h"
#include "graphics/null_graphics_device.h"
#include "graphics/recording_graphics_device.h"
#include "modules/physics3d/bindings/physics3d_bindings.h"
#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/capsule_controller.h"
#include "modules/physics3d/hinge_joint_3d.h"
#include "modules/physics3d/mesh_shape_collider.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_manager.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "objects/behaviour_update_list.h"
#include "objects/component_adding.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"
#include "runtime/frame_loop.h"
#include "runtime/time_manager.h"
#include "scripting/behaviour.h"
#include "scripting/script_api.h"
#include "scripting/script_asset.h"
#include "scripting/script_invocation.h"
#include "scripting/script_wrapper.h"
#include "tests/platform/mono/mono_script_world_fixture.h"
#include "tests/runtime/time_test_support.h"

namespace {

// The fixture starts the script world with the 3D physics classes and bindings, then puts a
// recording graphics device, a time manager and a physics manager in place before play begins. A
// case builds its entities natively and attaches script behaviours or passes wrappers to a static
// method; RunFrame moves the fake clock and runs the frame loop, whose fixed-update hook runs the
// scripts. What the scripts saw is kept on the managed side in Journal and read back through
// Invoke, Unbox and NativeOf. The expected triangle comes from the same cell layout that Floor
// builds, so the two must change together.
constexpr const char* UserAssembly = "EngineTestPhysics3D.dll";
constexpr const char* UserNamespace = "EngineTests.Physics3D";

// The floor: 4 x 4 cells of 5 x 5 units from -10 to 10 at y = 0, two triangles a cell: cell
// (i, j) is triangles 2 (i + 4 j) (the corner nearer -x, +z) and 2 (i + 4 j) + 1.
constexpr int32_t Cells = 4;
constexpr float CellSize = 5.0f;
// The product is a float because CellSize is one, so the halving loses nothing: 4 * 5 / 2 = 10.
constexpr float FloorHalf = Cells * CellSize / 2.0f;

// The point must lie on the floor with x and z below 10: the casts cut towards zero, so they find
// the cell only for u and w of zero or more, and x = 10 would give i = 4, a column that does not
// exist. A point exactly on a cell's diagonal counts as the even triangle.
int32_t TriangleUnder(float x, float z)
{
    const float u = (x + FloorHalf) / CellSize;
    const float w = (z + FloorHalf) / CellSize;
    const int32_t i = static_cast<int32_t>(u);
    const int32_t j = static_cast<int32_t>(w);
    const bool nearMinusX = (w - float(j)) >= (u - float(i));
    return 2 * (i + Cells * j) + (nearMinusX ? 0 : 1);
}

// Only the bindings and the transfers go through the callback table; the classes come in by
// RegisterTestClasses.
void Physics3DCallbacks()
{
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    if (callbacks == nullptr)
        return;
    callbacks->Register<ModuleList::NativeBindingRegistration>(&Physics3DBindings::RegisterAll);
    callbacks->Register<ModuleList::ModuleInitialise>(&Physics3D::RegisterTransfers);
}

void FixedUpdateBehaviours()
{
    if (GetFrameActiveFlag())
        BehaviourUpdateList::GetFixedUpdateList()->Run();
}

class Physics3DSceneMonoTest : public MonoScriptWorldTest {
protected:
    Physics3DSceneMonoTest() : MonoScriptWorldTest(UserAssembly, UserNamespace) {}

    void ExtendStartup(EngineTestStartupOptions& options) override
    {
        options.libraries.push_back(RenderTestLibrary());
    }
    void RegisterTestClasses() override { Physics3D::RegisterClasses(); }

    // The order matters: the fake clock is there before the time manager first reads time, and the
    // module's initialiser is set before the base starts the world. The play flag goes up only
    // when the managers and the hook are in their slots, and Clear then empties the script's
    // journal for the case.
    void SetUp() override
    {
        FakeTimePlatform::Install();
        SetModuleStaticInitialiser(ModuleStaticInitialiser::Physics3D, &Physics3DCallbacks);
        MonoScriptWorldTest::SetUp();
        // A failed assertion in the base returns only from the base's own SetUp, so it has to be
        // asked for here.
        if (HasFatalFailure())
            return;
        device = CreateRecordingGraphicsDevice();
        SetThreadGraphicsDevice(device);
        time = static_cast<TimeManager*>(ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        ASSERT_NE(time, nullptr);
        time->ResetToDefaults();
        time->Reset(true);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        manager = static_cast<PhysicsManager*>(
            ProduceObject(&PhysicsManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        SetGlobalManager(PhysicsManager::Slot, manager);
        ASSERT_NE(Physics3D::GetScene(), nullptr);
        FrameHookTable::Get().SetHook(FrameHookSlot::FixedUpdateBehaviours, &FixedUpdateBehaviours);
        SetGlobalFlag(true);
        Invoke("Clear");
    }
    // Play stops and the hook goes before the world they act on is torn down. The device outlives
    // the script world and is taken off the thread before it is destroyed, so the thread is not
    // left pointing at it.
    void TearDown() override
    {
        SetGlobalFlag(false);
        FrameHookTable::Get().SetHook(FrameHookSlot::FixedUpdateBehaviours, nullptr);
        MonoScriptWorldTest::TearDown();
        // The device is still null when SetUp returned early.
        if (device != nullptr) {
            SetThreadGraphicsDevice(nullptr);
            DestroyGraphicsDevice(device);
        }
        ResetTimePlatformSlots();
    }

    // A managed exception is recorded as a failure but does not stop the case, so the result may
    // be null.
    ScriptObjectPtr Invoke(const char* method)
    {
        ScriptInvocation invocation(ScriptCore::FindMethod(UserAssembly, UserNamespace, "Journal", method));
        ScriptObjectPtr exception = nullptr;
        ScriptObjectPtr result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result;
    }
    std::string Journal() { return ScriptString::ToStdString(static_cast<ScriptStringPtr>(Invoke("Text"))); }
    // Copies sizeof(T) bytes out of the boxed object, so T must have the size and layout of the
    // managed value type. A null object gives a zero value, which lets a failed Invoke end in a
    // failed comparison.
    template <class T>
    T Unbox(ScriptObjectPtr boxed)
    {
        T value{};
        if (boxed != nullptr)
            std::memcpy(&value, ScriptLayoutBoxedValue(GetScriptObjectLayout(), boxed), sizeof(value));
        return value;
    }
    NativeObject* NativeOf(const char* method) { return ScriptWrapper::NativeObjectOf(Invoke(method)); }

    // The entity is placed while it has only its transform, so the physics components are added to
    // an entity that already stands at its start position.
    static Entity* Make(const char* name, const Vector3f& at, std::initializer_list<const char*> components)
    {
        Entity* entity = Entity::CreateWithComponentsAndFlags(name, true, 0, {"Transform"});
        entity->GetTransform()->SetPosition(at);
        Entity::AddComponentsByName(entity, components);
        return entity;
    }
    // A missing component stays null through the cast, so callers can test the result.
    template <class T>
    static T* Get(Entity* entity)
    {
        return static_cast<T*>(entity->QueryComponentByTypeRange(T::typeRecord));
    }
    // The class gets its script asset before the component is added by class name. The failures
    // here do not end the case, so callers assert on the returned behaviour.
    Behaviour* AddScript(Entity* entity, const char* className)
    {
        ScriptClassPtr klass = UserClass(className);
        EXPECT_NE(klass, nullptr) << className;
        ScriptAsset::CreateForClass(klass);
        CoreString error;
        Component* added = AddComponentByName(entity, className, &error);
        EXPECT_NE(added, nullptr) << error.c_str();
        return Behaviour::Cast(added);
    }
    // The position is the centre of the box: the step at y = 0.125 with height 0.25 reaches from 0
    // to 0.25.
    BoxShapeCollider* Block(const char* name, const Vector3f& at, const Vector3f& size)
    {
        BoxShapeCollider* box = Get<BoxShapeCollider>(Make(name, at, {"BoxCollider"}));
        box->SetSize(size);
        return box;
    }
    MeshShapeCollider* Floor()
    {
        mesh = static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, Label68, CreateMode::Normal));
        mesh->SetName("Floor");
        std::vector<Vector3f> corners;
        // The corners go row by row along x, five to a row, so corner (i, j) has index i + 5 j;
        // the cell loop below relies on this.
        for (int32_t j = 0; j <= Cells; ++j)
            for (int32_t i = 0; i <= Cells; ++i)
                corners.push_back({-FloorHalf + CellSize * float(i), 0.0f, -FloorHalf + CellSize * float(j)});
        std::vector<uint16_t> indices;
        for (int32_t j = 0; j < Cells; ++j)
            for (int32_t i = 0; i < Cells; ++i) {
                // For cell (2, 0) the four corners are v00 = 2, v10 = 3, v01 = 7 and v11 = 8.
                const uint16_t v00 = uint16_t(i + (Cells + 1) * j);
                const uint16_t v10 = uint16_t(v00 + 1);
                const uint16_t v01 = uint16_t(v00 + Cells + 1);
                const uint16_t v11 = uint16_t(v01 + 1);
                // The triangle with v01 goes first, which makes it the even one that TriangleUnder
                // expects. Both triangles turn the same way round, so the whole floor faces one
                // side.
                for (uint16_t index : {v00, v01, v11, v00, v11, v10})
                    indices.push_back(index);
            }
        EXPECT_TRUE(mesh->SetVertices(corners.data(), uint32_t(corners.size())));
        EXPECT_TRUE(mesh->AddSubMesh(int32_t(MeshTopology::Triangles), indices.data(), uint32_t(indices.size())));
        MeshShapeCollider* floor = Get<MeshShapeCollider>(Make("floor", {0, 0, 0}, {"MeshCollider"}));
        // A convex hull would not keep the mesh's own triangles, and the ray's triangle index
        // refers to those; the choice is made before the mesh is handed over.
        floor->SetConvex(false);
        floor->SetMesh(ObjectRef{mesh->GetInstanceId()});
        return floor;
    }
    // The clock moves first, so that the time manager's update sees a fiftieth of a second gone
    // before the loop runs.
    void RunFrame()
    {
        FakeTimePlatform::now += 1.0 / 50.0;
        time->Update();
        FrameLoop::RunFrame();
    }

    GraphicsDevice* device = nullptr;
    TimeManager* time = nullptr;
    PhysicsManager* manager = nullptr;
    Mesh* mesh = nullptr;
};

}  // namespace

TEST_F(Physics3DSceneMonoTest, AScriptedControllerClimbsAStepAndMeetsAWallWhileACrateLandsAndARayFindsTheFloor)
{
    MeshShapeCollider* floor = Floor();
    ASSERT_NE(floor->GetShape(), nullptr);
    // The step: 0.25 high from x = 0 to x = 4; the wall's face at x = 6.5.
    Block("step", {2.0f, 0.125f, 0.0f}, {4.0f, 0.25f, 4.0f});
    BoxShapeCollider* wall = Block("wall", {7.0f, 1.5f, 0.0f}, {1.0f, 3.0f, 6.0f});

    Entity* walker = Make("walker", {-6.0f, 1.1f, 0.0f}, {"CharacterController"});
    CapsuleController* controller = Get<CapsuleController>(walker);
    ASSERT_NE(controller, nullptr);
    // The offset of 0.5 is twice the step's height, so the step can be climbed while the wall, 3
    // high, cannot.
    controller->SetStepOffset(0.5f);
    ASSERT_NE(controller->GetController(), nullptr);
    ASSERT_NE(AddScript(walker, "Walker"), nullptr);

    // At z = 6 the crate falls clear of the walker's path along z = 0 and of the wall, which ends
    // at z = 3.
    Entity* crate = Make("crate", {-5.0f, 3.0f, 6.0f}, {"Rigidbody", "BoxCollider"});
    ASSERT_NE(AddScript(crate, "Crate"), nullptr);
    ASSERT_NE(AddScript(Make("surveyor", {0, 0, 0}, {}), "Surveyor"), nullptr);

    float before = 0.0f;
    // If the walker never reaches the step this stays at -1 and the height difference below fails.
    float onStep = -1.0f;
    for (int frame = 0; frame < 300; ++frame) {
        RunFrame();
        const Vector3f at = walker->GetTransform()->GetPosition();
        // The last height before x = -2 counts, when the walker has had time to settle on the
        // floor.
        if (at.x < -2.0f)
            before = at.y;
        // The range keeps one unit away from the step's edges at 0 and 4, so the climb and the
        // descent are left out.
        if (at.x > 1.0f && at.x < 3.0f)
            onStep = std::max(onStep, at.y);
    }

    const std::string journal = Journal();
    EXPECT_NE(journal.find("surveyed"), std::string::npos) << journal;
    EXPECT_NE(journal.find("landed"), std::string::npos) << journal;
    EXPECT_NE(journal.find("wall"), std::string::npos) << journal;

    // The walker stood on the floor, rose by the step on it and stopped at the wall.
    EXPECT_NEAR(onStep - before, 0.25f, 0.08f) << "before " << before << ", on the step " << onStep;
    const Vector3f end = walker->GetTransform()->GetPosition();
    // The position is the capsule's centre, which has to stop short of the wall's face at 6.5 by
    // the capsule's radius.
    EXPECT_GT(end.x, 5.3f);
    EXPECT_LT(end.x, 6.2f);
    EXPECT_NEAR(crate->GetTransform()->GetPosition().y, 0.5f, 0.1f) << "the crate rests on the floor";
    EXPECT_EQ(NativeOf("WallHit"), wall);
    EXPECT_GT(Unbox<int32_t>(Invoke("SidesSeen")), 0);

    // The crate's collision names the floor and carries a contact on it.
    EXPECT_EQ(NativeOf("LandedOn"), floor);
    EXPECT_GT(Unbox<int32_t>(Invoke("ContactCount")), 0);
    EXPECT_NEAR(Unbox<float>(Invoke("ContactY")), 0.0f, 0.1f);

    // The script's every-hit ray found the floor's triangle under its point.
    EXPECT_EQ(NativeOf("Surveyed"), floor);
    // For this point u = 13.7 / 5 = 2.74 and w = 3.8 / 5 = 0.76, so the cell is (2, 0); 0.76 is
    // not below 0.74, which picks the even triangle, 2 * (2 + 0) = 4.
    EXPECT_EQ(Unbox<int32_t>(Invoke("SurveyedTriangle")), TriangleUnder(3.7f, -6.2f));
}

TEST_F(Physics3DSceneMonoTest, ScriptsMeetDestroyedBodiesValuesJointRecordsAndTypedOverlapsThroughTheCalls)
{
    Entity* gone = Make("gone", {0, 5, 0}, {"Rigidbody"});
    // The wrapper is taken while the body still exists; the script then holds an object whose
    // native side is gone, and using it must give the NullReferenceException that opens the
    // expected text.
    ScriptObjectPtr goneWrapper = ScriptObject::GetOrCreateWrapper(Get<RigidBody3D>(gone));
    DestroyObjectChecked(gone, false);
    Entity* hinged = Make("hinged", {0, 8, 0}, {"Rigidbody", "HingeJoint"});
    // This is the one collider in the scene, as the other two entities have none, hence the single
    // overlap named box.
    Block("box", {0, 0, 0}, {1, 1, 1});
    RunFrame();

    ScriptInvocation invocation(ScriptCore::FindMethod(UserAssembly, UserNamespace, "Cases", "Calls"));
    invocation.PushObject(goneWrapper);
    invocation.PushObject(ScriptObject::GetOrCreateWrapper(Get<RigidBody3D>(hinged)));
    invocation.PushObject(ScriptObject::GetOrCreateWrapper(Get<HingeJoint3D>(hinged)));
    ScriptObjectPtr exception = nullptr;
    ScriptObjectPtr result = invocation.Invoke(&exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(ScriptString::ToStdString(static_cast<ScriptStringPtr>(result)),
              "NullReferenceException mass=3 gravity=False vz=2 combine=Minimum bounce=0.5 limits=-30..45 on=True "
              "overlaps=1 box hits=0");
    // The values are read natively as well, which shows that the script's writes reached the
    // components and were not just read back on the managed side.
    EXPECT_FLOAT_EQ(Get<RigidBody3D>(hinged)->GetMass(), 3.0f);
    EXPECT_TRUE(Get<HingeJoint3D>(hinged)->GetLimitsOn());
}
