// The replacement of all particles by script records, four records at a time: the records'
// words are transposed into four-lane columns and each column is stored into its stream
// whole. The clamp of the remaining lifetime, the age and inverse lifetime (true divisions,
// four at once), the largest size, the test for dead records and the positions' extent are
// taken on the same columns, so the records are read once.

#include <algorithm>
#include <xmmintrin.h>

#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_record.h"

namespace {
constexpr uint32_t RecordWords = ParticleRecordWord::Count;
constexpr uint32_t RemainingWord = ParticleRecordWord::Remaining;
constexpr uint32_t StartWord = ParticleRecordWord::Start;
constexpr uint32_t RotationWord = ParticleRecordWord::Rotation;
constexpr uint32_t SpinWord = ParticleRecordWord::Spin;
constexpr uint32_t SizeWord = ParticleRecordWord::Size;

using Targets = float* [RecordWords];

// The stream each record word goes to, null where that stream is absent. The two lifetime
// words go to no stream: the age and the inverse lifetime are made from them.
void FindTargets(ParticleData& data, Targets& targets)
{
    const bool angular3D = data.hasAngularVelocity && data.hasRotation3D;
    for (uint32_t axis = 0; axis < 3; ++axis) {
        targets[ParticleRecordWord::Position + axis] = data.position[axis].Floats();
        targets[ParticleRecordWord::Velocity + axis] = data.velocity[axis].Floats();
        targets[ParticleRecordWord::AnimatedVelocity + axis] = data.animatedVelocity[axis].Floats();
        targets[ParticleRecordWord::BirthEmitterVelocity + axis] = data.hasBirthEmitterVelocity ? data.birthEmitterVelocity[axis].Floats() : nullptr;
        targets[ParticleRecordWord::RotationAxis + axis] = data.hasRotationAxis ? data.rotationAxis[axis].Floats() : nullptr;
    }
    for (uint32_t axis = 0; axis < 2; ++axis) {
        targets[RotationWord + axis] = data.hasRotation3D ? data.rotation[axis].Floats() : nullptr;
        targets[SpinWord + axis] = angular3D ? data.angularVelocity[axis].Floats() : nullptr;
        targets[SizeWord + 1 + axis] = data.hasSize3D ? data.size[1 + axis].Floats() : nullptr;
    }
    targets[RotationWord + 2] = data.rotation[2].Floats();
    targets[SpinWord + 2] = data.hasAngularVelocity ? data.angularVelocity[2].Floats() : nullptr;
    targets[SizeWord] = data.size[0].Floats();
    targets[ParticleRecordWord::Color] = data.color.Floats();
    targets[ParticleRecordWord::RandomSeed] = data.randomSeed.Floats();
    targets[RemainingWord] = nullptr;
    targets[StartWord] = nullptr;
    for (uint32_t k = 0; k < ParticleData::MaxSubEmitterStreams; ++k)
        targets[ParticleRecordWord::SubEmitter + k] = k < data.subEmitterStreamCount ? data.subEmitterStreams[k].Floats() : nullptr;
}

bool NeedsRotation3D(const ParticleRecord& record)
{
    return record.rotation[0] != 0.0f || record.rotation[1] != 0.0f || record.angularVelocity[0] != 0.0f ||
           record.angularVelocity[1] != 0.0f;
}

bool NeedsSize3D(const ParticleRecord& record)
{
    return record.size[0] != record.size[1] || record.size[0] != record.size[2];
}

// Words w .. w + 3 of four consecutive records, as one column per word.
inline void Transpose4(const float* first, uint32_t w, __m128 (&columns)[4])
{
    columns[0] = _mm_loadu_ps(first + w);
    columns[1] = _mm_loadu_ps(first + RecordWords + w);
    columns[2] = _mm_loadu_ps(first + 2 * RecordWords + w);
    columns[3] = _mm_loadu_ps(first + 3 * RecordWords + w);
    _MM_TRANSPOSE4_PS(columns[0], columns[1], columns[2], columns[3]);
}

// Columns w .. w + 3 into the lanes at p of the streams present.
inline void Store4(const Targets& targets, uint32_t p, uint32_t w, const __m128 (&columns)[4])
{
    for (uint32_t k = 0; k < 4; ++k)
        if (targets[w + k] != nullptr)
            _mm_store_ps(targets[w + k] + p, columns[k]);
}

// The positions of the group at `at` into the extent, lanes from `end` on holding the last
// particle's (end - 1).
void IncludeStoredGroup(const ParticleData& data, uint32_t at, uint32_t end, ParticlePositionExtent& extent)
{
    __m128 group[3];
    for (uint32_t axis = 0; axis < 3; ++axis) {
        alignas(16) float lanes[ParticleData::GroupSize];
        const float* values = data.position[axis].Floats();
        for (uint32_t lane = 0; lane < ParticleData::GroupSize; ++lane)
            lanes[lane] = values[std::min(at + lane, end - 1)];
        group[axis] = _mm_load_ps(lanes);
    }
    extent.Include(group);
}
}  // namespace

