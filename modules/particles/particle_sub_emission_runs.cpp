// The child's side of sub-emission: each record's spawn frame worked out four records at a
// time, then the records spawned. A run of records shares one resize of the store and
// writes each record's particles into slots of its own, so that the start values, the
// random draws and the kills are those of the record-by-record spawn; the particles then
// move into the places that spawn gives them.

#include <algorithm>
#include <cmath>
#include <new>
#include <xmmintrin.h>

#include "math/math_constants.h"
#include "math/matrix3x3.h"
#include "modules/particles/particle_compaction.h"
#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_system.h"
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

__m128 Select(__m128 mask, __m128 yes, __m128 no) { return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no)); }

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

// The look columns of up to eight records (lanes past n read a zero velocity).
void LookColumns8(const SubEmissionRecord* records, uint32_t n, float (*columns)[3][3])
{
    // Filled lane by lane: a zeroing initialiser becomes a string store, slow to start.
    alignas(16) float lanes[LookGroups][3][4];
    for (uint32_t lane = 0; lane < LookBatch; ++lane)
        for (int axis = 0; axis < 3; ++axis)
            lanes[lane / 4][axis][lane % 4] = lane < n ? records[lane].velocity[axis] : 0.0f;
    __m128 v[LookGroups][3];
    for (uint32_t g = 0; g < LookGroups; ++g)
        for (int axis = 0; axis < 3; ++axis)
            v[g][axis] = _mm_load_ps(lanes[g][axis]);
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
    alignas(16) float out[LookGroups][3][3][4];
    for (uint32_t g = 0; g < LookGroups; ++g) {
        __m128 u[3];
        Cross3(f[g], r[g], u);
        refused[g] = _mm_or_ps(refused[g], _mm_cmpgt_ps(Abs(_mm_sub_ps(Dot3(u), _mm_set1_ps(1.0f))),
                                                        _mm_set1_ps(Maths::SmallEpsilon)));
        const __m128* const basis[3] = {r[g], u, f[g]};
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                _mm_store_ps(out[g][column][row],
                             Select(refused[g], _mm_set1_ps(row == column ? 1.0f : 0.0f), basis[column][row]));
    }
    for (uint32_t lane = 0; lane < n; ++lane)
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                columns[lane][column][row] = out[lane / 4][column][row][lane % 4];
}
}  // namespace

void SubEmissionLookColumns(const SubEmissionRecord* records, uint32_t n, float (*columns)[3][3])
{
    for (uint32_t at = 0; at < n; at += LookBatch)
        LookColumns8(records + at, std::min(n - at, LookBatch), columns + at);
}

namespace {
// The plan of one record for its live child from its look columns, its direction not yet
// normalised.
void PlanSubEmission(const SubEmissionRecord& record, ParticleSystem& child, const float (&columns)[3][3],
                     SubEmissionPlan& plan)
{
    const ParticleSystemState& childState = child.GetState();
    const MainModule& main = child.GetMain();
    // The spawn frame's z axis: the look rotation turned by the child's emitter rotation,
    // each element summed as Matrix3x3::MultiplyAssign does.
    const Matrix3x3& turn = childState.emitterRotation;
    float z[3];
    for (int row = 0; row < 3; ++row)
        z[row] = columns[0][row] * turn.Get(0, 2) + columns[1][row] * turn.Get(1, 2) + columns[2][row] * turn.Get(2, 2);
    InitialModule::StartPlacement& placement = plan.placement;
    Vector3f v(record.velocity[0], record.velocity[1], record.velocity[2]);
    float axis[3];
    if (!main.IsWorldSpace()) {
        // Into the child's space, summed as Matrix4x4f::MultiplyAffine does.
        const Matrix4x4f& m = childState.worldToLocal;
        const float* p = record.position;
        for (int row = 0; row < 3; ++row) {
            axis[row] = m.Get(row, 0) * z[0] + m.Get(row, 1) * z[1] + m.Get(row, 2) * z[2];
            float origin = m.Get(row, 0) * p[0] + m.Get(row, 1) * p[1] + m.Get(row, 2) * p[2];
            origin += m.Get(row, 3);
            placement.origin[row] = origin;
        }
        v = Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z,
                     m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
                     m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z);
    } else {
        for (int row = 0; row < 3; ++row) {
            axis[row] = z[row];
            placement.origin[row] = record.position[row];
        }
    }
    // Normalised four plans at a time by PlanSubEmissions.
    for (int row = 0; row < 3; ++row)
        placement.direction[row] = axis[row];
    plan.velocity = v;
    // fmod is exact: a time within the first cycle is its own remainder.
    const float duration = main.duration;
    const bool wraps = main.looping != 0 && !(record.time >= 0.0f && record.time < duration);
    placement.normalisedTime = InitialModule::NormalisedTime(wraps ? std::fmod(record.time, duration) : record.time, main);
    placement.parentColor = record.color;
    for (int i = 0; i < 3; ++i) {
        placement.parentSizeScale[i] = record.size[i];
        placement.parentRotation[i] = record.rotation[i];
        placement.parentAxis[i] = record.rotationAxis[i];
    }
    plan.child = &child;
}

}  // namespace

