/*
 * Gives a terrain its height-field shape and, beside it, static actors that carry the colliders of
 * its trees. Create drops whatever exists, attaches the height field and then builds the trees,
 * which copy their filter data, flags and contact offset from the terrain's shape and so need it
 * first. For the trees, collider records are gathered per prototype, then each placed tree adds
 * its shapes to the actor of the grid cell it stands in. All tree actors sit at the terrain's own
 * pose and hold the tree offsets in their shapes, so moving the terrain means setting one pose on
 * each.
 */
#include "modules/physics3d/terrain_collider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/log/report.h"
#include "core/services/module_interface_slots.h"
#include "core/services/terrain_interface.h"
#include "core/services/terrain_tree_records.h"
#include "core/startup/global_run_flag.h"
#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/capsule_shape_collider.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/sphere_shape_collider.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/non_object_types.h"
#include "objects/transform/transform.h"
#include "serialize/transfer_rename.h"

namespace {

// The tree shapes' flags: simulation, scene queries and visualisation.
constexpr uint32_t TreeShapeFlags =
    PhysicsSdk::ShapeSimulation | PhysicsSdk::ShapeSceneQuery | PhysicsSdk::ShapeVisualisation;

void ReportAbout(const NativeObject* context, const char* text, uint32_t mode)
{
    // Longer messages are cut to fit the buffer; snprintf still terminates them.
    char message[256];
    if (context != nullptr)
        std::snprintf(message, sizeof(message), "%s (%s)", text, context->GetName());
    else
        std::snprintf(message, sizeof(message), "%s", text);
    Report(message, 0, __FILE__, __LINE__, mode, context != nullptr ? context->GetInstanceId() : 0, 0, 0);
}

void HandleTerrainChanged(NativeObject* receiver, int32_t, MessageData* data)
{
    static_cast<TerrainCollider*>(receiver)->OnTerrainChanged(static_cast<int32_t>(data->AsInteger()));
}

bool IsFinite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A normalised tree coordinate as a cell index along one side; not-a-number counts as 0.
int32_t CellAlong(float normalised, int32_t side)
{
    // With a side of 4, 0.6 gives cell 2. A coordinate of 1 would give 4, one past the end, so the
    // result is capped at side - 1.
    const float clamped = normalised >= 0.0f ? std::min(normalised, 1.0f) : 0.0f;
    return std::min(int32_t(float(side) * clamped), side - 1);
}

// A checked downcast: null for a null component or one of another type, which lets callers chain
// it in if conditions.
template <class T>
T* As(Component* component)
{
    return component != nullptr && component->IsDerivedFrom(T::typeRecord) ? static_cast<T*>(component) : nullptr;
}

}  // namespace

void TerrainCollider::RegisterClass()
{
    RegisterNativeClass<TerrainCollider, Collider>(ClassName, {.flags = 256, .initialise = &InitialiseClass});
}

void TerrainCollider::InitialiseClass()
{
    // Data stored under the former field name is still read into enableTreeColliders.
    TransferRename::RegisterRenamedField(typeRecord.name, FormerTreeCollidersName, "enableTreeColliders");
    MessageTable::Get().RegisterHandler(typeRecord, TerrainChangedMessage, &HandleTerrainChanged,
                                        GetNonObjectTypeRecord(NonObjectTypeId::Integer));
}

TerrainCollider::TerrainCollider(MemoryLabel label, CreateMode mode) : Collider(label, mode), treeActors(label) {}

// This frees the array alone; the actors in it are released by ReleaseTreeActors, which
// ReleaseShape calls.
TerrainCollider::~TerrainCollider() { treeActors.ClearAndFree(); }

void TerrainCollider::SetTrigger(bool value)
{
    // The request is refused with a warning and no state changes; false needs no work.
    if (value)
        ReportAbout(this, "Terrain colliders cannot be triggers", ReportMode::Warning);
}

