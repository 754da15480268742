/*
 * Ties an entity's transform to its simulated agent in the crowd, in both directions. AddToManager
 * registers the agent and tries to join the crowd at the foot point; from then on
 * UpdateTransformFromCrowd copies position and yaw out, while OnTransformChanged pushes outside
 * moves and scale changes in. Most settings go through SettingChanged, which clamps them and sends
 * a fresh parameter set. crowdHandle links the two sides: while it is -1, these exchanges do
 * nothing and settings only change the fields, which the next join picks up.
 */
#include "modules/navigation/nav_agent.h"

#include <algorithm>
#include <cmath>

#include "core/log/report.h"
#include "core/startup/global_run_flag.h"
#include "math/quaternion.h"
#include "modules/navigation/nav_area_settings.h"
#include "modules/navigation/nav_mesh_manager.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "render/renderers/renderer_bounds.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

constexpr float Pi = 3.14159265358979323846f;
constexpr float TwoPi = 2.0f * Pi;
constexpr float DegreesToRadians = Pi / 180.0f;

void TransformChangedHandler(NativeObject* receiver, int32_t, MessageData* data)
{
    // Without message data the mask is 0, and OnTransformChanged then changes nothing.
    const uint32_t changeMask = data != nullptr ? static_cast<uint32_t>(data->AsInteger()) : 0;
    static_cast<NavAgent*>(receiver)->OnTransformChanged(changeMask);
}

// Clamps a length to the smallest the crowd takes; NaN becomes that too.
float AtLeastMinimum(float value) { return value > NavAgent::MinAgentDimension ? value : NavAgent::MinAgentDimension; }

// NaN fails the comparison and so becomes 0.
float PositiveOrZero(float value) { return value > 0.0f ? value : 0.0f; }

}  // namespace

void NavAgent::RegisterClass()
{
    RegisterNativeClass<NavAgent, EnabledComponent>("NavAgent", {.initialise = &InitializeClass});
}

void NavAgent::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<NavAgent>::routines);
}

void NavAgent::InitializeClass()
{
    MessageTable::Get().RegisterHandler(typeRecord, TransformChangedMessage, &TransformChangedHandler, nullptr);
}

NavAgent::~NavAgent()
{
    if (managerIndex != -1 || crowdHandle != -1)
        RemoveFromManager();
}

// ---- Object callbacks -------------------------------------------------------------------

void NavAgent::OnLoaded(LoadMode mode)
{
    EnabledComponent::OnLoaded(mode);
    // Stored values may be out of range, so they are clamped before an agent already in the crowd
    // passes them on.
    CheckConsistency();
    if (crowdHandle != -1)
        UpdateCrowdParameters();
}

void NavAgent::Reset()
{
    EnabledComponent::Reset();
    radius = DefaultAgentRadius;
    height = DefaultAgentHeight;
    baseOffset = 0.0f;
    speed = DefaultAgentSpeed;
    angularSpeed = DefaultAgentAngularSpeed;
    cachedYaw = Unset;
    acceleration = DefaultAgentAcceleration;
    stoppingDistance = 0.0f;
    linkOwnerRef = ObjectRef{};
    rememberedLinkRef = 0;
    obstacleAvoidanceType = DefaultAvoidanceType;
    areaMask = 0xFFFFFFFFu;
    avoidancePriority = DefaultAvoidancePriority;
    autoTraverseOffMeshLinks = 1;
    autoBraking = 1;
    autoRepath = 1;
    updateFlags = UpdatePositionFlag | UpdateRotationFlag;
}

void NavAgent::CheckConsistency()
{
    if (GetEntity() != nullptr)
        GetIndexInEntity();
    avoidancePriority = std::clamp(avoidancePriority, 0, MaxAvoidancePriority);
    // A NaN speed would fail both comparisons below and reach the crowd's integration.
    if (!(speed >= 0.0f))
        speed = 0.0f;
    else if (speed > MaxAgentSpeed)
        speed = MaxAgentSpeed;
    // Here 0 is a legal value, whereas height and radius below must stay above zero.
    stoppingDistance = PositiveOrZero(stoppingDistance);
    acceleration = PositiveOrZero(acceleration);
    angularSpeed = PositiveOrZero(angularSpeed);
    height = AtLeastMinimum(height);
    radius = AtLeastMinimum(radius);
}

void NavAgent::FitToRendererBounds()
{
    Entity* entity = GetEntity();
    AABB bounds;
    if (entity != nullptr && GetRendererBoundsForObject(*entity, bounds)) {
        const Vector3f& c = bounds.center;
        const Vector3f& e = bounds.extents;
        SetRadius(std::max(e.x + c.x, e.z + c.z));
        SetHeight((e.y + c.y) * 2.0f);
        SetBaseOffset(e.y + c.y);
        return;
    }
    SetRadius(DefaultAgentRadius);
    SetHeight(DefaultAgentHeight);
    SetBaseOffset(0.0f);
}

