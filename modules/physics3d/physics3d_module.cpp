/*
 * Starts and stops the SDK objects behind the 3D physics module and ties the module to the frame,
 * the scene events and the class registry. StartUp builds foundation, physics object, extensions,
 * cooking, scene and controller manager in that order, later ones on earlier ones, and ShutDown
 * takes them down from the dependants to the foundation. They are kept in one file-level set of
 * handles, which the accessors hand out and which is null before the start and after the stop. The
 * frame hooks keep no state of their own: they look up the physics manager at every call and pass
 * the work on to it.
 */
#include "modules/physics3d/physics3d_module.h"

#include "core/log/report.h"
#include "core/services/cloth_interface.h"
#include "core/services/module_interface_slots.h"
#include "core/startup/global_callbacks.h"
#include "core/startup/module_callbacks.h"
#include "modules/physics3d/bindings/physics3d_bindings.h"
#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/constant_force_3d.h"
#include "modules/physics3d/fixed_joint_3d.h"
#include "modules/physics3d/hinge_joint_3d.h"
#include "modules/physics3d/mesh_shape_collider.h"
#include "modules/physics3d/six_axis_joint.h"
#include "modules/physics3d/spring_joint_3d.h"
#include "modules/physics3d/twist_swing_joint_3d.h"
#include "modules/physics3d/capsule_controller.h"
#include "modules/physics3d/capsule_shape_collider.h"
#include "modules/physics3d/collider.h"
#include "modules/physics3d/physics3d_module_services.h"
#include "modules/physics3d/physics_constants.h"
#include "modules/physics3d/physics_filter_shader.h"
#include "modules/physics3d/physics_manager.h"
#include "modules/physics3d/physics_query_interface.h"
#include "modules/physics3d/physics_material.h"
#include "modules/physics3d/physics_sdk_callbacks.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "modules/physics3d/sphere_shape_collider.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "runtime/time_manager.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"
#include "serialize/transfer_rename.h"