int32_t TerrainCollider::TreeGridSide(uint32_t treeCount)
{
    // The nearest integer, halves going up.
    return int32_t(std::floor(std::sqrt(double(treeCount) * double(TreeCellFactor)) + 0.5));
}

PhysicsSdk::Pose TerrainCollider::TerrainPose() const
{
    // Only the position is taken over. The rotation keeps its default, so turning the transform
    // does not turn the terrain.
    PhysicsSdk::Pose pose;
    if (Transform* transform = GetOwnTransform()) {
        const Vector3f p = transform->GetPosition();
        pose.p = PhysicsSdk::Vec3{p.x, p.y, p.z};
    }
    return pose;
}

// ---- The height-field shape ------------------------------------------------------------------

void TerrainCollider::Create(const RigidBody3D* excludedBody)
{
    // Releasing comes before the checks, so a collider that is disabled, inactive or without data
    // ends up with no shape instead of a stale one.
    ReleaseShape();
    Entity* entity = GetEntity();
    NativeObject* data = GetTerrainData();
    TerrainInterface* terrain = GetTerrainManagerSlot();
    if (data == nullptr || entity == nullptr || !entity->IsActive() || !GetEnabled() || terrain == nullptr)
        return;
    auto* heightField = reinterpret_cast<PhysicsSdk::HeightField*>(terrain->GetHeightField(data));
    Vector3f size, scale;
    if (heightField == nullptr || !terrain->GetHeightmapSize(data, size) || !terrain->GetHeightmapScale(data, scale))
        return;
    // Kept for MapHitToTextureCoord, which multiplies by it for each hit instead of asking the
    // terrain for its size.
    reciprocalSize = Vector3f{1.0f / size.x, 1.0f / size.y, 1.0f / size.z};

    PhysicsSdk::Geometry geometry;
    geometry.kind = PhysicsSdk::GeometryKind::HeightField;
    geometry.heightField = heightField;
    geometry.heightScale = scale.y / TerrainHeightSampleNormaliser;
    geometry.rowScale = scale.x;
    geometry.columnScale = scale.z;
    AttachShape(geometry, excludedBody);
    if (shape == nullptr)
        return;
    // The node is linked only once a shape exists, and ReleaseShape unlinks it again, so the
    // data's list of users holds colliders that use its height field.
    terrain->LinkHeightFieldUser(data, *this);
    // This must stay after AttachShape: CreateTreeShapes reads the filter data, flags and offsets
    // of the terrain's shape without a null test.
    if (enableTreeColliders != 0 && GetGlobalFlag())
        CreateTreeColliders();
}

void TerrainCollider::RefreshShape(bool)
{
    // The argument is ignored, as a refresh is always a full rebuild, trees included.
    Create(nullptr);
}

void TerrainCollider::SetTerrainData(int32_t instanceId)
{
    if (instanceId == terrainData.instanceId)
        return;
    terrainData.instanceId = instanceId;
    // The new id is stored first because Create looks the data up again. If that lookup gives
    // null, the old shape is still released.
    Create(nullptr);
}

void TerrainCollider::OnTerrainChanged(int32_t flags)
{
    // Other change flags are ignored here, and nothing is rebuilt after the drop; a later Create
    // has to do that.
    if (flags == DropShapeChange)
        ReleaseShape();
}

void TerrainCollider::ReleaseShape()
{
    Collider::ReleaseShape();
    // The trees go with the terrain's shape, since their settings were copied from it, and a
    // following Create would otherwise overwrite the array while its actors still existed.
    ReleaseTreeActors();
    ListNode::Unlink(UserNode());
}

void TerrainCollider::WillDestroy()
{
    ListNode::Unlink(UserNode());
    Collider::WillDestroy();
}

void TerrainCollider::OnTransformChanged(uint32_t bits)
{
    CheckBodyChanged(bits);
    if (shape == nullptr)
        return;
    // Under a body the shape follows the body; only the collider's own actor is placed here.
    if (GetAttachedRigidBody() != nullptr)
        PlaceOnBody(bits);
    else
        UpdateStaticPose();
}

