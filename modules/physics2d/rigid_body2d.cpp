/*
 * Keeps an engine body in step with a component's stored fields and its entity's transform. The
 * fields hold the settings: the body is built from them once the entity is active, and setters
 * update the field first and then the body if it exists, so a null body is a normal state
 * throughout. Transform messages flow the other way and either teleport the body or start a move.
 * Colliders, joint components, contact pairs and axis locks all hang on the body, so teardown
 * detaches them before the body is removed. Loops over them work on a collected copy, because
 * rebuilding shapes or joints alters the body's own lists.
 */
#include "modules/physics2d/rigid_body2d.h"

#include <algorithm>
#include <cmath>

#include "core/log/report.h"
#include "core/startup/global_run_flag.h"
#include "core/text/format_string.h"
#include "modules/physics2d/collider2d.h"
#include "modules/physics2d/engine/axis_joints2d.h"
#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/engine/world2d.h"
#include "modules/physics2d/joint_component2d.h"
#include "modules/physics2d/physics2d_angles.h"
#include "modules/physics2d/physics2d_messages.h"
#include "modules/physics2d/physics2d_world.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/non_object_types.h"
#include "objects/root_motion_message_data.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"

namespace {

// Values outside the enumeration fall to Dynamic, the same choice CheckConsistency makes for a bad
// bodyType.
BodyKind2D EngineKind(BodyType2D type)
{
    switch (type) {
    case BodyType2D::Kinematic:
        return BodyKind2D::Kinematic;
    case BodyType2D::Static:
        return BodyKind2D::Static;
    default:
        return BodyKind2D::Dynamic;
    }
}

// The negated comparison is deliberate in effect: NaN fails value >= low and so comes out as low,
// where a plain value < low would let it through. For the range 0 to 3, 5 gives 3 and NaN gives 0.
float ClampRange(float value, float low, float high) { return !(value >= low) ? low : (value > high ? high : value); }

// The engine's new-contact pass after parts, joints or bodies went away, unless the
// simulation itself is running (its own step finds them).
void FindNewContacts()
{
    World2D* world = Physics2DWorld::GetEngineWorld();
    // The world can be gone during teardown, in which case there is nothing to search.
    if (world != nullptr && !GetGlobalFlag())
        world->collisionManager.CreatePendingContacts();
}

// A message without data counts as no change bits set.
void TransformChangedHandler(NativeObject* receiver, int32_t, MessageData* data)
{
    static_cast<RigidBody2D*>(receiver)->OnTransformChanged(data != nullptr ? static_cast<uint32_t>(data->AsInteger()) : 0);
}

void PropertyChangedHandler(NativeObject* receiver, int32_t, MessageData*)
{
    static_cast<RigidBody2D*>(receiver)->OnEntityPropertyChanged();
}

void RootMotionHandler(NativeObject* receiver, int32_t, MessageData* data)
{
    // The message value carries a pointer to the root motion record, so a zero value means there
    // is no record to read and the message is dropped.
    if (data != nullptr && data->value != 0)
        static_cast<RigidBody2D*>(receiver)->OnRootMotion(*reinterpret_cast<RootMotionMessageData*>(data->value));
}

}  // namespace

void RigidBody2D::RegisterClass()
{
    RegisterNativeClass<RigidBody2D, Component>("RigidBody2D",
                                                {.flags = ClassFlagFlag2, .initialise = &RigidBody2D::InitialiseClass});
}

void RigidBody2D::InitialiseClass()
{
    MessageTable& table = MessageTable::Get();
    table.RegisterHandler(typeRecord, TransformChangedMessage, &TransformChangedHandler, nullptr);
    table.RegisterHandler(typeRecord, LayerOrTagChangedMessage, &PropertyChangedHandler, nullptr);
    table.RegisterHandler(typeRecord, AnimatorBodyMoveMessage, &RootMotionHandler,
                          GetNonObjectTypeRecord(NonObjectTypeId::AnimatorRecord));
}

