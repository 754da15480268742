// The collision module's settings, its plane list over a frame, the update that collects the
// hits of one step and hands them to the response, and the plane test.

#include "modules/particles/modules/collision_module.h"

#include <algorithm>
#include <cmath>

#include "core/memory/memory_manager.h"
#include "core/services/module_interface_slots.h"
#include "math/quaternion.h"
#include "modules/particles/modules/main_module.h"
#include "modules/particles/modules/particle_space.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_system_state.h"
#include "objects/transform/transform.h"

namespace {
// A collision plane faces along its transform's own y axis, so this axis rotated by the transform
// gives the normal.
constexpr Vector3f UpAxis(0.0f, 1.0f, 0.0f);

// NaN takes the lower bound: a curve or radius that is not a number would spread into every
// particle it touches.
float Clamped(float value, float low, float high)
{
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

void ClampScalar(MinMaxCurve& curve, float low, float high)
{
    // Writing through SetScalar instead of the field keeps the curve's optimised flag in step with
    // the new scalar.
    curve.SetScalar(Clamped(curve.scalar, low, high));
}

// The plane scaled to a unit normal; a normal of length 0 is left as it is.
void NormalisePlane(PlaneEntry& plane)
{
    // Normal and distance are scaled together so the plane stays where it is: normal (0, 2, 0)
    // with distance -4 becomes (0, 1, 0) with -2, still the plane y = 2.
    const float length = Magnitude(plane.normal);
    if (!(length > 0.0f))
        return;
    const float inverse = 1.0f / length;
    plane.normal = plane.normal * inverse;
    plane.distance *= inverse;
}

// Gives null for an empty reference, for one whose object cannot be found and for an object that
// is not a Transform; BuildPlanes skips all three.
Transform* ResolvePlane(const ObjectRef& reference)
{
    if (reference.instanceId == 0)
        return nullptr;
    NativeObject* object = reference.Dereference();
    if (object == nullptr || !object->IsDerivedFrom(Transform::typeRecord))
        return nullptr;
    return static_cast<Transform*>(object);
}

float CollisionSize(const ParticleData& data, uint32_t i)
{
    // The first size stream stands for the whole particle unless sizes are per axis, when the
    // largest wins: sizes 1, 3 and 2 give 3.
    float size = data.size[0].Floats()[i];
    if (data.hasSize3D)
        size = std::max(size, std::max(data.size[1].Floats()[i], data.size[2].Floats()[i]));
    return size;
}
}  // namespace

ParticleCollision::ParticleCollision()
{
    // Gives the generator a defined state until ReseedFromSystem replaces it with the system's
    // seed.
    const uint32_t seeds[RandomState4::LaneCount] = {0, 0, 0, 0};
    random.Seed(seeds);
    Reset();
}

// Restores the settings to their defaults; the plane references and the random state are left as
// they are.
void ParticleCollision::Reset()
{
    enabled = 0;
    collisionType = Planes;
    collisionMode = Mode3D;
    dampen.SetScalar(0.0f);
    bounce.SetScalar(UnitValue);
    lifetimeLoss.SetScalar(0.0f);
    minKillSpeed = 0.0f;
    maxKillSpeed = DefaultMaxKillSpeed;
    radiusScale = UnitValue;
    collideWithDynamic = 1;
    acceptStartOverlaps = 1;
    maxCollisionShapes = DefaultMaxCollisionShapes;
    collidesWith = LayerMask(0xFFFFFFFFu);
    quality = 0;
    cellSize = DefaultCellSize;
    sendCollisionEvents = 0;
}

void ParticleCollision::Validate()
{
    ClampScalar(dampen, 0.0f, UnitValue);
    ClampScalar(bounce, 0.0f, MaxBounce);
    ClampScalar(lifetimeLoss, 0.0f, UnitValue);
    // The maximum is raised to 0 before the minimum is held to it. A minimum of 5 with a maximum
    // of -1 ends as 0 and 0; in the other order the minimum would stay at -1.
    if (maxKillSpeed < 0.0f)
        maxKillSpeed = 0.0f;
    if (minKillSpeed > maxKillSpeed)
        minKillSpeed = maxKillSpeed;
    // The negated test also replaces a NaN scale with the minimum.
    if (!(radiusScale >= MinRadiusScale))
        radiusScale = MinRadiusScale;
    if (maxCollisionShapes < 0)
        maxCollisionShapes = 0;
}

void ParticleCollision::ReseedFromSystem(const MainModule& main) { random.Seed(uint32_t(main.randomSeed)); }

// ---- Plane list ------------------------------------------------------------------------------

void ParticleCollision::BuildPlanes(const MainModule&, ParticleSystemState& state) const
{
    if (collisionType != Planes)
        return;
    // Clearing the count first means the early return below leaves an empty list. The old block
    // stays in state.planes until ReleasePlanes frees it.
    state.planeCount = 0;
    Transform* transforms[PlaneCount];
    uint32_t count = 0;
    // Resolved transforms are packed together, so gaps among the references leave no holes in the
    // plane list.
    for (const ObjectRef& reference : planes)
        if (Transform* transform = ResolvePlane(reference))
            transforms[count++] = transform;
    if (count == 0)
        return;
    // The old block must be freed before its pointer is overwritten, or it would leak. This also
    // zeroes the count, so a failed allocation leaves an empty list.
    ReleasePlanes(state);
    state.planes = static_cast<PlaneEntry*>(
        MemAlloc(sizeof(PlaneEntry) * count, alignof(PlaneEntry), LabelTempShared, 0, __FILE__, __LINE__));
    if (state.planes == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        const Vector3f position = transforms[i]->GetPosition();
        const Vector3f normal = Quaternionf::RotateVector(transforms[i]->GetRotation(), UpAxis);
        PlaneEntry& plane = state.planes[i];
        plane.normal = normal;
        // A point p lies on the plane when Dot(normal, p) + distance is 0. An unrotated transform
        // at (0, 2, 0) gives distance -2, and a particle at y = 5 is then 3 above it.
        plane.distance = -Dot(normal, position);
        plane.transformId = transforms[i]->GetInstanceId();
        NormalisePlane(plane);
    }
    // The count is set last, once the entries it covers are filled.
    state.planeCount = count;
}

// Rewrites the world-space planes in place for systems simulated in local space. It must run once
// per BuildPlanes, since a second pass would transform planes that are already local.
void ParticleCollision::PlanesToLocal(const MainModule& main, ParticleSystemState& state) const
{
    if (collisionType != Planes || main.IsWorldSpace() || state.planeCount == 0)
        return;
    const Matrix4x4f& m = state.worldToLocal;
    for (uint32_t i = 0; i < state.planeCount; ++i) {
        PlaneEntry& plane = state.planes[i];
        // With a unit normal, normal x -distance is the plane's point nearest the origin: (0, 1,
        // 0) and -2 give (0, 2, 0). It is moved as a point and the normal as a direction, and the
        // distance is then worked out anew from both.
        const Vector3f point = ParticleSpace::TransformPoint(m, plane.normal * -plane.distance);
        Vector3f normal = ParticleSpace::TransformVector(m, plane.normal);
        const float length = Magnitude(normal);
        // A matrix that squashes the normal to almost nothing would make the division blow up, so
        // the z axis stands in.
        normal = length > SmallEpsilon ? normal / length : Vector3f(0.0f, 0.0f, UnitValue);
        plane.distance = -Dot(normal, point);
        plane.normal = normal;
        NormalisePlane(plane);
    }
}

void ParticleCollision::ReleasePlanes(ParticleSystemState& state)
{
    // The label must match the one used by the allocation in BuildPlanes. Resetting pointer and
    // count afterwards makes a second call do nothing.
    if (state.planes != nullptr)
        MemFree(state.planes, LabelTempShared);
    state.planes = nullptr;
    state.planeCount = 0;
}

// ---- Update ----------------------------------------------------------------------------------

ParticleCollisionParams ParticleCollision::MakeParams(const ParticleSystemState& state, uint32_t firstIndex,
                                                      uint32_t count)
{
    ParticleCollisionParams params{};
    params.bounceCurve = &bounce;
    params.lifetimeLossCurve = &lifetimeLoss;
    params.dampenCurve = &dampen;
    const double minSpeed = minKillSpeed;
    const double maxSpeed = maxKillSpeed;
    // Squared limits can be compared with a squared speed, which avoids a square root.
    params.minKillSpeedSq = float(minSpeed * minSpeed);
    params.maxKillSpeedSq = float(maxSpeed * maxSpeed);
    params.radiusFactor = float(double(radiusScale) * SizeToRadius);
    // The cell cache is passed on just for world collisions with quality above 0; otherwise the
    // pointer is null.
    params.cache = collisionType == World && quality > 0 ? &cellCache : nullptr;
    // The mode fills at most one of the two query pointers. Update skips the world test when both
    // are null, as happens when the physics interface is absent.
    params.query3D = collisionMode == Mode3D ? Get3DPhysicsQueryInterface() : nullptr;
    params.query2D = collisionMode == Mode2D ? Get2DPhysicsInterface() : nullptr;
    params.budget = state.collisionBudget;
    // The saved start is used only while it lies in [firstIndex, count). With firstIndex 10 and
    // count 50, a saved start of 60 falls back to 10.
    params.windowStart =
        state.queryWindowStart >= firstIndex && state.queryWindowStart < count ? state.queryWindowStart : firstIndex;
    params.cellSize = cellSize;
    return params;
}

void ParticleCollision::Update(const MainModule& main, ParticleSystemState& state, ParticleData& data,
                               uint32_t firstIndex, float step)
{
    const uint32_t count = data.ParticleCount();
    if (firstIndex == count)
        return;
    // Applied before the hits are collected, so the setting is in place when Respond runs.
    data.SetCollisionEventsEnabled(sendCollisionEvents != 0);
    const ParticleCollisionParams params = MakeParams(state, firstIndex, count);
    DynamicArray<ParticleCollisionRecord> records(LabelTempThread);
    records.Reserve(std::min(count, RecordCapacity));
    if (collisionType == Planes)
        TestPlanes(records, state, data, params, firstIndex);
    else if (params.query3D != nullptr || params.query2D != nullptr)
        TestWorld(records, main, state, data, params, firstIndex, step);
    // A step without hits skips the response and the sorting of events.
    if (records.Empty())
        return;
    Respond(records, main, state, data, params, random, step);
    if (data.recordCollisionEvents)
        data.collisionEvents.Sort();
}

void ParticleCollision::TestPlanes(DynamicArray<ParticleCollisionRecord>& records, const ParticleSystemState& state,
                                   const ParticleData& data, const ParticleCollisionParams& params,
                                   uint32_t firstIndex)
{
    const uint32_t count = data.ParticleCount();
    for (uint32_t i = firstIndex; i < count; ++i) {
        const Vector3f p(data.position[0].Floats()[i], data.position[1].Floats()[i], data.position[2].Floats()[i]);
        // Contact is worked out from the combined velocity, including the animated part.
        const Vector3f v(data.velocity[0].Floats()[i] + data.animatedVelocity[0].Floats()[i],
                         data.velocity[1].Floats()[i] + data.animatedVelocity[1].Floats()[i],
                         data.velocity[2].Floats()[i] + data.animatedVelocity[2].Floats()[i]);
        const float r = CollisionSize(data, i) * params.radiusFactor;
        for (uint32_t k = 0; k < state.planeCount; ++k) {
            const PlaneEntry& plane = state.planes[k];
            const float d = Dot(p, plane.normal) + plane.distance;
            // Distance is signed, so a particle behind the plane counts as touching however deep
            // it is.
            if (d > r)
                continue;
            const float vn = Dot(v, plane.normal);
            // Motion parallel to the plane never reaches or leaves it, and the division below
            // would be by zero.
            if (vn == 0.0f)
                continue;
            // Solves d + vn x u = r for the time at which the particle's surface just touches.
            // With d 0.3, r 0.5 and vn -2, u is -0.1, so contact was a tenth of a second ago. A
            // particle moving away gets a positive u.
            const float u = -(d - r) / vn;
            const Vector3f contact = p + v * u;
            records.PushBack(ParticleCollisionRecord{i,
                                                     {p.x, p.y, p.z},
                                                     {v.x, v.y, v.z},
                                                     {plane.normal.x, plane.normal.y, plane.normal.z},
                                                     {contact.x, contact.y, contact.z},
                                                     plane.transformId,
                                                     plane.transformId});
            // The first touching plane in list order wins, so a particle yields at most one record
            // per step.
            break;
        }
    }
}
