/*
 * Keeps one SDK shape in step with a collider component. AttachShape puts the shape on the actor
 * of the nearest active rigid body at or above the entity, or on a static actor of its own, and
 * the actor's user data later tells the two cases apart. Messages for transform, layer and body
 * changes come in through static handlers and move, refilter or rebuild the shape, which is null
 * while the collider is inactive or disabled. The filter words carry the layer, contact reports,
 * owner and collision mode. Ignore lists are sorted by pointer and edited on both sides when a
 * collider is destroyed.
 */
#include "modules/physics3d/collider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/log/report.h"
#include "core/services/module_interface_slots.h"
#include "core/services/vehicles_interface.h"
#include "math/ray.h"
#include "modules/physics3d/hit_texture_coord.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_constants.h"
#include "modules/physics3d/physics_manager.h"
#include "modules/physics3d/physics_material.h"
#include "modules/physics3d/ray_hit_record.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/non_object_types.h"
#include "objects/transform/transform.h"

namespace {

using PhysicsSdk::Pose;

// These four only reorder fields between the engine's types and the SDK's; no axis is flipped and
// no unit is scaled.
PhysicsSdk::Vec3 ToSdk(const Vector3f& v) { return PhysicsSdk::Vec3{v.x, v.y, v.z}; }
PhysicsSdk::Quat ToSdk(const Quaternionf& q) { return PhysicsSdk::Quat{q.x, q.y, q.z, q.w}; }
Vector3f FromSdk(const PhysicsSdk::Vec3& v) { return Vector3f{v.x, v.y, v.z}; }
Quaternionf FromSdk(const PhysicsSdk::Quat& q) { return Quaternionf(q.x, q.y, q.z, q.w); }

// Used to stop a NaN or infinite pose before it reaches the SDK.
bool IsFinite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool IsFinite(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// The message's integer is the mask of TransformBits that says what changed.
void HandleTransformChanged(NativeObject* receiver, int32_t, MessageData* data)
{
    static_cast<Collider*>(receiver)->OnTransformChanged(static_cast<uint32_t>(data->AsInteger()));
}

void HandleLayerChanged(NativeObject* receiver, int32_t, MessageData*)
{
    static_cast<Collider*>(receiver)->OnLayerChanged();
}

// A body loaded or came back: colliders below it move onto its actor.
void HandleBodyChanged(NativeObject* receiver, int32_t, MessageData*)
{
    Collider* collider = static_cast<Collider*>(receiver);
    if (collider->GetShape() != nullptr)
        collider->RecreateShape();
    else
        collider->CreateShapeIfMissing();
}

// The text is cut to fit 256 bytes, terminator included, so a long entity name shortens the
// message and does not overrun it.
void ReportAbout(const Collider& collider, const char* text)
{
    char message[256];
    std::snprintf(message, sizeof(message), "%s (%s)", text, collider.GetName());
    Report(message, 0, __FILE__, __LINE__, ReportMode::Error, collider.GetInstanceId(), 0, 0);
}

}  // namespace

// Turns message interest into contact report flags. Bit 0 is tested first and wins: an interest of
// 3 gives ContactReportAll, 2 gives the triggers-only set, and a value with neither bit gives 0.
uint32_t ContactReportFlags(uint32_t interestBits)
{
    if ((interestBits & 1u) != 0)
        return Physics3DConstants::ContactReportAll;
    if ((interestBits & 2u) != 0)
        return Physics3DConstants::ContactReportTriggersOnly;
    return 0;
}

void Collider::RegisterClass()
{
    RegisterAbstractClass<Collider, Component>("Collider", {.initialise = &RegisterMessageHandlers});
}

// The handlers are registered on the Collider type record. The transform message is declared with
// an integer payload because its handler reads one; the other two handlers ignore their data.
void Collider::RegisterMessageHandlers()
{
    MessageTable& table = MessageTable::Get();
    table.RegisterHandler(typeRecord, TransformChangedMessage, &HandleTransformChanged,
                          GetNonObjectTypeRecord(NonObjectTypeId::Integer));
    table.RegisterHandler(typeRecord, LayerOrTagChangedMessage, &HandleLayerChanged, nullptr);
    table.RegisterHandler(typeRecord, ColliderRefreshMessage, &HandleBodyChanged, nullptr);
}

Collider::Collider(MemoryLabel label, CreateMode mode) : Component(label, mode)
{
    const PhysicsManager* manager = PhysicsManager::Get();
    // Without a physics manager the offset stays 0, which CreateShapeOnActor takes as unset and
    // replaces with DefaultContactOffset.
    contactOffset = manager != nullptr ? manager->GetDefaultContactOffset() : 0.0f;
}

Collider::~Collider() = default;

Transform* Collider::GetOwnTransform() const
{
    Entity* entity = GetEntity();
    return entity != nullptr ? entity->GetTransform() : nullptr;
}

// A collider without an entity or transform counts as unscaled.
Vector3f Collider::GetLossyScale() const
{
    Transform* transform = GetOwnTransform();
    return transform != nullptr ? transform->GetWorldScaleDiagonal() : Vector3f{1.0f, 1.0f, 1.0f};
}

// ---- Where the shape lives ---------------------------------------------------------------------

RigidBody3D* Collider::FindAttachedRigidBody(const RigidBody3D* excludedBody) const
{
    Entity* entity = GetEntity();
    if (entity == nullptr)
        return nullptr;
    // Accepts a body only if its entity is active and it is not the excluded one. A refused body
    // is treated as absent, so the search goes on to the parents above it.
    auto bodyOf = [&](Entity* candidate) -> RigidBody3D* {
        Component* component = candidate->QueryComponentByTypeRange(RigidBody3D::typeRecord);
        RigidBody3D* body = static_cast<RigidBody3D*>(component);
        if (body == nullptr || body == excludedBody || !candidate->IsActive())
            return nullptr;
        return body;
    };
    if (RigidBody3D* own = bodyOf(entity))
        return own;
    Transform* transform = entity->GetTransform();
    // Walks up one parent at a time and stops at the first body accepted, so the nearest one wins
    // over any higher in the hierarchy.
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent()) {
        if (Entity* above = parent->GetEntity())
            if (RigidBody3D* body = bodyOf(above))
                return body;
    }
    return nullptr;
}