RigidBody2D::RigidBody2D(MemoryLabel label, CreateMode mode) : Component(label, mode)
{
    // The links point back to the component, so their nodes must leave any list before it is
    // freed; ReleaseBody takes care of that.
    bucketLink.owner = this;
    pose.link.owner = this;
}

RigidBody2D::~RigidBody2D()
{
    // A body still alive here was never deactivated (a failed load, a teardown that frees
    // objects without deactivating them). The entity may be gone already, so the colliders
    // only drop their parts instead of moving them elsewhere.
    if (body == nullptr)
        return;
    DynamicArray<Collider2D*> colliders(LabelTempThread);
    CollectAttachedColliders(colliders);
    ContactTracker2D* contacts = Physics2DWorld::GetContacts();
    for (Collider2D* collider : colliders) {
        // Their pairs go first: ending them would read entities that may be freed.
        if (contacts != nullptr)
            contacts->RemoveCollider(*collider);
        collider->DestroyShapes(false);
    }
    ReleaseBody(true);
}

// Only stored fields are written here. A live body keeps its former values until OnLoaded or a
// setter passes the new ones on.
void RigidBody2D::Reset()
{
    Component::Reset();
    mass = 1.0f;
    linearDrag = 0.0f;
    angularDrag = DefaultAngularDrag2D;
    gravityScale = 1.0f;
    simulated = 1;
    kinematicFullContacts = 0;
    constraints = 0;
    interpolation = static_cast<int32_t>(Interpolation2D::None);
    sleepMode = static_cast<int32_t>(SleepMode2D::StartAwake);
    collisionDetection = static_cast<int32_t>(CollisionDetection2D::Discrete);
    bodyType = static_cast<int32_t>(BodyType2D::Dynamic);
    material = ObjectRef{};
    centerOverride = false;
    inertiaOverride = false;
    centerOfMass = Vector2f();
    inertia = 1.0f;
}

void RigidBody2D::CheckConsistency()
{
    mass = ClampRange(mass, MinimumValue2D, MaximumValue2D);
    linearDrag = ClampRange(linearDrag, 0.0f, MaximumValue2D);
    angularDrag = ClampRange(angularDrag, 0.0f, MaximumValue2D);
    gravityScale = ClampRange(gravityScale, -GravityScaleLimit2D, GravityScaleLimit2D);
    // A bad enumeration value goes to the default, not to the nearest valid one: a sleepMode of 7
    // becomes StartAwake, not 2.
    if (interpolation < 0 || interpolation > 2)
        interpolation = static_cast<int32_t>(Interpolation2D::None);
    if (sleepMode < 0 || sleepMode > 2)
        sleepMode = static_cast<int32_t>(SleepMode2D::StartAwake);
    if (collisionDetection < 0 || collisionDetection > 1)
        collisionDetection = static_cast<int32_t>(CollisionDetection2D::Discrete);
    if (bodyType < 0 || bodyType > 2)
        bodyType = static_cast<int32_t>(BodyType2D::Dynamic);
    automaticMass = autoMass != 0;
}

void RigidBody2D::WarnStatic(const char* operation) const
{
    ReportAt(FormatString("%s cannot be used on the static body of '%s'.", operation, GetName()).c_str(),
             ReportMode::Warning, GetInstanceId());
}

void RigidBody2D::WakeBody()
{
    // A static body is given false, so this call does not mark it awake; every other kind is
    // woken.
    if (body != nullptr)
        body->SetAwakeState(body->type != BodyKind2D::Static);
}

// ---- Body life -------------------------------------------------------------------------------