// ---- Manager and crowd ------------------------------------------------------------------

Transform* NavAgent::GetTransform() const
{
    Entity* entity = GetEntity();
    return entity != nullptr ? entity->GetTransform() : nullptr;
}

// The offset goes through the whole transform, so scale and rotation act on it: with baseOffset 1
// and a uniform scale of 2, the foot of an upright agent lies 2 units below its position.
Vector3f NavAgent::FootPoint(Transform& transform) const
{
    return transform.TransformPoint(Vector3f(0.0f, -baseOffset, 0.0f));
}

Crowd* NavAgent::GetCrowd() const
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetCrowd() : nullptr;
}

void NavAgent::AddToManager()
{
    if (NavMeshManager* manager = GetNavMeshManager()) {
        manager->RegisterAgent(*this);
        // The result is ignored on purpose of the order here: an agent that finds no mesh stays
        // registered, and AddToCrowdIfAbsent can try again later.
        AddToCrowd();
    }
}

void NavAgent::RemoveFromManager()
{
    if (crowdHandle != -1)
        RemoveFromCrowd();
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterAgent(managerIndex);
}

NavAgentParams NavAgent::BuildParams()
{
    Vector3f scale(1.0f, 1.0f, 1.0f);
    if (Transform* transform = GetTransform())
        scale = transform->GetWorldScaleDiagonal();
    NavAgentParams params;
    // The larger horizontal scale decides the radius: 0.5 under a scale of (2, 1, 3) gives 1.5.
    // Mirrored axes count by their size, and a zero scale still gives the minimum length.
    params.radius = AtLeastMinimum(radius * std::max(std::fabs(scale.x), std::fabs(scale.z)));
    params.height = AtLeastMinimum(height * std::fabs(scale.y));
    params.maxAcceleration = acceleration;
    params.maxSpeed = speed;
    params.stoppingDistance = stoppingDistance;
    params.areaMask = areaMask;
    // Reverses the scale: 0 is sent as 99, the default 50 as 49, and 99 as 0. The clamp in
    // CheckConsistency keeps the difference within 0 to 99, so it fits the byte.
    params.priority = static_cast<uint8_t>(MaxAvoidancePriority - avoidancePriority);
    uint8_t flags = 0;
    if (obstacleAvoidanceType != 0)
        flags |= CrowdUpdateFlags::ObstacleAvoidance;
    if (autoTraverseOffMeshLinks != 0)
        flags |= CrowdUpdateFlags::AutoTraverseOffMeshLinks;
    if (autoBraking != 0)
        flags |= CrowdUpdateFlags::AutoBraking;
    if (autoRepath != 0)
        flags |= CrowdUpdateFlags::AutoRepath;
    params.updateFlags = flags;
    // Stored as given; the crowd clamps the quality to its sets when it takes the parameters.
    params.obstacleAvoidanceType = static_cast<uint8_t>(obstacleAvoidanceType);
    return params;
}

bool NavAgent::AddToCrowd()
{
    // These conditions fail without a report; the failures further down each give a warning.
    if (!GetGlobalFlag() || !IsAddedToManager())
        return false;
    NavMeshManager* manager = GetNavMeshManager();
    Crowd* crowd = GetCrowd();
    Transform* transform = GetTransform();
    if (manager == nullptr || manager->GetMesh() == nullptr || crowd == nullptr || transform == nullptr) {
        ReportAt("The navigation agent cannot join the crowd: there is no valid navigation mesh.", ReportMode::Warning,
                 GetInstanceId());
        return false;
    }
    const Vector3f foot = FootPoint(*transform);
    if (!crowd->AddAgent(crowdHandle, foot, BuildParams())) {
        // Every other method takes -1 to mean out of the crowd, so a failed join must leave
        // exactly that value.
        crowdHandle = -1;
        ReportAt("The navigation agent was not created: it is not close enough to a navigation mesh.",
                 ReportMode::Warning, GetInstanceId());
        return false;
    }
    // The transform may have turned while the agent was out of the crowd, so the first rotation
    // update reads its yaw again.
    cachedYaw = Unset;
    if (NavAreaSettings* areas = GetNavAreaSettings()) {
        // Each join sends the costs of all areas from the settings, so leaving and joining again,
        // as Warp does, starts from those costs.
        float costs[NavAreaSettings::AreaCount];
        for (uint32_t area = 0; area < NavAreaSettings::AreaCount; ++area)
            costs[area] = areas->GetArea(area).cost;
        crowd->SetAgentAreaCosts(crowdHandle, costs, static_cast<int>(NavAreaSettings::AreaCount));
    }
    return true;
}

