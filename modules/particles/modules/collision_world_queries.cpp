// The collision module's world test: each particle's step swept through the 3D or 2D physics
// interface, or, from quality 1 on, a budgeted window of particles swept and the rest tested
// against the cell cache the windows fill.

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/services/physics2d_interface.h"
#include "core/services/physics3d_query_interface.h"
#include "modules/particles/modules/collision_module.h"
#include "modules/particles/modules/main_module.h"
#include "modules/particles/modules/particle_space.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_physics_locks.h"
#include "modules/particles/particle_system_state.h"

namespace {
Vector3f ToVector(const ParticleVector3& v) { return Vector3f(v.x, v.y, v.z); }
ParticleVector3 ToRecord(const Vector3f& v) { return ParticleVector3{v.x, v.y, v.z}; }

struct ParticleStep {
    Vector3f previous;
    Vector3f position;
};

// Where the particle is and where it was one step back, in simulation space.
ParticleStep StepOf(const ParticleData& data, uint32_t i, float step)
{
    ParticleStep out;
    float p[3];
    float previous[3];
    for (int axis = 0; axis < 3; ++axis) {
        p[axis] = data.position[axis].Floats()[i];
        const float v = data.velocity[axis].Floats()[i] + data.animatedVelocity[axis].Floats()[i];
        previous[axis] = p[axis] - v * step;
    }
    out.position = Vector3f(p[0], p[1], p[2]);
    out.previous = Vector3f(previous[0], previous[1], previous[2]);
    return out;
}

float QueryRadius(const ParticleData& data, uint32_t i, float factor)
{
    float size = data.size[0].Floats()[i];
    if (data.hasSize3D)
        size = std::max(size, std::max(data.size[1].Floats()[i], data.size[2].Floats()[i]));
    return size * factor;
}

void SetLane(ParticleQueryBlock& block, int lane, int32_t index, const Vector3f& start, const Vector3f& end,
             float radius)
{
    block.indices[lane] = index;
    block.startX[lane] = start.x;
    block.startY[lane] = start.y;
    block.startZ[lane] = start.z;
    block.endX[lane] = end.x;
    block.endY[lane] = end.y;
    block.endZ[lane] = end.z;
    block.radius[lane] = radius;
}

// The rotation part of worldToLocal with its scale taken out (Gram-Schmidt of its first two
// columns), for the hit normals.
Matrix4x4f NormalRotation(const Matrix4x4f& worldToLocal)
{
    const Vector3f c0(worldToLocal.Get(0, 0), worldToLocal.Get(1, 0), worldToLocal.Get(2, 0));
    const Vector3f c1(worldToLocal.Get(0, 1), worldToLocal.Get(1, 1), worldToLocal.Get(2, 1));
    const Vector3f c1Orthogonal = c1 - c0 * Dot(c1, c0);
    const float length0 = Magnitude(c0);
    const float length1 = Magnitude(c1Orthogonal);
    Vector3f a0(ParticleCollision::FallbackAxisA[0], ParticleCollision::FallbackAxisA[1],
                ParticleCollision::FallbackAxisA[2]);
    Vector3f a1(ParticleCollision::FallbackAxisB[0], ParticleCollision::FallbackAxisB[1],
                ParticleCollision::FallbackAxisB[2]);
    if (length0 > ParticleCollision::AxisEpsilon && length1 > ParticleCollision::AxisEpsilon) {
        a0 = c0 / length0;
        a1 = c1Orthogonal / length1;
    }
    Matrix4x4f rotation;
    rotation.SetColumns3x3(a0, a1, Cross(a0, a1));
    return rotation;
}
}  // namespace

