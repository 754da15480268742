// The child's side of sub-emission: the spawn frames of eight records at a time worked out,
// then those records spawned. A run of records shares one resize of the store and
// writes each record's particles into slots of its own, so that the start values, the
// random draws and the kills are those of the record-by-record spawn; the particles then
// move into the places that spawn gives them.

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include <xmmintrin.h>

#include "math/math_constants.h"
#include "math/matrix3x3.h"
#include "modules/particles/particle_compaction.h"
#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_presimulation.h"
#include "modules/particles/particle_system.h"
#include "modules/particles/render/particle_simd4.h"
#include "modules/particles/sub_emission.h"
#include "modules/particles/sub_emission_plan.h"
#include "objects/entity.h"

namespace {

// The spawn reads the emission state and emitter velocity: each record's stand in for the
// system's own while its particles are spawned, and the system's come back at the end of the
// scope.
class RecordEmission {
public:
    explicit RecordEmission(ParticleSystemState& systemState)
        : state(systemState), ownEmission(systemState.emissionState), ownVelocity(systemState.emitterVelocity)
    {
    }
    RecordEmission(const RecordEmission&) = delete;
    RecordEmission& operator=(const RecordEmission&) = delete;
    ~RecordEmission()
    {
        state.emissionState = ownEmission;
        state.emitterVelocity = ownVelocity;
    }

    void Use(const SubEmissionRecord& record, const SubEmissionPlan& plan)
    {
        state.emissionState = record.emissionState;
        state.emitterVelocity = plan.velocity;
    }

private:
    ParticleSystemState& state;
    const EmissionState ownEmission;
    const Vector3f ownVelocity;
};

using ParticleSimd4::Select;

__m128 Abs(__m128 x) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), x); }

// x * x + y * y + z * z, added left to right as Dot does.
__m128 Dot3(const __m128 (&v)[3]) { return _mm_add_ps(_mm_add_ps(_mm_mul_ps(v[0], v[0]), _mm_mul_ps(v[1], v[1])), _mm_mul_ps(v[2], v[2])); }

// a x b, lane by lane, as Cross does.
void Cross3(const __m128 (&a)[3], const __m128 (&b)[3], __m128 (&out)[3])
{
    out[0] = _mm_sub_ps(_mm_mul_ps(a[1], b[2]), _mm_mul_ps(a[2], b[1]));
    out[1] = _mm_sub_ps(_mm_mul_ps(a[2], b[0]), _mm_mul_ps(a[0], b[2]));
    out[2] = _mm_sub_ps(_mm_mul_ps(a[0], b[1]), _mm_mul_ps(a[1], b[0]));
}

// Records per call of the look kernel: two groups of four, whose chains of square roots and
// divisions are independent, so that one group's latency hides behind the other's.
constexpr uint32_t LookBatch = 8;
constexpr uint32_t LookGroups = LookBatch / 4;

