/*
 * Measures how far an obstacle's transform has strayed from a cached pose and turns that into the
 * moving flag and carveVersion, and also works out the obstacle's shape in the world. Transform
 * messages and the shape setters leave bits in dirtyFlags; the next Update reads them through
 * HasMoved, and UpdateCache stores the new pose and clears them all together. Movement is
 * therefore measured from the last accepted pose, not from the last frame. GetCarveShape reads the
 * transform directly and does not depend on the cache.
 */
#include "modules/navigation/nav_obstacle.h"

#include <algorithm>
#include <cmath>

#include "core/log/report.h"
#include "math/aabb.h"
#include "math/matrix3x3.h"
#include "modules/navigation/nav_mesh_manager.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "render/renderers/renderer_bounds.h"
#include "runtime/time_manager.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

// A message without data counts as an empty mask, which marks nothing dirty.
void TransformChangedHandler(NativeObject* receiver, int32_t, MessageData* data)
{
    const uint32_t changeMask = data != nullptr ? static_cast<uint32_t>(data->AsInteger()) : 0;
    static_cast<NavObstacle*>(receiver)->OnTransformChanged(changeMask);
}

void VelocityHandler(NativeObject* receiver, int32_t, MessageData* data)
{
    const Vector3f* velocity = data != nullptr ? data->AsPointer<const Vector3f>() : nullptr;
    if (velocity != nullptr)
        static_cast<NavObstacle*>(receiver)->SetVelocity(*velocity);
}

// NaN fails the comparison as well, so it too becomes the minimum.
float AtLeastMinimum(float value) { return value > NavAgent::MinAgentDimension ? value : NavAgent::MinAgentDimension; }

// Rounds to the nearest multiple of quantum, halves upwards: 0.4567 with a quantum of 0.001 gives
// 0.457.
float Snap(float value, float quantum) { return std::floor(value / quantum + 0.5f) * quantum; }

Vector3f Snap(const Vector3f& value, float quantum)
{
    return Vector3f(Snap(value.x, quantum), Snap(value.y, quantum), Snap(value.z, quantum));
}

Vector3f Abs(const Vector3f& v) { return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }

bool IsFinite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void NavObstacle::RegisterClass()
{
    RegisterNativeClass<NavObstacle, EnabledComponent>("NavObstacle", {.initialise = &InitializeClass});
}

void NavObstacle::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<NavObstacle>::routines);
}

void NavObstacle::InitializeClass()
{
    MessageTable& table = MessageTable::Get();
    table.RegisterHandler(typeRecord, TransformChangedMessage, &TransformChangedHandler, nullptr);
    table.RegisterHandler(typeRecord, BodyVelocityMessage, &VelocityHandler, nullptr);
}

// An index of -1 means the obstacle is in no registry. The virtual call made here resolves to this
// class's RemoveFromManager, since any derived part is already destroyed.
NavObstacle::~NavObstacle()
{
    if (managerIndex != -1)
        RemoveFromManager();
}

// ---- Object callbacks -------------------------------------------------------------------

void NavObstacle::OnLoaded(LoadMode mode)
{
    EnabledComponent::OnLoaded(mode);
    // Loading writes the fields directly, past the setters that would set this flag.
    dirtyFlags |= SettingsDirty;
}

// The center and extents set here last only until AfterReset, which fits them to the renderer's
// bounds and marks the settings dirty.
void NavObstacle::Reset()
{
    EnabledComponent::Reset();
    shape = Box;
    extents = Vector3f(NavAgent::DefaultAgentRadius, 1.0f, NavAgent::DefaultAgentRadius);
    center = Vector3f();
    carve = 0;
    carveOnlyStationary = 1;
    carvingMoveThreshold = DefaultCarvingMoveThreshold;
    carvingTimeToStationary = DefaultCarvingTimeToStationary;
}

// Any shape value other than Box ends up as Capsule. The two negated comparisons below also catch
// NaN, which a plain "less than 0" test would let through.
void NavObstacle::CheckConsistency()
{
    if (shape != Box)
        shape = Capsule;
    extents = Vector3f(AtLeastMinimum(extents.x), AtLeastMinimum(extents.y), AtLeastMinimum(extents.z));
    if (!(carvingMoveThreshold > 0.0f))
        carvingMoveThreshold = 0.0f;
    if (!(carvingTimeToStationary > 0.0f))
        carvingTimeToStationary = 0.0f;
}

