/*
 * Ties a collider component to the engine parts that stand for it on a body. A rebuild wakes the
 * touching bodies, destroys the old parts and creates new ones on the nearest rigid body with an
 * engine body, or on the ground body. Attaching records the relative matrix and scale used, and
 * transform messages are compared with these to decide whether another rebuild is needed. Density,
 * material and layer changes are written into the live parts, while trigger and offset changes
 * rebuild them. All parts of a collider hang on one body, so much of the code reads it from the
 * first part.
 */
#include "modules/physics2d/collider2d.h"

#include <cmath>

#include "core/log/report.h"
#include "core/startup/global_run_flag.h"
#include "modules/physics2d/effector2d.h"
#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/engine/contact2d.h"
#include "modules/physics2d/engine/shape2d.h"
#include "modules/physics2d/engine/world2d.h"
#include "modules/physics2d/physics2d_angles.h"
#include "modules/physics2d/physics2d_limits.h"
#include "modules/physics2d/physics2d_messages.h"
#include "modules/physics2d/physics2d_query.h"
#include "modules/physics2d/physics2d_settings.h"
#include "modules/physics2d/physics2d_world.h"
#include "modules/physics2d/physics_material2d.h"
#include "modules/physics2d/rigid_body2d.h"
#include "objects/entity.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"