// Reports the body the shape is on now, which can differ from what FindAttachedRigidBody would
// choose until the shape is rebuilt. AttachShape sets no user data on the static actors it makes,
// so for those the result is null.
RigidBody3D* Collider::GetAttachedRigidBody() const
{
    if (shape == nullptr)
        return nullptr;
    return static_cast<RigidBody3D*>(PhysicsSdk::GetActorUserData(PhysicsSdk::GetActor(shape)));
}

// Only a change of parent can put the collider under another body here. The shape is rebuilt only
// if the nearest body really differs, so moving it between two parents below the same body keeps
// the shape.
void Collider::CheckBodyChanged(uint32_t bits)
{
    if (shape == nullptr || (bits & TransformBits::ParentChanged) == 0)
        return;
    if (GetAttachedRigidBody() != FindAttachedRigidBody(nullptr))
        RecreateShape();
}

// Without the SDK or a scene nothing is made and the collider stays without a shape. With a body,
// the shape joins that body's actor at a local pose; without one, it gets a static actor that
// carries the whole world pose.
void Collider::AttachShape(const PhysicsSdk::Geometry& geometry, const RigidBody3D* excludedBody)
{
    if (Physics3D::GetSdk() == nullptr || Physics3D::GetScene() == nullptr)
        return;
    RigidBody3D* body = FindAttachedRigidBody(excludedBody);
    if (body != nullptr) {
        // Must come before GetActor, since the body may not have made its actor yet.
        body->CreateOrUpdateActor(true);
        PhysicsSdk::Actor* actor = body->GetActor();
        if (actor == nullptr) {
            ReportAbout(*this, "The collider's rigid body has no physics actor");
            return;
        }
        const int32_t mode = body->GetEffectiveCollisionDetectionMode();
        // Modes 1 and 2 both need continuous collision on the actor; what sets them apart is
        // written into the shape's filter word by CreateShapeOnActor.
        PhysicsSdk::SetContinuousCollision(actor, mode == 1 || mode == 2);
        CreateShapeOnActor(geometry, actor, mode, !body->GetDetectCollisions());
        Vector3f position;
        Quaternionf rotation;
        if (Transform* bodyTransform = body->GetEntity()->GetTransform())
            if (ComputeLocalPose(*bodyTransform, position, rotation))
                SetShapeLocalPose(position, rotation);
        body->RequestMassUpdate();
        body->MarkVehicleDirty();
        return;
    }
    PhysicsSdk::Actor* actor = PhysicsSdk::CreateStaticActor(Physics3D::GetSdk(), Pose{});
    if (actor == nullptr) {
        ReportAbout(*this, "Failed to create the collider's static actor");
        return;
    }
    CreateShapeOnActor(geometry, actor, 0, false);
    // The actor was made at a default pose, so it is placed before it enters the scene and does
    // not appear there at the wrong spot.
    UpdateStaticPose();
    PhysicsSdk::AddActor(Physics3D::GetScene(), actor);
    if (Entity* entity = GetEntity())
        OnMessageInterestChanged(entity->GetComponentFlags());
}