// The look columns of up to eight records as lanes: out[g][column][row] holds records 4 g to
// 4 g + 3 (lanes past n read a zero velocity).
void LookLanes8(const SubEmissionRecord* records, uint32_t n, __m128 (&out)[LookGroups][3][3])
{
    // Gathered in registers: four narrow stores read back by one wide load would stall on
    // the store forwarding.
    const auto velocity = [&](uint32_t lane, int axis) { return lane < n ? records[lane].velocity[axis] : 0.0f; };
    __m128 v[LookGroups][3];
    for (uint32_t g = 0; g < LookGroups; ++g)
        for (int axis = 0; axis < 3; ++axis)
            v[g][axis] = _mm_setr_ps(velocity(4 * g, axis), velocity(4 * g + 1, axis), velocity(4 * g + 2, axis),
                                     velocity(4 * g + 3, axis));
    // The record's direction of travel, zero when it barely moves.
    __m128 forward[LookGroups][3];
    for (uint32_t g = 0; g < LookGroups; ++g) {
        const __m128 length = _mm_sqrt_ps(Dot3(v[g]));
        const __m128 moving = _mm_cmpgt_ps(length, _mm_set1_ps(kSubEmissionEpsilon));
        for (int axis = 0; axis < 3; ++axis)
            forward[g][axis] = _mm_and_ps(moving, _mm_div_ps(v[g][axis], length));
    }
    // Up: the fixed axis, turning to the default axis as the record moves along it.
    __m128 up[LookGroups][3];
    for (uint32_t g = 0; g < LookGroups; ++g) {
        __m128 along = _mm_add_ps(_mm_add_ps(_mm_mul_ps(forward[g][0], _mm_set1_ps(kSubEmissionFixedAxis[0])),
                                             _mm_mul_ps(forward[g][1], _mm_set1_ps(kSubEmissionFixedAxis[1]))),
                                  _mm_mul_ps(forward[g][2], _mm_set1_ps(kSubEmissionFixedAxis[2])));
        along = Abs(along);
        const __m128 across = _mm_sub_ps(_mm_set1_ps(1.0f), along);
        for (int axis = 0; axis < 3; ++axis)
            up[g][axis] = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(kParticleDefaultAxis[axis]), along),
                                     _mm_mul_ps(_mm_set1_ps(kSubEmissionFixedAxis[axis]), across));
    }
    // Matrix3x3::LookRotation, its three refusals as one mask.
    const __m128 epsilon = _mm_set1_ps(Maths::LookRotationEpsilon);
    __m128 refused[LookGroups];
    __m128 f[LookGroups][3];
    __m128 r[LookGroups][3];
    for (uint32_t g = 0; g < LookGroups; ++g) {
        const __m128 forwardLength = _mm_sqrt_ps(Dot3(forward[g]));
        refused[g] = _mm_cmplt_ps(forwardLength, epsilon);
        for (int axis = 0; axis < 3; ++axis)
            f[g][axis] = _mm_div_ps(forward[g][axis], forwardLength);
        Cross3(up[g], f[g], r[g]);
    }
    for (uint32_t g = 0; g < LookGroups; ++g) {
        const __m128 rightLength = _mm_sqrt_ps(Dot3(r[g]));
        refused[g] = _mm_or_ps(refused[g], _mm_cmplt_ps(rightLength, epsilon));
        for (int axis = 0; axis < 3; ++axis)
            r[g][axis] = _mm_div_ps(r[g][axis], rightLength);
    }
    for (uint32_t g = 0; g < LookGroups; ++g) {
        __m128 u[3];
        Cross3(f[g], r[g], u);
        refused[g] = _mm_or_ps(refused[g], _mm_cmpgt_ps(Abs(_mm_sub_ps(Dot3(u), _mm_set1_ps(1.0f))),
                                                        _mm_set1_ps(Maths::SmallEpsilon)));
        const __m128* const basis[3] = {r[g], u, f[g]};
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                out[g][column][row] = Select(refused[g], _mm_set1_ps(row == column ? 1.0f : 0.0f), basis[column][row]);
    }
}
}  // namespace

void SubEmissionLookColumns(const SubEmissionRecord* records, uint32_t n, float (*columns)[3][3])
{
    for (uint32_t at = 0; at < n; at += LookBatch) {
        const uint32_t lanes = std::min(n - at, LookBatch);
        __m128 look[LookGroups][3][3];
        LookLanes8(records + at, lanes, look);
        alignas(16) float values[4];
        for (uint32_t g = 0; g < LookGroups; ++g)
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 3; ++row) {
                    _mm_store_ps(values, look[g][column][row]);
                    for (uint32_t lane = 4 * g; lane < std::min(lanes, 4 * g + 4); ++lane)
                        columns[at + lane][column][row] = values[lane % 4];
                }
    }
}

namespace {
// What a plan reads of its child, looked up once for each stretch of records into one child.
struct ChildFrame {
    ParticleSystem* child = nullptr;
    // The z column of the child's emitter rotation.
    float turnZ[3] = {0.0f, 0.0f, 0.0f};
    // Null when the child simulates in world space.
    const Matrix4x4f* worldToLocal = nullptr;
    const MainModule* main = nullptr;
    // The child's emitter rotation when its shape places the particles by the whole frame,
    // else null: only the frame's z axis and translation are needed then.
    const Matrix3x3* shapeTurn = nullptr;