namespace Physics3D {

namespace {

// Plain pointers that free nothing by themselves: whoever releases an object also nulls its
// handle, because null is how the rest of the module learns that there is no SDK. The extensions
// have no object to test, so a flag records that they were opened.
struct Handles {
    PhysicsSdk::Foundation* foundation = nullptr;
    PhysicsSdk::Physics* physics = nullptr;
    PhysicsSdk::Scene* scene = nullptr;
    PhysicsSdk::Cooking* cooking = nullptr;
    PhysicsSdk::ControllerManager* controllers = nullptr;
    PhysicsSdk::Material* defaultMaterial = nullptr;
    bool extensions = false;
};
Handles handles;

void RegisterFormerNames()
{
    for (const auto& rename : PhysicsManager::FormerNames)
        TransferRename::RegisterRenamedField(PhysicsManager::ClassName, rename[0], rename[1]);
}

// Undoes a start-up that stopped half-way, so that every handle is null again.
void ReleaseStartedObjects()
{
    // ShutDown ends with these steps too. Cooking and physics were both made from the foundation,
    // so it goes last. After a failed CreatePhysics the cooking and physics handles passed here
    // are still null.
    PhysicsSdk::ReleaseCooking(handles.cooking);
    handles.cooking = nullptr;
    // Closed while the physics object they were opened on still exists, and skipped when
    // InitialiseExtensions failed.
    if (handles.extensions)
        PhysicsSdk::CloseExtensions(handles.physics);
    handles.extensions = false;
    PhysicsSdk::ReleasePhysics(handles.physics);
    handles.physics = nullptr;
    handles.defaultMaterial = nullptr;
    PhysicsSdk::ReleaseFoundation(handles.foundation);
    handles.foundation = nullptr;
}

// Both geometric tolerances derive from ToleranceLength, so a change of that one constant moves
// them together. The cooking object receives the result once, when StartUp creates it.
PhysicsSdk::CookingParameters StartUpCookingParameters()
{
    constexpr float length = Physics3DConstants::ToleranceLength;
    PhysicsSdk::CookingParameters parameters;
    parameters.meshTolerance = length * Physics3DConstants::CookingMeshToleranceFactor;
    // An area, so the length enters twice: doubling ToleranceLength doubles the mesh tolerance but
    // makes this one four times as large.
    parameters.areaTolerance = length * Physics3DConstants::CookingAreaToleranceFactor * length;
    parameters.toleranceLength = length;
    parameters.toleranceMass = Physics3DConstants::ToleranceMass;
    parameters.toleranceSpeed = Physics3DConstants::ToleranceSpeed;
    parameters.inflation = Physics3DConstants::CookingInflation;
    return parameters;
}

// PhysicsMaterial objects may still be loaded when the module stops. Each gives up its SDK
// material here, which has to happen before the physics object is released. The cast is sound
// because the search is by that class's type record.
void ReleaseAllSdkMaterials()
{
    DynamicArray<NativeObject*> materials(LabelTempThread);
    InstanceIdMap::FindObjectsOfType(PhysicsMaterial::typeRecord, materials, false);
    for (NativeObject* object : materials)
        static_cast<PhysicsMaterial*>(object)->ReleaseSdkMaterial();
}

}  // namespace

PhysicsSdk::Foundation* GetFoundation() { return handles.foundation; }
PhysicsSdk::Physics* GetSdk() { return handles.physics; }
// Do not keep this pointer: CreateScene replaces it and ReleaseScene clears it while the module is
// running.
PhysicsSdk::Scene* GetScene() { return handles.scene; }
PhysicsSdk::Cooking* GetCooking() { return handles.cooking; }
PhysicsSdk::ControllerManager* GetControllerManager() { return handles.controllers; }
// Not one of the handles, so it is there even when the SDK failed to start.
PhysicsSdk::TaskDispatcher* GetTaskDispatcher() { return &GetPhysicsTaskDispatcher(); }
// Asked of the SDK at every call. CreateScene sees to it that the list has a first material,
// creating one when the list is empty.
PhysicsSdk::Material* GetDefaultSdkMaterial() { return PhysicsSdk::GetFirstMaterial(handles.physics); }
bool IsDebuggerConnected() { return false; }

// ---- Start and stop ------------------------------------------------------------------------

void StartUp()
{
    // Ahead of every early return, so the renames are registered even when the SDK does not start.
    RegisterFormerNames();
    // A failed creation stops the start-up with every handle null: the later steps would
    // build on the missing objects, and everything after tests the physics object.
    handles.foundation = PhysicsSdk::CreateFoundation(&GetPhysicsErrorReceiver());
    if (handles.foundation == nullptr) {
        Report("Failed to create the 3D physics foundation", 0, __FILE__, __LINE__, ReportMode::OutOfMemory, 0, 0, 0);
        return;
    }
    // Set before the physics object is made, so that the mask already holds for errors from its
    // creation.
    PhysicsSdk::SetErrorLevelMask(handles.foundation, Physics3DConstants::ErrorLevelMask);
    handles.physics = PhysicsSdk::CreatePhysics(handles.foundation);
    if (handles.physics == nullptr) {
        Report("Failed to create the 3D physics object", 0, __FILE__, __LINE__, ReportMode::OutOfMemory, 0, 0, 0);
        // Frees the foundation now, because ShutDown returns early on a null physics object and
        // would not reach it.
        ReleaseStartedObjects();
        return;
    }
    handles.extensions = PhysicsSdk::InitialiseExtensions(handles.physics);
    if (!handles.extensions) {
        Report("Failed to initialise the 3D physics extensions", 0, __FILE__, __LINE__, ReportMode::OutOfMemory, 0,
               0, 0);
        ReleaseStartedObjects();
        return;
    }
    handles.cooking = PhysicsSdk::CreateCooking(handles.foundation, StartUpCookingParameters());
    // The scene must exist before its controller manager. On this first call the controllers
    // handle is still null, so CreateScene makes no manager itself and the next line does.
    CreateScene(false, true);
    handles.controllers = PhysicsSdk::CreateControllerManager(handles.scene);
    if (ClothInterface* cloth = GetClothInterface())
        cloth->InitSdk();
    // Reached only with a physics object and open extensions, so a start-up that stopped earlier
    // leaves the hooks unfilled. ShutDown clears all three at once by the HookFiller name.
    FrameHookTable& hooks = FrameHookTable::Get();
    hooks.FillHook(FrameHookSlot::Physics3DStep, &StepHook, HookFiller);
    hooks.FillHook(FrameHookSlot::Physics3DPostStep, &PostStepHook, HookFiller);
    hooks.FillHook(FrameHookSlot::Physics3DPreStep, &PreStepHook, HookFiller);
    GlobalCallbacks::Get().Register<GlobalList::SceneObjectsDestroyed>(&OnSceneEvent);
    // Published at the end, once the SDK objects behind them have been set up; ShutDown withdraws
    // them first.
    CreatePhysicsQueryInterface();
    CreateModuleServices();
}

void ShutDown()
{
    // Services, queries, hooks and the scene callback go before the SDK objects, so that no call
    // arrives through them at a released scene. These four calls also run when StartUp stopped
    // early.
    DestroyModuleServices();
    DestroyPhysicsQueryInterface();
    FrameHookTable::Get().ClearHooksOf(HookFiller);
    GlobalCallbacks::Get().Unregister<GlobalList::SceneObjectsDestroyed>(&OnSceneEvent);
    if (handles.physics == nullptr)
        return;
    // The manager was made for the scene and is released while that scene still exists.
    PhysicsSdk::ReleaseControllerManager(handles.controllers);
    handles.controllers = nullptr;
    ReleaseAllSdkMaterials();
    // Detached first, so that releasing the scene sends no events to the module's receiver.
    if (handles.scene != nullptr)
        PhysicsSdk::SetEventReceiver(handles.scene, nullptr);
    ReleaseScene();
    ReleaseStartedObjects();
}

// ---- The scene -------------------------------------------------------------------------------

void CreateScene(bool switchA, bool switchB)
{
    if (handles.physics == nullptr)
        return;
    PhysicsSdk::SceneDescription description;
    // The constant default: gravity set on a former scene is not carried over.
    description.gravity = PhysicsSdk::Vec3{0.0f, Physics3DConstants::DefaultGravityY, 0.0f};
    description.dispatcher = &GetPhysicsTaskDispatcher();
    description.filter = &PhysicsFilterShader;
    // Set for every scene; the switches add to it. StartUp passes false and true, which gives
    // ActiveActors with SwitchB.
    description.flags = PhysicsSdk::SceneFlagActiveActors;
    if (switchA)
        description.flags |= PhysicsSdk::SceneFlagSwitchA;
    if (switchB)
        description.flags |= PhysicsSdk::SceneFlagSwitchB;
    // Overwrites the handle without releasing what it held, so a caller that has a scene calls
    // ReleaseScene first.
    handles.scene = PhysicsSdk::CreateScene(handles.physics, description);
    // Stays ahead of the null test below: what cloth remembers of the former scene is void even
    // when the new one could not be made.
    if (ClothInterface* cloth = GetClothInterface())
        cloth->ForgetScene();
    if (handles.scene == nullptr)
        return;
    // The controllers of the old scene went with it; a new scene gets a manager of its own.
    if (handles.controllers != nullptr) {
        PhysicsSdk::ReleaseControllerManager(handles.controllers);
        handles.controllers = PhysicsSdk::CreateControllerManager(handles.scene);
    }
    PhysicsSdk::SetGravity(handles.scene, description.gravity);
    // Materials belong to the physics object, not to the scene, so the one from an earlier scene
    // is still listed. It is then reset to the initial values instead of being made again, which
    // keeps pointers to it valid.
    PhysicsSdk::Material* material = PhysicsSdk::GetFirstMaterial(handles.physics);
    if (material == nullptr) {
        PhysicsSdk::CreateMaterial(handles.physics, Physics3DConstants::InitialDefaultFriction,
                                   Physics3DConstants::InitialDefaultFriction,
                                   Physics3DConstants::InitialDefaultRestitution);
    } else {
        PhysicsSdk::SetDynamicFriction(material, Physics3DConstants::InitialDefaultFriction);
        PhysicsSdk::SetStaticFriction(material, Physics3DConstants::InitialDefaultFriction);
        PhysicsSdk::SetRestitution(material, Physics3DConstants::InitialDefaultRestitution);
    }
}

void ReleaseScene()
{
    // Cloth lets go while the scene still exists. The controllers handle stays set on purpose of
    // the next CreateScene, which reads it as the sign that the new scene needs a manager.
    if (ClothInterface* cloth = GetClothInterface())
        cloth->ReleaseScene();
    PhysicsSdk::ReleaseScene(handles.scene);
    handles.scene = nullptr;
}

// ---- Frame hooks -----------------------------------------------------------------------------

void PreStepHook()
{
    // All three hooks test this flag, so an inactive frame neither simulates nor moves poses.
    if (!GetFrameActiveFlag())
        return;
    PhysicsManager* manager = PhysicsManager::Get();
    const TimeManager* time = TimeManager::Get();
    // PostStepHook may have left objects at interpolated poses, while a step has to start from the
    // physics poses. Without a fixed step due there is nothing to prepare for.
    if (manager != nullptr && time != nullptr && time->IsFixedStepDue())
        manager->RestorePhysicsPoses();
}

void StepHook()
{
    if (!GetFrameActiveFlag())
        return;
    if (PhysicsManager* manager = PhysicsManager::Get())
        manager->Simulate();
}

void PostStepHook()
{
    if (!GetFrameActiveFlag())
        return;
    // Unlike PreStepHook this does not ask whether a fixed step is due.
    if (PhysicsManager* manager = PhysicsManager::Get())
        manager->InterpolatePoses();
}

void OnSceneEvent()
{
    // The manager decides whether the scene is empty. If it recreates the scene, pointers taken
    // from GetScene earlier no longer hold.
    if (PhysicsManager* manager = PhysicsManager::Get())
        manager->RecreateSceneIfEmpty();
}

// ---- Registration ------------------------------------------------------------------------------

// One order for the sixteen classes, by persistent id; 56 and 57 are abstract.
void RegisterClasses()
{
    // The numbers are notes for the reader; the ids come from the classes, such as
    // MeshShapeCollider::PersistentId, which is 64.
    RigidBody3D::RegisterClass();           // 54
    PhysicsManager::RegisterClass();        // 55
    // A base class: it has to stay ahead of the shape colliders.
    Collider::RegisterClass();              // 56
    Joint3D::RegisterClass();               // 57
    HingeJoint3D::RegisterClass();          // 59
    MeshShapeCollider::RegisterClass();     // 64
    BoxShapeCollider::RegisterClass();      // 65
    ConstantForce3D::RegisterClass();       // 75
    PhysicsMaterial::RegisterClass();       // 134
    SphereShapeCollider::RegisterClass();   // 135
    CapsuleShapeCollider::RegisterClass();  // 136
    FixedJoint3D::RegisterClass();          // 138
    CapsuleController::RegisterClass();     // 143
    TwistSwingJoint3D::RegisterClass();     // 144
    SpringJoint3D::RegisterClass();         // 145
    SixAxisJoint::RegisterClass();          // 153
}

void RegisterTransfers()
{
    // Fifteen of the sixteen classes have an entry: Joint3D has none, while Collider, abstract as
    // well, has one. A new class needs a line here besides the one in RegisterClasses.
    ClassTransferTable::Register(RigidBody3D::typeRecord, ClassTransferRoutines<RigidBody3D>::routines);
    ClassTransferTable::Register(PhysicsManager::typeRecord, ClassTransferRoutines<PhysicsManager>::routines);
    ClassTransferTable::Register(Collider::typeRecord, ClassTransferRoutines<Collider>::routines);
    ClassTransferTable::Register(MeshShapeCollider::typeRecord, ClassTransferRoutines<MeshShapeCollider>::routines);
    ClassTransferTable::Register(BoxShapeCollider::typeRecord, ClassTransferRoutines<BoxShapeCollider>::routines);
    ClassTransferTable::Register(ConstantForce3D::typeRecord, ClassTransferRoutines<ConstantForce3D>::routines);
    ClassTransferTable::Register(HingeJoint3D::typeRecord, ClassTransferRoutines<HingeJoint3D>::routines);
    ClassTransferTable::Register(FixedJoint3D::typeRecord, ClassTransferRoutines<FixedJoint3D>::routines);
    ClassTransferTable::Register(TwistSwingJoint3D::typeRecord, ClassTransferRoutines<TwistSwingJoint3D>::routines);
    ClassTransferTable::Register(SpringJoint3D::typeRecord, ClassTransferRoutines<SpringJoint3D>::routines);
    ClassTransferTable::Register(SixAxisJoint::typeRecord, ClassTransferRoutines<SixAxisJoint>::routines);
    ClassTransferTable::Register(PhysicsMaterial::typeRecord, ClassTransferRoutines<PhysicsMaterial>::routines);
    ClassTransferTable::Register(SphereShapeCollider::typeRecord,
                                 ClassTransferRoutines<SphereShapeCollider>::routines);
    ClassTransferTable::Register(CapsuleShapeCollider::typeRecord,
                                 ClassTransferRoutines<CapsuleShapeCollider>::routines);
    ClassTransferTable::Register(CapsuleController::typeRecord, ClassTransferRoutines<CapsuleController>::routines);
}

void RegisterStatics()
{
    RegisterClasses();
    // The classes are registered at once, but bindings and transfers wait until their lists are
    // run. Without the callback object the classes are still registered and the other two are not.
    if (ModuleCallbacks* callbacks = ModuleCallbacks::Get()) {
        callbacks->Register<ModuleList::NativeBindingRegistration>(&Physics3DBindings::RegisterAll);
        callbacks->Register<ModuleList::ModuleInitialise>(&RegisterTransfers);
    }
}

}  // namespace Physics3D