void RigidBody2D::CreateBody()
{
    // Makes a repeated call harmless, which OnLoaded and other callers can rely on.
    if (body != nullptr)
        return;
    World2D* world = Physics2DWorld::GetEngineWorld();
    Physics2DWorld* module = Physics2DWorld::Get();
    if (world == nullptr || module == nullptr)
        return;
    BodyDefinition2D definition;
    definition.type = EngineKind(GetBodyType());
    definition.continuous = GetCollisionDetection() == CollisionDetection2D::Continuous;
    definition.linearDrag = linearDrag;
    definition.angularDrag = angularDrag;
    definition.rotationLocked = (constraints & FreezeRotation2D) != 0;
    definition.owner = this;
    definition.gravityFactor = gravityScale;
    definition.active = simulated != 0;
    // A static body may rest whatever its sleep mode, and by the next line it also starts out not
    // awake. NeverSleep on any other body gives mayRest false and awake true.
    definition.mayRest = IsStatic() || GetSleepMode() != SleepMode2D::NeverSleep;
    definition.awake = !IsStatic() && GetSleepMode() != SleepMode2D::StartAsleep;
    Entity* entity = GetEntity();
    if (entity != nullptr && entity->IsActive()) {
        Transform* transform = entity->GetTransform();
        // The pose read here is also the baseline that OnTransformChanged later compares against,
        // so it is recorded together with the definition. The angle is taken from the full
        // rotation and z is left out.
        pose.writtenPosition = transform->GetPosition();
        pose.writtenRotation = transform->GetRotation();
        definition.position = Vector2f(pose.writtenPosition.x, pose.writtenPosition.y);
        definition.angle = AngleFromRotation2D(pose.writtenRotation);
    }
    automaticMass = autoMass != 0;
    body = world->AddBody(definition);
    if (body == nullptr)
        return;
    body->ResetMassData();
    // The mode stored is the one already held; the call matters for its pose reset, which starts
    // the history at the pose just recorded.
    SetInterpolation(GetInterpolation());
    module->AddRigidBody(*this);
    // Comes last because adoption compares colliders against body and does nothing while it is
    // null.
    AdoptHierarchyColliders();
}

void RigidBody2D::AdoptHierarchyColliders()
{
    // Colliders that awoke before this body (a scene's load order) sit on the ground or on an
    // ancestor's body; those this body now owns move onto it.
    Entity* entity = GetEntity();
    if (entity == nullptr || body == nullptr)
        return;
    DynamicArray<Component*> colliders(LabelTempThread);
    entity->CollectComponentsInHierarchy(false, Collider2D::typeRecord, colliders);
    for (Component* component : colliders) {
        auto* collider = static_cast<Collider2D*>(component);
        // Colliders without parts have nothing to move, and those already on this body would be
        // rebuilt for nothing.
        if (collider->GetParts().Empty() || collider->GetAttachedBody() == body)
            continue;
        // The nearest active body above a collider owns it. If a child entity has its own active
        // body, colliders below that child find it first and stay there when this body is created.
        if (FindForEntity(collider->GetEntity(), nullptr) == this)
            collider->RecreateShapes(true, nullptr);
    }
}

// Colliders are dealt with before the body goes, because their parts belong to it. On an active
// entity they are rebuilt with this component passed along, as it is still present while its body
// is being taken down; on an inactive one they just drop their parts.
void RigidBody2D::DestroyBody(int32_t mode)
{
    if (body == nullptr)
        return;
    if (body->partCount != 0) {
        DynamicArray<Collider2D*> colliders(LabelTempThread);
        CollectAttachedColliders(colliders);
        Entity* entity = GetEntity();
        const bool active = entity != nullptr && entity->IsActive();
        for (Collider2D* collider : colliders) {
            if (active)
                collider->RecreateShapes(false, this);
            else
                collider->DestroyShapes(false);
        }
    }
    // Joint state is forgotten only when the component or its entity goes for good. Any other
    // deactivation passes false to DestroyJoint.
    ReleaseBody(mode == static_cast<int32_t>(DeactivateMode::ComponentRemoved) ||
                mode == static_cast<int32_t>(DeactivateMode::EntityDestroyed));
}

uint32_t RigidBody2D::CollectJointComponents(DynamicArray<JointComponent2D*>& out) const
{
    if (body == nullptr)
        return 0;
    // Duplicates are searched for only among the entries added by this call, and the result counts
    // only those. A list that arrives with 2 entries and leaves with 5 returns 3.
    const size_t before = out.Size();
    for (JointLink2D* link = body->firstJoint; link != nullptr; link = link->next) {
        // The axis locks have no owner; every other joint is a component's.
        auto* component = static_cast<JointComponent2D*>(link->joint->owner);
        if (component != nullptr && std::find(out.begin() + before, out.end(), component) == out.end())
            out.PushBack(component);
    }
    return static_cast<uint32_t>(out.Size() - before);
}