namespace {

bool IsFinite(const Vector2f& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Wakes a non-static body; a static one is put to rest instead.
void Wake(Body2D* body)
{
    if (body != nullptr)
        body->SetAwakeState(body->type != BodyKind2D::Static);
}

bool IsEffector(const NativeObject* object)
{
    // The class index is tested first, so the derivation check is not made against a type that has
    // none yet.
    return object != nullptr && Effector2D::typeRecord.HasClassIndex() && object->IsDerivedFrom(Effector2D::typeRecord);
}

void TransformChangedHandler(NativeObject* receiver, int32_t, MessageData* data)
{
    // A message without data counts as no bits set, which OnTransformChanged ignores.
    static_cast<Collider2D*>(receiver)->OnTransformChanged(data != nullptr ? static_cast<uint32_t>(data->AsInteger()) : 0);
}

void LayerChangedHandler(NativeObject* receiver, int32_t, MessageData*) { static_cast<Collider2D*>(receiver)->RefilterShapes(); }

void ComponentsChangedHandler(NativeObject* receiver, int32_t, MessageData*)
{
    static_cast<Collider2D*>(receiver)->RefreshEffector();
}

void OutlineChangedHandler(NativeObject* receiver, int32_t, MessageData* data)
{
    const OutlinePaths2D* outline = data != nullptr ? data->AsPointer<const OutlinePaths2D>() : nullptr;
    if (outline != nullptr)
        static_cast<Collider2D*>(receiver)->FitToOutline(outline->paths, outline->count);
}

}  // namespace

void Collider2D::RegisterClass()
{
    RegisterAbstractClass<Collider2D, EnabledComponent>("Collider2D", {.initialise = &Collider2D::InitialiseClass});
}

void Collider2D::InitialiseClass()
{
    MessageTable& table = MessageTable::Get();
    table.RegisterHandler(typeRecord, TransformChangedMessage, &TransformChangedHandler, nullptr);
    table.RegisterHandler(typeRecord, LayerOrTagChangedMessage, &LayerChangedHandler, nullptr);
    // Adding and removing share a handler because RefreshEffector searches the component list
    // afresh each time.
    table.RegisterHandler(typeRecord, ComponentAddedMessage, &ComponentsChangedHandler, nullptr);
    table.RegisterHandler(typeRecord, ComponentRemovedMessage, &ComponentsChangedHandler, nullptr);
    table.RegisterHandler(typeRecord, OutlineChangedMessage, &OutlineChangedHandler, nullptr);
}

Collider2D::Collider2D(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode), parts(Label68) {}

Collider2D::~Collider2D()
{
    // Objects that never activated (a failed load) or were freed without deactivation still
    // leave the world, the contact tracker and the ignored pairs here.
    if (deactivated)
        return;
    // The pairs go first: ending them would read the entity, which may be freed already.
    if (ContactTracker2D* contacts = Physics2DWorld::GetContacts())
        contacts->RemoveCollider(*this);
    Deactivate(DeactivateMode::EntityDestroyed);
}

void Collider2D::Reset()
{
    EnabledComponent::Reset();
    density = 1.0f;
    material = ObjectRef{};
    offset = Vector2f();
    isTrigger = 0;
    usedByEffector = 0;
}

void Collider2D::CheckConsistency()
{
    if (!IsFinite(offset))
        offset = Vector2f();
    // The negated comparison sends NaN to 0 along with negative values. Only the field is
    // corrected here; live parts are not touched.
    density = !(density >= 0.0f) ? 0.0f : (density > MaximumValue2D ? MaximumValue2D : density);
}

bool Collider2D::IsEnabledAndActive()
{
    Entity* entity = GetEntity();
    return IsEnabled() && entity != nullptr && entity->IsActive();
}

void Collider2D::OnLoaded(LoadMode mode)
{
    EnabledComponent::OnLoaded(mode);
    // Cleared before the early return, so even a collider loaded on an inactive entity is cleaned
    // up by its destructor.
    deactivated = false;
    Entity* entity = GetEntity();
    if (entity == nullptr || !entity->IsActive())
        return;
    // In these modes the parts are rebuilt at once from the loaded fields, and the body they hang
    // on is woken. In other modes none are made here; AddToManager makes them if there are none.
    if (mode == LoadMode::InPlace || HasAnyLoadBit(mode, LoadMode::MadeByCode | LoadMode::FieldsAnimated)) {
        RecreateShapes(true, nullptr);
        if (RigidBody2D* body = GetAttachedRigidbody(false))
            body->SetSleeping(false);
    }
    RefreshEffector();
}

void Collider2D::RefreshEffector()
{
    // Cleared first, so removing the last effector leaves null. With several effectors on the
    // entity, the first in component order is used.
    effector = nullptr;
    Entity* entity = GetEntity();
    if (entity == nullptr)
        return;
    for (uint32_t index = 0; index < entity->GetComponentCount(); ++index) {
        Component* component = entity->GetComponentAtIndex(index);
        if (IsEffector(component)) {
            effector = static_cast<Effector2D*>(component);
            return;
        }
    }
}

void Collider2D::Deactivate(DeactivateMode mode)
{
    // Only the base step depends on being in the manager. The rest also runs for a collider that
    // never got there, and DestroyShapes accepts an empty part list. The tracker and the world may
    // be absent, hence the tests.
    if (IsAddedToManager())
        EnabledComponent::Deactivate(mode);
    DestroyShapes(false);
    if (ContactTracker2D* contacts = Physics2DWorld::GetContacts())
        contacts->RemoveCollider(*this);
    if (Physics2DWorld* world = Physics2DWorld::Get())
        world->ForgetCollider(*this);
    // Set last, and it tells the destructor that nothing is left to undo.
    deactivated = true;
}

void Collider2D::AddToManager()
{
    // OnLoaded may already have built the parts; creating them again would attach a second set.
    if (parts.Empty())
        CreateShapes(nullptr);
}

void Collider2D::RemoveFromManager() { DestroyShapes(false); }

// ---- Bodies and parts ----------------------------------------------------------------------

Body2D* Collider2D::FindBodyAndRelativeMatrix(const RigidBody2D* excluded, Matrix4x4f& relative)
{
    Transform* transform = GetEntity()->GetTransform();
    const Matrix4x4f world = transform->GetLocalToWorldMatrix();
    RigidBody2D* rigidBody = RigidBody2D::FindForEntity(GetEntity(), excluded);
    // A rigid body without an engine body cannot carry parts, so the search goes on from the
    // parent of its entity.
    while (rigidBody != nullptr && rigidBody->GetBody() == nullptr) {
        Transform* parent = rigidBody->GetEntity()->GetTransform()->GetParent();
        rigidBody = parent != nullptr ? RigidBody2D::FindForEntity(parent->GetEntity(), excluded) : nullptr;
    }
    if (rigidBody == nullptr) {
        // On the ground body the parts are placed by the collider's world matrix itself.
        relative = world;
        return Physics2DWorld::GetGroundBody();
    }
    Transform* bodyTransform = rigidBody->GetEntity()->GetTransform();
    Matrix4x4f inverse;
    // The inverse takes out only the body's position and its rotation about z, so its scale stays
    // in the relative matrix. For a collider on the body's own entity at (10, 0), unrotated and
    // scaled by 2, the local point (1, 0) lies at (12, 0) in the world and at (2, 0) relative to
    // the body.
    inverse.SetTRInverse(bodyTransform->GetPosition(), ZRotationOnly2D(bodyTransform->GetRotation()));
    Matrix4x4f::Multiply(inverse, world, relative);
    return rigidBody->GetBody();
}

Vector2f Collider2D::ToBody(const Matrix4x4f& relative, const Vector2f& local)
{
    // The point is taken at z = 0, so the matrix's third column plays no part, and the resulting z
    // is dropped.
    return Vector2f(relative.Get(0, 0) * local.x + relative.Get(0, 1) * local.y + relative.Get(0, 3),
                    relative.Get(1, 0) * local.x + relative.Get(1, 1) * local.y + relative.Get(1, 3));
}

Vector3f Collider2D::CreationScaleFor(Body2D* body) const
{
    // A body without an owner, such as the ground body can be, has no entity to take a scale from,
    // so it counts as one. OnTransformChanged compares this value with the one saved at
    // attachment.
    if (body == nullptr || body->owner == nullptr)
        return Vector3f(1.0f, 1.0f, 1.0f);
    const RigidBody2D* rigidBody = static_cast<const RigidBody2D*>(body->owner);
    return rigidBody->GetEntity()->GetTransform()->GetLocalScale();
}

void Collider2D::AttachShapesToBody(const Matrix4x4f& relative, PartDefinition2D& definition, Body2D* body, const Shape2D* const* shapes,
                             uint32_t shapeCount)
{
    Entity* entity = GetEntity();
    // An inactive or disabled collider gets no parts, and the call ends without a report.
    if (body == nullptr || entity == nullptr || !entity->IsActive() || !IsEnabled())
        return;
    GetFrictionAndBounciness(definition.friction, definition.restitution);
    const RigidBody2D* rigidBody = static_cast<const RigidBody2D*>(body->owner);
    const bool ownDensity = rigidBody != nullptr && rigidBody->GetAutoMass() && rigidBody->GetBodyType() == BodyType2D::Dynamic;
    // The collider's own density counts only where a dynamic body takes its mass from its
    // colliders; elsewhere the parts get 1. ApplyDensity keeps the same rule for live parts.
    definition.density = ownDensity ? density : 1.0f;
    definition.owner = this;
    definition.sensor = isTrigger != 0;
    // With a shape list, each shape gets its own copy of the definition; without one, the shape
    // already in the definition is attached. A part the body refuses is left out, so there may be
    // fewer parts than shapes.
    if (shapes != nullptr) {
        parts.Reserve(shapeCount);
        for (uint32_t index = 0; index < shapeCount; ++index) {
            PartDefinition2D copy = definition;
            copy.shape = shapes[index];
            if (BodyPart2D* part = body->AttachPart(copy, false))
                parts.PushBack(part);
        }
    } else if (BodyPart2D* part = body->AttachPart(definition, true)) {
        parts.PushBack(part);
    }
    // The mass is worked out once, after all parts are attached. The part words also have to wait
    // until now, because their lone-child bit depends on the final number of parts.
    body->ResetMassData();
    RefreshPartWords();
    // These two are the reference for OnTransformChanged; left stale, they would cause needless
    // rebuilds or miss needed ones.
    relativeMatrix = relative;
    creationScale = CreationScaleFor(body);
}

void Collider2D::DestroyShapes(bool keepContacts)
{
    if (!parts.Empty()) {
        // The tracker hears of the change while the parts still exist, and whether its pairs are
        // to end or only wait for rebuilt shapes.
        if (ContactTracker2D* contacts = Physics2DWorld::GetContacts())
            contacts->ResetCollider(*this, keepContacts ? ContactPairState2D::ShapesRebuilt : ContactPairState2D::Removed);
        // Read before the list is emptied, since the body is still needed for its mass after the
        // parts are gone.
        Body2D* body = parts[0]->body;
        for (BodyPart2D* part : parts)
            body->DetachPart(part, false);
        body->ResetMassData();
        parts.ClearAndFree();
        World2D* world = Physics2DWorld::GetEngineWorld();
        if (world != nullptr && !GetGlobalFlag())
            world->collisionManager.CreatePendingContacts();
    }
    shapeStatus = ShapeStatus2D::Built;
    relativeMatrix.SetIdentity();
}

void Collider2D::RecreateShapes(bool keepContacts, const RigidBody2D* excluded)
{
    // Comes first because it finds the contacts through the parts, which are about to be
    // destroyed.
    WakeTouchingBodies();
    Entity* entity = GetEntity();
    const bool active = entity != nullptr && entity->IsActive() && IsEnabled();
    // Contacts are kept only if shapes will follow; a collider that is now inactive or disabled
    // drops them whatever the caller asked.
    DestroyShapes(keepContacts && active);
    if (active)
        CreateShapes(excluded);
}

RigidBody2D* Collider2D::GetAttachedRigidbody(bool searchHierarchy)
{
    // Parts on a body without an owner do not end the search here.
    if (!parts.Empty() && parts[0]->body->owner != nullptr)
        return static_cast<RigidBody2D*>(parts[0]->body->owner);
    if (!searchHierarchy || GetEntity() == nullptr)
        return nullptr;
    // Starts at the collider's own entity and climbs to the root. The body found is not
    // necessarily one that carries parts of this collider.
    for (Transform* transform = GetEntity()->GetTransform(); transform != nullptr; transform = transform->GetParent()) {
        if (Entity* entity = transform->GetEntity()) {
            if (Component* body = entity->QueryComponentByTypeRange(RigidBody2D::typeRecord))
                return static_cast<RigidBody2D*>(body);
        }
    }
    return nullptr;
}

Body2D* Collider2D::GetAttachedBody() const { return parts.Empty() ? nullptr : parts[0]->body; }

void Collider2D::RefreshPartWords()
{
    const Entity* entity = GetEntity();
    const uint32_t layer = entity != nullptr ? static_cast<uint32_t>(entity->GetLayer()) & PartLayerBits : 0u;
    for (BodyPart2D* part : parts) {
        // Set only if the collider consists of a single part whose shape has a single child; a
        // second part, or one shape with several children, clears it.
        const bool lone = parts.Size() == 1 && part->shape->ChildCount() == 1;
        part->ownerWord = layer | (lone ? PartIsLoneChild : 0u);
    }
}

void Collider2D::RefilterShapes()
{
    if (parts.Empty())
        return;
    // The words take the entity's new layer before the filter change is applied to the parts.
    RefreshPartWords();
    for (BodyPart2D* part : parts)
        part->ApplyFilterChange();
    Wake(parts[0]->body);
}

void Collider2D::WakeTouchingBodies()
{
    if (parts.Empty())
        return;
    // This list belongs to the body, so contacts of other colliders on the same body are woken
    // too.
    for (ContactLink2D* link = parts[0]->body->firstContact; link != nullptr; link = link->next) {
        Contact2D* contact = link->contact;
        if ((contact->flags & ContactFlagStaysDisabled) != 0)
            continue;
        Wake(contact->BodyA());
        Wake(contact->BodyB());
    }
}

// ---- Fields --------------------------------------------------------------------------------

void Collider2D::SetDensity(float value)
{
    Body2D* body = GetAttachedBody();
    const RigidBody2D* rigidBody = body != nullptr ? static_cast<const RigidBody2D*>(body->owner) : nullptr;
    // A refused value leaves the stored density as it was.
    if (rigidBody == nullptr || !rigidBody->GetAutoMass() || rigidBody->GetBodyType() != BodyType2D::Dynamic) {
        ReportAt("Density applies only to colliders attached to a dynamic rigid body whose mass comes from its colliders.",
                 ReportMode::Warning, GetInstanceId());
        return;
    }
    density = !(value >= 0.0f) ? 0.0f : (value > MaximumValue2D ? MaximumValue2D : value);
    // The parts must hold the new density before the mass is worked out from them. ApplyDensity
    // does not reset the mass itself.
    ApplyDensity();
    body->ResetMassData();
    Wake(body);
}

void Collider2D::ApplyDensity()
{
    Body2D* body = GetAttachedBody();
    const RigidBody2D* rigidBody = body != nullptr ? static_cast<const RigidBody2D*>(body->owner) : nullptr;
    const bool ownDensity = rigidBody != nullptr && rigidBody->GetAutoMass() && rigidBody->GetBodyType() == BodyType2D::Dynamic;
    for (BodyPart2D* part : parts)
        part->density = ownDensity ? density : 1.0f;
}

void Collider2D::SetIsTrigger(bool on)
{
    // An unchanged value returns early and saves a rebuild. A real change needs one, because the
    // sensor state is given to a part when it is attached.
    if ((isTrigger != 0) == on)
        return;
    isTrigger = on ? 1 : 0;
    RecreateShapes(true, nullptr);
}

void Collider2D::SetOffset(const Vector2f& value)
{
    const Vector2f next = IsFinite(value) ? value : Vector2f();
    const Vector2f delta = next - offset;
    // Squared lengths are compared, which avoids a root. A change within the tolerance is not
    // stored, so slow drift is still measured from the last accepted offset: steps of 0.6
    // tolerances are dropped once, then applied at 1.2.
    if (delta.x * delta.x + delta.y * delta.y <= OffsetTolerance2D * OffsetTolerance2D)
        return;
    offset = next;
    RecreateShapes(true, nullptr);
}

void Collider2D::SetSharedMaterial(ObjectRef reference)
{
    material = reference;
    ApplyMaterial();
}

void Collider2D::ApplyMaterial()
{
    float friction = 0.0f;
    float bounciness = 0.0f;
    GetFrictionAndBounciness(friction, bounciness);
    // The values go straight into the live parts, so a new material needs no rebuild.
    for (BodyPart2D* part : parts) {
        part->friction = friction;
        part->restitution = bounciness;
    }
}

void Collider2D::GetFrictionAndBounciness(float& friction, float& bounciness)
{
    // An empty reference, or one to an object of another type, gives null, and the next source is
    // tried.
    const auto resolve = [](ObjectRef reference) -> const PhysicsMaterial2D* {
        NativeObject* object = reference.Dereference();
        return object != nullptr && object->IsDerivedFrom(PhysicsMaterial2D::typeRecord)
                   ? static_cast<const PhysicsMaterial2D*>(object)
                   : nullptr;
    };
    // The order is the collider's own material, that of its rigid body, the default of the
    // settings, then fixed values. Both results come from the same source: a collider material
    // with friction 0 is used as it is and does not fall through to the body's.
    const PhysicsMaterial2D* found = resolve(material);
    if (found == nullptr) {
        if (const RigidBody2D* body = GetAttachedRigidbody(true))
            found = resolve(body->GetMaterial());
    }
    if (found == nullptr) {
        if (const Physics2DSettings* settings = Physics2DSettings::Get())
            found = resolve(settings->GetDefaultMaterial());
    }
    friction = found != nullptr ? found->GetFriction() : DefaultFriction2D;
    bounciness = found != nullptr ? found->GetBounciness() : 0.0f;
}

float Collider2D::GetFriction()
{
    // A live collider answers with what its parts were given; without parts, the answer is looked
    // up as it would be for new ones.
    if (!parts.Empty())
        return parts[0]->friction;
    float friction = 0.0f;
    float bounciness = 0.0f;
    GetFrictionAndBounciness(friction, bounciness);
    return friction;
}

float Collider2D::GetBounciness()
{
    if (!parts.Empty())
        return parts[0]->restitution;
    float friction = 0.0f;
    float bounciness = 0.0f;
    GetFrictionAndBounciness(friction, bounciness);
    return bounciness;
}

// ---- Queries -------------------------------------------------------------------------------

AABB Collider2D::GetBounds()
{
    const Vector3f position = GetEntity() != nullptr ? GetEntity()->GetTransform()->GetPosition() : Vector3f();
    // Without parts the result is a box of no size at the entity's position.
    if (parts.Empty())
        return AABB(position, Vector3f());
    AABB2D total;
    bool first = true;
    for (BodyPart2D* part : parts) {
        for (int32_t child = 0; child < part->shape->ChildCount(); ++child) {
            AABB2D box;
            part->shape->ComputeBounds(box, part->body->transform, child);
            // The first box is copied rather than united, so the initial value of the total cannot
            // widen the result. Ranges of 1 to 3 and 5 to 9 in x then give centre 5 and half size
            // 4. In z the box is flat, at the entity's depth.
            if (first)
                total = box;
            else
                total = AABB2D::Union(total, box);
            first = false;
        }
    }
    const Vector2f centre = total.Center();
    const Vector2f half = total.HalfExtents();
    return AABB(Vector3f(centre.x, centre.y, position.z), Vector3f(half.x, half.y, 0.0f));
}

bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    for (const BodyPart2D* part : parts) {
        if (part->shape->ContainsPoint(part->body->transform, point))
            return true;
    }
    return false;
}