void TerrainCollider::UpdateStaticPose()
{
    if (shape == nullptr)
        return;
    const PhysicsSdk::Pose pose = TerrainPose();
    // Under a rigid body the shape's actor is the body's, and setting its pose here would move the
    // body to the terrain's position.
    if (GetAttachedRigidBody() == nullptr)
        PhysicsSdk::SetGlobalPose(PhysicsSdk::GetActor(shape), pose, true);
    // Cells in which no tree was placed stay null and are skipped.
    for (PhysicsSdk::Actor* actor : treeActors)
        if (actor != nullptr)
            PhysicsSdk::SetGlobalPose(actor, pose, true);
}

bool TerrainCollider::MapHitToTextureCoord(const Vector2f&, const Vector3f& point, int32_t, int32_t,
                                           Vector2f& out) const
{
    Transform* transform = GetOwnTransform();
    if (transform == nullptr)
        return false;
    // Height plays no part. With the origin at x = 10 and a size of 100, a hit at x = 60 gives
    // 0.5. The result is not clamped, so points beyond the terrain fall outside 0 to 1.
    const Vector3f origin = transform->GetPosition();
    out = Vector2f{(point.x - origin.x) * reciprocalSize.x, (point.z - origin.z) * reciprocalSize.z};
    return true;
}

// ---- Trees -------------------------------------------------------------------------------------

void TerrainCollider::ReleaseTreeActors()
{
    for (PhysicsSdk::Actor* actor : treeActors)
        if (actor != nullptr)
            PhysicsSdk::ReleaseActor(actor);
    // Emptying the array keeps a second call from releasing the same actors again.
    treeActors.ClearAndFree();
}

void TerrainCollider::GatherTreeColliders(int32_t prototypeId, TreeColliderRecords& out) const
{
    // The id may no longer resolve, or may name something other than an entity; the prototype then
    // adds no records and its trees get no shapes.
    NativeObject* object = ObjectRef::Dereference(prototypeId);
    if (object == nullptr || !object->IsDerivedFrom(Entity::typeRecord))
        return;
    Entity* prefab = static_cast<Entity*>(object);
    Transform* root = prefab->GetTransform();
    if (root == nullptr)
        return;
    DynamicArray<Component*> colliders(LabelTempThread);
    prefab->CollectComponentsInHierarchy(true, Collider::typeRecord, colliders);
    for (Component* component : colliders) {
        Collider* collider = static_cast<Collider*>(component);
        Entity* owner = collider->GetEntity();
        if (!collider->GetEnabled() || owner == nullptr || !owner->IsActiveSelf())
            continue;
        // This list must match the kinds CreateTreeShapes can build: its last branch casts to a
        // sphere without a test, so another kind let through here would be misread.
        const bool primitive = As<BoxShapeCollider>(collider) != nullptr ||
                               As<CapsuleShapeCollider>(collider) != nullptr ||
                               As<SphereShapeCollider>(collider) != nullptr;
        if (!primitive) {
            char text[160];
            std::snprintf(text, sizeof(text), "Tree colliders must be box, capsule or sphere colliders; a %s is skipped",
                          collider->GetTypeRecord()->name);
            ReportAbout(prefab, text, ReportMode::Warning);
            continue;
        }
        TreeColliderRecord record;
        record.collider = collider;
        // A pose that is not finite is reported by the computation; such a collider is skipped.
        if (!collider->ComputeLocalPose(*root, record.position, record.rotation))
            continue;
        record.layer = owner->GetLayer();
        out.PushBack(record);
    }
}