// The joints are gathered first because re-creating one unlinks it from the list that the
// collection walks.
void RigidBody2D::RefreshJoints()
{
    DynamicArray<JointComponent2D*> joints(LabelTempThread);
    CollectJointComponents(joints);
    for (JointComponent2D* joint : joints)
        joint->Recreate(!GetGlobalFlag());
}

// The body must exist: both callers test for null before coming here, and it is used below without
// a further check.
void RigidBody2D::ReleaseBody(bool forgetJointState)
{
    // The joint components drop their engine joints first: removing the body would free them
    // under the components' feet.
    DynamicArray<JointComponent2D*> joints(LabelTempThread);
    CollectJointComponents(joints);
    for (JointComponent2D* joint : joints)
        joint->DestroyJoint(forgetJointState);

    World2D* world = Physics2DWorld::GetEngineWorld();
    // The pairs go while the body is still there, ahead of its removal from the world.
    if (ContactTracker2D* contacts = Physics2DWorld::GetContacts())
        contacts->RemoveRigidbody(*this);
    body->SetRotationLocked((constraints & FreezeRotation2D) != 0);
    // The axis locks have no component to let go of them, so they are destroyed here; left in
    // place they would be freed with the body and freezeXJoint and freezeYJoint would dangle.
    DestroyConstraintJoints();
    if (world != nullptr)
        world->RemoveBody(body);
    // Cleared before the contact pass and the module call, so code reached from there sees a
    // component without a body.
    body = nullptr;
    FindNewContacts();
    if (Physics2DWorld* module = Physics2DWorld::Get()) {
        module->RemoveRigidBody(*this);
    } else {
        // With no module to take the component out of its lists, the nodes are unlinked directly;
        // otherwise a neighbour would keep pointing into freed memory.
        ListNode::Unlink(bucketLink.node);
        ListNode::Unlink(pose.link.node);
    }
}

void RigidBody2D::OnLoaded(LoadMode mode)
{
    Component::OnLoaded(mode);
    Entity* entity = GetEntity();
    // A body is made only for an active entity that has none yet; the steps below then serve both
    // a new body and one that was already live.
    if (entity != nullptr && entity->IsActive() && body == nullptr)
        CreateBody();
    if (body != nullptr && !HasAnyLoadBit(mode, LoadMode::Bit1 | LoadMode::Bit2 | LoadMode::MadeByCode)) {
        body->SetEnabled(simulated != 0);
        // The field already holds the loaded type, so SetBodyType would see no change and stop;
        // force makes it carry the type to the body.
        SetBodyType(GetBodyType(), true);
        // The branch avoids SetMass in automatic mode, where it would only report a warning and
        // return.
        if (autoMass != 0)
            body->ResetMassData();
        else
            SetMass(mass);
        SetLinearDrag(linearDrag);
        SetAngularDrag(angularDrag);
        SetGravityScale(gravityScale);
        SetInterpolation(GetInterpolation());
        SetCollisionDetection(GetCollisionDetection());
        SetSleepMode(GetSleepMode());
        // StartAsleep and StartAwake act on activation alone, so a later load does not disturb a
        // body's current sleep state. NeverSleep wakes the body each time this point is reached.
        if (GetSleepMode() == SleepMode2D::NeverSleep)
            WakeBody();
        else if (HasAnyLoadBit(mode, LoadMode::Activated))
            SetSleeping(GetSleepMode() == SleepMode2D::StartAsleep);
    }
    if (HasAnyLoadBit(mode, LoadMode::MadeByCode))
        RecreateHierarchyColliders();
    if (mode == LoadMode::InPlace || HasAnyLoadBit(mode, LoadMode::MadeByCode | LoadMode::FieldsAnimated)) {
        // Assigning the field to itself has a purpose: SetMaterial also applies the material to
        // each attached collider.
        SetMaterial(material);
        RefreshAttachedColliders();
    }
}

