/*
 * Turns the scene's wind zones into velocity changes for one particle system. CollectZones walks
 * the global zone list and leaves plain copies in the system's state, with the pulse already
 * folded into each strength, so Update needs no entity or transform. Update brings each copy into
 * the space the particles are simulated in and adds strength times step to the velocities;
 * positions are read but not moved. It must run after CollectZones and before ReleaseZones, since
 * an empty list makes it do nothing.
 */
#include "modules/particles/modules/wind_zone_module.h"

#include <cmath>
#include <xmmintrin.h>

#include "core/services/wind_zones.h"
#include "math/aabb.h"
#include "math/sphere_intersection.h"
#include "modules/particles/modules/main_module.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_system_state.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "runtime/time_manager.h"

// The three cosines sum to at most 3, so with PulseScale a non-negative magnitude lifts the
// strength to at most (1 + magnitude) times the main strength. At time 0 every cosine is 1: main
// strength 2 and magnitude 0.5 give (3 / 3 x 0.5 + 1) x 2 = 3. A magnitude of 0 leaves the main
// strength steady.
float WindZoneModule::PulsedStrength(float time, float mainStrength, float pulseMagnitude, float pulseFrequency)
{
    const float t = float(double(time) * PulseTime * double(pulseFrequency));
    const float p = float(std::cos(double(t * PulseA))) + float(std::cos(double(t))) + float(std::cos(double(t * PulseB)));
    return (p * PulseScale * pulseMagnitude + 1.0f) * mainStrength;
}

void WindZoneModule::CollectZones(ParticleSystemState& state)
{
    const WindZoneRecord& sentinel = WindZoneList::Get();
    // Emptied before the reservation, so that a failed one leaves no zones from an earlier frame
    // and Update returns at once.
    state.windZones.Resize(0);
    if (!state.windZones.Reserve(WindZoneList::Count()))
        return;
    const TimeManager* timeManager = TimeManager::Get();
    // Without a time manager the pulse is taken at time 0.
    const float time = timeManager != nullptr ? float(timeManager->GetTimeSinceSceneLoad()) : 0.0f;
    state.windTime = time;
    // The list is circular and its sentinel is not a zone, so the walk ends on coming back to it.
    for (const WindZoneRecord* zone = sentinel.next; zone != &sentinel; zone = zone->next) {
        // The entity's current transform: it may have been swapped since the zone was linked.
        Transform* transform = zone->owner != nullptr ? GetTransformOfObject(zone->owner) : nullptr;
        // A zone without an owner or a transform has no place in the world and gets no snapshot.
        if (transform == nullptr)
            continue;
        const Matrix4x4f world = transform->GetLocalToWorldMatrix();
        WindZoneSnapshot snapshot;
        for (int axis = 0; axis < 3; ++axis) {
            // Column 3 of the matrix is the translation and column 2 the local z axis; the axis is
            // not normalised here, so its length carries into a directional push.
            snapshot.zonePosition[axis] = world.Get(axis, 3);
            snapshot.zoneDirection[axis] = world.Get(axis, 2);
        }
        snapshot.zoneShape = zone->mode;
        snapshot.zoneRadius = zone->radius;
        snapshot.zoneStrength = PulsedStrength(time, zone->mainStrength, zone->pulseMagnitude, zone->pulseFrequency);
        state.windZones.PushBack(snapshot);
    }
}

void WindZoneModule::ReleaseZones(ParticleSystemState& state) { state.windZones.ClearAndFree(); }

