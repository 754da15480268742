// The collision module's world test: each particle's step swept through the 3D or 2D physics
// interface, or, from quality 1 on, a budgeted window of particles swept and the rest tested
// against the cell cache the windows fill.

#include <algorithm>
#include <cmath>
#include <mutex>
#include <immintrin.h>

#include "core/services/physics2d_interface.h"
#include "core/services/physics3d_query_interface.h"
#include "modules/particles/modules/collision_module.h"
#include "modules/particles/modules/main_module.h"
#include "modules/particles/modules/particle_space.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_physics_locks.h"
#include "modules/particles/particle_system_state.h"

namespace {
// Finds this update's world hits and appends them as records in simulation space for the response.
// TestWorld packs particle steps into blocks of four, has the physics interface sweep them under
// its lock and converts the hits back. With a cache, only a window of particles is swept; its hits
// are inserted, and TestCached then looks up the particles before and after the window. Cache keys
// come from world-space steps while the cached planes are in simulation space, and both sides must
// keep to that.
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
        // The previous position is not stored but worked back from the current one, so the
        // particle must already have been moved by this velocity and step.
        previous[axis] = p[axis] - v * step;
    }
    out.position = Vector3f(p[0], p[1], p[2]);
    out.previous = Vector3f(previous[0], previous[1], previous[2]);
    return out;
}

// The largest axis counts when sizes differ per axis, otherwise the x stream alone: sizes 1, 3 and
// 2 with a factor of 0.5 give a radius of 1.5.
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
    // If either column is too short to give a direction, both fallback axes stay in use and the
    // result is the identity. Mixing one real axis with one fallback could give two parallel axes.
    if (length0 > ParticleCollision::AxisEpsilon && length1 > ParticleCollision::AxisEpsilon) {
        a0 = c0 / length0;
        a1 = c1Orthogonal / length1;
    }
    Matrix4x4f rotation;
    rotation.SetColumns3x3(a0, a1, Cross(a0, a1));
    return rotation;
}

// The record of lane `lane` of a group whose key found a cached hit.
ParticleCollisionRecord CachedRecord(uint32_t i, const float* start, const float* move, uint32_t lanes, uint32_t lane,
                                     const CellResult& hit)
{
    // The arrays are laid out as all x, then all y, then all z, so with eight lanes, lane 2 reads
    // elements 2, 10 and 18. The ids were given to the cache as unsigned words and return to
    // signed here.
    return ParticleCollisionRecord{i,
                                   {start[lane], start[lanes + lane], start[2 * lanes + lane]},
                                   {move[lane], move[lanes + lane], move[2 * lanes + lane]},
                                   ToRecord(hit.vectorA),
                                   ToRecord(hit.vectorB),
                                   int32_t(hit.wordA),
                                   int32_t(hit.wordB)};
}

// TestCached's world-space steps eight lanes at a time, from `at` (a multiple of four) while a
// whole group of eight lies within the padded streams; answers where it stopped. The same
// operations as the four-lane form, so the same keys and records.
__attribute__((target("avx2"))) uint32_t TestCachedEight(DynamicArray<ParticleCollisionRecord>& records,
                                                         const ParticleData& data, const CellResultCache& cache,
                                                         float cellSize, uint32_t at, uint32_t from, uint32_t to,
                                                         float step)
{
    const __m256 stepLanes = _mm256_set1_ps(step);
    // The bound is the padded end, so a group may read past the last particle but not past the
    // padding. For an end of 13 the group 8 to 15 is taken; for 17 the lanes 16 to 19 are left to
    // the four-lane loop.
    const uint32_t padded = ParticleData::Pad4(to);
    for (; at + 8 <= padded; at += 8) {
        __m256 previous[3];
        __m256 motion[3];
        for (int axis = 0; axis < 3; ++axis) {
            // The start is only a multiple of four, which does not give the 32-byte alignment an
            // aligned load needs.
            const __m256 p = _mm256_loadu_ps(data.position[axis].Floats() + at);
            const __m256 v = _mm256_add_ps(_mm256_loadu_ps(data.velocity[axis].Floats() + at),
                                           _mm256_loadu_ps(data.animatedVelocity[axis].Floats() + at));
            previous[axis] = _mm256_sub_ps(p, _mm256_mul_ps(v, stepLanes));
            // Taken as a difference rather than velocity times step, since rounding can make the
            // two differ and the key must match the four-lane form.
            motion[axis] = _mm256_sub_ps(p, previous[axis]);
        }
        const CellResult* found[8];
        // Only the lanes of [from, to).
        const uint32_t first = from > at ? from - at : 0u;
        // The loop bound puts the range's end more than four lanes past the group's start, so this
        // subtraction cannot wrap. For the range 10 to 14 and a group at 8, first is 2 and end is
        // 6, and the mask 0x3C keeps lanes 2 to 5.
        const uint32_t end = to - at < 8 ? to - at : 8u;
        const uint32_t inRange = ((1u << end) - 1u) & ~((1u << first) - 1u);
        // Only lanes left in this mask may have their found pointer read.
        uint32_t hits = cache.FindEight(previous, motion, cellSize, found) & inRange;
        if (hits == 0)
            continue;
        alignas(32) float start[3][8];
        alignas(32) float move[3][8];
        for (int axis = 0; axis < 3; ++axis) {
            _mm256_store_ps(start[axis], previous[axis]);
            _mm256_store_ps(move[axis], motion[axis]);
        }
        // Lanes go upwards so that records come in particle order, as in the four-lane loop.
        for (uint32_t lane = 0; lane < 8; ++lane)
            if ((hits & (1u << lane)) != 0)
                records.PushBack(CachedRecord(at + lane, start[0], move[0], 8, lane, *found[lane]));
    }
    return at;
}
}  // namespace