void RigidBody2D::Deactivate(DeactivateMode mode)
{
    // The body is taken down before the base class deactivates, while the entity can still be
    // asked whether it is active.
    DestroyBody(static_cast<int32_t>(mode));
    Component::Deactivate(mode);
}

// Walks from the entity itself up to the root and returns the first match, so the nearest body
// wins. An excluded or inactive candidate does not end the search: with a child's body excluded,
// its parent's body is found instead. A null entity gives null.
RigidBody2D* RigidBody2D::FindForEntity(Entity* entity, const RigidBody2D* excluded)
{
    for (Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr; transform != nullptr;
         transform = transform->GetParent()) {
        Entity* current = transform->GetEntity();
        if (current == nullptr)
            continue;
        auto* found = static_cast<RigidBody2D*>(current->QueryComponentByTypeRange(typeRecord));
        if (found != nullptr && found != excluded && current->IsActive())
            return found;
    }
    return nullptr;
}

uint32_t RigidBody2D::CollectAttachedColliders(DynamicArray<Collider2D*>& out) const
{
    if (body == nullptr || body->partList == nullptr)
        return 0;
    const uint32_t first = out.Size();
    for (BodyPart2D* part = body->partList; part != nullptr; part = part->next) {
        if (part->owner != nullptr)
            out.PushBack(static_cast<Collider2D*>(part->owner));
    }
    // A collider with several parts appears once per part, so the new entries are sorted by
    // address and repeats removed. Parts owned by A, B and A again yield two colliders. Entries
    // that were in the list before the call stay untouched, and the order of the new ones carries
    // no meaning.
    std::sort(out.begin() + first, out.end());
    Collider2D** last = std::unique(out.begin() + first, out.end());
    out.Resize(static_cast<uint32_t>(last - out.begin()));
    return out.Size() - first;
}

void RigidBody2D::RefreshAttachedColliders()
{
    if (body == nullptr)
        return;
    DynamicArray<Collider2D*> colliders(LabelTempThread);
    CollectAttachedColliders(colliders);
    for (Collider2D* collider : colliders) {
        if (!collider->IsEnabled() || collider->GetUsedByEffector() || collider->GetParts().Empty())
            continue;
        collider->RefilterShapes();
        // WakeBody below does not wake a static body, so the bodies resting against it are woken
        // through its colliders instead.
        if (IsStatic())
            collider->WakeTouchingBodies();
    }
    WakeBody();
}

// Unlike AdoptHierarchyColliders, this rebuilds each enabled collider in the hierarchy without
// asking whose body it sits on, and it works without a body here.
void RigidBody2D::RecreateHierarchyColliders()
{
    Entity* entity = GetEntity();
    if (entity == nullptr)
        return;
    DynamicArray<Component*> colliders(LabelTempThread);
    entity->CollectComponentsInHierarchy(false, Collider2D::typeRecord, colliders);
    for (Component* component : colliders) {
        auto* collider = static_cast<Collider2D*>(component);
        if (collider->IsEnabled())
            collider->RecreateShapes(false, nullptr);
    }
}

// ---- Constraint joints ---------------------------------------------------------------------

void RigidBody2D::DestroyConstraintJoints()
{
    World2D* world = Physics2DWorld::GetEngineWorld();
    // Leaving early when neither lock exists also spares the contact pass at the end, which
    // matters because UpdateConstraintJoints calls this every time.
    if (world == nullptr || (freezeXJoint == nullptr && freezeYJoint == nullptr))
        return;
    if (freezeXJoint != nullptr)
        world->DestroyJoint(freezeXJoint);
    if (freezeYJoint != nullptr)
        world->DestroyJoint(freezeYJoint);
    freezeXJoint = nullptr;
    freezeYJoint = nullptr;
    FindNewContacts();
}

