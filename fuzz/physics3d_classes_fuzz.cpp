// Fuzz target of the 3D physics classes read from object files: the physics manager, the
// physics material, the rigid body, the box, sphere and capsule colliders, the constant force
// and the fixed and hinge joints.
//
// Input: one selector byte, then the object's data (cut to whole 4-byte units). Selector bits
// 0-2 and 5 pick the class (0 manager, 1 material, 2 body, 3 box, 4 sphere, 5 capsule, 6 and 7
// the manager; with bit 5: 8 constant force, 9 fixed joint, 10 hinge joint, the rest the
// manager), bits 3-4 the context (0 native, 1 byte-swapped, 2 by name against the class's own
// tree, 3 the same with the data in the other byte order). Every object read is awoken with
// Bullet up — components on an active entity, beside a body (with a box collider for the
// constant force and the joints) — and the scene is stepped once; the manager's matrix must
// then have exactly 32 rows.

#include <cstddef>
#include <cstdint>

#include "core/containers/common_string_set.h"
#include "core/log/report_once.h"
#include "fuzz/fuzz_log_capture.h"
#include "fuzz/object_read_fuzz.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_manager.h"
#include "modules/physics3d/physics_material.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/capsule_shape_collider.h"
#include "modules/physics3d/constant_force_3d.h"
#include "modules/physics3d/fixed_joint_3d.h"
#include "modules/physics3d/hinge_joint_3d.h"
#include "modules/physics3d/sphere_shape_collider.h"
#include "objects/behaviour_update_list.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/object_destruction.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "runtime/runtime_classes.h"
#include "runtime/time_manager.h"
#include "serialize/class_transfer_registration.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 16;
constexpr int ClassCount = 11;

// Indices 6 and 7 keep the manager, as before the later classes came.
const TypeRecord* const Classes[ClassCount] = {
    &PhysicsManager::typeRecord,      &PhysicsMaterial::typeRecord,      &RigidBody3D::typeRecord,
    &BoxShapeCollider::typeRecord,    &SphereShapeCollider::typeRecord,  &CapsuleShapeCollider::typeRecord,
    &PhysicsManager::typeRecord,      &PhysicsManager::typeRecord,       &ConstantForce3D::typeRecord,
    &FixedJoint3D::typeRecord,        &HingeJoint3D::typeRecord};

struct Started {
    FieldTree* trees[ClassCount] = {};
    PhysicsManager* manager = nullptr;
};

// Once per process, as at start-up: the object system, the core, runtime and physics classes,
// the message matrix, the class callbacks (which start Bullet), the transfers, a time manager
// and the physics manager in their slots, and the stored tree of each class.
Started& StartOnce()
{
    static Started* started = [] {
        FuzzLog::Capture();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        RegisterRuntimeClasses();
        Physics3D::RegisterClasses();
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        GlobalManagerTable::InitialiseSlotTypes();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        RegisterRuntimeClassTransfers();
        Physics3D::RegisterTransfers();
        MessageTable::Get().BuildMatrix();
        static Started value;
        auto* time = static_cast<TimeManager*>(
            ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        value.manager = static_cast<PhysicsManager*>(
            ProduceObject(&PhysicsManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        SetGlobalManager(PhysicsManager::Slot, value.manager);
        for (int index = 0; index < ClassCount; ++index) {
            NativeObject* object = ProduceObject(Classes[index], 0, LabelCoreRecords, CreateMode::Normal);
            object->Reset();
            value.trees[index] = new FieldTree(LabelTempThread);
            FieldTree::BuildForObject(*object, *value.trees[index], 0);
            NativeObject::Destroy(object);
        }
        return &value;
    }();
    return *started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    Started& started = StartOnce();
    const uint8_t selector = data[0];
    const int picked = (selector & 7) | ((selector >> 2) & 8);
    const int classIndex = picked < ClassCount ? picked : 0;
    const int context = (selector >> 3) & 3;
    const FuzzReadContext kind = context >= 2   ? FuzzReadContext::ByName
                                 : context == 1 ? FuzzReadContext::Swapped
                                                : FuzzReadContext::Native;
    const size_t dataSize = (size - 1) & ~size_t(3);

    NativeObject* object = ProduceObject(Classes[classIndex], 0, LabelCoreRecords, CreateMode::Normal);
    if (object == nullptr)
        __builtin_trap();
    object->Reset();
    ReadObjectFromFuzzInput(*object, kind, started.trees[classIndex], context == 3, data + 1, dataSize);

    Entity* entity = nullptr;
    if (object->IsDerivedFrom(Component::typeRecord)) {
        entity = Entity::CreateWithComponents("Fuzzed", {"Transform"});
        if (object->IsDerivedFrom(Collider::typeRecord))
            Entity::AddComponentsByName(entity, {"Rigidbody"});
        else if (object->IsDerivedFrom(Joint3D::typeRecord) || object->IsDerivedFrom(ConstantForce3D::typeRecord))
            Entity::AddComponentsByName(entity, {"Rigidbody", "BoxCollider"});
        entity->AddComponentInternal(static_cast<Component*>(object));
    } else {
        object->OnLoaded(LoadMode::AfterRead);
    }
    if (object->IsDerivedFrom(PhysicsManager::typeRecord) &&
        static_cast<PhysicsManager*>(object)->GetLayerMatrix().Size() != 32)
        __builtin_trap();
    if (BehaviourUpdateList* fixedUpdate = BehaviourUpdateList::GetFixedUpdateList())
        fixedUpdate->Run();
    started.manager->Simulate();
    if (entity != nullptr)
        DestroyEntityHierarchy(entity);
    else
        NativeObject::Destroy(object);
    // Every input makes objects with new ids, so the once-only keys of the step's deferred
    // reports would only grow; the engine empties them at scene changes.
    ReportOnce::Clear();
    return 0;
}
