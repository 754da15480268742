// Fuzz target of the 3D physics classes read from object files: the physics manager, the
// physics material, the rigid body, the box, sphere, capsule and mesh colliders, the constant
// force, the fixed, hinge, spring, six-axis and twist-swing joints and the character controller.
//
// Input: one selector byte, then the object's data (cut to whole 4-byte units). Selector bits
// 0-2 and 5 pick the class (0 manager, 1 material, 2 body, 3 box, 4 sphere, 5 capsule, 6 and 7
// the manager; with bit 5: 8 constant force, 9 fixed joint, 10 hinge joint, 11 spring joint,
// 12 six-axis joint, 13 twist-swing joint, and 14 and 15 the six-axis and twist-swing joints
// again, read by name against their version-1 form, which kept each limit's softness inside
// it); bit 6 picks 16 the mesh collider, 17 the character controller, which also makes one move, 18 the wheel collider, whose vehicle then takes one update, 19 the terrain collider, pointed at the one terrain of a fake terrain module (a small height field and trees of a box prototype), and 20 the cloth, whose settings are then applied and which takes two late updates (no skinned renderer: it makes no SDK cloth); bits 3-4 the context (0 native, 1 byte-swapped, 2 by name against the class's own
// tree, 3 the same with the data in the other byte order). Every object read is awoken with
// Bullet up — components on an active entity, beside a body (with a box collider for the
// constant force and the joints) — and the scene is stepped once; the manager's matrix must
// then have exactly 32 rows.

#include <cstddef>
#include <cstdint>

#include "core/containers/common_string_block.h"
#include "core/containers/common_string_set.h"
#include "core/log/report_once.h"
#include "core/services/module_interface_slots.h"
#include "core/services/physics3d_module_interface.h"
#include "core/services/terrain_interface.h"
#include "core/services/terrain_tree_records.h"
#include "core/startup/global_run_flag.h"
#include "fuzz/fuzz_log_capture.h"
#include "fuzz/object_read_fuzz.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_manager.h"
#include "modules/physics3d/physics_material.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/capsule_controller.h"
#include "modules/physics3d/capsule_shape_collider.h"
#include "modules/physics3d/cloth.h"
#include "modules/physics3d/cloth_system.h"
#include "modules/physics3d/constant_force_3d.h"
#include "modules/physics3d/fixed_joint_3d.h"
#include "modules/physics3d/hinge_joint_3d.h"
#include "modules/physics3d/mesh_shape_collider.h"
#include "modules/physics3d/six_axis_joint.h"
#include "modules/physics3d/spring_joint_3d.h"
#include "modules/physics3d/twist_swing_joint_3d.h"
#include "modules/physics3d/vehicle_system.h"
#include "modules/physics3d/wheel_collider.h"
#include "modules/physics3d/sphere_shape_collider.h"
#include "modules/physics3d/terrain_collider.h"
#include "modules/physics3d/terrain_collider_module.h"
#include "objects/transform/transform.h"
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
#include "serialize/field_tree_builder.h"
#include "serialize/field_visitors/field_tree_visitor.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 16;
constexpr int ClassCount = 21;
constexpr int OlderSixAxisIndex = 14;
constexpr int OlderTwistSwingIndex = 15;

// Indices 6 and 7 keep the manager, as before the later classes came.
const TypeRecord* const Classes[ClassCount] = {
    &PhysicsManager::typeRecord,      &PhysicsMaterial::typeRecord,      &RigidBody3D::typeRecord,
    &BoxShapeCollider::typeRecord,    &SphereShapeCollider::typeRecord,  &CapsuleShapeCollider::typeRecord,
    &PhysicsManager::typeRecord,      &PhysicsManager::typeRecord,       &ConstantForce3D::typeRecord,
    &FixedJoint3D::typeRecord,        &HingeJoint3D::typeRecord,         &SpringJoint3D::typeRecord,
    &SixAxisJoint::typeRecord,        &TwistSwingJoint3D::typeRecord,    &SixAxisJoint::typeRecord,
    &TwistSwingJoint3D::typeRecord,   &MeshShapeCollider::typeRecord,    &CapsuleController::typeRecord,
    &WheelCollider::typeRecord,       &TerrainCollider::typeRecord,     &Cloth::typeRecord};

