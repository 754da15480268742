/*
 * Holds what the joint kinds share: the connected body, anchors and axis, break values and the SDK
 * joint's lifetime. Setters store a value and push it only while the joint is live; a derived
 * Create followed by FinishSetup carries over the rest. Frames are worked out in world space from
 * the transforms, then written into each body's space by UpdateFrames. framesDirty links release
 * and creation: set on release, it makes FinishSetup compute the next joint's frames.
 * Deactivation, loading on an inactive entity and destruction each leave no SDK joint.
 */
#include "modules/physics3d/joint_3d.h"

#include <algorithm>
#include <cmath>

#include "core/log/report.h"
#include "math/aabb.h"
#include "math/matrix3x3.h"
#include "math/vector_operations.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "render/renderers/renderer.h"
#include "render/renderers/renderer_bounds.h"

namespace {

PhysicsSdk::Vec3 ToSdk(const Vector3f& v) { return PhysicsSdk::Vec3{v.x, v.y, v.z}; }
PhysicsSdk::Quat ToSdk(const Quaternionf& q) { return PhysicsSdk::Quat{q.x, q.y, q.z, q.w}; }
Vector3f FromSdk(const PhysicsSdk::Vec3& v) { return Vector3f{v.x, v.y, v.z}; }

bool IsFinite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The rotation whose x, y and z axes are the three columns.
Quaternionf RotationOfBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    Matrix3x3 basis;
    const Vector3f columns[3] = {x, y, z};
    for (int c = 0; c < 3; ++c) {
        basis.Get(0, c) = columns[c].x;
        basis.Get(1, c) = columns[c].y;
        basis.Get(2, c) = columns[c].z;
    }
    return Normalize(basis.ToQuaternion());
}

Transform* TransformOf(const Component* component)
{
    Entity* entity = component != nullptr ? component->GetEntity() : nullptr;
    return entity != nullptr ? entity->GetTransform() : nullptr;
}

}  // namespace

float JointRadians(float degrees)
{
    return degrees / 360.0f * 2.0f * 3.14159265358979f;
}

float JointClamp(float value, float low, float high)
{
    return value >= low ? (value <= high ? value : high) : low;
}

float LimitContactDistance(float degrees, float range, float restitution, float maxRadians)
{
    // A distance above 0 is converted to radians and capped; 0, a negative value or NaN asks for
    // the automatic one, a fraction of the range up to a fixed cap.
    float c = degrees > 0.0f ? JointClamp(JointRadians(degrees), 0.0f, maxRadians) : JointConstants::ContactDistanceAuto;
    if (c == JointConstants::ContactDistanceAuto)
        c = std::min(range * JointConstants::ContactDistanceFraction, JointConstants::ContactDistanceCap);
    // Bouncy limits use one fixed distance, whatever was set or derived above.
    if (restitution > 0.0f)
        return JointConstants::BouncyContactDistance;
    return c < JointConstants::MinContactDistance ? JointConstants::MinContactDistance : c;
}

float SdkBreakValue(float value)
{
    // The stored Unbreakable mark is not passed on: MaxBreakValue goes to the SDK in its place,
    // and other values pass unchanged.
    return value == JointConstants::Unbreakable ? JointConstants::MaxBreakValue : value;
}

void Joint3D::RegisterClass()
{
    RegisterAbstractClass<Joint3D, Component>("Joint");
}

Joint3D::Joint3D(MemoryLabel label, CreateMode mode) : Component(label, mode) {}

// Releases nothing: the SDK joint has to be gone by then, through Deactivate or WillDestroy.
Joint3D::~Joint3D() = default;

// ---- Bodies ----------------------------------------------------------------------------------

RigidBody3D* Joint3D::GetOwnBody() const
{
    Entity* entity = GetEntity();
    return entity != nullptr ? static_cast<RigidBody3D*>(entity->QueryComponentByTypeRange(RigidBody3D::typeRecord))
                             : nullptr;
}