    void Use(ParticleSystem& system)
    {
        child = &system;
        const ParticleSystemState& childState = system.GetState();
        for (int row = 0; row < 3; ++row)
            turnZ[row] = childState.emitterRotation.Get(row, 2);
        shapeTurn = system.shape.IsEnabled() ? &childState.emitterRotation : nullptr;
        main = &system.GetMain();
        worldToLocal = main->IsWorldSpace() ? nullptr : &childState.worldToLocal;
    }
};

// The plan of one record for its live child but for its direction and normalised time: the
// spawn origin, the velocity in the child's space and the parent values; time is the
// emission time the start curves are read at.
void PlanSubEmission(const SubEmissionRecord& record, const ChildFrame& frame, SubEmissionPlan& plan, float& time)
{
    InitialModule::StartPlacement& placement = plan.placement;
    Vector3f v(record.velocity[0], record.velocity[1], record.velocity[2]);
    if (frame.worldToLocal != nullptr) {
        // Into the child's space, summed as Matrix4x4f::MultiplyAffine does.
        const Matrix4x4f& m = *frame.worldToLocal;
        const float* p = record.position;
        for (int row = 0; row < 3; ++row) {
            float origin = m.Get(row, 0) * p[0] + m.Get(row, 1) * p[1] + m.Get(row, 2) * p[2];
            origin += m.Get(row, 3);
            placement.origin[row] = origin;
        }
        v = Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z,
                     m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
                     m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z);
    } else {
        for (int row = 0; row < 3; ++row)
            placement.origin[row] = record.position[row];
    }
    plan.velocity = v;
    // fmod is exact: a time within the first cycle is its own remainder.
    const MainModule& main = *frame.main;
    const float duration = main.duration;
    const bool wraps = main.looping != 0 && !(record.time >= 0.0f && record.time < duration);
    time = wraps ? std::fmod(record.time, duration) : record.time;
    placement.parentColor = record.color;
    for (int i = 0; i < 3; ++i) {
        placement.parentSizeScale[i] = record.size[i];
        placement.parentRotation[i] = record.rotation[i];
        placement.parentAxis[i] = record.rotationAxis[i];
    }
    plan.child = frame.child;
}

// The whole spawn frames of the first `lanes` lanes, for a child whose shape places the
// particles: the x and y columns of the look rotation turned by the child's emitter
// rotation (summed as Matrix3x3::MultiplyAssign does) and into the child's space (as
// Matrix4x4f::MultiplyAffine does), beside the z axis already worked out in axes and the
// placement's origin.
void PlanShapeFrames(const __m128 (&look)[LookGroups][3][3], const float (&axes)[LookGroups][3][4],
                     const ChildFrame& child, uint32_t lanes, SubEmissionPlan* plans)
{
    alignas(16) float columns[LookGroups][3][3][4];
    for (uint32_t g = 0; g < LookGroups; ++g)
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                _mm_store_ps(columns[g][column][row], look[g][column][row]);
    const Matrix3x3& e = *child.shapeTurn;
    const Matrix4x4f* m = child.worldToLocal;
    for (uint32_t lane = 0; lane < lanes; ++lane) {
        SubEmissionPlan& plan = plans[lane];
        const float (&l)[3][3][4] = columns[lane / 4];
        const uint32_t k = lane % 4;
        float* frame = plan.frame;
        for (int column = 0; column < 2; ++column) {
            float c[3];
            for (int row = 0; row < 3; ++row)
                c[row] = l[0][row][k] * e.Get(0, column) + l[1][row][k] * e.Get(1, column) + l[2][row][k] * e.Get(2, column);
            for (int row = 0; row < 3; ++row)
                frame[4 * column + row] =
                    m == nullptr ? c[row] : m->Get(row, 0) * c[0] + m->Get(row, 1) * c[1] + m->Get(row, 2) * c[2];
            frame[4 * column + 3] = 0.0f;
        }
        for (int row = 0; row < 3; ++row) {
            frame[8 + row] = axes[lane / 4][row][k];
            frame[12 + row] = plan.placement.origin[row];
        }
        frame[11] = 0.0f;
        frame[15] = 1.0f;
    }
}

