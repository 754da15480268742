/*
 * Answers the closest-ray query with a slab test against a list of boxes filled in by the test,
 * while the remaining queries do nothing or return null. A query reads the list without a lock and
 * changes just the atomic counter, so the boxes must be in place before jobs start and stay
 * unchanged until they end.
 */
#pragma once
// A 3D physics query of axis-aligned boxes that block rays on their layers, for the flares'
// fade tests; safe to ask from several threads, and it counts the rays asked.

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "core/services/physics3d_query_interface.h"
#include "math/vector3.h"

class FakeBoxPhysics : public Physics3DQueryInterface {
public:
    struct Box {
        Vector3f min, max;
        uint32_t layerBit;
    };
    void CollideParticlesWithWorld(const ParticleQueryBlock*, uint32_t, uint32_t, DynamicArray<ParticleCollisionRecord>&,
                                   uint32_t, bool, int32_t, int32_t, bool) override
    {
    }
    void CollideParticlesWithColliders(TriggerQueryBlock*, uint32_t, Component* const*, int32_t) override {}
    bool RaycastClosest(const float (&origin)[3], const float (&direction)[3], float maxDistance, uint32_t layerMask,
                        int32_t, Physics3DRayHit& hit) override
    {
        // Counted before the boxes are looked at, so a ray that hits nothing, or finds an empty
        // list, counts too.
        ++rays;
        for (const Box& box : boxes) {
            if ((box.layerBit & layerMask) == 0)
                continue;
            // Slabs: the ray's entry into the box before maxDistance.
            float near = 0.0f;
            // Starting from maxDistance makes a box beyond the ray's end a miss: for a box entered
            // at 4 and a limit of 3, near 4 exceeds far 3.
            float far = maxDistance;
            const float lo[3] = {box.min.x, box.min.y, box.min.z};
            const float hi[3] = {box.max.x, box.max.y, box.max.z};
            bool missed = false;
            for (int32_t a = 0; a < 3 && !missed; ++a) {
                // A ray parallel to this pair of planes never crosses them, and dividing by 0
                // would spoil the comparison. It misses unless the origin lies between the planes,
                // with the planes themselves counted as inside.
                if (direction[a] == 0.0f) {
                    missed = origin[a] < lo[a] || origin[a] > hi[a];
                    continue;
                }
                float t0 = (lo[a] - origin[a]) / direction[a];
                float t1 = (hi[a] - origin[a]) / direction[a];
                if (t0 > t1)
                    std::swap(t0, t1);
                // From the origin along +z with a limit of 10, a box with z from 4 to 5 gives near
                // 4 and far 5, a hit at distance 4. An origin inside the box keeps near at 0.
                near = std::max(near, t0);
                far = std::min(far, t1);
                missed = near > far;
            }
            if (!missed) {
                hit.distance = near;
                return true;
            }
        }
        return false;
    }
    void RaycastEveryHit(const float (&)[3], const float (&)[3], float, uint32_t, int32_t,
                         DynamicArray<Physics3DRayHit>&) override
    {
    }
    Entity* GetHitEntity(const Physics3DRayHit&) override { return nullptr; }

    std::vector<Box> boxes;
    std::atomic<int32_t> rays{0};
};