RigidBody3D* Joint3D::GetConnectedBody() const
{
    // Looked up anew on each call: a reference that leads to no object, or to one that is no rigid
    // body, gives null, which the frame code takes as the world.
    NativeObject* object = connectedBody.Dereference();
    return object != nullptr && object->IsDerivedFrom(RigidBody3D::typeRecord) ? static_cast<RigidBody3D*>(object)
                                                                               : nullptr;
}

PhysicsSdk::Actor* Joint3D::OwnActorForCreation()
{
    RigidBody3D* body = GetOwnBody();
    if (body == nullptr) {
        ReportAt("The joint's entity has no rigid body; no physics joint is made", ReportMode::Error, GetInstanceId());
        return nullptr;
    }
    // The body may have no actor yet, so it is told to make one before the actor is read.
    body->CreateOrUpdateActor(true);
    return body->GetActor();
}

PhysicsSdk::Actor* Joint3D::ConnectedActor() const
{
    RigidBody3D* body = GetConnectedBody();
    // Does not create the actor. A connected body without one gives null here, and FinishSetup
    // makes the actor and puts it into the joint if the body's entity is active.
    return body != nullptr ? body->GetActor() : nullptr;
}

bool Joint3D::IsLive() const
{
    // A broken joint keeps its pointer until it is released, so a null check alone is not enough
    // before pushing settings.
    return sdkJoint != nullptr && (PhysicsSdk::GetJointFlags(sdkJoint) & PhysicsSdk::ConstraintBroken) == 0;
}

// ---- Setters -----------------------------------------------------------------------------------

void Joint3D::SetAxis(const Vector3f& value)
{
    axis = value;
    UpdateFramesIfLive(FrameRotations);
}

void Joint3D::SetAnchor(const Vector3f& value)
{
    anchor = value;
    UpdateFramesIfLive(FramePositions);
}

void Joint3D::SetConnectedAnchor(const Vector3f& value)
{
    connectedAnchor = value;
    // With the automatic connected anchor on, this update computes connectedAnchor again and
    // replaces the value just stored.
    UpdateFramesIfLive(FramePositions);
}

void Joint3D::SetAutoConnectedAnchor(bool value)
{
    autoConnectedAnchor = value ? 1 : 0;
    UpdateFramesIfLive(FramesBoth);
}

void Joint3D::SetBodiesCollide(bool value)
{
    bodiesCollide = value ? 1 : 0;
    if (!IsLive())
        return;
    const uint32_t flags = PhysicsSdk::GetJointFlags(sdkJoint);
    PhysicsSdk::SetJointFlags(sdkJoint, value ? flags | PhysicsSdk::ConstraintCollisionEnabled
                                              : flags & ~PhysicsSdk::ConstraintCollisionEnabled);
}

void Joint3D::SetConnectedBody(ObjectRef reference)
{
    if (reference.instanceId != connectedBody.instanceId) {
        NativeObject* object = reference.Dereference();
        // A refused reference leaves the old connection in place. On an active entity Create still
        // runs below, as it does for an unchanged reference.
        if (object != nullptr && object == GetOwnBody())
            ReportAt("A joint cannot be connected to its own rigid body", ReportMode::Error, 0);
        else
            connectedBody = reference;
    }
    Entity* entity = GetEntity();
    if (entity != nullptr && entity->IsActive())
        Create();
}

void Joint3D::SetBreakForce(float value)
{
    breakForce = value;
    if (IsLive())
        PhysicsSdk::SetJointBreakForce(sdkJoint, SdkBreakValue(breakForce), SdkBreakValue(breakTorque));
}

void Joint3D::SetBreakTorque(float value)
{
    breakTorque = value;
    if (IsLive())
        PhysicsSdk::SetJointBreakForce(sdkJoint, SdkBreakValue(breakForce), SdkBreakValue(breakTorque));
}