void NavAgent::AddToCrowdIfAbsent()
{
    if (crowdHandle == -1)
        AddToCrowd();
}

void NavAgent::RemoveFromCrowd()
{
    if (crowdHandle == -1)
        return;
    if (Crowd* crowd = GetCrowd())
        crowd->RemoveAgent(crowdHandle);
    // Cleared even when the crowd is already gone, so no stale handle is left behind.
    crowdHandle = -1;
}

void NavAgent::UpdateCrowdParameters()
{
    if (Crowd* crowd = GetCrowd(); crowd != nullptr && crowdHandle != -1)
        crowd->UpdateAgentParameters(crowdHandle, BuildParams());
}

// ---- Frame ------------------------------------------------------------------------------

uint32_t NavAgent::UpdateTransformFromCrowd(float deltaTime, Transform*& outTransform)
{
    // Set first so that an early return gives a null transform along with the empty mask.
    outTransform = nullptr;
    Crowd* crowd = GetCrowd();
    Transform* transform = GetTransform();
    if (crowdHandle == -1 || crowd == nullptr || transform == nullptr)
        return 0;
    outTransform = transform;
    uint32_t mask = 0;
    if (GetUpdatePosition()) {
        const Vector3f& target = crowd->GetAgent(crowdHandle).position;
        // The position that puts the foot point onto the crowd's agent, rotation and scale kept.
        const Vector3f position = target - (FootPoint(*transform) - transform->GetPosition());
        // The deferred write sends no notification; one would reach OnTransformChanged and warp
        // the agent in the middle of its own movement.
        transform->SetPositionDeferred(position);
        mask |= PositionWritten;
    }
    if (GetUpdateRotation()) {
        UpdateRotation(*transform, deltaTime);
        mask |= RotationWritten;
    }
    return mask;
}