// Replaces center and extents with the renderer's local fit, or with the defaults for the shape
// when there is no entity or no bounds. An unknown shape is reported and leaves both untouched.
void NavObstacle::FitToRendererBounds()
{
    if (shape != Capsule && shape != Box) {
        ReportAt("The navigation obstacle's shape is not a capsule or a box.", ReportMode::Error, GetInstanceId());
        return;
    }
    Entity* entity = GetEntity();
    AABB bounds;
    const bool hasBounds = entity != nullptr && GetRendererBoundsForObject(*entity, bounds);
    if (shape == Capsule) {
        if (hasBounds) {
            const Vector3f e = Snap(bounds.extents, ObstacleFitQuantum);
            // The radius takes the wider horizontal side, so that the capsule spans both. It is
            // rounded a second time, more coarsely: 0.4567 became 0.457 above and becomes 0.46
            // here.
            const float r = Snap(std::max(e.x, e.z), ObstacleCapsuleFitQuantum);
            const float h = Snap(e.y, ObstacleCapsuleFitQuantum);
            center = Snap(bounds.center, ObstacleFitQuantum);
            extents = Vector3f(r, h, r);
        } else {
            center = Vector3f();
            extents = DefaultCapsuleObstacleExtents;
        }
    } else if (hasBounds) {
        center = Snap(bounds.center, ObstacleFitQuantum);
        extents = Snap(bounds.extents, ObstacleFitQuantum);
    } else {
        center = Vector3f();
        extents = DefaultBoxObstacleExtents;
    }
    dirtyFlags |= SettingsDirty;
}

void NavObstacle::ConvertSizes(int32_t storedShape, const Vector3f& size)
{
    // A capsule's size holds its radius in x and z, so only the height is halved. The center is
    // raised by the half height, which puts the base at the local origin: height 2 gives extents.y
    // 1 and center.y 1, spanning 0 to 2.
    if (storedShape == Capsule) {
        extents = Vector3f(size.x, size.y * 0.5f, size.z);
        center.y = extents.y;
    } else {
        extents = size * 0.5f;
    }
    shape = storedShape;
    carveOnlyStationary = 0;
}

// ---- Manager ----------------------------------------------------------------------------

void NavObstacle::AddToManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RegisterObstacle(*this);
    // Forces a new carveVersion and a fresh cache at the next Update, since the cached pose may
    // date from before the obstacle was registered.
    dirtyFlags |= SettingsDirty;
}

void NavObstacle::RemoveFromManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterObstacle(managerIndex);
}

// ---- Messages ---------------------------------------------------------------------------

void NavObstacle::OnTransformChanged(uint32_t changeMask)
{
    // The message's bits are not those of dirtyFlags and must be mapped one by one: scale arrives
    // as 8, which in dirtyFlags is SettingsDirty, and is stored as 4.
    if ((changeMask & 1u) != 0)
        dirtyFlags |= PositionDirty;
    if ((changeMask & 2u) != 0)
        dirtyFlags |= RotationDirty;
    if ((changeMask & 8u) != 0)
        dirtyFlags |= ScaleDirty;
}

// ---- Frame ------------------------------------------------------------------------------

Transform* NavObstacle::GetTransform() const
{
    Entity* entity = GetEntity();
    return entity != nullptr ? entity->GetTransform() : nullptr;
}