// Simulation and trigger flags exclude each other: a trigger loses the first and gains the second,
// while scene queries and visualisation stay on in both cases.
uint32_t Collider::ComputeShapeFlags(PhysicsSdk::GeometryKind, const PhysicsSdk::Actor*) const
{
    uint32_t flags = PhysicsSdk::ShapeSimulation | PhysicsSdk::ShapeSceneQuery | PhysicsSdk::ShapeVisualisation;
    if (isTrigger != 0)
        return (flags & ~PhysicsSdk::ShapeSimulation) | PhysicsSdk::ShapeTrigger;
    return flags & ~PhysicsSdk::ShapeTrigger;
}

// Creates the shape, links it back to this collider and writes both filter words sets. It leaves
// the local pose to the caller, which is why AttachShape sets a pose straight afterwards.
void Collider::CreateShapeOnActor(const PhysicsSdk::Geometry& geometry, PhysicsSdk::Actor* actor, int32_t mode,
                                  bool collisionsDisabled)
{
    PhysicsSdk::Material* sdkMaterial = GetSdkMaterial();
    if (sdkMaterial == nullptr)
        sdkMaterial = Physics3D::GetDefaultSdkMaterial();
    shape = PhysicsSdk::CreateShape(actor, geometry, sdkMaterial,
                                    PhysicsSdk::ShapeSimulation | PhysicsSdk::ShapeSceneQuery |
                                        PhysicsSdk::ShapeVisualisation);
    // Raycast reads this pointer back to name the collider it hit.
    PhysicsSdk::SetShapeUserData(shape, this);
    PhysicsSdk::SetFlags(shape, ComputeShapeFlags(geometry.kind, actor));

    Entity* entity = GetEntity();
    uint32_t interest = entity != nullptr ? entity->GetComponentFlags() : 0;
    // On a body, messages may be wanted by the collider's entity or by the body's, so both
    // interests are merged before the report flags are worked out.
    if (RigidBody3D* body = static_cast<RigidBody3D*>(PhysicsSdk::GetActorUserData(actor)))
        if (Entity* bodyEntity = body->GetEntity())
            interest |= bodyEntity->GetComponentFlags();
    const uint32_t layer = entity != nullptr ? static_cast<uint32_t>(entity->GetLayer()) & 0xFFu : 0;
    PhysicsSdk::FilterData simulation;
    // The layer takes the low 8 bits and the report flags start at bit 8: layer 5 with flags f
    // gives 5 | (f << 8). OnLayerChanged and OnMessageInterestChanged each rewrite their own part
    // and rely on this split.
    simulation.word0 = layer | (ContactReportFlags(interest) << 8);
    simulation.word1 = reinterpret_cast<uintptr_t>(this);
    simulation.word2 = PhysicsSdk::IsDynamic(actor) ? Physics3DConstants::FilterDynamicActor
                                                    : Physics3DConstants::FilterStaticActor;
    // Mode 2 carries the continuous bit of mode 1 as well as its own.
    if (mode == 1)
        simulation.word2 |= Physics3DConstants::FilterContinuous;
    else if (mode == 2)
        simulation.word2 |= Physics3DConstants::FilterContinuous | Physics3DConstants::FilterContinuousDynamic;
    if (collisionsDisabled)
        simulation.word2 |= Physics3DConstants::FilterCollisionsDisabled;
    PhysicsSdk::FilterData query;
    // Queries get the same layer word and owner as the simulation; the actor and collision bits of
    // word2 are left out.
    query.word0 = simulation.word0;
    query.word1 = simulation.word1;
    PhysicsSdk::SetQueryFilterData(shape, query);
    PhysicsSdk::SetRestOffset(shape, 0.0f);
    PhysicsSdk::SetContactOffset(shape, contactOffset > 0.0f ? contactOffset : Physics3DConstants::DefaultContactOffset);
    PhysicsSdk::SetSimulationFilterData(shape, simulation);
}

