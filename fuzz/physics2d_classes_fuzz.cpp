// Fuzz target of the 2D physics classes' readers: the settings, the rigid body, the material,
// the box, circle, capsule, edge and polygon colliders, the nine joints, the steady force and
// the five effectors, each read by the native or the byte-swapped stream read or by name
// against the class's own field tree (at its version or as version-1 data), then awoken as a
// load awakes it and the world stepped once.
//
// Input: one byte of options, then the object's data, read over exactly its range from a
// buffer of exactly its size. The class is (options & 7) | ((options >> 2) & 0x18), modulo
// the class count, in the order of Classes below; (options >> 3) & 3 the context (native,
// swapped, by name, by name of version-1 data); bit 0x80 takes by-name data as stored in the
// other byte order.
// Components are read into a component of an active entity without their owner reference, as
// copies between objects are.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/containers/common_string_set.h"
#include "core/log/log.h"
#include "fuzz/object_read_fuzz.h"
#include "modules/physics2d/area_effectors2d.h"
#include "modules/physics2d/distance_joint_components2d.h"
#include "modules/physics2d/fixed_friction_joint_components2d.h"
#include "modules/physics2d/fluid_effector2d.h"
#include "modules/physics2d/hinge_joint_component2d.h"
#include "modules/physics2d/physics2d_module.h"
#include "modules/physics2d/physics2d_settings.h"
#include "modules/physics2d/physics2d_world.h"
#include "modules/physics2d/physics_material2d.h"
#include "modules/physics2d/polygon_collider2d.h"
#include "modules/physics2d/primitive_colliders2d.h"
#include "modules/physics2d/relative_target_joint_components2d.h"
#include "modules/physics2d/rigid_body2d.h"
#include "modules/physics2d/slider_joint_component2d.h"
#include "modules/physics2d/steady_force2d.h"
#include "modules/physics2d/surface_effectors2d.h"
#include "modules/physics2d/wheel_joint_component2d.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/message_table.h"
#include "objects/object_destruction.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/field_tree.h"
#include "serialize/transfer_flags.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;
constexpr uint32_t CopyFlags = FieldList::CopyingBetweenObjects;

bool QuietPrint(int32_t, const char*, va_list) { return false; }
void IgnoreReport(const char*, int32_t, const char*, int32_t, uint32_t, int32_t, uint32_t, uint32_t) {}

struct ClassEntry {
    const TypeRecord* record;
    const char* componentName;  // null for the settings and the material
};

const ClassEntry Classes[] = {
    {&Physics2DSettings::typeRecord, nullptr}, {&RigidBody2D::typeRecord, "RigidBody2D"},
    {&PhysicsMaterial2D::typeRecord, nullptr}, {&BoxCollider2D::typeRecord, "BoxCollider2D"},
    {&CircleCollider2D::typeRecord, "CircleCollider2D"}, {&CapsuleCollider2D::typeRecord, "CapsuleCollider2D"},
    {&EdgeCollider2D::typeRecord, "EdgeCollider2D"}, {&PolygonCollider2D::typeRecord, "PolygonCollider2D"},
    {&DistanceJointComponent2D::typeRecord, "DistanceJointComponent2D"},
    {&SpringJointComponent2D::typeRecord, "SpringJointComponent2D"},
    {&HingeJointComponent2D::typeRecord, "HingeJointComponent2D"},
    {&SliderJointComponent2D::typeRecord, "SliderJointComponent2D"},
    {&WheelJointComponent2D::typeRecord, "WheelJointComponent2D"},
    {&FixedJointComponent2D::typeRecord, "FixedJointComponent2D"},
    {&FrictionJointComponent2D::typeRecord, "FrictionJointComponent2D"},
    {&RelativeJointComponent2D::typeRecord, "RelativeJointComponent2D"},
    {&TargetJointComponent2D::typeRecord, "TargetJointComponent2D"},
    {&SteadyForce2D::typeRecord, "SteadyForce2D"},
    {&DirectionalEffector2D::typeRecord, "DirectionalEffector2D"},
    {&RadialEffector2D::typeRecord, "RadialEffector2D"},
    {&FluidEffector2D::typeRecord, "FluidEffector2D"},
    {&OneWayEffector2D::typeRecord, "OneWayEffector2D"},
    {&ConveyorEffector2D::typeRecord, "ConveyorEffector2D"},
};
constexpr uint32_t ClassCount = sizeof(Classes) / sizeof(Classes[0]);