// The axis is the direction left free: the X lock passes (0, 1), so the body can still slide along
// Y. If the world or the ground is missing, the joint pointer is left as it was.
void RigidBody2D::CreateConstraintJoint(JointConstraint2D*& joint, const Vector2f& axis)
{
    World2D* world = Physics2DWorld::GetEngineWorld();
    Body2D* ground = Physics2DWorld::GetGroundBody();
    if (world == nullptr || ground == nullptr)
        return;
    SuspensionSpec2D definition;
    definition.bodiesCollide = true;
    // The lock is anchored at the body's centre as it is now. Whenever the body is teleported or
    // its centre shifts, the joint has to be rebuilt, or it would hold the body to the old line.
    definition.FromAnchorAndAxis(ground, body, body->WorldCenter(), axis);
    definition.driveOn = false;
    definition.frequency = 0.0f;
    definition.springDamping = 0.7f;
    joint = world->AddJoint(definition);
}

void RigidBody2D::UpdateConstraintJoints()
{
    // The flag stops re-entry: a call made below that comes back through OnMassChanged returns
    // here instead of rebuilding the joints halfway through.
    if (body == nullptr || updatingConstraints)
        return;
    updatingConstraints = true;
    body->SetRotationLocked((constraints & FreezeRotation2D) != 0);
    DestroyConstraintJoints();
    // A static body gets no locks, but its constraint bits are kept and take effect when
    // SetBodyType makes it movable.
    if (!IsStatic()) {
        if ((constraints & FreezePositionX2D) != 0)
            CreateConstraintJoint(freezeXJoint, Vector2f(0.0f, 1.0f));
        if ((constraints & FreezePositionY2D) != 0)
            CreateConstraintJoint(freezeYJoint, Vector2f(1.0f, 0.0f));
    }
    updatingConstraints = false;
}

// A change of mass can shift the centre to which the axis locks are anchored, so they are rebuilt.
void RigidBody2D::OnMassChanged(bool) { UpdateConstraintJoints(); }

// ---- Field setters -----------------------------------------------------------------------------

void RigidBody2D::SetBodyType(BodyType2D type, bool force)
{
    const bool changed = type != GetBodyType();
    // Stored ahead of the shape rebuild, so a collider that asks for the type meanwhile gets the
    // new one, although the engine body changes kind only afterwards.
    bodyType = static_cast<int32_t>(type);
    if (body == nullptr || (!changed && !force))
        return;
    DynamicArray<Collider2D*> colliders(LabelTempThread);
    CollectAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->RecreateShapes(true, nullptr);
    body->ChangeKind(EngineKind(type));
    // Reached only when the engine body has not become static after ChangeKind. Its motion is then
    // stopped by hand, leaving the angular velocity alone if rotation is locked.
    if (type == BodyType2D::Static && body->type != BodyKind2D::Static) {
        body->linearVelocity = Vector2f();
        if ((body->flags & BodyFlagRotationLocked) == 0)
            body->angularVelocity = 0.0f;
    }
    // Moves and pose history gathered under the former type are dropped before the locks and
    // contact filters are brought up to date.
    ResetPoseHistory();
    EndLinearMove();
    EndAngularMove();
    UpdateConstraintJoints();
    RefreshAttachedColliders();
}

// Switches the engine kind alone. The stored type stays Dynamic, so the guard still passes on the
// way back and a call with false restores the dynamic kind.
void RigidBody2D::SetKinematicEngineType(bool on)
{
    if (body == nullptr || GetBodyType() != BodyType2D::Dynamic)
        return;
    body->ChangeKind(on ? BodyKind2D::Kinematic : BodyKind2D::Dynamic);
}

void RigidBody2D::SetSimulated(bool on, bool synchronise)
{
    simulated = on ? 1 : 0;
    if (body == nullptr)
        return;
    // The transform may have moved while the body was out of the simulation, so its pose is copied
    // over before SetEnabled; the body then enters at the right place.
    if (on && synchronise) {
        ResetPoseHistory();
        EndLinearMove();
        EndAngularMove();
        if (Entity* entity = GetEntity()) {
            Transform* transform = entity->GetTransform();
            const Vector3f position = transform->GetPosition();
            body->SetTransform(Vector2f(position.x, position.y), AngleFromRotation2D(transform->GetRotation()));
        }
    }
    body->SetEnabled(on);
}