// Gives the shape's pose in the body's frame, in world units, since neither scale is divided out.
// For an unrotated body at (1, 0, 0) and a shape at (3, 0, 0) the position is (2, 0, 0). On false
// the outputs must not be used.
bool Collider::ComputeLocalPose(Transform& bodyTransform, Vector3f& position, Quaternionf& rotation) const
{
    Transform* own = GetOwnTransform();
    if (own == nullptr)
        return false;
    Vector3f bodyPosition, shapePosition;
    Quaternionf bodyRotation, shapeRotation;
    bodyTransform.GetPositionAndRotation(bodyPosition, bodyRotation);
    GetShapePose(*own, shapePosition, shapeRotation);
    // The conjugate equals the inverse only for a unit quaternion, so this counts on the body's
    // rotation being normalised.
    const Quaternionf inverse = Conjugate(bodyRotation);
    rotation = inverse * shapeRotation;
    position = Quaternionf::RotateVector(inverse, shapePosition - bodyPosition);
    if (!IsFinite(position) || !IsFinite(rotation)) {
        ReportAbout(*this, "The collider's pose relative to its rigid body is not finite; the shape keeps its pose");
        return false;
    }
    return true;
}

void Collider::SetShapeLocalPose(const Vector3f& position, const Quaternionf& rotation)
{
    if (shape == nullptr)
        return;
    // Normalised because the product of two rotations can drift from unit length. The actor is
    // then woken, so that a sleeping body takes notice of its moved shape.
    PhysicsSdk::SetLocalPose(shape, Pose{ToSdk(Normalize(rotation)), ToSdk(position)});
    RigidBody3D::WakeActorIfAsleep(PhysicsSdk::GetActor(shape));
}

void Collider::GetShapePose(Transform& transform, Vector3f& position, Quaternionf& rotation) const
{
    transform.GetPositionAndRotation(position, rotation);
}