void PlanSubEmissions(const SubEmissionRecord* records, uint32_t n, ParticleSystem* const* children,
                      uint32_t childCount, SubEmissionPlan* plans)
{
    for (uint32_t at = 0; at < n; at += LookBatch) {
        const uint32_t lanes = std::min(n - at, LookBatch);
        float columns[LookBatch][3][3];
        SubEmissionLookColumns(records + at, lanes, columns);
        alignas(16) float axes[LookGroups][3][4];
        for (uint32_t lane = 0; lane < LookBatch; ++lane) {
            for (int row = 0; row < 3; ++row)
                axes[lane / 4][row][lane % 4] = 0.0f;
            if (lane >= lanes)
                continue;
            const SubEmissionRecord& record = records[at + lane];
            SubEmissionPlan& plan = plans[at + lane];
            new (&plan) SubEmissionPlan;
            if (record.count <= 0 || record.subEmitter < 0 || uint32_t(record.subEmitter) >= childCount ||
                children[record.subEmitter] == nullptr)
                continue;
            PlanSubEmission(record, *children[record.subEmitter], columns[lane], plan);
            for (int row = 0; row < 3; ++row)
                axes[lane / 4][row][lane % 4] = plan.placement.direction[row];
        }
        for (uint32_t g = 0; g < LookGroups; ++g)
            InitialModule::EmissionDirections4(axes[g]);
        for (uint32_t lane = 0; lane < lanes; ++lane)
            for (int row = 0; row < 3; ++row)
                plans[at + lane].placement.direction[row] = axes[lane / 4][row][lane % 4];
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

void ParticleSystem::SpawnPlannedRun(const SubEmissionRecord* records, SubEmissionPlan* plans, uint32_t n, double now)
{
    const uint32_t before = data->ParticleCount();
    uint32_t end = ParticleData::Pad4(before);
    for (uint32_t i = 0; i < n; ++i) {
        plans[i].start = end;
        end += ParticleData::Pad4(uint32_t(records[i].count));
    }
    data->Reserve(end);
    data->Resize(end);
    uint32_t count = before;
    {
        RecordEmission emission(*state);
        for (uint32_t i = 0; i < n; ++i) {
            const SubEmissionRecord& record = records[i];
            SubEmissionPlan& plan = plans[i];
            const uint32_t first = plan.start;
            const uint32_t groupsEnd = first + ParticleData::Pad4(uint32_t(record.count));
            initial->InitGroups(*data, plan.placement, first, groupsEnd);
            emission.Use(record, plan);
            PresimulateNew(first, groupsEnd, record.step, plan.placement.normalisedTime,
                           uint32_t(std::max(record.rateCount, 0)), 0.0f);
            const uint32_t keptEnd = KillDeadParticlesInRange(*data, first, first + uint32_t(record.count));
            plan.kept = keptEnd - first;
            if (lights->IsEnabled())
                lights->MarkNewParticles(*data, first, plan.kept, keptEnd);
            if (ParticleData::Pad4(count) == 0)
                StartPlayingAsChild(now);
            count += plan.kept;
        }
    }
    // Where the record-by-record spawn leaves them: from the 4-aligned start above the count,
    // the last particles moved down into the gap below it.
    count = before;
    for (uint32_t i = 0; i < n; ++i) {
        const SubEmissionPlan& plan = plans[i];
        const uint32_t moved = std::min(plan.kept, ParticleData::Pad4(count) - count);
        if (moved > 0)
            data->MoveParticles(count, plan.start + plan.kept - moved, moved);
        if (count + moved != plan.start)
            data->MoveParticles(count + moved, plan.start, plan.kept - moved);
        count += plan.kept;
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
        SpawnPlaced(plan.placement, alignedStart, record.step, uint32_t(std::max(record.rateCount, 0)), 0.0f, n);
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
