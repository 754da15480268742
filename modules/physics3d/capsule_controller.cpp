/*
 * Runs a character capsule through an SDK controller and keeps that controller, the collider's
 * settings and the transform in agreement. Create builds the controller from the settings and the
 * world scale, and most setters push later changes straight into it. Move performs the sweep,
 * sends the contact messages, then records flags and velocity and writes the new position back to
 * the transform. MoveWithGravity and ApplyRootMotion add a fall speed and go through Move, which
 * clears that speed on landing. The shape pointer belongs to the controller, so both are set and
 * cleared together.
 */
#include "modules/physics3d/capsule_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/log/report.h"
#include "modules/physics3d/controller_hit_report.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_constants.h"
#include "modules/physics3d/physics_manager.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/non_object_types.h"
#include "objects/root_motion_message_data.h"
#include "objects/transform/transform.h"
#include "render/renderers/renderer_bounds.h"
#include "runtime/time_manager.h"

namespace {

// NaN fails the comparison, so it too yields the minimum.
float AtLeastMinimum(float value)
{
    return value >= Physics3DConstants::MinExtent ? value : Physics3DConstants::MinExtent;
}

PhysicsSdk::DVec3 ToDouble(const Vector3f& v)
{
    return PhysicsSdk::DVec3{static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)};
}