void ParticleData::ReplaceWithRecords(const ParticleRecord* records, uint32_t n, ParticleRecordRun& run)
{
    Targets targets;
    FindTargets(*this, targets);
    float* ages = ageFraction.Floats();
    float* inverses = inverseStartLifetime.Floats();
    const __m128 zero = _mm_setzero_ps();
    const __m128 endless = _mm_set1_ps(kParticleEndlessLifetime);
    const __m128 endOfLife = _mm_set1_ps(kParticleEndOfLife);
    const __m128 ageUnit = _mm_set1_ps(kParticleAgeUnit);
    __m128 largest = _mm_set1_ps(run.largestSize);
    __m128 dead = zero;
    bool anyDead = false;

    // One record as emission writes a script's record: clamped, its streams added, alone.
    auto replaceOne = [&](uint32_t p) {
        ParticleRecord record = records[p];
        record.remainingLifetime = std::min(record.remainingLifetime, record.startLifetime);
        for (float size : record.size)
            run.largestSize = std::max(run.largestSize, size);
        if (NeedsRotation3D(record)) {
            run.rotation3D = true;
            EnableRotation3D();
        }
        if (NeedsSize3D(record)) {
            run.size3D = true;
            EnableSize3D();
        }
        SetParticles(&record, 1, p);
        anyDead = anyDead || ages[p] > kParticleEndOfLife;
    };

    // Four records, four words at a time, each column stored as it is made. The words that
    // may begin a stream come first; where one begins, the group is written again record by
    // record (the same values over the present streams) before anything is counted.
    auto replaceGroup = [&](uint32_t p) {
        const float* first = reinterpret_cast<const float*>(records + p);
        __m128 c[4];
        Transpose4(first, 12, c);
        Store4(targets, p, 12, c);
        __m128 rotated = _mm_cmpneq_ps(c[RotationWord - 12], zero);
        Transpose4(first, 16, c);
        Store4(targets, p, 16, c);
        rotated = _mm_or_ps(rotated, _mm_or_ps(_mm_cmpneq_ps(c[RotationWord + 1 - 16], zero),
                                               _mm_or_ps(_mm_cmpneq_ps(c[SpinWord - 16], zero),
                                                         _mm_cmpneq_ps(c[SpinWord + 1 - 16], zero))));
        __m128 sizes[4];
        Transpose4(first, 20, sizes);
        Store4(targets, p, 20, sizes);
        const __m128 uneven = _mm_or_ps(_mm_cmpneq_ps(sizes[SizeWord - 20], sizes[SizeWord + 1 - 20]),
                                        _mm_cmpneq_ps(sizes[SizeWord - 20], sizes[SizeWord + 2 - 20]));
        const bool needsRotation = _mm_movemask_ps(rotated) != 0;
        const bool needsSize = _mm_movemask_ps(uneven) != 0;
        run.rotation3D = run.rotation3D || needsRotation;
        run.size3D = run.size3D || needsSize;
        if ((needsRotation && !hasRotation3D) || (needsSize && !hasSize3D)) {
            // A stream begins within this group: its earlier records must see it absent.
            for (uint32_t lane = 0; lane < GroupSize; ++lane)
                replaceOne(p + lane);
            FindTargets(*this, targets);
            IncludeStoredGroup(*this, p, n, run.extent);
            return;
        }
        for (uint32_t axis = 0; axis < 3; ++axis)
            largest = _mm_max_ps(sizes[SizeWord - 20 + axis], largest);

        Transpose4(first, 0, c);
        Store4(targets, p, 0, c);
        const __m128 positions[3] = {c[0], c[1], c[2]};
        run.extent.Include(positions);
        Transpose4(first, 4, c);
        Store4(targets, p, 4, c);
        Transpose4(first, 8, c);
        Store4(targets, p, 8, c);
        Transpose4(first, 24, c);
        Store4(targets, p, 24, c);
        // min(remaining, start) as std::min takes it: the remaining lifetime unless start is below.
        const __m128 start = c[StartWord - 24];
        const __m128 remaining = _mm_min_ps(start, c[RemainingWord - 24]);
        const __m128 ageless = _mm_or_ps(_mm_cmpeq_ps(start, zero), _mm_cmpeq_ps(start, endless));
        const __m128 age =
            _mm_andnot_ps(ageless, _mm_mul_ps(_mm_div_ps(_mm_sub_ps(start, remaining), start), endOfLife));
        _mm_store_ps(ages + p, age);
        _mm_store_ps(inverses + p, _mm_div_ps(ageUnit, start));
        dead = _mm_or_ps(dead, _mm_cmpgt_ps(age, endOfLife));
        // The last two words, from the four that end the record.
        Transpose4(first, RecordWords - 4, c);
        Store4(targets, p, RecordWords - 4, c);
    };

    const uint32_t whole = n / GroupSize * GroupSize;
    for (uint32_t p = 0; p < whole; p += GroupSize)
        replaceGroup(p);
    for (uint32_t p = whole; p < n; ++p)
        replaceOne(p);
    if (whole < n)
        IncludeStoredGroup(*this, whole, n, run.extent);

    alignas(16) float lanes[GroupSize];
    _mm_store_ps(lanes, largest);
    for (float size : lanes)
        run.largestSize = std::max(run.largestSize, size);
    run.anyDead = anyDead || _mm_movemask_ps(dead) != 0;
    for (uint32_t p = 0; hasTriggerStateBits && p < n; ++p)
        triggerStateBits.BitAt(p) = false;
}