void TerrainCollider::CreateTreeColliders()
{
    TerrainInterface* terrain = GetTerrainManagerSlot();
    NativeObject* data = GetTerrainData();
    TerrainTreeView trees;
    Vector3f size;
    if (terrain == nullptr || data == nullptr || !terrain->GetTreeView(data, trees) ||
        !terrain->GetHeightmapSize(data, size) || trees.instanceCount == 0)
        return;

    // One list of records per prototype, in one array with each prototype's first record.
    TreeColliderRecords records(LabelTempThread);
    DynamicArray<uint32_t> firsts(LabelTempThread);
    // The extra entry closes the last range, so the records of prototype p run from firsts[p] up
    // to firsts[p + 1]. Prototypes with 2, 0 and 1 records give 0, 2, 2, 3, and the middle range
    // is empty.
    firsts.Resize(trees.prototypeCount + 1);
    for (uint32_t p = 0; p < trees.prototypeCount; ++p) {
        firsts[p] = records.Size();
        GatherTreeColliders(trees.prototypeTemplateIds[p], records);
    }
    firsts[trees.prototypeCount] = records.Size();
    if (records.Empty())
        return;

    const int32_t side = TreeGridSide(trees.instanceCount);
    // Too few trees for one cell: none may be indexed.
    if (side <= 0)
        return;
    // Null marks a cell without an actor yet, so the zero fill is what lets the loop create actors
    // on demand.
    treeActors.ResizeZeroFilled(uint32_t(side) * uint32_t(side), treeActors.Label());
    const PhysicsSdk::Pose pose = TerrainPose();
    PhysicsSdk::Material* material = GetSdkMaterial();
    // With no material of its own, the collider falls back to the SDK's first one, which all its
    // tree shapes then share.
    if (material == nullptr)
        material = PhysicsSdk::GetFirstMaterial(Physics3D::GetSdk());

    for (uint32_t i = 0; i < trees.instanceCount; ++i) {
        const TreePlacement& tree = trees.instances[i];
        // The index comes from the terrain data and must be checked before it is used in firsts.
        if (tree.prototypeIndex < 0 || uint32_t(tree.prototypeIndex) >= trees.prototypeCount)
            continue;
        const uint32_t first = firsts[uint32_t(tree.prototypeIndex)];
        const uint32_t end = firsts[uint32_t(tree.prototypeIndex) + 1];
        // Tree positions are fractions of the terrain's size; this turns them into offsets from
        // its origin.
        const float position[3] = {size.x * tree.position[0], size.y * tree.position[1], size.z * tree.position[2]};
        // A tree placed off the number line is left out rather than given a shape nowhere.
        if (first == end || !IsFinite(Vector3f{position[0], position[1], position[2]}) ||
            !std::isfinite(tree.widthScale) || !std::isfinite(tree.heightScale))
            continue;
        // Rows follow z and columns follow x. With a side of 4, x = 0.6 and z = 0.3 give column 2
        // and row 1, so cell 4 * 1 + 2 = 6.
        const uint32_t cell =
            uint32_t(side * CellAlong(tree.position[2], side) + CellAlong(tree.position[0], side));
        if (treeActors[cell] == nullptr) {
            PhysicsSdk::Actor* actor = PhysicsSdk::CreateStaticActor(Physics3D::GetSdk(), pose);
            if (actor == nullptr) {
                ReportAbout(this, "Failed to create a tree collider's static actor; the terrain has no tree colliders",
                            ReportMode::Error);
                // Failure is all or nothing: the trees already built are removed too, while the
                // terrain's own shape stays.
                ReleaseTreeActors();
                return;
            }
            treeActors[cell] = actor;
            PhysicsSdk::AddActor(Physics3D::GetScene(), actor);
        }
        TreeColliderRecords prototype(records.Data() + first, end - first, LabelTempThread);
        if (!CreateTreeShapes(treeActors[cell], prototype, position, tree.widthScale, tree.heightScale, material)) {
            ReportAbout(nullptr, "Failed to create a tree collider's shape; the terrain has no tree colliders",
                        ReportMode::Error);
            // The failed call may have added some of its shapes already; releasing the actors
            // clears the partial tree as well.
            ReleaseTreeActors();
            return;
        }
    }
}