uint32_t Collider2D::Raycast(const Vector2f& direction, float distance, uint32_t layerMask, float minDepth,
                             float maxDepth, QueryHit2D* hits, uint32_t capacity)
{
    if (capacity == 0 || GetEntity() == nullptr)
        return 0;
    // The ray starts at the collider's offset carried into the world, and the filter leaves out
    // this collider, which would otherwise be in the way at the start.
    const Vector3f start = GetEntity()->GetTransform()->TransformPoint(Vector3f(offset.x, offset.y, 0.0f));
    QueryFilter2D filter;
    filter.layerMask = layerMask;
    filter.minDepth = minDepth;
    filter.maxDepth = maxDepth;
    filter.ignoreCollider = this;
    return Physics2DQuery::CastRay(Vector2f(start.x, start.y), direction, distance, filter, true, hits, capacity);
}

uint32_t Collider2D::Cast(const Vector2f& direction, float distance, bool ignoreOwnBody, QueryHit2D* hits,
                          uint32_t capacity)
{
    if (capacity == 0 || hits == nullptr || parts.Empty() || GetEntity() == nullptr)
        return 0;
    const Physics2DSettings* settings = Physics2DSettings::Get();
    // Without settings the mask has every bit set, so no layer is left out.
    const uint32_t mask = settings != nullptr ? settings->GetLayerCollisionMaskUnchecked(GetEntity()->GetLayer()) : 0xFFFFFFFFu;
    DynamicArray<QueryHit2D> found(LabelTempThread);
    Physics2DQuery::CastCollider(*this, direction, distance, mask, ignoreOwnBody, found);
    // All hits are gathered first and the surplus is dropped. A result equal to the capacity may
    // therefore mean that more were found.
    const uint32_t count = found.Size() < capacity ? found.Size() : capacity;
    for (uint32_t index = 0; index < count; ++index)
        hits[index] = found[index];
    return count;
}

