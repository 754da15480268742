#pragma once
// The 3D physics module's Physics3DQueryInterface: rays through the manager's PhysicsQuery,
// and the particle services, which cull in three stages before the exact sphere sweeps: one
// box overlap collects candidate shapes for the whole batch, a uniform grid over their bounds
// gives each particle only the candidates near its step, and a box test per particle precedes
// each sweep. The shapes the overlap would collect are kept between calls while the scene's
// change count stands still, and each call takes those of them its box meets.

#include <cstdint>

#include "core/services/physics3d_query_interface.h"

class PhysicsQueryInterface final : public Physics3DQueryInterface {
public:
    // Bounds grow by this on every side; the swept boxes of the culling enclose each particle's
    // sphere over its whole step.
    static constexpr float CollisionMargin = 0.01f;
    // Below this a step has no direction.
    static constexpr float MinStepLength = 1e-6f;
    // Distance mode leaves out hits closer than this.
    static constexpr float DistanceModeMinHit = 1e-4f;
    // The resolved position lies this far outside the hit collider.
    static constexpr float ResolveOffset = 1e-3f;

    PhysicsQueryInterface();
    ~PhysicsQueryInterface() override;
    PhysicsQueryInterface(const PhysicsQueryInterface&) = delete;
    PhysicsQueryInterface& operator=(const PhysicsQueryInterface&) = delete;

    void CollideParticlesWithWorld(const ParticleQueryBlock* blocks, uint32_t blockCount, uint32_t particleCount,
                                   DynamicArray<ParticleCollisionRecord>& hits, uint32_t layerMask,
                                   bool includeDynamic, int32_t maxCandidates, int32_t triggerMode,
                                   bool distanceMode) override;
    void CollideParticlesWithColliders(TriggerQueryBlock* blocks, uint32_t blockCount, Component* const* colliders,
                                       int32_t colliderCount) override;
    bool RaycastClosest(const float (&origin)[3], const float (&direction)[3], float maxDistance, uint32_t layerMask,
                        int32_t triggerMode, Physics3DRayHit& hit) override;
    void RaycastEveryHit(const float (&origin)[3], const float (&direction)[3], float maxDistance, uint32_t layerMask,
                         int32_t triggerMode, DynamicArray<Physics3DRayHit>& hits) override;
    Entity* GetHitEntity(const Physics3DRayHit& hit) override;

private:
    struct CandidateCache;
    CandidateCache* candidateCache;
};

// The module's start-up publishes one, its shut-down takes it back.
void CreatePhysicsQueryInterface();
void DestroyPhysicsQueryInterface();
