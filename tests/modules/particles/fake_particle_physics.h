#pragma once
// Stand-ins of the particle services of the two physics interfaces, for the collision and
// trigger rules: a floor (a height below which spheres and circles may not go) that every
// lane crossing it hits, or a hit for every lane; a trigger region; and a log of each call's
// blocks and arguments. Each interface is installed in its slot for the fake's lifetime.

#include <cmath>
#include <vector>

#include "core/services/module_interface_slots.h"
#include "core/services/particle_query_blocks.h"
#include "core/services/physics2d_interface.h"
#include "core/services/physics3d_query_interface.h"
#include "math/vector3.h"

struct FakeWorldCall {
    std::vector<ParticleQueryBlock> blocks;
    uint32_t endIndex = 0;
    uint32_t layerMask = 0;
    bool includeDynamic = false;
    int32_t maxCandidates = 0;
    bool distanceMode = false;
};

// The floor's hits of a batch, as both interfaces give them.
struct FakeParticleWorld {
    float floorHeight = 0.0f;
    // Every lane below the end index hits, its contact at its start and its normal against
    // its motion, in place of the floor.
    bool hitEveryLane = false;
    int32_t colliderId = 7;
    int32_t bodyId = 9;
    std::vector<FakeWorldCall> calls;

    void Collide(const ParticleQueryBlock* blocks, uint32_t blockCount, uint32_t endIndex,
                 DynamicArray<ParticleCollisionRecord>& records, FakeWorldCall call)
    {
        call.blocks.assign(blocks, blocks + blockCount);
        call.endIndex = endIndex;
        for (uint32_t b = 0; b < blockCount; ++b)
            for (int lane = 0; lane < 4; ++lane) {
                ParticleCollisionRecord record{};
                if (blocks[b].indices[lane] >= 0 && uint32_t(blocks[b].indices[lane]) < endIndex &&
                    Hit(blocks[b], lane, call.distanceMode, record))
                    records.PushBack(record);
            }
        calls.push_back(std::move(call));
    }

    bool Hit(const ParticleQueryBlock& block, int lane, bool distanceMode, ParticleCollisionRecord& record) const
    {
        const Vector3f start(block.startX[lane], block.startY[lane], block.startZ[lane]);
        const Vector3f end(block.endX[lane], block.endY[lane], block.endZ[lane]);
        const Vector3f step = end - start;
        const float length = Magnitude(step);
        const Vector3f motion = length > 1.0e-6f ? step / length : Vector3f(0.0f, 0.0f, 0.0f);
        Vector3f contact = start;
        Vector3f normal = motion * -1.0f;
        if (!hitEveryLane) {
            const float rest = floorHeight + block.radius[lane];
            if (start.y < rest) {
                if (distanceMode)
                    return false;
                contact = Vector3f(start.x, rest, start.z);
            } else if (end.y < rest) {
                contact = start + step * ((start.y - rest) / (start.y - end.y));
            } else {
                return false;
            }
            normal = Vector3f(0.0f, 1.0f, 0.0f);
        }
        record.particleIndex = uint32_t(block.indices[lane]);
        record.start = {start.x, start.y, start.z};
        record.motion = {motion.x, motion.y, motion.z};
        record.normal = {normal.x, normal.y, normal.z};
        record.contact = {contact.x, contact.y, contact.z};
        record.colliderId = colliderId;
        record.bodyId = bodyId;
        return true;
    }
};

class FakeParticleQuery3D final : public Physics3DQueryInterface {
public:
    FakeParticleQuery3D() { Set3DPhysicsQueryInterface(this); }
    ~FakeParticleQuery3D() override { Set3DPhysicsQueryInterface(nullptr); }

    void CollideParticlesWithWorld(const ParticleQueryBlock* blocks, uint32_t blockCount, uint32_t particleCount,
                                   DynamicArray<ParticleCollisionRecord>& hits, uint32_t layerMask,
                                   bool includeDynamic, int32_t maxCandidates, int32_t, bool distanceMode) override
    {
        FakeWorldCall call;
        call.layerMask = layerMask;
        call.includeDynamic = includeDynamic;
        call.maxCandidates = maxCandidates;
        call.distanceMode = distanceMode;
        world.Collide(blocks, blockCount, particleCount, hits, std::move(call));
    }
    // Inside while the current x is at most triggerX; every lane written, as the 3D test does.
    void CollideParticlesWithColliders(TriggerQueryBlock* blocks, uint32_t blockCount, Component* const*,
                                       int32_t colliderCount) override
    {
        triggerCalls.push_back(std::vector<TriggerQueryBlock>(blocks, blocks + blockCount));
        lastColliderCount = colliderCount;
        for (uint32_t b = 0; b < blockCount; ++b)
            for (int lane = 0; lane < 4; ++lane)
                blocks[b].result[lane] = blocks[b].positionX[lane] <= triggerX ? 1 : 0;
    }
    bool RaycastClosest(const float (&)[3], const float (&)[3], float, uint32_t, int32_t, Physics3DRayHit&) override
    {
        return false;
    }
    void RaycastEveryHit(const float (&)[3], const float (&)[3], float, uint32_t, int32_t,
                         DynamicArray<Physics3DRayHit>&) override
    {
    }
    Entity* GetHitEntity(const Physics3DRayHit&) override { return nullptr; }

    FakeParticleWorld world;
    float triggerX = 0.0f;
    std::vector<std::vector<TriggerQueryBlock>> triggerCalls;
    int32_t lastColliderCount = 0;
};

class FakeParticlePhysics2D final : public Physics2DInterface {
public:
    FakeParticlePhysics2D() { Set2DPhysicsInterface(this); }
    ~FakeParticlePhysics2D() override { Set2DPhysicsInterface(nullptr); }

    void FixedStep() override {}
    void InterpolateBodies() override {}
    void* CollisionScriptObject(const void*) override { return nullptr; }
    bool IntersectRay3D(const Vector3f&, const Vector3f&, float, uint32_t, QueryHit2D&) override { return false; }
    Entity* GetHitEntity(const QueryHit2D&) override { return nullptr; }
    Entity* RaycastEntity(const Vector3f&, const Vector3f&, float, uint32_t) override { return nullptr; }
    void CollideParticles(const ParticleQueryBlock* blocks, uint32_t blockCount, uint32_t endIndex,
                          DynamicArray<ParticleCollisionRecord>& records, uint32_t layerMask) override
    {
        FakeWorldCall call;
        call.layerMask = layerMask;
        world.Collide(blocks, blockCount, endIndex, records, std::move(call));
    }
    // The components listed in `resolved`, whatever the ids.
    int32_t ResolveTriggerColliders(const int32_t*, Component** out, int32_t count) override
    {
        int32_t n = 0;
        for (Component* component : resolved)
            if (n < count)
                out[n++] = component;
        return n;
    }
    // Inside while the current y is at most triggerY; never clears a word.
    void ParticleTriggerTest(TriggerQueryBlock* blocks, uint32_t blockCount, Component* const*, int32_t) override
    {
        for (uint32_t b = 0; b < blockCount; ++b)
            for (int lane = 0; lane < 4; ++lane)
                if (blocks[b].positionY[lane] <= triggerY)
                    blocks[b].result[lane] = 1;
    }
    void GetRigidBodyVelocity(Vector2f&, Component&) override {}
    bool IsRigidBodyKinematic(Component&) override { return false; }

    FakeParticleWorld world;
    std::vector<Component*> resolved;
    float triggerY = -1.0e30f;
};