void WindZoneModule::Update(const MainModule& main, const ParticleSystemState& state, ParticleData& data,
                            uint32_t first, uint32_t end, const float (&dt)[4]) const
{
    if (state.windZones.Size() == 0)
        return;
    Matrix4x4f w;
    w.SetIdentity();
    // World-space systems keep the identity; for the others the zones are moved into local space
    // once, which is cheaper than moving every particle out.
    if (!main.IsWorldSpace())
        w = state.worldToLocal;
    AABB box;
    // Centre and half size of the system's bounds, compared below with zone centres that have
    // already passed through w, so both must be in the same space.
    box.center = (state.boundsMin + state.boundsMax) * 0.5f;
    box.extents = (state.boundsMax - state.boundsMin) * 0.5f;
    const __m128 steps = _mm_loadu_ps(dt);
    float* velocity[3] = {data.velocity[0].Floats(), data.velocity[1].Floats(), data.velocity[2].Floats()};
    const float* position[3] = {data.position[0].Floats(), data.position[1].Floats(), data.position[2].Floats()};
    for (const WindZoneSnapshot& zone : state.windZones) {
        float p[3];
        float d[3];
        for (int row = 0; row < 3; ++row) {
            // The position takes the translation in column 3; the direction leaves it out, because
            // moving the origin must not turn an axis.
            p[row] = w.Get(row, 3);
            d[row] = 0.0f;
            for (int column = 0; column < 3; ++column) {
                p[row] += w.Get(row, column) * zone.zonePosition[column];
                d[row] += w.Get(row, column) * zone.zoneDirection[column];
            }
        }
        // Velocity change per lane for a unit direction. The same four steps serve each group,
        // lane by lane.
        const __m128 push = _mm_mul_ps(_mm_set1_ps(zone.zoneStrength * multiplier), steps);
        if (zone.zoneShape == WindZoneRecord::Directional) {
            const __m128 change[3] = {_mm_mul_ps(_mm_set1_ps(d[0]), push), _mm_mul_ps(_mm_set1_ps(d[1]), push),
                                      _mm_mul_ps(_mm_set1_ps(d[2]), push)};
            // Whole groups of four are written, so the last may reach up to three lanes past end,
            // and the aligned loads rely on first being a multiple of 4.
            for (uint32_t index = first; index < end; index += 4)
                for (int axis = 0; axis < 3; ++axis) {
                    float* v = velocity[axis] + index;
                    _mm_store_ps(v, _mm_add_ps(_mm_load_ps(v), change[axis]));
                }
        } else if (zone.zoneShape == WindZoneRecord::Spherical) {
            // A sphere that misses the bounds can be skipped without changing the result, as the
            // weight is already 0 at the radius and beyond.
            if (!IntersectSphereAABB(box, Sphere(Vector3f(p[0], p[1], p[2]), zone.zoneRadius)))
                continue;
            const __m128 inverseRadius = _mm_set1_ps(float(1.0 / double(zone.zoneRadius)));
            const __m128 falloff = _mm_set1_ps(Falloff);
            const __m128 centre[3] = {_mm_set1_ps(p[0]), _mm_set1_ps(p[1]), _mm_set1_ps(p[2])};
            for (uint32_t index = first; index < end; index += 4) {
                __m128 toCentre[3];
                for (int axis = 0; axis < 3; ++axis)
                    toCentre[axis] = _mm_sub_ps(centre[axis], _mm_load_ps(position[axis] + index));
                const __m128 q = _mm_add_ps(_mm_add_ps(_mm_mul_ps(toCentre[0], toCentre[0]), _mm_mul_ps(toCentre[1], toCentre[1])),
                                            _mm_mul_ps(toCentre[2], toCentre[2]));
                // 1 / distance from the estimate and one Newton step.
                __m128 e = _mm_rsqrt_ps(q);
                // The step is e (3 - q e^2) / 2, which refines the coarse hardware estimate
                // without a division.
                e = _mm_mul_ps(_mm_mul_ps(e, _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(q, _mm_mul_ps(e, e)))),
                               _mm_set1_ps(0.5f));
                // At the centre the estimate is infinite and 0 times infinity is NaN; the mask
                // clears both e and the distance, so such a particle gets no push instead of a NaN
                // velocity.
                const __m128 away = _mm_cmpgt_ps(q, _mm_set1_ps(CentreEpsilon));
                e = _mm_and_ps(away, e);
                const __m128 distance = _mm_and_ps(away, _mm_sqrt_ps(q));
                const __m128 u = _mm_min_ps(_mm_max_ps(_mm_mul_ps(distance, inverseRadius), _mm_setzero_ps()), falloff);
                // With radius 4 and a particle 2 away, u is 0.5 and the weight 1 - 0.25 = 0.75 of
                // the push.
                const __m128 weight = _mm_mul_ps(_mm_sub_ps(falloff, _mm_mul_ps(u, u)), push);
                for (int axis = 0; axis < 3; ++axis) {
                    float* v = velocity[axis] + index;
                    _mm_store_ps(v, _mm_add_ps(_mm_load_ps(v), _mm_mul_ps(weight, _mm_mul_ps(toCentre[axis], e))));
                }
            }
        }
    }
}