void Joint3D::SetPreprocessingOn(bool value)
{
    preprocessingOn = value ? 1 : 0;
    if (IsLive())
        ApplyPreprocessing();
}

void Joint3D::ApplyPreprocessing()
{
    const uint32_t flags = PhysicsSdk::GetJointFlags(sdkJoint);
    // The flag has the opposite sense of the field: preprocessing on clears it.
    PhysicsSdk::SetJointFlags(sdkJoint, preprocessingOn != 0 ? flags & ~PhysicsSdk::ConstraintNoPreprocessing
                                                             : flags | PhysicsSdk::ConstraintNoPreprocessing);
    PhysicsSdk::SetJointPreprocessing(sdkJoint, preprocessingOn != 0 ? 0.0f : JointConstants::NoPreprocessingValue);
}

void Joint3D::GetCurrentForce(Vector3f& linear, Vector3f& angular) const
{
    if (sdkJoint == nullptr) {
        linear = angular = Vector3f{0.0f, 0.0f, 0.0f};
        return;
    }
    PhysicsSdk::Vec3 l, a;
    PhysicsSdk::GetJointForce(sdkJoint, l, a);
    linear = FromSdk(l);
    angular = FromSdk(a);
}

void Joint3D::WakeBodies() const
{
    if (sdkJoint == nullptr)
        return;
    PhysicsSdk::Actor* a0 = nullptr;
    PhysicsSdk::Actor* a1 = nullptr;
    // Taken from the SDK joint and not from the components, so the bodies it really holds are
    // woken; a sleeping body would not react to new settings.
    PhysicsSdk::GetJointActors(sdkJoint, a0, a1);
    RigidBody3D::WakeActorIfAsleep(a0);
    RigidBody3D::WakeActorIfAsleep(a1);
}

// ---- Frames ------------------------------------------------------------------------------------

void Joint3D::CalculateGlobalFrames(Vector3f& anchorOut, Vector3f& axisOut, Vector3f& secondaryOut)
{
    Transform* own = TransformOf(this);
    Vector3f a = axis;
    // A non-finite axis falls back as a degenerate one does.
    if (!IsFinite(a) || SqrMagnitude(a) < JointConstants::AxisEpsilon)
        a = Vector3f{1.0f, 0.0f, 0.0f};
    // The second axis is perpendicular to both the anchor direction and the axis: anchor (0, 1, 0)
    // with axis (1, 0, 0) gives (0, 0, 1). A zero anchor, or one along the axis, gives a zero
    // vector and leaves the choice to OrthoNormalize.
    Vector3f s = Cross(-anchor, a);
    if (!IsFinite(s))
        s = Vector3f{0.0f, 0.0f, 0.0f};
    OrthoNormalize(a, s);
    if (own == nullptr) {
        anchorOut = anchor;
        axisOut = a;
        secondaryOut = s;
        return;
    }
    anchorOut = own->TransformPoint(anchor);
    axisOut = own->TransformDirection(a);
    secondaryOut = own->TransformDirection(s);
}

Vector3f Joint3D::ComputeConnectedAnchor()
{
    RigidBody3D* connected = GetConnectedBody();
    Transform* other = TransformOf(connected);
    // Automatic mode also rewrites the stored connectedAnchor, so that both anchors meet at one
    // world point. With unrotated, unscaled transforms, own at (0, 5, 0), anchor (0, 1, 0) and the
    // other at (2, 0, 0), the world point is (0, 6, 0) and (-2, 6, 0) is stored.
    if (autoConnectedAnchor != 0) {
        Transform* own = TransformOf(this);
        const Vector3f world = own != nullptr ? own->TransformPoint(anchor) : anchor;
        connectedAnchor = other != nullptr ? other->InverseTransformPoint(world) : world;
    }
    return other != nullptr ? other->TransformPoint(connectedAnchor) : connectedAnchor;
}