void RigidBody2D::SetAutoMass(bool on)
{
    autoMass = on ? 1 : 0;
    automaticMass = on;
    if (body != nullptr)
        body->ResetMassData();
}

// In automatic mode the request is refused with a warning and the stored mass keeps its value.
void RigidBody2D::SetMass(float value)
{
    if (autoMass != 0) {
        ReportAt(FormatString("The mass of '%s' cannot be set while it is computed from its colliders.", GetName()).c_str(),
                 ReportMode::Warning, GetInstanceId());
        return;
    }
    mass = ClampRange(value, MinimumValue2D, MaximumValue2D);
    if (body != nullptr)
        body->ResetMassData();
}

void RigidBody2D::SetConstraints(int32_t bits)
{
    // Unchanged bits return before the joints are rebuilt, and before the warning for static
    // bodies. With changed bits the warning does not undo the assignment.
    if (bits == constraints)
        return;
    constraints = bits;
    if (body != nullptr)
        UpdateConstraintJoints();
    if (bits != 0 && IsStatic())
        WarnStatic("Constraints");
}

void RigidBody2D::SetFreezeRotation(bool on)
{
    SetConstraints(on ? (constraints | FreezeRotation2D) : (constraints & ~FreezeRotation2D));
}

void RigidBody2D::SetInterpolation(Interpolation2D mode)
{
    interpolation = static_cast<int32_t>(mode);
    ResetPoseHistory();
}

void RigidBody2D::ResetPoseHistory()
{
    pose.previousPosition = pose.writtenPosition;
    pose.previousRotation = pose.writtenRotation;
    pose.currentPosition = pose.writtenPosition;
    pose.currentRotation = pose.writtenRotation;
    // Until valid is set again, OnTransformChanged takes a reported position change at face value
    // instead of measuring it against the written pose.
    pose.valid = false;
}

void RigidBody2D::SetSleepMode(SleepMode2D mode)
{
    sleepMode = static_cast<int32_t>(mode);
    if (body == nullptr)
        return;
    if (mode == SleepMode2D::NeverSleep)
        body->flags &= static_cast<uint16_t>(~BodyFlagMayRest);
    else
        body->flags |= BodyFlagMayRest;
    // Clearing the flag only keeps the body from falling asleep later; one that already sleeps has
    // to be woken as well.
    if (mode == SleepMode2D::NeverSleep)
        WakeBody();
}

void RigidBody2D::SetCollisionDetection(CollisionDetection2D mode)
{
    collisionDetection = static_cast<int32_t>(mode);
    if (body == nullptr)
        return;
    if (mode == CollisionDetection2D::Continuous)
        body->flags |= BodyFlagContinuous;
    else
        body->flags &= static_cast<uint16_t>(~BodyFlagContinuous);
}

void RigidBody2D::SetKinematicFullContacts(bool on)
{
    kinematicFullContacts = on ? 1 : 0;
    DynamicArray<Collider2D*> colliders(LabelTempThread);
    // Without a body the list stays empty, so only the stored setting changes.
    CollectAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->RecreateShapes(true, nullptr);
    RefreshAttachedColliders();
}

void RigidBody2D::SetMaterial(ObjectRef reference)
{
    material = reference;
    DynamicArray<Collider2D*> colliders(LabelTempThread);
    CollectAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->ApplyMaterial();
}

void RigidBody2D::WriteDamping()
{
    if (body == nullptr)
        return;
    // While a move is pending the engine's drag is left alone. A value set in the meantime is kept
    // in the field and does not disturb the move. The linear and angular parts are judged
    // separately.
    if (!pose.linearMovePending)
        body->linearDrag = linearDrag;
    if (!pose.angularMovePending)
        body->angularDrag = angularDrag;
}

void RigidBody2D::SetLinearDrag(float value)
{
    linearDrag = ClampRange(value, 0.0f, MaximumValue2D);
    WriteDamping();
}

void RigidBody2D::SetAngularDrag(float value)
{
    angularDrag = ClampRange(value, 0.0f, MaximumValue2D);
    WriteDamping();
}