// Uses the transform's own position and rotation, with no offset for a centre;
// SetStaticPoseAtCenter takes whatever world centre it is given.
void Collider::UpdateStaticPose()
{
    Transform* transform = GetOwnTransform();
    if (shape == nullptr || transform == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    SetStaticPoseAtCenter(position, rotation);
}

void Collider::SetStaticPoseAtCenter(const Vector3f& worldCenter, const Quaternionf& rotation)
{
    // A pose that is not finite is dropped silently and the actor stays where it was.
    if (shape == nullptr || !IsFinite(worldCenter) || !IsFinite(rotation))
        return;
    PhysicsSdk::SetGlobalPose(PhysicsSdk::GetActor(shape), Pose{ToSdk(rotation), ToSdk(worldCenter)}, true);
}

// Moves the shape after its transform changed: a static shape takes the new world pose through its
// actor, and a shape on a body gets a new pose relative to that body.
void Collider::PlaceOnBody(uint32_t bits)
{
    if (shape == nullptr)
        return;
    RigidBody3D* body = GetAttachedRigidBody();
    if (body == nullptr) {
        UpdateStaticPose();
        return;
    }
    Vector3f position;
    Quaternionf rotation;
    if (Transform* bodyTransform = body->GetEntity() != nullptr ? body->GetEntity()->GetTransform() : nullptr)
        if (ComputeLocalPose(*bodyTransform, position, rotation))
            SetShapeLocalPose(position, rotation);
    // A collider on the body's own entity moves along with it, so a plain move leaves the mass
    // distribution alone. One on a child entity may have shifted against the body, and a new scale
    // changes the shape itself, so both ask for the mass again.
    if (body->GetEntity() != GetEntity() || (bits & (TransformBits::Scale | TransformBits::Forced)) != 0)
        UpdateBodyMass();
}

// The order matters: first the right actor, then the size, then the placement, which reads the
// body chosen by the first step.
void Collider::OnTransformChanged(uint32_t bits)
{
    CheckBodyChanged(bits);
    // Tested after CheckBodyChanged because the rebuild can end without a shape.
    if (shape == nullptr)
        return;
    if ((bits & TransformBits::Scale) != 0)
        OnScaleChanged();
    PlaceOnBody(bits);
}

// ---- Shape life ------------------------------------------------------------------------------

void Collider::ReleaseShape()
{
    if (shape == nullptr)
        return;
    // Before the shape goes: the trigger pairs and the wheel results naming this collider must
    // never be read again.
    if (PhysicsManager* manager = PhysicsManager::Get())
        manager->ForgetColliderPairs(*this);
    if (VehiclesInterface* vehicles = GetVehiclesInterface())
        vehicles->OnShapeReleased(this);
    PhysicsSdk::Shape* released = shape;
    // The member is cleared before the SDK calls, so from here on the collider already answers as
    // one without a shape.
    shape = nullptr;
    PhysicsSdk::Actor* actor = PhysicsSdk::GetActor(released);
    // User data marks a rigid body's actor, which outlives this shape, so only the shape is
    // detached. A static actor was made for this one shape and is released whole.
    if (PhysicsSdk::GetActorUserData(actor) != nullptr)
        PhysicsSdk::DetachShape(released, true);
    else
        PhysicsSdk::ReleaseActor(actor);
}

// Does nothing without a shape, so it cannot bring one to a disabled or inactive collider;
// CreateShapeIfMissing is the call for that.
void Collider::RecreateShape()
{
    if (shape == nullptr)
        return;
    ReleaseShape();
    Create(nullptr);
}

// Safe to repeat: an existing shape is kept, and a new one needs an active entity and an enabled
// collider.
void Collider::CreateShapeIfMissing()
{
    Entity* entity = GetEntity();
    if (shape == nullptr && entity != nullptr && entity->IsActive() && GetEnabled())
        Create(nullptr);
}

void Collider::SetEnabled(bool value)
{
    if ((enabled != 0) == value)
        return;
    // Stored before CreateShapeIfMissing runs, which asks GetEnabled whether a shape may exist.
    enabled = value ? 1 : 0;
    ReleaseShape();
    CreateShapeIfMissing();
}

// The setting is kept even without a shape, and ComputeShapeFlags applies it when one is created.
void Collider::SetTrigger(bool value)
{
    isTrigger = value ? 1 : 0;
    if (shape == nullptr)
        return;
    PhysicsSdk::SetFlags(shape, ComputeShapeFlags(PhysicsSdk::GetGeometryKind(shape), PhysicsSdk::GetActor(shape)));
    UpdateBodyMass();
}

// Brings the shape in line with freshly loaded fields. An inactive or disabled collider loses its
// shape; a live one has its material and trigger state written again, and a missing shape is
// created.
void Collider::OnLoaded(LoadMode)
{
    Entity* entity = GetEntity();
    if (entity == nullptr || !entity->IsActive() || !GetEnabled()) {
        ReleaseShape();
        return;
    }
    if (shape != nullptr) {
        if (SupportsMaterial())
            SetMaterial(material);
        SetTrigger(isTrigger != 0);
    }
    CreateShapeIfMissing();
    UpdateBodyMass();
}

void Collider::Deactivate(DeactivateMode)
{
    ReleaseShape();
}

void Collider::WillDestroy()
{
    // Comes first, while this object is still whole, because it visits the peers on the list and
    // takes this collider's pointer out of theirs.
    ClearIgnoreList();
    ReleaseShape();
    Component::WillDestroy();
}

void Collider::OnEntityFlagsChanged(uint32_t flags)
{
    OnMessageInterestChanged(flags);
    // Pairs that already exist are queued again when trigger-stay messages are wanted, in addition
    // to the report flags written above.
    if ((flags & Physics3DConstants::InterestTriggerStay) != 0)
        if (PhysicsManager* manager = PhysicsManager::Get())
            manager->RequeueColliderPairs(*this);
}

// Applies to static shapes only; a shape on a body keeps the flags it was created with, which also
// include the body's interest. The mask keeps the layer byte and replaces everything above it.
void Collider::OnMessageInterestChanged(uint32_t flags)
{
    if (shape == nullptr || GetAttachedRigidBody() != nullptr)
        return;
    PhysicsSdk::FilterData data = PhysicsSdk::GetSimulationFilterData(shape);
    data.word0 = (data.word0 & 0xFFu) | (ContactReportFlags(flags) << 8);
    PhysicsSdk::SetSimulationFilterData(shape, data);
}

// ---- Settings --------------------------------------------------------------------------------

PhysicsSdk::Material* Collider::GetSdkMaterial() const
{
    NativeObject* object = material.Dereference();
    if (object == nullptr || !object->IsDerivedFrom(PhysicsMaterial::typeRecord))
        return nullptr;
    return static_cast<PhysicsMaterial*>(object)->GetSdkMaterial();
}

void Collider::SetMaterial(ObjectRef reference)
{
    if (!SupportsMaterial())
        ReportAbout(*this, "This collider class has no material");
    material = reference;
    if (shape == nullptr)
        return;
    PhysicsSdk::Material* sdkMaterial = GetSdkMaterial();
    PhysicsSdk::SetMaterial(shape, sdkMaterial != nullptr ? sdkMaterial : Physics3D::GetDefaultSdkMaterial());
}

void Collider::SetContactOffset(float value)
{
    if (shape == nullptr)
        return;
    // Written as a negated test so that NaN is refused along with zero and negative values.
    if (!(value > 0.0f)) {
        ReportAbout(*this, "The contact offset must be greater than 0");
        return;
    }
    contactOffset = value;
    PhysicsSdk::SetContactOffset(shape, value);
}

// The words go back unchanged; it is the write itself that counts. IgnoreCollision and
// ClearIgnoreList call this for the colliders whose ignore lists they edit.
void Collider::RewriteFilterData()
{
    if (shape != nullptr)
        PhysicsSdk::SetSimulationFilterData(shape, PhysicsSdk::GetSimulationFilterData(shape));
}

// Edits this collider's list only; the other one keeps its own. Null and the collider itself are
// refused, and asking twice for the same state changes nothing.
void Collider::IgnoreCollision(Collider* other, bool ignore)
{
    if (other == nullptr || other == this)
        return;
    RewriteFilterData();
    const size_t before = ignoreList.size();
    // The insertion point keeps the list sorted and free of duplicates, which the binary searches
    // in IsIgnoring and ClearIgnoreList depend on.
    const auto position = std::lower_bound(ignoreList.begin(), ignoreList.end(), other);
    const bool present = position != ignoreList.end() && *position == other;
    if (ignore && !present)
        ignoreList.insert(position, other);
    else if (!ignore && present)
        ignoreList.erase(position);
    CountIgnoreList(before, ignoreList.size());
}

// Maintains collidersIgnoring as the number of colliders with a list that is not empty, so only
// crossings of zero count: 0 to 1 adds one, 1 to 2 changes nothing, 1 to 0 takes one away.
void Collider::CountIgnoreList(size_t before, size_t after)
{
    if (before == 0 && after != 0)
        ++collidersIgnoring;
    else if (before != 0 && after == 0)
        --collidersIgnoring;
}

bool Collider::IsIgnoring(const Collider* other) const
{
    return std::binary_search(ignoreList.begin(), ignoreList.end(), other);
}

void Collider::ClearIgnoreList()
{
    for (const Collider* other : ignoreList) {
        // Erasing from the list this loop is walking would invalidate its iterators, so an entry
        // for the collider itself is passed over.
        if (other == this)
            continue;
        Collider* peer = const_cast<Collider*>(other);
        peer->RewriteFilterData();
        const auto position = std::lower_bound(peer->ignoreList.begin(), peer->ignoreList.end(), this);
        if (position != peer->ignoreList.end() && *position == this) {
            peer->ignoreList.erase(position);
            // The entry is already gone, so the former size is the present one plus 1; a peer left
            // with an empty list stops being counted.
            CountIgnoreList(peer->ignoreList.size() + 1, peer->ignoreList.size());
        }
    }
    // Counted before the clear, while the old size can still be read; an empty list passes 0 and 0
    // and changes nothing.
    CountIgnoreList(ignoreList.size(), 0);
    ignoreList.clear();
}

void Collider::OnLayerChanged()
{
    Entity* entity = GetEntity();
    if (shape == nullptr || entity == nullptr)
        return;
    PhysicsSdk::FilterData simulation = PhysicsSdk::GetSimulationFilterData(shape);
    // Replaces the low byte and keeps the report flags above it. The query data takes the whole
    // word again, so both sets agree on the layer.
    simulation.word0 = (simulation.word0 & ~0xFFu) | (static_cast<uint32_t>(entity->GetLayer()) & 0xFFu);
    simulation.word1 = reinterpret_cast<uintptr_t>(this);
    simulation.word3 = 0;
    PhysicsSdk::FilterData query = PhysicsSdk::GetQueryFilterData(shape);
    query.word0 = simulation.word0;
    query.word1 = simulation.word1;
    query.word3 = 0;
    PhysicsSdk::SetQueryFilterData(shape, query);
    PhysicsSdk::SetSimulationFilterData(shape, simulation);
}

void Collider::SetCollisionsDisabledBit(bool disabled)
{
    if (shape == nullptr)
        return;
    PhysicsSdk::FilterData data = PhysicsSdk::GetSimulationFilterData(shape);
    // Only this one bit changes, so the actor kind and the continuous bits in word2 survive.
    data.word2 = disabled ? (data.word2 | Physics3DConstants::FilterCollisionsDisabled)
                          : (data.word2 & ~Physics3DConstants::FilterCollisionsDisabled);
    PhysicsSdk::SetSimulationFilterData(shape, data);
}

void Collider::UpdateBodyMass()
{
    if (RigidBody3D* body = GetAttachedRigidBody())
        body->RequestMassUpdate();
}

// Gives the centre and half size of the world box. Corners (0, 0, 0) and (2, 4, 6) give a centre
// and extents of (1, 2, 3) both. Without a shape it is a point at the transform, or at the origin
// if there is no transform.
void Collider::GetBounds(Vector3f& center, Vector3f& extents) const
{
    if (shape == nullptr) {
        Transform* transform = GetOwnTransform();
        center = transform != nullptr ? transform->GetPosition() : Vector3f{0.0f, 0.0f, 0.0f};
        extents = Vector3f{0.0f, 0.0f, 0.0f};
        return;
    }
    PhysicsSdk::Vec3 low, high;
    PhysicsSdk::ComputeBounds(PhysicsSdk::GetGeometry(shape), GetShapeWorldPose(), 1.0f, low, high);
    center = (FromSdk(low) + FromSdk(high)) * 0.5f;
    extents = (FromSdk(high) - FromSdk(low)) * 0.5f;
}

// Applies the shape's local pose on top of its actor's: the local offset is turned by the actor's
// rotation and then added to its position. The shape must not be null; GetBounds and Raycast test
// for that before calling.
PhysicsSdk::Pose Collider::GetShapeWorldPose() const
{
    const Pose actorPose = PhysicsSdk::GetGlobalPose(PhysicsSdk::GetActor(shape));
    const Pose local = PhysicsSdk::GetLocalPose(shape);
    const Quaternionf actorRotation = FromSdk(actorPose.q);
    return Pose{ToSdk(actorRotation * FromSdk(local.q)),
                ToSdk(FromSdk(actorPose.p) + Quaternionf::RotateVector(actorRotation, FromSdk(local.p)))};
}

// Tests the ray against this shape's geometry alone, not against the scene, so nothing in front of
// it can block the hit. The record is left untouched when the result is false.
bool Collider::Raycast(const Ray& ray, RayHitRecord& hit, float maxDistance) const
{
    if (shape == nullptr)
        return false;
    // An infinite reach is swapped for the largest distance the SDK is given here.
    if (maxDistance == std::numeric_limits<float>::infinity())
        maxDistance = PhysicsSdk::LargestHitDistance;
    PhysicsSdk::RaycastHit found;
    // A hit at distance 0, such as a ray that starts in contact with the shape, counts as a miss;
    // the negated test turns away NaN too.
    if (!PhysicsSdk::RaycastGeometry(PhysicsSdk::GetGeometry(shape), GetShapeWorldPose(), ToSdk(ray.origin),
                                     ToSdk(ray.direction), maxDistance, found) ||
        !(found.distance > 0.0f))
        return false;
    found.shape = shape;
    hit.collider = static_cast<Collider*>(PhysicsSdk::GetShapeUserData(found.shape));
    hit.point = FromSdk(found.position);
    hit.normal = FromSdk(found.normal);
    hit.distance = found.distance;
    // The source mesh's triangle on triangle meshes, -1 on every other shape.
    hit.triangleIndex = found.faceIndex;
    hit.u = found.u;
    hit.v = found.v;
    return true;
}

// Falls back to DefaultHitTextureCoord when there is no collider or when its class cannot map the
// hit, so callers get a usable value either way.
Vector2f Collider::ComputeHitTextureCoord(const Collider* collider, const Vector2f& barycentric, const Vector3f& point,
                                          int32_t triangle, int32_t channel)
{
    Vector2f mapped;
    if (collider != nullptr && collider->MapHitToTextureCoord(barycentric, point, triangle, channel, mapped))
        return mapped;
    return DefaultHitTextureCoord;
}

// Clamps the point to the world box, axis by axis. For a box from -1 to 1 and a point at (5, 0, 0)
// the closest point is (1, 0, 0) and the squared distance 16; a point inside is its own closest
// point at distance 0.
void Collider::NearestPointOnBounds(const Vector3f& p, Vector3f& closest, float& squaredDistance) const
{
    Vector3f center, extents;
    GetBounds(center, extents);
    if (shape == nullptr) {
        closest = center;
    } else {
        const Vector3f low = center - extents;
        const Vector3f high = center + extents;
        closest = Vector3f{std::clamp(p.x, low.x, high.x), std::clamp(p.y, low.y, high.y),
                           std::clamp(p.z, low.z, high.z)};
    }
    squaredDistance = SqrMagnitude(closest - p);
}