// A false answer leaves flags and cache alone, so slow drift adds up over frames. With a threshold
// of 0.1 the limit is 0.01: a shift of 0.06 gives 0.0036 and does not count, but a second one the
// same way gives 0.0144 and does. Lengths are compared squared, which spares the square roots.
bool NavObstacle::HasMoved(float threshold)
{
    if (dirtyFlags == 0)
        return false;
    if ((dirtyFlags & SettingsDirty) != 0)
        return true;
    Transform* transform = GetTransform();
    if (transform == nullptr)
        return false;
    const float limit = threshold * threshold;
    if ((dirtyFlags & PositionDirty) != 0 && SqrMagnitude(transform->GetPosition() - cachedPosition) > limit)
        return true;
    // A turn is judged by angle times size, so the same angle counts for more on a large obstacle.
    if ((dirtyFlags & RotationDirty) != 0) {
        const float angle = Quaternionf::AngleBetween(transform->GetRotation(), cachedRotation);
        if (SqrMagnitude(cachedScale) * cachedSizeSquared * angle * angle > limit)
            return true;
    }
    if ((dirtyFlags & ScaleDirty) != 0 &&
        SqrMagnitude(transform->GetWorldScaleDiagonal() - cachedScale) * cachedSizeSquared > limit)
        return true;
    return false;
}

// Without a transform the old pose stays, but the size is still refreshed and the flags are
// cleared.
void NavObstacle::UpdateCache()
{
    if (Transform* transform = GetTransform()) {
        cachedPosition = transform->GetPosition();
        cachedRotation = transform->GetRotation();
        cachedScale = transform->GetWorldScaleDiagonal();
    }
    cachedSizeSquared = SqrMagnitude(GetScaledExtents());
    dirtyFlags = 0;
}

void NavObstacle::Update()
{
    const TimeManager* time = TimeManager::Get();
    // Without a time manager movement is still tracked, but the time at rest does not grow.
    Update(time != nullptr ? time->GetActiveDelta() : 0.0f);
}

void NavObstacle::Update(float deltaTime)
{
    // Must run before the movement tests: HasMoved answers true while SettingsDirty is set, so an
    // edit left pending would pass for a movement. Clearing the flags here also keeps carveVersion
    // from growing twice in one call.
    if ((dirtyFlags & SettingsDirty) != 0) {
        ++carveVersion;
        UpdateCache();
    }
    const float moveThreshold =
        carvingMoveThreshold > NavAgent::MinAgentDimension ? carvingMoveThreshold : MinCarvingMoveThreshold;
    // Coming to rest is judged more strictly than setting off: with the default threshold of 0.1,
    // a moving obstacle must stay within 0.05 of its cached pose.
    const float still = carvingMoveThreshold * CarvingStillFactor;
    const float stillThreshold = still > NavAgent::MinAgentDimension ? still : MinCarvingMoveThreshold;

    // Here each move past the threshold asks for a new cut at once, and the obstacle never counts
    // as moving.
    if (carveOnlyStationary == 0) {
        if (HasMoved(moveThreshold)) {
            ++carveVersion;
            UpdateCache();
        }
        stationaryTime = 0.0f;
        moving = 0;
        return;
    }
    if (moving == 0) {
        if (HasMoved(moveThreshold)) {
            // One movement raises the version twice, here when it starts and below when it ends,
            // but not in between, so a travelling obstacle does not ask for a cut every frame.
            ++carveVersion;
            moving = 1;
            stationaryTime = 0.0f;
            UpdateCache();
        }
        return;
    }
    // Moving the cache along restarts the measurement from the present pose, and the wait for rest
    // with it.
    if (HasMoved(stillThreshold)) {
        stationaryTime = 0.0f;
        UpdateCache();
        return;
    }
    stationaryTime += deltaTime;
    // The comparison is strict: with 0.5 to wait and steps of 0.25, the third still frame ends the
    // movement, not the second.
    if (stationaryTime > carvingTimeToStationary) {
        ++carveVersion;
        moving = 0;
    }
}

// ---- Shape in the world -----------------------------------------------------------------

Vector3f NavObstacle::GetScaledExtents()
{
    Transform* transform = GetTransform();
    // A mirrored transform has negative scale, which would otherwise give negative sizes.
    const Vector3f scale = transform != nullptr ? Abs(transform->GetWorldScaleDiagonal()) : Vector3f(1, 1, 1);
    if (shape == Capsule) {
        // The cross-section stays round under uneven scale by taking the larger factor: radius 0.5
        // with scale (2, 1, -3) gives 1.5.
        const float r = extents.x * std::max(scale.x, scale.z);
        return Vector3f(r, extents.y * scale.y, r);
    }
    return Vector3f(extents.x * scale.x, extents.y * scale.y, extents.z * scale.z);
}