// The spawn frame's z axis of every lane, for one child: the look rotation turned by the
// child's emitter rotation, each element summed as Matrix3x3::MultiplyAssign does; then into
// the child's space, summed as Matrix4x4f::MultiplyAffine does.
void SpawnAxes(const __m128 (&look)[LookGroups][3][3], const ChildFrame& child, __m128 (&axes)[LookGroups][3])
{
    const __m128 turn[3] = {_mm_set1_ps(child.turnZ[0]), _mm_set1_ps(child.turnZ[1]), _mm_set1_ps(child.turnZ[2])};
    for (uint32_t g = 0; g < LookGroups; ++g) {
        __m128 z[3];
        for (int row = 0; row < 3; ++row)
            z[row] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(look[g][0][row], turn[0]), _mm_mul_ps(look[g][1][row], turn[1])),
                                _mm_mul_ps(look[g][2][row], turn[2]));
        if (child.worldToLocal == nullptr) {
            for (int row = 0; row < 3; ++row)
                axes[g][row] = z[row];
            continue;
        }
        const Matrix4x4f& m = *child.worldToLocal;
        for (int row = 0; row < 3; ++row)
            axes[g][row] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m.Get(row, 0)), z[0]),
                                                 _mm_mul_ps(_mm_set1_ps(m.Get(row, 1)), z[1])),
                                      _mm_mul_ps(_mm_set1_ps(m.Get(row, 2)), z[2]));
    }
}

}  // namespace

void PlanSubEmissions(const SubEmissionRecord* records, uint32_t n, ParticleSystem& child, SubEmissionPlan* plans)
{
    ChildFrame frame;
    frame.Use(child);
    for (uint32_t at = 0; at < n; at += LookBatch) {
        const uint32_t lanes = std::min(n - at, LookBatch);
        const SubEmissionRecord* batch = records + at;
        SubEmissionPlan* batchPlans = plans + at;
        __m128 look[LookGroups][3][3];
        LookLanes8(batch, lanes, look);
        // Lanes past the records keep a time of 0 over a duration of 1.
        alignas(16) float times[LookBatch];
        for (uint32_t lane = 0; lane < LookBatch; ++lane)
            times[lane] = 0.0f;
        for (uint32_t lane = 0; lane < lanes; ++lane)
            PlanSubEmission(batch[lane], frame, batchPlans[lane], times[lane]);
        __m128 axes[LookGroups][3];
        SpawnAxes(look, frame, axes);
        alignas(16) float directions[LookGroups][3][4];
        for (uint32_t g = 0; g < LookGroups; ++g)
            for (int row = 0; row < 3; ++row)
                _mm_store_ps(directions[g][row], axes[g][row]);
        if (frame.shapeTurn != nullptr)
            PlanShapeFrames(look, directions, frame, lanes, batchPlans);
        for (uint32_t g = 0; g < LookGroups; ++g)
            InitialModule::EmissionDirections4(directions[g]);
        // The start curves' time over the duration, divided in double precision as
        // InitialModule::NormalisedTime does.
        alignas(16) float normalised[LookBatch];
        const __m128d duration = _mm_set1_pd(double(frame.main->duration));
        for (uint32_t k = 0; k < LookBatch; k += 2) {
            const __m128d t = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(times + k))));
            _mm_storel_pi(reinterpret_cast<__m64*>(normalised + k), _mm_cvtpd_ps(_mm_div_pd(t, duration)));
        }
        for (uint32_t lane = 0; lane < lanes; ++lane) {
            InitialModule::StartPlacement& placement = batchPlans[lane].placement;
            placement.normalisedTime = normalised[lane];
            for (int row = 0; row < 3; ++row)
                placement.direction[row] = directions[lane / 4][row][lane % 4];
        }
    }
}

void ParticleSystem::StartPlayingAsChild(double now)
{
    Entity* entity = GetEntity();
    if (entity != nullptr && entity->IsActive() && !state->IsPlaying()) {
        state->playState = ParticleSystemState::Playing;
        state->emissionStopped = true;
        Register();
    }
    state->emissionStopped = true;
    state->stopTime = now;
}