// A drive as version 1 stored it.
struct OlderDrive {
    static constexpr const char* TypeName = "JointDrive";
    static constexpr int32_t Version = 1;
    static constexpr uint32_t MinimumStreamSize = 12;
    float spring = 0.0f, damper = 0.0f, maxForce = 0.0f;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("positionSpring", spring);
        visitor.Float("positionDamper", damper);
        visitor.Float("maximumForce", maxForce);
    }
};

// The version-1 six-axis joint: its axis, motions, limits (softness inside) and drives.
struct OlderSixAxisForm {
    Vector3f secondaryAxis{0.0f, 1.0f, 0.0f};
    int32_t motions[6] = {};
    OlderJointLimit limits[5];
    OlderDrive drives[6];
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Floats("m_SecondaryAxis", FieldList::Vector3Type,
                       {&secondaryAxis.x, &secondaryAxis.y, &secondaryAxis.z}, FieldList::Vector3Names);
        const char* motionNames[6] = {"m_XMotion",       "m_YMotion",       "m_ZMotion",
                                      "m_AngularXMotion", "m_AngularYMotion", "m_AngularZMotion"};
        for (int i = 0; i < 6; ++i)
            visitor.Int32(motionNames[i], motions[i]);
        const char* limitNames[5] = {"m_LinearLimit", "m_LowAngularXLimit", "m_HighAngularXLimit", "m_AngularYLimit",
                                     "m_AngularZLimit"};
        for (int i = 0; i < 5; ++i)
            visitor.Record(limitNames[i], limits[i]);
        const char* driveNames[6] = {"m_XDrive",        "m_YDrive",         "m_ZDrive",
                                     "m_AngularXDrive", "m_AngularYZDrive", "m_SlerpDrive"};
        for (int i = 0; i < 6; ++i)
            visitor.Record(driveNames[i], drives[i]);
    }
};

// The version-1 twist-swing joint: its swing axis and four limits, softness inside.
struct OlderTwistSwingForm {
    Vector3f swingAxis{0.0f, 1.0f, 0.0f};
    OlderJointLimit limits[4];
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Floats("m_SwingAxis", FieldList::Vector3Type, {&swingAxis.x, &swingAxis.y, &swingAxis.z},
                       FieldList::Vector3Names);
        const char* names[4] = {"m_LowTwistLimit", "m_HighTwistLimit", "m_Swing1Limit", "m_Swing2Limit"};
        for (int i = 0; i < 4; ++i)
            visitor.Record(names[i], limits[i]);
    }
};

template <class Form>
FieldTree* BuildOlderTree(const char* className)
{
    static Form form;
    auto* tree = new FieldTree(LabelTempThread);
    FieldTreeBuilder builder(*tree, 0, &form, sizeof(Form));
    builder.BeginField(CommonString::Root, className, &form, 0);
    builder.SetVersion(1);
    FieldVisitors::FieldTreeVisitor<FieldTreeBuilder> visitor{builder};
    form.Fields(visitor);
    builder.EndField();
    return tree;
}

// One terrain: a 3 x 3 heightmap over 30 x 30 units, its height field made through the physics
// module on the first request, and 30 trees of one prototype.
class FakeTerrain final : public TerrainInterface {
public:
    NativeObject* data = nullptr;
    int32_t prototype = 0;
    TreePlacement trees[30];
    PhysicsShapeHandle heightField = 0;

    bool SampleHeight(NativeObject*, const Vector3f&, const Vector3f&, float&) const override { return false; }
    PhysicsShapeHandle GetHeightField(NativeObject* terrainData) override
    {
        if (terrainData != data)
            return 0;
        if (heightField == 0) {
            const uint32_t words[9] = {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000};
            PhysicsHeightFieldDesc desc;
            desc.rows = 3;
            desc.columns = 3;
            desc.samples = words;
            heightField = GetPhysics3DInterface()->CreateHeightField(desc);
        }
        return heightField;
    }
    bool GetHeightmapSize(NativeObject* terrainData, Vector3f& out) const override
    {
        out = Vector3f{30.0f, 5.0f, 30.0f};
        return terrainData == data;
    }
    bool GetHeightmapScale(NativeObject* terrainData, Vector3f& out) const override
    {
        out = Vector3f{15.0f, 5.0f, 15.0f};
        return terrainData == data;
    }
    bool GetTreeView(NativeObject* terrainData, TerrainTreeView& out) const override
    {
        out.prototypeTemplateIds = &prototype;
        out.prototypeCount = 1;
        out.instances = trees;
        out.instanceCount = 30;
        return terrainData == data;
    }
};