void Joint3D::UpdateFramesIfLive(int32_t mask)
{
    Entity* entity = GetEntity();
    if (entity != nullptr && entity->IsActive() && IsLive())
        UpdateFrames(mask);
}

void Joint3D::UpdateFrames(int32_t mask)
{
    if (sdkJoint == nullptr)
        return;
    Vector3f worldAnchor, worldAxis, worldSecondary;
    CalculateGlobalFrames(worldAnchor, worldAxis, worldSecondary);
    const Vector3f connectedWorld = ComputeConnectedAnchor();
    Transform* own = TransformOf(this);
    Transform* other = TransformOf(GetConnectedBody());
    const int32_t otherSlot = 1 - ownSlot;

    // Starting from the pose the SDK holds keeps the half that mask leaves out.
    PhysicsSdk::Pose ownPose = PhysicsSdk::GetJointLocalPose(sdkJoint, ownSlot);
    if (own != nullptr) {
        if ((mask & FramePositions) != 0)
            ownPose.p = ToSdk(own->InverseTransformDirection(worldAnchor - own->GetPosition()));
        if ((mask & FrameRotations) != 0) {
            const Vector3f a = own->InverseTransformDirection(worldAxis);
            const Vector3f s = own->InverseTransformDirection(worldSecondary);
            // The cross product supplies the third axis of a right-handed basis: a = (1, 0, 0) and
            // s = (0, 0, 1) give (0, -1, 0).
            ownPose.q = ToSdk(RotationOfBasis(a, s, Cross(a, s)));
        }
    }
    PhysicsSdk::SetJointLocalPose(sdkJoint, ownSlot, ownPose);

    PhysicsSdk::Pose otherPose = PhysicsSdk::GetJointLocalPose(sdkJoint, otherSlot);
    if ((mask & FramePositions) != 0)
        otherPose.p = ToSdk(other != nullptr ? other->InverseTransformDirection(connectedWorld - other->GetPosition())
                                             : connectedWorld);
    if ((mask & FrameRotations) != 0) {
        // Both frames come from the same world axes, so they line up in the current pose and the
        // joint has no turn to correct.
        const Vector3f a = other != nullptr ? other->InverseTransformDirection(worldAxis) : worldAxis;
        const Vector3f s = other != nullptr ? other->InverseTransformDirection(worldSecondary) : worldSecondary;
        otherPose.q = ToSdk(RotationOfBasis(a, s, Cross(a, s)));
    }
    PhysicsSdk::SetJointLocalPose(sdkJoint, otherSlot, otherPose);
}

// ---- Creation ----------------------------------------------------------------------------------

void Joint3D::FinishSetup(bool swapBodies)
{
    if (!IsLive())
        return;
    PhysicsSdk::SetJointBreakForce(sdkJoint, SdkBreakValue(breakForce), SdkBreakValue(breakTorque));
    // The SDK joint points back at this object without owning it, so it must be released before
    // this object goes away.
    PhysicsSdk::SetJointUserData(sdkJoint, this);
    ApplyPreprocessing();
    uint32_t flags = PhysicsSdk::GetJointFlags(sdkJoint);
    flags = bodiesCollide != 0 ? flags | PhysicsSdk::ConstraintCollisionEnabled
                               : flags & ~PhysicsSdk::ConstraintCollisionEnabled;
    flags = Physics3D::IsDebuggerConnected() ? flags | PhysicsSdk::ConstraintVisualisation
                                             : flags & ~PhysicsSdk::ConstraintVisualisation;
    PhysicsSdk::SetJointFlags(sdkJoint, flags);

    ownSlot = swapBodies ? 1 : 0;
    PhysicsSdk::Actor* pair[2] = {nullptr, nullptr};
    PhysicsSdk::GetJointActors(sdkJoint, pair[0], pair[1]);
    bool changed = false;
    PhysicsSdk::Actor* own = nullptr;
    if (RigidBody3D* body = GetOwnBody()) {
        body->CreateOrUpdateActor(true);
        // The frames are computed from transforms, so the actor has to stand at its transform
        // first.
        body->SyncActorToTransform();
        own = body->GetActor();
    }
    if (pair[ownSlot] != own) {
        pair[ownSlot] = own;
        changed = true;
    }
    PhysicsSdk::Actor* other = nullptr;
    RigidBody3D* connected = GetConnectedBody();
    Entity* connectedEntity = connected != nullptr ? connected->GetEntity() : nullptr;
    if (connectedEntity != nullptr && connectedEntity->IsActive()) {
        connected->CreateOrUpdateActor(true);
        connected->SyncActorToTransform();
        other = connected->GetActor();
    }
    if (pair[1 - ownSlot] != other) {
        pair[1 - ownSlot] = other;
        changed = true;
    }
    if (changed) {
        PhysicsSdk::SetJointActors(sdkJoint, pair[0], pair[1]);
        UpdateFrames(FramesBoth);
    }
    // Needed when the actors already match but the joint is new and still holds the poses it was
    // created with.
    if (framesDirty != 0) {
        UpdateFrames(FramesBoth);
        framesDirty = 0;
    }
}