// Without a cache the window is every particle from firstIndex on, each swept along its own step.
// With one, the window comes from the params and every other particle is left to the cache. The
// records are appended, and those already in the list stay as they are.
void ParticleCollision::TestWorld(DynamicArray<ParticleCollisionRecord>& records, const MainModule& main,
                                  ParticleSystemState& state, const ParticleData& data,
                                  const ParticleCollisionParams& params, uint32_t firstIndex, float step) const
{
    const uint32_t count = data.ParticleCount();
    const bool cached = params.cache != nullptr;
    const uint32_t windowFirst = cached ? params.windowStart : firstIndex;
    // The sum is formed in 64 bits so that a large start plus budget cannot wrap before it is cut
    // to the count. A negative budget counts as zero. With 100 particles, start 90 and budget 20,
    // the window is 90 to 99.
    const uint32_t windowEnd =
        cached ? uint32_t(std::min<int64_t>(count, int64_t(windowFirst) + std::max(params.budget, 0))) : count;
    // Cached-mode sweeps use this length instead of the step's, so that a hit can also serve other
    // particles in the cell.
    const float length = std::max(params.cellSize, params.cellSize * CellResultCache::VerticalFactor);

    // The next start advances by the whole budget, not by the particles swept: 90 plus 20 gives
    // 110.
    state.queryWindowStart = params.windowStart + uint32_t(std::max(params.budget, 0));
    const int32_t left = params.budget - int32_t(windowEnd - windowFirst);
    // The unused part of the budget goes back to the state, rounded up to a whole block of four:
    // 10 left over becomes 12.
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
                // Rounding the block count up ensures that lane 0 of every block lies inside the
                // window, so it is filled before a later lane copies it.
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
                    // Sets the sweep to the fixed length along the direction of travel: a step of
                    // 0.1 with length 0.5 is scaled by 5. A particle almost at rest has no usable
                    // direction and gets a sweep of zero length, which also avoids dividing by
                    // zero.
                    end = lengthSq > MinMoveSq ? s.previous + d * (length / std::sqrt(lengthSq)) : s.previous;
                }
                Vector3f start = s.previous;
                if (local) {
                    // The physics worlds are queried in world space, so a local system's sweep is
                    // converted after its length is set.
                    start = ParticleSpace::TransformPoint(state.localToWorld, start);
                    end = ParticleSpace::TransformPoint(state.localToWorld, end);
                }
                SetLane(block, lane, int32_t(i), start, end, QueryRadius(data, i, params.radiusFactor));
            }
        }
        // Marks where this query's hits begin, so that the loops below convert and cache only
        // those.
        const uint32_t before = records.Size();
        if (params.query3D != nullptr) {
            // The lock lasts to the end of this branch and covers only the query; the conversion
            // and the cache need no physics access. The 2D query takes its own lock.
            const std::lock_guard<std::mutex> hold(ParticlePhysicsLocks::Query3D());
            // The window's end is passed as the index limit, which marks the filler lanes. From
            // quality 1 on dynamic colliders are left out whatever the setting says. The last
            // argument is the inverse of acceptStartOverlaps.
            params.query3D->CollideParticlesWithWorld(
                blocks.Data(), blockCount, windowEnd, records, collidesWith.bits,
                quality > 0 ? false : collideWithDynamic != 0, std::min(maxCollisionShapes, MaxQueriedShapes), 0,
                acceptStartOverlaps == 0);
        } else {
            const std::lock_guard<std::mutex> hold(ParticlePhysicsLocks::Physics2D());
            // The 2D query takes only the layer mask; the dynamic, shape limit and start overlap
            // settings are not passed to it.
            params.query2D->CollideParticles(blocks.Data(), blockCount, windowEnd, records, collidesWith.bits);
        }
        if (local) {
            // Contacts are points and go through the full matrix, while normals are directions and
            // go through the rotation alone. Start and motion are left as the query reported them.
            const Matrix4x4f rotation = NormalRotation(state.worldToLocal);
            for (uint32_t k = before; k < records.Size(); ++k) {
                ParticleCollisionRecord& record = records[k];
                record.contact = ToRecord(ParticleSpace::TransformPoint(state.worldToLocal, ToVector(record.contact)));
                record.normal = ToRecord(ParticleSpace::TransformVector(rotation, ToVector(record.normal)));
            }
        }
        // Must come after the conversion above, because the cached normal and contact are later
        // used as they are. Only hits are inserted; a sweep that found nothing leaves no entry.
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
    // Runs after the inserts, so this update's hits already serve the other particles. The window
    // itself is skipped, having been swept. With a budget of zero the window is empty and the two
    // ranges together cover all particles.
    if (windowFirst != firstIndex)
        TestCached(records, main, state, data, params, firstIndex, windowFirst, step);
    if (windowEnd != count)
        TestCached(records, main, state, data, params, windowEnd, count, step);
}