void NavObstacle::GetWorldCenterAndAxes(Vector3f& centre, Vector3f& axisX, Vector3f& axisY, Vector3f& axisZ)
{
    Transform* transform = GetTransform();
    if (transform == nullptr) {
        centre = center;
        axisX = Vector3f(1, 0, 0);
        axisY = Vector3f(0, 1, 0);
        axisZ = Vector3f(0, 0, 1);
        return;
    }
    centre = transform->TransformPoint(center);
    // The axes are the columns of the rotation alone; scale is already in the extents from
    // GetScaledExtents and must not enter twice.
    const Matrix3x3 rotation = Matrix3x3::FromQuaternion(transform->GetRotation());
    axisX = Vector3f(rotation.Get(0, 0), rotation.Get(1, 0), rotation.Get(2, 0));
    axisY = Vector3f(rotation.Get(0, 1), rotation.Get(1, 1), rotation.Get(2, 1));
    axisZ = Vector3f(rotation.Get(0, 2), rotation.Get(1, 2), rotation.Get(2, 2));
}

bool NavObstacle::GetCarveShape(CarveShape& out)
{
    out.kind = shape == Capsule ? CarveShape::Capsule : CarveShape::Box;
    out.extents = GetScaledExtents();
    GetWorldCenterAndAxes(out.centre, out.axisX, out.axisY, out.axisZ);
    Vector3f half;
    if (shape == Capsule)
        CapsuleAABBExtents(half, out.extents, out.axisX, out.axisY, out.axisZ);
    else
        BoxAABBExtents(half, out.extents, out.axisX, out.axisY, out.axisZ);
    out.bounds = MinMaxAABB(out.centre - half, out.centre + half);
    // A NaN or infinity in the centre or the half sizes carries through into the bounds, so
    // testing these covers both. The record has been filled even when the answer is false.
    if (IsFinite(out.bounds.min) && IsFinite(out.bounds.max) && IsFinite(out.extents))
        return true;
    ReportAt("The navigation obstacle's position or size is not finite: it is not carved.", ReportMode::Warning,
             GetInstanceId());
    return false;
}

// ---- Settings ---------------------------------------------------------------------------

void NavObstacle::SetShape(int32_t value)
{
    if (value == shape)
        return;
    shape = value;
    // Refitting overwrites center and extents, so a caller that wants its own sizes must set them
    // after the shape. Setting the same shape again returns above and keeps them.
    FitToRendererBounds();
    dirtyFlags |= SettingsDirty;
}

void NavObstacle::SetRadius(float value)
{
    const float r = AtLeastMinimum(value);
    extents = Vector3f(r, extents.y, r);
    dirtyFlags |= SettingsDirty;
}

void NavObstacle::SetHeight(float value)
{
    // Takes the full height and stores half: 2 becomes 1. The minimum applies to the full height.
    extents.y = AtLeastMinimum(value) * 0.5f;
    dirtyFlags |= SettingsDirty;
}

void NavObstacle::SetCenter(const Vector3f& value)
{
    center = value;
    dirtyFlags |= SettingsDirty;
}

void NavObstacle::SetExtents(const Vector3f& value)
{
    extents = value;
    dirtyFlags |= SettingsDirty;
}

void NavObstacle::SetCarving(bool value)
{
    // Setting the same value again marks nothing, so it causes no new cut.
    if (value == (carve != 0))
        return;
    dirtyFlags |= SettingsDirty;
    carve = value ? 1 : 0;
}

void NavObstacle::SetCarveOnlyStationary(bool value)
{
    if (value == (carveOnlyStationary != 0))
        return;
    dirtyFlags |= SettingsDirty;
    carveOnlyStationary = value ? 1 : 0;
}

// No flag is needed for this or the waiting time: Update reads both afresh, and neither alters the
// carved shape.
void NavObstacle::SetCarvingMoveThreshold(float value) { carvingMoveThreshold = value; }

void NavObstacle::SetCarvingTimeToStationary(float value) { carvingTimeToStationary = value; }