// The SDK keeps controller positions in double precision; narrowing them here loses digits far
// from the origin.
Vector3f ToFloat(const PhysicsSdk::DVec3& v)
{
    return Vector3f{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

// The message value carries the address of the root motion record as an integer, and zero means
// there is none. The record is changed in place: ApplyRootMotion sets its handled field.
void HandleRootMotion(NativeObject* receiver, int32_t, MessageData* data)
{
    if (data != nullptr && data->value != 0)
        static_cast<CapsuleController*>(receiver)->ApplyRootMotion(*reinterpret_cast<RootMotionMessageData*>(data->value));
}

// Without a time manager the step is 0, which makes gravity add nothing and Move report zero
// velocity.
float ActiveDelta()
{
    const TimeManager* time = TimeManager::Get();
    return time != nullptr ? time->GetActiveDelta() : 0.0f;
}

float GravityY()
{
    const PhysicsManager* manager = PhysicsManager::Get();
    return manager != nullptr ? manager->GetGravity().y : Physics3DConstants::DefaultGravityY;
}

}  // namespace

void CapsuleController::RegisterClass()
{
    RegisterNativeClass<CapsuleController, Collider>("CharacterController",
                                                     {.flags = 256, .initialise = &InitialiseClass});
}

void CapsuleController::InitialiseClass()
{
    MessageTable::Get().RegisterHandler(typeRecord, AnimatorBodyMoveMessage, &HandleRootMotion,
                                        GetNonObjectTypeRecord(NonObjectTypeId::AnimatorRecord));
}

CapsuleController::CapsuleController(MemoryLabel label, CreateMode mode) : Collider(label, mode) {}

CapsuleController::~CapsuleController() = default;

void CapsuleController::Reset()
{
    minMoveDistance = CapsuleControllerDefaults::MinMoveDistance;
    skinWidth = CapsuleControllerDefaults::SkinWidth;
    slopeLimit = CapsuleControllerDefaults::SlopeLimit;
    stepOffset = CapsuleControllerDefaults::StepOffset;
    height = CapsuleControllerDefaults::Height;
    radius = CapsuleControllerDefaults::StepOffset;
    center = Vector3f{0.0f, 0.0f, 0.0f};
}

void CapsuleController::ReportAboutSelf(const char* text, uint32_t mode) const
{
    // Longer text is cut to 255 characters and still terminated.
    char message[256];
    std::snprintf(message, sizeof(message), "%s (%s)", text, GetName());
    Report(message, 0, __FILE__, __LINE__, mode, GetInstanceId(), 0, 0);
}

CapsuleController::Dimensions CapsuleController::GetScaledDimensions() const
{
    // Height follows the y scale, radius the larger of the x and z scales, all as absolute values.
    // Height 2 and radius 0.5 under scale (1, 2, 3) give length 4, radius 1.5 and cylinder 4 - 3 =
    // 1. A capsule wider than it is tall would have a negative cylinder, which is raised to the
    // minimum.
    const Vector3f s = GetLossyScale();
    const float length = AtLeastMinimum(std::fabs(height * s.y));
    const float width = std::fabs(s.z) > std::fabs(s.x) ? std::fabs(s.z) : std::fabs(s.x);
    const float r = radius * width;
    return Dimensions{AtLeastMinimum(r), AtLeastMinimum(length - 2.0f * r)};
}

Vector3f CapsuleController::WorldCenter() const
{
    Transform* transform = GetOwnTransform();
    return transform != nullptr ? transform->TransformPoint(center) : center;
}

// ---- The SDK controller ------------------------------------------------------------------------

void CapsuleController::Create(const RigidBody3D*)
{
    PhysicsSdk::ControllerManager* manager = Physics3D::GetControllerManager();
    // The same arithmetic as GetScaledDimensions but without the minimums, so that a degenerate
    // capsule is refused below instead of being enlarged unnoticed.
    const Vector3f s = GetLossyScale();
    const float length = std::fabs(height * s.y);
    const float width = std::fabs(s.z) > std::fabs(s.x) ? std::fabs(s.z) : std::fabs(s.x);
    const float r = radius * width;
    const float cylinder = length - 2.0f * r;

    PhysicsSdk::CapsuleControllerDescription description;
    description.position = ToDouble(WorldCenter());
    description.upDirection = PhysicsSdk::Vec3{0.0f, 1.0f, 0.0f};
    // The SDK takes the cosine of the limit: 60 degrees become 0.5, and anything between 90 and
    // 180 degrees, where the cosine is negative, becomes 0.
    const double cosine = std::cos(static_cast<double>(slopeLimit) / 360.0 * 2.0 * 3.14159265358979323846);
    description.slopeLimit = cosine < 0.0 ? 0.0f : static_cast<float>(cosine);
    description.contactOffset = skinWidth;
    description.stepOffset = stepOffset;
    description.radius = r;
    description.height = cylinder;
    description.hitReport = &ControllerHitReport::Get();
    description.material = Physics3D::GetDefaultSdkMaterial();
    description.user = this;
    description.deletionListener = true;
    description.climbingMode = 1;

    // The old controller goes before any check, so a refused Create leaves the collider with no
    // controller rather than one with outdated settings.
    ReleaseShape();
    if (manager == nullptr)
        return;
    // The comparisons are negated so that NaN is refused as well. With radius 0.5 and cylinder 1
    // the step offset may be at most 2.
    if (!PhysicsSdk::IsValid(description) || !(r > 0.0f) || !(cylinder > 0.0f) ||
        !(stepOffset <= 2.0f * r + cylinder)) {
        // Validate reports the particular settings it objects to; the general error is added only
        // when it found none.
        if (Validate())
            ReportAboutSelf("No character controller can be made from these settings", ReportMode::Error);
        return;
    }
    controller = PhysicsSdk::CreateCapsuleController(manager, description);
    if (controller == nullptr)
        return;
    PhysicsSdk::Shape* first = nullptr;
    // The SDK makes the shape along with the controller's actor, so it is fetched from there
    // rather than attached as other colliders do.
    PhysicsSdk::GetShapes(PhysicsSdk::GetControllerActor(controller), &first, 1);
    shape = first;
    PhysicsSdk::SetShapeUserData(shape, this);
    // A new shape knows nothing of the collider's layer or its detectCollisions setting, so both
    // are applied again after every creation.
    OnLayerChanged();
    SetCollisionsDisabledBit(detectCollisions == 0);
}

void CapsuleController::ReleaseShape()
{
    // Recorded pairs are dropped while the controller still exists. The base release is not
    // called, because the shape goes with the controller.
    if (controller != nullptr) {
        if (PhysicsManager* manager = PhysicsManager::Get())
            manager->ForgetColliderPairs(*this);
        PhysicsSdk::ReleaseController(controller);
    }
    controller = nullptr;
    shape = nullptr;
}

bool CapsuleController::Validate()
{
    // Checking continues after a failure so that several bad settings are reported in one pass. A
    // negative slope limit is only a warning, yet it still makes the result false.
    bool valid = true;
    if (slopeLimit > CapsuleControllerDefaults::MaxSlopeLimit) {
        ReportAboutSelf("The slope limit of the character controller is too large", ReportMode::Error);
        valid = false;
    }
    if (slopeLimit < 0.0f) {
        ReportAboutSelf("The slope limit of the character controller is negative", ReportMode::Warning);
        valid = false;
    }
    if (skinWidth <= 0.0f) {
        ReportAboutSelf("The skin width of the character controller must be above 0", ReportMode::Error);
        valid = false;
    }
    if (stepOffset <= 0.0f) {
        ReportAboutSelf("The step offset of the character controller must be above 0", ReportMode::Error);
        valid = false;
    }
    const Dimensions d = GetScaledDimensions();
    const float e = Physics3DConstants::MinExtent;
    if (stepOffset > 2.0f * std::max(d.radius, e) + std::max(d.cylinderLength, e)) {
        ReportAboutSelf("The step offset of the character controller is higher than the capsule",
                        ReportMode::Error);
        return false;
    }
    return valid;
}

// The base's load would make a second attempt (and a second report) after a refused one; a
// controller has no material, trigger or body for the rest of it to apply.
void CapsuleController::OnLoaded(LoadMode)
{
    // Loading into an inactive entity or a disabled collider must leave no controller behind, even
    // if one existed before.
    Entity* entity = GetEntity();
    if (entity == nullptr || !entity->IsActive() || !GetEnabled()) {
        ReleaseShape();
        return;
    }
    Create(nullptr);
}

void CapsuleController::PushDimensions()
{
    if (controller == nullptr)
        return;
    // A live controller gets dimensions raised to the minimum, so shrinking it towards zero does
    // not remove it. The height passed is that of the cylinder, without the two caps.
    const Dimensions d = GetScaledDimensions();
    PhysicsSdk::SetControllerRadius(controller, d.radius);
    PhysicsSdk::SetControllerHeight(controller, d.cylinderLength);
}

void CapsuleController::OnTransformChanged(uint32_t bits)
{
    if (controller == nullptr)
        return;
    // Rotation is ignored, since the capsule stays upright along world y.
    if ((bits & TransformBits::Scale) != 0)
        PushDimensions();
    if ((bits & TransformBits::Position) != 0) {
        PhysicsSdk::SetControllerPosition(controller, ToDouble(WorldCenter()));
        // An outside change of position counts as a teleport, and the speed gathered in a fall
        // does not carry over.
        fallSpeed = 0.0f;
    }
}

void CapsuleController::OnScaleChanged() { PushDimensions(); }

void CapsuleController::SetTrigger(bool value)
{
    // The request is reported and refused: the base is given false whatever the value.
    if (value)
        ReportAboutSelf("A character controller cannot be a trigger", ReportMode::Error);
    Collider::SetTrigger(false);
}

void CapsuleController::GetBounds(Vector3f& outCenter, Vector3f& extents) const
{
    if (shape == nullptr) {
        Collider::GetBounds(outCenter, extents);
        return;
    }
    const Dimensions d = GetScaledDimensions();
    outCenter = WorldCenter();
    // With the capsule upright, the bounds need no rotation. Radius 0.5 and cylinder 1 give
    // extents (0.5, 1, 0.5).
    extents = Vector3f{d.radius, d.cylinderLength * 0.5f + d.radius, d.radius};
}

// ---- Settings ----------------------------------------------------------------------------------

void CapsuleController::SetRadius(float value)
{
    radius = value;
    PushDimensions();
}

void CapsuleController::SetHeight(float value)
{
    height = value;
    PushDimensions();
}

void CapsuleController::SetCenter(const Vector3f& value)
{
    center = value;
    // Only the controller moves here; the transform stays where it is and the fall speed is kept.
    if (controller != nullptr)
        PhysicsSdk::SetControllerPosition(controller, ToDouble(WorldCenter()));
}

void CapsuleController::SetSlopeLimit(float value)
{
    slopeLimit = value;
    // A changed slope limit is applied by building the controller anew, which also forgets its
    // recorded collider pairs.
    if (controller != nullptr)
        Create(nullptr);
}

void CapsuleController::SetStepOffset(float value)
{
    if (value < 0.0f) {
        ReportAboutSelf("The step offset of a character controller cannot be negative; 0 is used", ReportMode::Error);
        value = 0.0f;
    }
    // The limit is the unscaled height: with height 2, a value of 3 is stored as 2.
    if (value > height) {
        ReportAboutSelf("The step offset of a character controller cannot exceed its height; the height is used",
                        ReportMode::Error);
        value = height;
    }
    stepOffset = value;
    if (controller != nullptr)
        PhysicsSdk::SetControllerStepOffset(controller, value);
}

void CapsuleController::SetSkinWidth(float value)
{
    if (value < 0.0f) {
        ReportAboutSelf("The skin width of a character controller cannot be negative; 0 is used", ReportMode::Error);
        value = 0.0f;
    }
    skinWidth = value;
    if (controller != nullptr)
        PhysicsSdk::SetControllerContactOffset(controller, value);
}

void CapsuleController::SetDetectCollisions(bool value)
{
    // The setting is kept even without a controller, and Create applies it later.
    detectCollisions = value ? 1 : 0;
    if (controller != nullptr && shape != nullptr)
        SetCollisionsDisabledBit(!value);
}

void CapsuleController::SetManagerSwitch(bool value)
{
    managerSwitch = value ? 1 : 0;
    // The controller manager is obtained without reference to this collider, so the switch is not
    // private to it: the latest caller decides.
    if (PhysicsSdk::ControllerManager* manager = Physics3D::GetControllerManager())
        PhysicsSdk::SetControllerManagerSwitch(manager, value);
}

void CapsuleController::FitToRendererBounds()
{
    Entity* entity = GetEntity();
    AABB bounds;
    if (entity != nullptr && GetRendererBoundsForObject(*entity, bounds)) {
        const Vector3f& c = bounds.center;
        const Vector3f& x = bounds.extents;
        // Going through the setters resizes an existing controller as well as storing the values.
        SetRadius(c.z + x.z > c.x + x.x ? c.z + x.z : c.x + x.x);
        SetHeight(2.0f * (c.y + x.y));
        return;
    }
    SetRadius(Physics3DConstants::DefaultRadius);
    SetHeight(CapsuleControllerDefaults::Height);
}

// ---- Moves ---------------------------------------------------------------------------------------

int32_t CapsuleController::Move(const Vector3f& displacement)
{
    if (controller == nullptr)
        return 0;
    const Vector3f before = ToFloat(PhysicsSdk::GetControllerPosition(controller));
    PhysicsSdk::InvalidateControllerCache(controller);

    ControllerQueryFilter queryFilter(*this);
    // The move is filtered with the shape's own query data. The filter objects and this data are
    // locals passed by address, so they have to live until MoveController returns.
    PhysicsSdk::FilterData data = shape != nullptr ? PhysicsSdk::GetQueryFilterData(shape) : PhysicsSdk::FilterData{};
    PhysicsSdk::ControllerMoveFilters filters;
    filters.data = &data;
    filters.filter = &queryFilter;
    filters.flags = PhysicsSdk::QueryStatic | PhysicsSdk::QueryDynamic | PhysicsSdk::QueryPreFilter;
    filters.pairFilter = &ControllerPairFilter::Get();

    const TimeManager* time = TimeManager::Get();
    const double now = time != nullptr ? time->GetActiveTime() : 0.0;
    // The first move has no predecessor and passes 0. Moves at 2.00 and 2.02 seconds pass 0.02.
    const double elapsed = lastMoveTime > 0.0 ? now - lastMoveTime : 0.0;
    lastMoveTime = now;
    const uint32_t flags = PhysicsSdk::MoveController(
        controller, PhysicsSdk::Vec3{displacement.x, displacement.y, displacement.z}, minMoveDistance,
        static_cast<float>(elapsed), filters);
    const int32_t result = static_cast<int32_t>(flags);

    // Handlers may destroy or disable this controller: objects are not destroyed at once, and
    // a handler that released the SDK controller ends the move here.
    const uint32_t guard = SetCallbackGuardFlags(GetCallbackGuardFlags() | CallbackGuardPhysicsCallbacks);
    DynamicArray<ControllerHitRecord> hits(LabelPhysics3D);
    ControllerHitReport::Get().TakePending(hits);
    for (const ControllerHitRecord& hit : hits) {
        // The payload lives on the stack and points into the local hit list, so a handler must not
        // keep it after returning.
        ControllerHitMessageData payload{this, &hit};
        MessageData message = MessageData::Pointer(GetNonObjectTypeRecord(100005), &payload);
        SendMessage(CharacterContactMessage, &message);
        // Both ways out of the loop restore the guard flags. On this one collisionFlags, velocity
        // and the transform keep their earlier values.
        if (controller == nullptr) {
            SetCallbackGuardFlags(guard);
            return result;
        }
    }
    hits.ClearAndFree();
    SetCallbackGuardFlags(guard);

    // Stored after the messages, so during them the field still describes the previous move.
    collisionFlags = result;
    // Landing ends a fall, but an upward speed is kept.
    if ((flags & PhysicsSdk::ControllerBelow) != 0 && fallSpeed < 0.0f)
        fallSpeed = 0.0f;
    const Vector3f after = ToFloat(PhysicsSdk::GetControllerPosition(controller));
    const float delta = ActiveDelta();
    // Velocity comes from the distance really covered, so a blocked move shows as slow. Going from
    // x 1.0 to 1.1 in 0.02 seconds gives 5. A zero step gives zero velocity instead of a division
    // by zero.
    velocity = delta > 0.0f ? (after - before) * (1.0f / delta) : Vector3f{0.0f, 0.0f, 0.0f};

    // The write-back must not come back as a teleport of the controller.
    Transform* transform = GetOwnTransform();
    if (transform != nullptr) {
        MessageTable& table = MessageTable::Get();
        const bool indexed = typeRecord.HasClassIndex();
        const uint32_t classIndex = static_cast<uint32_t>(typeRecord.classIndex);
        // The handler bit belongs to the class, not to this object, so no controller of this class
        // hears of transform changes until it is set again. Otherwise OnTransformChanged would
        // reposition the controller and clear the fall speed.
        if (indexed)
            table.SetHandlerBit(classIndex, TransformChangedMessage.id, false);
        // The controller's position is that of the capsule centre, so the transform is placed to
        // bring its local centre point there.
        transform->MoveLocalPointTo(after, center);
        if (indexed)
            table.SetHandlerBit(classIndex, TransformChangedMessage.id, true);
    }
    return result;
}

bool CapsuleController::MoveWithGravity(const Vector3f& speed)
{
    const float dt = ActiveDelta();
    // Gravity is added even on the ground. Move has just cleared the speed there, so each call
    // presses down by one step's worth, for example -10 * 0.02 = -0.2, and contact is found again.
    fallSpeed += GravityY() * dt;
    Vector3f v;
    // The flags are those of the previous move. In the air the given speed is ignored and the
    // horizontal speed last used on the ground carries on.
    if ((collisionFlags & FlagBelow) != 0) {
        v = Vector3f{speed.x, fallSpeed, speed.z};
        simpleMoveSpeed = v;
    } else {
        v = Vector3f{simpleMoveSpeed.x, fallSpeed, simpleMoveSpeed.z};
    }
    Move(v * dt);
    // Reads the flags that Move has just stored, unlike the test above.
    return (collisionFlags & FlagBelow) != 0;
}

void CapsuleController::ApplyRootMotion(RootMotionMessageData& data)
{
    // A disabled controller leaves handled as it was and gathers no fall speed.
    if (!GetEnabled())
        return;
    const float dt = ActiveDelta();
    fallSpeed += GravityY() * dt;
    const float w = std::clamp(data.gravityWeight, 0.0f, 1.0f);
    // The weight blends gravity with the animation's vertical motion. With weight 0.25, a fall of
    // -0.04 this step and an animated rise of 0.04, the result is -0.01 + 0.03 = 0.02. The fall
    // speed itself grows at the full rate whatever the weight.
    Move(Vector3f{data.deltaPosition.x, fallSpeed * dt * w + (1.0f - w) * data.deltaPosition.y, data.deltaPosition.z});
    if (Transform* transform = GetOwnTransform())
        transform->SetRotation(data.rotation);
    // Set even when there is no controller and Move did nothing, since the rotation has been
    // applied to any transform present.
    data.handled = 1;
}