// Once per process: the object model with the core classes and the module, its world and its
// holder, the class transfers and the message matrix, and settings in their slot.
void StartOnce()
{
    static const bool started = [] {
        Log::SetPrintHook(&QuietPrint);
        Log::SetReportHook(&IgnoreReport);
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        Physics2D::RegisterClasses();
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        GlobalManagerTable::InitialiseSlotTypes();
        Physics2D::CreateModuleWorld();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        TypeRegistry::RunPostInitialise();
        MessageTable::Get().BuildMatrix();
        auto* settings = static_cast<Physics2DSettings*>(
            ProduceObject(&Physics2DSettings::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        settings->Reset();
        SetGlobalManager(Physics2DSettings::GlobalManagerSlot, settings);
        return true;
    }();
    (void)started;
}

// The class's stored tree, built once from a fresh object of it; as version-1 data, the same
// tree with its root at version 1.
FieldTree& TreeOf(uint32_t index, NativeObject& object, bool firstVersion)
{
    static FieldTree* trees[2][ClassCount] = {};
    FieldTree*& tree = trees[firstVersion ? 1 : 0][index];
    if (tree == nullptr) {
        tree = new FieldTree(LabelTempThread);
        FieldTree::BuildForObject(object, *tree, CopyFlags);
        if (firstVersion)
            tree->Root().Node().version = 1;
    }
    return *tree;
}

void Read(NativeObject& object, uint32_t index, uint8_t options, const uint8_t* data, size_t size)
{
    const uint32_t context = (options >> 3) & 3u;
    const bool byName = context >= 2;
    ReadObjectFromFuzzInput(object, byName ? FuzzReadContext::ByName : static_cast<FuzzReadContext>(context),
                            byName ? &TreeOf(index, object, context == 3) : nullptr, (options & 0x80) != 0, data,
                            size, CopyFlags);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    StartOnce();
    const uint8_t options = data[0];
    const uint32_t index = ((options & 7u) | ((options >> 2) & 0x18u)) % ClassCount;
    const ClassEntry& entry = Classes[index];
    if (entry.componentName == nullptr) {
        NativeObject* object = ProduceObject(entry.record, 0, LabelCoreRecords, CreateMode::Normal);
        if (object == nullptr)
            __builtin_trap();
        object->Reset();
        Read(*object, index, options, data + 1, size - 1);
        object->AfterRead();
        object->OnLoaded(LoadMode::AfterRead);
        Physics2DWorld::Get()->FixedStep();
        NativeObject::Destroy(object);
        // The engine's tuning and gravity are process-wide: the slot's settings take them back.
        Physics2DSettings* settings = Physics2DSettings::Get();
        settings->WriteEngineTuning();
        settings->ApplyGravity();
        return 0;
    }
    // A ground to land on, and the read component on an entity of its own.
    Entity* ground = Entity::CreateWithComponents("ground", {"Transform", "BoxCollider2D"});
    Entity* entity = Entity::CreateWithComponents("read", {"Transform", entry.componentName});
    Component* component = entity->QueryComponentByTypeRange(*entry.record);
    if (ground == nullptr || component == nullptr)
        __builtin_trap();
    Read(*component, index, options, data + 1, size - 1);
    component->AfterRead();
    component->OnLoaded(LoadMode::AfterRead);
    component->OnLoaded(LoadMode::InPlace);
    if (component->IsDerivedFrom(FixedStepBehaviour2D::typeRecord))
        static_cast<FixedStepBehaviour2D*>(component)->FixedUpdate();
    Physics2DWorld::Get()->FixedStep();
    DestroyObjectChecked(entity, false);
    DestroyObjectChecked(ground, false);
    Physics2DWorld::Get()->FixedStep();
    return 0;
}