void ParticleCollision::TestWorld(DynamicArray<ParticleCollisionRecord>& records, const MainModule& main,
                                  ParticleSystemState& state, const ParticleData& data,
                                  const ParticleCollisionParams& params, uint32_t firstIndex, float step) const
{
    const uint32_t count = data.ParticleCount();
    const bool cached = params.cache != nullptr;
    const uint32_t windowFirst = cached ? params.windowStart : firstIndex;
    const uint32_t windowEnd =
        cached ? uint32_t(std::min<int64_t>(count, int64_t(windowFirst) + std::max(params.budget, 0))) : count;
    const float length = std::max(params.cellSize, params.cellSize * CellResultCache::VerticalFactor);

    state.queryWindowStart = params.windowStart + uint32_t(std::max(params.budget, 0));
    const int32_t left = params.budget - int32_t(windowEnd - windowFirst);
    state.collisionBudget = left > 0 ? (left + 3) & ~3 : 0;

    if (windowEnd > windowFirst) {
        const uint32_t blockCount = (windowEnd - windowFirst + 3) / 4;
        DynamicArray<ParticleQueryBlock> blocks(LabelTempThread);
        blocks.Resize(blockCount);
        const bool local = !main.IsWorldSpace();
        for (uint32_t j = 0; j < blockCount; ++j) {
            ParticleQueryBlock& block = blocks[j];
            for (int lane = 0; lane < 4; ++lane) {
                const uint32_t i = windowFirst + 4 * j + uint32_t(lane);
                if (i >= windowEnd) {
                    // Fillers repeat lane 0 under the window's end index, which no interface
                    // answers.
                    SetLane(block, lane, int32_t(windowEnd), Vector3f(block.startX[0], block.startY[0], block.startZ[0]),
                            Vector3f(block.endX[0], block.endY[0], block.endZ[0]), block.radius[0]);
                    continue;
                }
                const ParticleStep s = StepOf(data, i, step);
                Vector3f end = s.position;
                if (cached) {
                    const Vector3f d = s.position - s.previous;
                    const float lengthSq = SqrMagnitude(d);
                    end = lengthSq > MinMoveSq ? s.previous + d * (length / std::sqrt(lengthSq)) : s.previous;
                }
                Vector3f start = s.previous;
                if (local) {
                    start = ParticleSpace::TransformPoint(state.localToWorld, start);
                    end = ParticleSpace::TransformPoint(state.localToWorld, end);
                }
                SetLane(block, lane, int32_t(i), start, end, QueryRadius(data, i, params.radiusFactor));
            }
        }
        const uint32_t before = records.Size();
        if (params.query3D != nullptr) {
            const std::lock_guard<std::mutex> hold(ParticlePhysicsLocks::Query3D());
            params.query3D->CollideParticlesWithWorld(
                blocks.Data(), blockCount, windowEnd, records, collidesWith.bits,
                quality > 0 ? false : collideWithDynamic != 0, std::min(maxCollisionShapes, MaxQueriedShapes), 0,
                acceptStartOverlaps == 0);
        } else {
            const std::lock_guard<std::mutex> hold(ParticlePhysicsLocks::Physics2D());
            params.query2D->CollideParticles(blocks.Data(), blockCount, windowEnd, records, collidesWith.bits);
        }
        if (local) {
            const Matrix4x4f rotation = NormalRotation(state.worldToLocal);
            for (uint32_t k = before; k < records.Size(); ++k) {
                ParticleCollisionRecord& record = records[k];
                record.contact = ToRecord(ParticleSpace::TransformPoint(state.worldToLocal, ToVector(record.contact)));
                record.normal = ToRecord(ParticleSpace::TransformVector(rotation, ToVector(record.normal)));
            }
        }
        if (cached)
            for (uint32_t k = before; k < records.Size(); ++k) {
                const ParticleCollisionRecord& record = records[k];
                params.cache->Insert(ToVector(record.start), ToVector(record.motion), ToVector(record.normal),
                                     ToVector(record.contact), uint32_t(record.colliderId), uint32_t(record.bodyId),
                                     params.cellSize);
            }
    }
    if (!cached)
        return;
    if (windowFirst != firstIndex)
        TestCached(records, main, state, data, params, firstIndex, windowFirst, step);
    if (windowEnd != count)
        TestCached(records, main, state, data, params, windowEnd, count, step);
}

void ParticleCollision::TestCached(DynamicArray<ParticleCollisionRecord>& records, const MainModule& main,
                                   const ParticleSystemState& state, const ParticleData& data,
                                   const ParticleCollisionParams& params, uint32_t from, uint32_t to, float step)
{
    const bool local = !main.IsWorldSpace();
    for (uint32_t i = from; i < to; ++i) {
        ParticleStep s = StepOf(data, i, step);
        if (local) {
            s.position = ParticleSpace::TransformPoint(state.localToWorld, s.position);
            s.previous = ParticleSpace::TransformPoint(state.localToWorld, s.previous);
        }
        const Vector3f motion = s.position - s.previous;
        Vector3f normal;
        Vector3f point;
        uint32_t colliderId = 0;
        uint32_t bodyId = 0;
        if (!params.cache->Lookup(s.previous, motion, params.cellSize, normal, point, colliderId, bodyId))
            continue;
        records.PushBack(ParticleCollisionRecord{i, ToRecord(s.previous), ToRecord(motion), ToRecord(normal),
                                                 ToRecord(point), int32_t(colliderId), int32_t(bodyId)});
    }
}
