/*
 * Brings the 2D module up and down in two stages. The first stage enters class records and hands
 * three callbacks to the callback lists, and no world exists yet. The second runs when those
 * callbacks are called: the transfers are entered and the world is built in memory from the memory
 * manager, then published through the 2D interface slot. That slot is the only place the world
 * pointer is kept, so shutdown reads it back from there.
 */
#include "modules/physics2d/physics2d_module.h"

#include <new>

#include "core/memory/memory_manager.h"
#include "core/services/module_interface_slots.h"
#include "core/startup/module_callbacks.h"
#include "modules/physics2d/anchored_joint_component2d.h"
#include "modules/physics2d/area_effectors2d.h"
#include "modules/physics2d/collider2d.h"
#include "modules/physics2d/distance_joint_components2d.h"
#include "modules/physics2d/fluid_effector2d.h"
#include "modules/physics2d/fixed_friction_joint_components2d.h"
#include "modules/physics2d/hinge_joint_component2d.h"
#include "modules/physics2d/relative_target_joint_components2d.h"
#include "modules/physics2d/slider_joint_component2d.h"
#include "modules/physics2d/steady_force2d.h"
#include "modules/physics2d/surface_effectors2d.h"
#include "modules/physics2d/wheel_joint_component2d.h"
#include "modules/physics2d/physics2d_settings.h"
#include "modules/physics2d/physics2d_bindings.h"
#include "modules/physics2d/physics2d_world.h"
#include "modules/physics2d/physics2d_messages.h"
#include "modules/physics2d/physics_material2d.h"
#include "modules/physics2d/polygon_collider2d.h"
#include "modules/physics2d/primitive_colliders2d.h"
#include "modules/physics2d/rigid_body2d.h"
#include "objects/entity.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace Physics2D {

namespace {

// The comma fold registers the classes from left to right. Each class named must have a typeRecord
// and an instance of ClassTransferRoutines.
template <class... Classes>
void RegisterTransfers()
{
    (ClassTransferTable::Register(Classes::typeRecord, ClassTransferRoutines<Classes>::routines), ...);
}

}  // namespace

// The classes are registered before the callback lists are asked for, so a process without the
// lists still has the 2D types, but gets no bindings and no world from here.
void ModuleInit()
{
    RegisterClasses();
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    if (callbacks == nullptr)
        return;
    // These calls only store function pointers. The world must not be expected until the
    // initialise callback has run.
    callbacks->Register<ModuleList::NativeBindingRegistration>(&Physics2DBindings::RegisterAll);
    callbacks->Register<ModuleList::ModuleInitialise>(&CreateModuleWorld);
    callbacks->Register<ModuleList::ModuleShutdown>(&DestroyModuleWorld);
}

// Collider2D stands ahead of the collider kinds, JointComponent2D ahead of the other joints and
// Effector2D ahead of the other effectors. Keep a new kind below its base.
void RegisterClasses()
{
    // The colliders' and rigid body's handlers name the module's own messages.
    RegisterMessages();
    Physics2DSettings::RegisterClass();  // 19
    RigidBody2D::RegisterClass();        // 50
    PhysicsMaterial2D::RegisterClass();  // 62
    Collider2D::RegisterClass();         // 53
    CircleCollider2D::RegisterClass();   // 58
    CapsuleCollider2D::RegisterClass();  // 70
    PolygonCollider2D::RegisterClass();  // 60
    BoxCollider2D::RegisterClass();      // 61
    EdgeCollider2D::RegisterClass();     // 68
    JointComponent2D::RegisterClass();          // 230
    AnchoredJointComponent2D::RegisterClass();  // 229
    DistanceJointComponent2D::RegisterClass();  // 232
    FrictionJointComponent2D::RegisterClass();  // 256
    HingeJointComponent2D::RegisterClass();     // 233
    RelativeJointComponent2D::RegisterClass();  // 254
    SliderJointComponent2D::RegisterClass();    // 234
    SpringJointComponent2D::RegisterClass();    // 231
    TargetJointComponent2D::RegisterClass();    // 257
    FixedJointComponent2D::RegisterClass();     // 255
    WheelJointComponent2D::RegisterClass();     // 235
    FixedStepBehaviour2D::RegisterClass();      // 246
    SteadyForce2D::RegisterClass();             // 247
    Effector2D::RegisterClass();                // 248
    DirectionalEffector2D::RegisterClass();     // 249
    FluidEffector2D::RegisterClass();           // 253
    RadialEffector2D::RegisterClass();          // 250
    OneWayEffector2D::RegisterClass();          // 251
    ConveyorEffector2D::RegisterClass();        // 252
}

// Pairs each class record with the routines that serialise it. It runs from CreateModuleWorld,
// after RegisterClasses has dealt with the same records.
void RegisterClassTransfers()
{
    ClassTransferTable::Register(Physics2DSettings::typeRecord, ClassTransferRoutines<Physics2DSettings>::routines);
    ClassTransferTable::Register(RigidBody2D::typeRecord, ClassTransferRoutines<RigidBody2D>::routines);
    ClassTransferTable::Register(PhysicsMaterial2D::typeRecord, ClassTransferRoutines<PhysicsMaterial2D>::routines);
    ClassTransferTable::Register(Collider2D::typeRecord, ClassTransferRoutines<Collider2D>::routines);
    ClassTransferTable::Register(CircleCollider2D::typeRecord, ClassTransferRoutines<CircleCollider2D>::routines);
    ClassTransferTable::Register(CapsuleCollider2D::typeRecord, ClassTransferRoutines<CapsuleCollider2D>::routines);
    ClassTransferTable::Register(PolygonCollider2D::typeRecord, ClassTransferRoutines<PolygonCollider2D>::routines);
    ClassTransferTable::Register(BoxCollider2D::typeRecord, ClassTransferRoutines<BoxCollider2D>::routines);
    ClassTransferTable::Register(EdgeCollider2D::typeRecord, ClassTransferRoutines<EdgeCollider2D>::routines);
    RegisterTransfers<JointComponent2D, AnchoredJointComponent2D, DistanceJointComponent2D, FrictionJointComponent2D,
                      HingeJointComponent2D, RelativeJointComponent2D, SliderJointComponent2D, SpringJointComponent2D,
                      TargetJointComponent2D, FixedJointComponent2D, WheelJointComponent2D, SteadyForce2D, Effector2D,
                      DirectionalEffector2D, FluidEffector2D, RadialEffector2D, OneWayEffector2D, ConveyorEffector2D>();
}

// The world is built by placement new in a 16-byte aligned block, so plain delete must not be used
// on it. When the allocation fails, null is published and DestroyModuleWorld later has nothing to
// do.
void CreateModuleWorld()
{
    RegisterClassTransfers();
    void* storage = MemAlloc(sizeof(Physics2DWorld), 16, LabelPhysics2D, 0);
    Set2DPhysicsInterface(storage != nullptr ? new (storage) Physics2DWorld() : nullptr);
}

// The slot is cleared before the destructor runs, so code that asks for the interface during the
// teardown gets null and not a half-destroyed world. A second call finds null and returns.
void DestroyModuleWorld()
{
    Physics2DInterface* world = Get2DPhysicsInterface();
    if (world == nullptr)
        return;
    Set2DPhysicsInterface(nullptr);
    // The destructor is called through the interface type, so it has to be virtual for the
    // Physics2DWorld part to be torn down as well. The label given to MemFree matches the one used
    // for the allocation.
    world->~Physics2DInterface();
    MemFree(world, LabelPhysics2D);
}

}  // namespace Physics2D