struct Started {
    FieldTree* trees[ClassCount] = {};
    PhysicsManager* manager = nullptr;
    FakeTerrain terrain;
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
        Vehicles::RegisterClasses();
        TerrainColliders::RegisterClasses();
        ClothSystems::RegisterClasses();
        TypeRegistry::Finalise();
        MessageTable::Get().Initialise(NativeObject::typeRecord);
        GlobalManagerTable::InitialiseSlotTypes();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        RegisterRuntimeClassTransfers();
        Physics3D::RegisterTransfers();
        Vehicles::RegisterTransfers();
        TerrainColliders::RegisterTransfers();
        ClothSystems::RegisterTransfers();
        MessageTable::Get().BuildMatrix();
        Vehicles::Initialise();
        TerrainColliders::Initialise();
        ClothSystems::Initialise();
        SetGlobalFlag(true);
        static Started value;
        auto* time = static_cast<TimeManager*>(
            ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        value.manager = static_cast<PhysicsManager*>(
            ProduceObject(&PhysicsManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        SetGlobalManager(PhysicsManager::Slot, value.manager);
        for (int index = 0; index < ClassCount; ++index) {
            if (index == OlderSixAxisIndex || index == OlderTwistSwingIndex)
                continue;
            NativeObject* object = ProduceObject(Classes[index], 0, LabelCoreRecords, CreateMode::Normal);
            object->Reset();
            value.trees[index] = new FieldTree(LabelTempThread);
            FieldTree::BuildForObject(*object, *value.trees[index], 0);
            NativeObject::Destroy(object);
        }
        value.terrain.data = ProduceObject(&PhysicsMaterial::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
        Entity* tree = Entity::CreateWithComponents("Tree", {"Transform"});
        Entity* trunk = Entity::CreateWithComponents("Trunk", {"Transform", "BoxCollider"});
        Transform::SetParent(trunk->GetTransform(), tree->GetTransform(), Transform::KeepWorldPose);
        tree->SetActive(false);
        value.terrain.prototype = tree->GetInstanceId();
        for (int i = 0; i < 30; ++i) {
            TreePlacement& placement = value.terrain.trees[i];
            placement.position[0] = float(i) / 30.0f;
            placement.position[1] = 0.5f;
            placement.position[2] = float(i % 7) / 7.0f;
            placement.widthScale = 1.0f + float(i % 3);
            placement.heightScale = 1.0f;
        }
        SetTerrainManagerSlot(&value.terrain);
        value.trees[OlderSixAxisIndex] = BuildOlderTree<OlderSixAxisForm>("ConfigurableJoint");
        value.trees[OlderTwistSwingIndex] = BuildOlderTree<OlderTwistSwingForm>("CharacterJoint");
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
    const int picked = (selector & 7) | ((selector >> 2) & 8) | ((selector >> 2) & 16);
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
    if (object->IsDerivedFrom(CapsuleController::typeRecord))
        static_cast<CapsuleController*>(object)->Move(Vector3f{1.0f, -1.0f, 0.5f});
    if (object->IsDerivedFrom(WheelCollider::typeRecord)) {
        auto* wheel = static_cast<WheelCollider*>(object);
        wheel->SetMotorTorque(100.0f);
        wheel->SetSteerAngle(20.0f);
        WheelGroundHit hit;
        wheel->GetGroundHit(hit);
    }
    if (object->IsDerivedFrom(TerrainCollider::typeRecord)) {
        auto* terrain = static_cast<TerrainCollider*>(object);
        terrain->SetTerrainData(started.terrain.data->GetInstanceId());
        terrain->RefreshShape(false);
    }
    if (object->IsDerivedFrom(Cloth::typeRecord)) {
        auto* cloth = static_cast<Cloth*>(object);
        cloth->ApplySettings();
        cloth->SetEnabledFading(false, 0.5f);
        cloth->LateUpdateWith(0.25f, 4.0f);
        cloth->LateUpdateWith(0.25f, 4.0f);
        const ClothCoefficient coefficients[2] = {};
        cloth->SetCoefficients(coefficients, 2);
    }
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