bool TerrainCollider::CreateTreeShapes(PhysicsSdk::Actor* actor, const TreeColliderRecords& records,
                                       const float (&position)[3], float widthScale, float heightScale,
                                       PhysicsSdk::Material* material)
{
    // Trees have one width for both x and z. The scale is passed to the prototype's collider,
    // which combines it with its own dimensions and minimum sizes.
    const Vector3f scale{widthScale, heightScale, widthScale};
    const PhysicsSdk::FilterData simulation = PhysicsSdk::GetSimulationFilterData(shape);
    const PhysicsSdk::FilterData query = PhysicsSdk::GetQueryFilterData(shape);
    for (const TreeColliderRecord& record : records) {
        PhysicsSdk::Geometry geometry;
        if (auto* box = As<BoxShapeCollider>(record.collider)) {
            const Vector3f h = box->GetScaledHalfExtents(scale);
            geometry.kind = PhysicsSdk::GeometryKind::Box;
            geometry.halfExtents = PhysicsSdk::Vec3{h.x, h.y, h.z};
        } else if (auto* capsule = As<CapsuleShapeCollider>(record.collider)) {
            const CapsuleShapeCollider::Dimensions d = capsule->GetScaledDimensions(scale);
            geometry.kind = PhysicsSdk::GeometryKind::Capsule;
            geometry.radius = d.radius;
            // The SDK takes half of the straight part, without the caps: a cylinder length of 2
            // gives 1.
            geometry.halfHeight = d.cylinderLength * 0.5f;
        } else {
            geometry.kind = PhysicsSdk::GeometryKind::Sphere;
            geometry.radius = static_cast<SphereShapeCollider*>(record.collider)->GetScaledRadius(scale);
        }
        PhysicsSdk::Shape* treeShape = PhysicsSdk::CreateShape(actor, geometry, material, TreeShapeFlags);
        if (treeShape == nullptr)
            return false;
        const Vector3f& t = record.position;
        PhysicsSdk::Pose local;
        local.q = PhysicsSdk::Quat{record.rotation.x, record.rotation.y, record.rotation.z, record.rotation.w};
        // The collider's offset within the prefab is stretched by the tree's scales before the
        // tree's position is added: an offset of 2 in y at a height scale of 1.5 lies 3 above the
        // tree's base. The rotation is not affected.
        local.p = PhysicsSdk::Vec3{position[0] + t.x * widthScale, position[1] + t.y * heightScale,
                                   position[2] + t.z * widthScale};
        PhysicsSdk::SetLocalPose(treeShape, local);
        // The terrain's filter words and settings, so every tree reports the terrain collider,
        // with the layer of the prototype collider's entity.
        const uint32_t layer = uint32_t(record.layer) & 0xFFu;
        PhysicsSdk::FilterData treeSimulation = simulation;
        // Only the low eight bits hold the layer; the rest stays the terrain's. A word of 0x1203
        // with layer 8 becomes 0x1208.
        treeSimulation.word0 = (simulation.word0 & ~0xFFu) | layer;
        PhysicsSdk::FilterData treeQuery = query;
        treeQuery.word0 = (query.word0 & ~0xFFu) | layer;
        PhysicsSdk::SetSimulationFilterData(treeShape, treeSimulation);
        PhysicsSdk::SetQueryFilterData(treeShape, treeQuery);
        // These replace the flags given at creation, so the trees follow the terrain shape's
        // current state.
        PhysicsSdk::SetFlags(treeShape, PhysicsSdk::GetFlags(shape));
        PhysicsSdk::SetContactOffset(treeShape, PhysicsSdk::GetContactOffset(shape));
        PhysicsSdk::SetShapeUserData(treeShape, PhysicsSdk::GetShapeUserData(shape));
    }
    return true;
}