void ParticleSystem::SpawnRecordRun(const SubEmissionRecord* records, uint32_t n, double now)
{
    const uint32_t before = data->ParticleCount();
    uint32_t end = ParticleData::Pad4(before);
    for (uint32_t i = 0; i < n; ++i)
        end += ParticleData::Pad4(uint32_t(records[i].count));
    data->Reserve(end);
    data->Resize(end);
    // Each record writes its particles from its own 4-aligned slot above every earlier
    // record's; the survivors then move at once to where the record-by-record spawn leaves
    // them (the last of them into the gap below the 4-aligned start), which is never above
    // the slot, so no later record's slots are touched. Planned a few records at a time, the
    // plans stay in the cache while their records spawn.
    uint32_t first = ParticleData::Pad4(before);
    uint32_t count = before;
    RecordEmission emission(*state);
    SubEmissionPlan plans[LookBatch];
    const bool shaped = shape.IsEnabled();
    InitialModule::PlacedGroups slots[LookBatch];
    for (uint32_t at = 0; at < n; at += LookBatch) {
        const uint32_t lanes = std::min(n - at, LookBatch);
        const SubEmissionRecord* block = records + at;
        PlanSubEmissions(block, lanes, *this, plans);
        // The start values of the block's records in one pass: only they draw from the
        // initial module's generator, in record order all the same, and each record's
        // later steps touch only its own slot (the moves only the places below it).
        for (uint32_t lane = 0, slot = first; lane < lanes; ++lane) {
            const uint32_t slotEnd = slot + ParticleData::Pad4(uint32_t(block[lane].count));
            slots[lane] = {&plans[lane].placement, slot, slotEnd};
            slot = slotEnd;
        }
        initial->InitPlacedGroups(*data, slots, lanes);
        for (uint32_t lane = 0; lane < lanes; ++lane) {
            const SubEmissionRecord& record = block[lane];
            const SubEmissionPlan& plan = plans[lane];
            const uint32_t groupsEnd = slots[lane].end;
            if (shaped)
                PlaceByShape(plan.frame, first, groupsEnd, !InitialModule::HasParentAxis(plan.placement.parentAxis));
            emission.Use(record, plan);
            PresimulateNew(first, groupsEnd, record.step, plan.placement.normalisedTime,
                           uint32_t(std::max(record.rateCount, 0)), 0.0f, first);
            const uint32_t keptEnd = KillDeadParticlesInRange(*data, first, first + uint32_t(record.count));
            const uint32_t kept = keptEnd - first;
            if (lights->IsEnabled())
                lights->MarkNewParticles(*data, first, kept, keptEnd);
            if (ParticleData::Pad4(count) == 0)
                StartPlayingAsChild(now);
            const uint32_t moved = std::min(kept, ParticleData::Pad4(count) - count);
            if (moved > 0)
                data->MoveParticles(count, first + kept - moved, moved);
            if (count + moved != first)
                data->MoveParticles(count + moved, first, kept - moved);
            count += kept;
            first = groupsEnd;
        }
    }
    data->Resize(count);
}

void ParticleSystem::SpawnPlannedRecord(const SubEmissionRecord& record, SubEmissionPlan& plan, float fixedDelta,
                                        double now)
{
    uint32_t n = uint32_t(record.count);
    uint32_t realStart = 0;
    const uint32_t alignedStart = ReserveSpawn(n, realStart);
    {
        RecordEmission emission(*state);
        emission.Use(record, plan);
        SpawnPlaced(plan.placement, alignedStart, record.step, uint32_t(std::max(record.rateCount, 0)), 0.0f, n,
                    plan.frame, !InitialModule::HasParentAxis(plan.placement.parentAxis), false);
    }
    if (alignedStart == 0)
        StartPlayingAsChild(now);
    // Catch-up to the present in fixed steps.
    if (fixedDelta > kSubEmissionEpsilon) {
        const float dt[4] = {fixedDelta, fixedDelta, fixedDelta, fixedDelta};
        for (float p = record.progress; p >= fixedDelta; p -= fixedDelta) {
            RunPass1(alignedStart, data->ParticleCount(), dt);
            Integrate(alignedStart, fixedDelta);
            RunPass2(alignedStart, fixedDelta);
        }
        n = data->ParticleCount() > alignedStart ? data->ParticleCount() - alignedStart : 0u;
    }
    FinishSpawn(alignedStart, realStart, n);
}