void RigidBody2D::SetGravityScale(float value)
{
    gravityScale = ClampRange(value, -GravityScaleLimit2D, GravityScaleLimit2D);
    // A practically equal value returns early, so setting the same scale again and again does not
    // keep a resting body awake.
    if (body == nullptr || std::fabs(body->gravityFactor - gravityScale) <= ApproximateEquality2D)
        return;
    body->gravityFactor = gravityScale;
    // With gravity switched off nothing new pulls at a sleeping body, so it may sleep on.
    if (gravityScale != 0.0f)
        WakeBody();
}

// ---- Messages ----------------------------------------------------------------------------------

void RigidBody2D::OnTransformChanged(uint32_t bits)
{
    Physics2DWorld* module = Physics2DWorld::Get();
    Entity* entity = GetEntity();
    if (body == nullptr || module == nullptr || entity == nullptr)
        return;
    const bool tracking = module->ColliderMessagesOn();
    if (!tracking) {
        // While the module writes poses, only a parent's move carrying a kinematic or
        // sleeping child along is followed.
        const bool followed = !pose.writing && body->type != BodyKind2D::Static &&
                              (body->type == BodyKind2D::Kinematic || !body->IsAwake());
        if (!followed)
            return;
    }
    if ((bits & 0x80u) != 0)
        module->AddRigidBody(*this);
    // A static body cannot be moved over time, so for it the request bit is ignored and the pose
    // is set directly.
    const bool moveRequest = (bits & 0x40u) != 0 && body->type != BodyKind2D::Static;
    Transform* transform = entity->GetTransform();
    bool positionChanged = (bits & 0x01u) != 0;
    const bool rotationChanged = (bits & 0x02u) != 0;
    // Interpolation makes small differences between the transform and the last written pose
    // normal. Only a distance above OutsideChangeDistance2D counts as a move from outside; both
    // sides are squared to avoid a root.
    if (positionChanged && GetInterpolation() != Interpolation2D::None && pose.valid) {
        const Vector3f now = transform->GetPosition();
        positionChanged = SqrMagnitude(now - pose.writtenPosition) > OutsideChangeDistance2D * OutsideChangeDistance2D;
    }
    if ((bits & 0x03u) != 0) {
        pose.writtenPosition = transform->GetPosition();
        pose.writtenRotation = transform->GetRotation();
        // Starts from the body's own pose, so a part the message does not mention stays put: a
        // message with bit 0x02 alone changes the angle and keeps the position.
        Vector2f target = body->transform.position;
        float angle = body->sweep.a;
        if ((bits & 0x01u) != 0)
            target = Vector2f(pose.writtenPosition.x, pose.writtenPosition.y);
        if ((bits & 0x02u) != 0)
            angle = AngleFromRotation2D(pose.writtenRotation);
        if (positionChanged || rotationChanged) {
            if (moveRequest) {
                MovePosition(target);
                // MoveRotation takes degrees while the engine angle is in radians: half pi goes in
                // as 90. The return keeps the code below from ending the move just started.
                MoveRotation(angle * RadiansToDegrees2D);
                return;
            }
            body->SetTransform(target, angle);
            RefreshAttachedColliders();
            // The locks are anchored anew at the position just set; the old ones would drag the
            // body back to the line it left.
            UpdateConstraintJoints();
        } else if (moveRequest) {
            return;
        }
        if (tracking) {
            if (positionChanged || rotationChanged)
                ResetPoseHistory();
            // Tests the message bit, not positionChanged, so a pending move ends even when the
            // distance was too small to count as a change.
            if ((bits & 0x01u) != 0)
                EndLinearMove();
            if ((bits & 0x02u) != 0)
                EndAngularMove();
        }
        return;
    }
    // A scale change moves the scaled anchors of the joints.
    if (!moveRequest && (bits & 0x08u) != 0)
        RefreshJoints();
}

// A new layer can change what the body collides with, so a sleeping body is woken to have its
// contacts looked at again.
void RigidBody2D::OnEntityPropertyChanged() { WakeBody(); }