void NavAgent::UpdateRotation(Transform& transform, float deltaTime)
{
    // Unset is infinity, which compares equal to itself, so this test works where NaN would not.
    // The yaw is kept in radians.
    if (cachedYaw == Unset)
        cachedYaw = Quaternionf::ToEulerOrdered(transform.GetRotation(), RotationOrder::ZXY).y;
    const Vector3f& velocity = GetCrowd()->GetAgent(crowdHandle).velocity;
    const float speedSquared = velocity.x * velocity.x + velocity.z * velocity.z;
    // At 0.01 units per second or less the direction of the velocity means little, so the agent
    // keeps its heading.
    if (speedSquared > MinTurningSpeedSquared) {
        // With x as the first argument, yaw 0 faces +z and a quarter turn faces +x.
        const float target = std::atan2(velocity.x, velocity.z);
        float d = target - cachedYaw;
        // Brings the difference into 0 to a full turn, and the next test makes it the shorter way
        // round. From 170 to -170 degrees, d is -340, which becomes +20; a difference of 270
        // becomes -90.
        d -= TwoPi * std::floor(d / TwoPi);
        if (d > Pi)
            d -= TwoPi;
        const float maxRate = angularSpeed * DegreesToRadians;
        // The turn slows as it nears the target. At speed 3.5 and the default limit of about 2.09
        // radians per second, a gap of 1 radian asks for 4.5 and is capped, while a gap of 0.2
        // turns at 0.9.
        const float rate = std::min(maxRate, (std::sqrt(speedSquared) + 1.0f) * std::fabs(d));
        // Stops a long frame from overshooting: at speed 3.5 an uncapped rate would pass the
        // target once deltaTime exceeds 1 / 4.5, about 0.22 seconds.
        const float step = std::min(rate * deltaTime, std::fabs(d));
        cachedYaw += d < 0.0f ? -step : step;
    }
    // A quaternion holds half the angle, here about the y axis alone, so any pitch or roll of the
    // transform is dropped, even while the agent stands still.
    const float half = cachedYaw * 0.5f;
    transform.SetRotationDeferred(Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
}

void NavAgent::OnTransformChanged(uint32_t changeMask)
{
    if (crowdHandle == -1)
        return;
    Crowd* crowd = GetCrowd();
    Transform* transform = GetTransform();
    if (crowd == nullptr || transform == nullptr)
        return;
    // With position updates off, the transform and the simulated agent move independently, so the
    // move is not passed on.
    if ((changeMask & 1u) != 0 && GetUpdatePosition())
        crowd->WarpAgentPosition(crowdHandle, FootPoint(*transform));
    // The cached yaw no longer matches the transform; keeping it would turn the entity back on the
    // next update.
    if ((changeMask & 2u) != 0 && GetUpdateRotation())
        cachedYaw = Unset;
    // BuildParams works out radius and height from the world scale, so this change needs a new
    // parameter set.
    if ((changeMask & 8u) != 0) {
        CheckConsistency();
        UpdateCrowdParameters();
    }
}

NavPolyRef NavAgent::GetCurrentOffMeshLinkRef() const
{
    Crowd* crowd = GetCrowd();
    return crowdHandle != -1 && crowd != nullptr ? crowd->GetAgentOffMeshState(crowdHandle).linkRef : 0;
}

void NavAgent::SetCurrentOffMeshLinkRef(NavPolyRef ref)
{
    if (Crowd* crowd = GetCrowd(); crowd != nullptr && crowdHandle != -1)
        crowd->SetAgentOffMeshLinkRef(crowdHandle, ref);
}

// ---- Settings ---------------------------------------------------------------------------

void NavAgent::SettingChanged()
{
    // The setters store the value as given, so clamping has to come before the crowd sees it:
    // SetRadius(-1) ends up as 0.001.
    CheckConsistency();
    if (crowdHandle != -1)
        UpdateCrowdParameters();
}

void NavAgent::SetRadius(float value)
{
    radius = value;
    SettingChanged();
}
void NavAgent::SetHeight(float value)
{
    height = value;
    SettingChanged();
}
void NavAgent::SetSpeed(float value)
{
    speed = value;
    SettingChanged();
}
// The crowd's parameters do not hold this value; UpdateRotation reads the field directly, so it
// applies from the next turn.
void NavAgent::SetAngularSpeed(float value)
{
    angularSpeed = value;
    SettingChanged();
}
void NavAgent::SetAcceleration(float value)
{
    acceleration = value;
    SettingChanged();
}
void NavAgent::SetStoppingDistance(float value)
{
    stoppingDistance = value;
    SettingChanged();
}
void NavAgent::SetAvoidancePriority(int32_t value)
{
    avoidancePriority = value;
    SettingChanged();
}
void NavAgent::SetObstacleAvoidanceType(int32_t value)
{
    obstacleAvoidanceType = value;
    SettingChanged();
}
void NavAgent::SetAreaMask(uint32_t value)
{
    areaMask = value;
    SettingChanged();
}
void NavAgent::SetAutoTraverseOffMeshLinks(bool value)
{
    autoTraverseOffMeshLinks = value ? 1 : 0;
    SettingChanged();
}
void NavAgent::SetAutoBraking(bool value)
{
    autoBraking = value ? 1 : 0;
    SettingChanged();
}
void NavAgent::SetAutoRepath(bool value)
{
    autoRepath = value ? 1 : 0;
    SettingChanged();
}

// The offset is not part of the crowd's parameters, so the simulated agent stays put and the
// transform moves instead, until its new foot point lies on the agent.
void NavAgent::SetBaseOffset(float value)
{
    baseOffset = value;
    Crowd* crowd = GetCrowd();
    Transform* transform = GetTransform();
    if (crowdHandle != -1 && GetUpdatePosition() && crowd != nullptr && transform != nullptr)
        transform->MoveLocalPointTo(crowd->GetAgent(crowdHandle).position, Vector3f(0.0f, -baseOffset, 0.0f));
}

// Once switched on again, the next write-back moves the transform to the crowd's position,
// wherever it was put in the meantime.
void NavAgent::SetUpdatePosition(bool value)
{
    if (value)
        updateFlags |= UpdatePositionFlag;
    else
        updateFlags &= static_cast<uint8_t>(~UpdatePositionFlag);
}

void NavAgent::SetUpdateRotation(bool value)
{
    // Setting the same value again must not discard the yaw in the middle of a turn.
    if (value == GetUpdateRotation())
        return;
    if (value) {
        updateFlags |= UpdateRotationFlag;
        // While the flag was off, OnTransformChanged did not mark the yaw as outdated, so it has
        // to be read afresh.
        cachedYaw = Unset;
    } else {
        updateFlags &= static_cast<uint8_t>(~UpdateRotationFlag);
    }
}

bool NavAgent::Warp(const Vector3f& position)
{
    // Leaving first makes OnTransformChanged ignore the move below. The position given is that of
    // the transform; AddToCrowd then works out the foot point from it, and a failed join leaves
    // the transform at the new place.
    if (crowdHandle != -1)
        RemoveFromCrowd();
    if (Transform* transform = GetTransform())
        transform->SetPosition(position);
    AddToCrowd();
    return IsOnNavMesh();
}