void Joint3D::ReleaseSdkJoint()
{
    if (sdkJoint == nullptr)
        return;
    PhysicsSdk::ReleaseJoint(sdkJoint);
    sdkJoint = nullptr;
    // The frames are lost with the joint, so FinishSetup has to compute them for the next one.
    framesDirty = 1;
    if (RigidBody3D* connected = GetConnectedBody())
        connected->WakeUp();
    if (RigidBody3D* own = GetOwnBody())
        own->WakeUp();
}

// ---- Life cycle --------------------------------------------------------------------------------

void Joint3D::Reset()
{
    anchor = Vector3f{0.0f, 0.0f, 0.0f};
    // Renderers are asked only when their class is registered in this run: a record left from
    // an earlier start-up would name another class's range.
    Entity* entity = GetEntity();
    if (entity != nullptr && TypeRegistry::FindByPersistentID(Renderer::PersistentId) == &Renderer::typeRecord) {
        AABB bounds;
        // The anchor goes to the top of the bounds: a centre at y 0.5 with extent 0.5 gives (0, 1,
        // 0). Without bounds it stays at the origin.
        if (GetRendererBoundsForObject(*entity, bounds))
            anchor = Vector3f{0.0f, bounds.center.y + bounds.extents.y, 0.0f};
    }
    connectedAnchor = Vector3f{0.0f, 0.0f, 0.0f};
    autoConnectedAnchor = 1;
    axis = Vector3f{1.0f, 0.0f, 0.0f};
}

void Joint3D::CheckConsistency()
{
    NativeObject* object = connectedBody.Dereference();
    // Drops a connection to the joint's own body without a report, unlike SetConnectedBody, so
    // loaded data cannot join a body to itself.
    if (object != nullptr && object == GetOwnBody())
        connectedBody = ObjectRef{};
}

void Joint3D::OnLoaded(LoadMode)
{
    CheckConsistency();
    Entity* entity = GetEntity();
    // Create is the derived class's version and reads its fields, so a derived OnLoaded must
    // finish its own checks before calling this one.
    if (entity != nullptr && entity->IsActive())
        Create();
    else
        ReleaseSdkJoint();
}

void Joint3D::Deactivate(DeactivateMode)
{
    ReleaseSdkJoint();
}

void Joint3D::WillDestroy()
{
    // The entity may be gone already (its hierarchy is freed first): no bodies to wake.
    if (sdkJoint != nullptr) {
        // Released directly, because ReleaseSdkJoint would look up the own body through the
        // entity.
        PhysicsSdk::ReleaseJoint(sdkJoint);
        sdkJoint = nullptr;
    }
    Component::WillDestroy();
}