bool Collider2D::IsTouching(const Collider2D* other) const
{
    const Physics2DWorld* world = Physics2DWorld::Get();
    return world != nullptr && world->IsTouching(this, other);
}

bool Collider2D::IsTouchingLayers(uint32_t mask) const
{
    const Physics2DWorld* world = Physics2DWorld::Get();
    return world != nullptr && world->IsTouchingLayers(this, mask);
}

// ---- Transform changes ---------------------------------------------------------------------

void Collider2D::OnTransformChanged(uint32_t bits)
{
    const Physics2DWorld* world = Physics2DWorld::Get();
    // Outside the manager, without a world, or while the world has collider messages switched off,
    // moves are ignored.
    if (!IsAddedToManager() || world == nullptr || !world->ColliderMessagesOn())
        return;
    if ((bits & 0x80u) != 0) {
        RigidBody2D* owner = parts.Empty() ? nullptr : static_cast<RigidBody2D*>(parts[0]->body->owner);
        // The parts must move over when the hierarchy leads to another rigid body than the one
        // they hang on. The rebuild also takes in the new placement, so the checks below can be
        // skipped.
        if (owner != RigidBody2D::FindForEntity(GetEntity(), nullptr)) {
            RecreateShapes(true, nullptr);
            return;
        }
    }
    if ((bits & 0x0Bu) == 0)
        return;
    Matrix4x4f relative;
    // Placement is compared relative to the body: a collider carried along by its body keeps the
    // same matrix and its parts. On the ground body the matrix is the world one, so a move of the
    // collider beyond the tolerance rebuilds.
    Body2D* body = FindBodyAndRelativeMatrix(nullptr, relative);
    const Vector3f scale = CreationScaleFor(body);
    const bool scaleMoved = SqrMagnitude(scale - creationScale) > TransformTolerance2D * TransformTolerance2D;
    if (scaleMoved || !Matrix4x4f::ApproximatelyEqual(relative, relativeMatrix, TransformTolerance2D))
        RecreateShapes(true, nullptr);
}