// Looks up each step's key and appends a record for every entry found. A match means only that
// cell and main direction agree, so these records are candidates until Respond checks that the
// step crosses the plane.
void ParticleCollision::TestCached(DynamicArray<ParticleCollisionRecord>& records, const MainModule& main,
                                   const ParticleSystemState& state, const ParticleData& data,
                                   const ParticleCollisionParams& params, uint32_t from, uint32_t to, float step)
{
    const bool local = !main.IsWorldSpace();
    const __m128 stepLanes = _mm_set1_ps(step);
    // Whole groups of four, as the streams are padded; lanes outside [from, to) find nothing.
    uint32_t at = from & ~3u;
    // The wide form reads the streams directly, so it serves world-space systems only. It returns
    // a multiple of four, from which the loop below goes on with the groups left over.
    if (!local && CellResultCache::WideKeysSupported())
        at = TestCachedEight(records, data, *params.cache, params.cellSize, at, from, to, step);
    for (; at < to; at += 4) {
        __m128 previous[3];
        __m128 motion[3];
        if (local) {
            alignas(16) float lanes[2][3][4];
            // All four lanes are filled, even those outside the range, because the key function
            // takes whole groups. The steps are moved to world space since the entries were keyed
            // from world-space sweeps.
            for (uint32_t lane = 0; lane < 4; ++lane) {
                const ParticleStep s = StepOf(data, at + lane, step);
                const Vector3f p = ParticleSpace::TransformPoint(state.localToWorld, s.position);
                const Vector3f q = ParticleSpace::TransformPoint(state.localToWorld, s.previous);
                // The difference of two transformed points carries the transform's rotation and
                // scale but not its translation.
                const Vector3f m = p - q;
                const float values[2][3] = {{q.x, q.y, q.z}, {m.x, m.y, m.z}};
                for (int kind = 0; kind < 2; ++kind)
                    for (int axis = 0; axis < 3; ++axis)
                        lanes[kind][axis][lane] = values[kind][axis];
            }
            for (int axis = 0; axis < 3; ++axis) {
                previous[axis] = _mm_load_ps(lanes[0][axis]);
                motion[axis] = _mm_load_ps(lanes[1][axis]);
            }
        } else {
            // The same operations as StepOf, four lanes at once.
            for (int axis = 0; axis < 3; ++axis) {
                // The aligned load relies on the index being a multiple of four and on the streams
                // being 16-byte aligned.
                const __m128 p = _mm_load_ps(data.position[axis].Floats() + at);
                const __m128 v = _mm_add_ps(_mm_load_ps(data.velocity[axis].Floats() + at),
                                            _mm_load_ps(data.animatedVelocity[axis].Floats() + at));
                previous[axis] = _mm_sub_ps(p, _mm_mul_ps(v, stepLanes));
                motion[axis] = _mm_sub_ps(p, previous[axis]);
            }
        }
        uint64_t keys[4];
        // The result has one bit per lane whose key can be used, and a group without such a lane
        // is skipped before anything is stored.
        const uint32_t usable = CellResultCache::ComputeKeys4(previous, motion, params.cellSize, keys);
        if (usable == 0)
            continue;
        alignas(16) float start[3][4];
        alignas(16) float move[3][4];
        for (int axis = 0; axis < 3; ++axis) {
            _mm_store_ps(start[axis], previous[axis]);
            _mm_store_ps(move[axis], motion[axis]);
        }
        for (uint32_t lane = 0; lane < 4; ++lane) {
            const uint32_t i = at + lane;
            // Trims the whole groups to the range: from 6, the group at 4 skips lanes 0 and 1. The
            // usable bit is tested before the key is read, and MayHold turns away keys before the
            // full lookup.
            if (i < from || i >= to || (usable & (1u << lane)) == 0 || !params.cache->MayHold(keys[lane]))
                continue;
            const CellResult* hit = params.cache->Find(keys[lane]);
            if (hit == nullptr)
                continue;
            // In a local system the record's start and motion are in world space, while its normal
            // and contact come from the cache in simulation space, as for swept hits.
            records.PushBack(CachedRecord(i, start[0], move[0], 4, lane, *hit));
        }
    }
}
