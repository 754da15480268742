// The reading of particles into script records, four particles at a time: four lanes of
// four streams are transposed into four records' words and stored whole. The lifetimes are
// made from the age and inverse lifetime columns with the operations the single record uses,
// in the same order, so each record holds the bytes it would hold read alone.

#include <algorithm>
#include <xmmintrin.h>

#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_record.h"

namespace {
constexpr uint32_t RecordWords = ParticleRecordWord::Count;
constexpr uint32_t SizeWord = ParticleRecordWord::Size;
constexpr uint32_t SubEmitterWord = ParticleRecordWord::SubEmitter;

float ReadOr(const ParticleStream& stream, bool present, uint32_t index, float neutral)
{
    return present ? stream.Floats()[index] : neutral;
}

void ReadOne(const ParticleData& data, ParticleRecord& record, uint32_t p)
{
    const bool angular3D = data.hasAngularVelocity && data.hasRotation3D;
    for (uint32_t axis = 0; axis < 3; ++axis) {
        record.position[axis] = data.position[axis].Floats()[p];
        record.velocity[axis] = data.velocity[axis].Floats()[p];
        record.animatedVelocity[axis] = data.animatedVelocity[axis].Floats()[p];
        record.birthEmitterVelocity[axis] =
            ReadOr(data.birthEmitterVelocity[axis], data.hasBirthEmitterVelocity, p, 0.0f);
        record.rotationAxis[axis] = ReadOr(data.rotationAxis[axis], data.hasRotationAxis, p, kParticleDefaultAxis[axis]);
    }
    record.rotation[0] = ReadOr(data.rotation[0], data.hasRotation3D, p, 0.0f);
    record.rotation[1] = ReadOr(data.rotation[1], data.hasRotation3D, p, 0.0f);
    record.rotation[2] = data.rotation[2].Floats()[p];
    // Without angular velocity the words are zero rather than whatever the caller's
    // buffer held: a record read back and written again must not invent a spin.
    record.angularVelocity[0] = ReadOr(data.angularVelocity[0], angular3D, p, 0.0f);
    record.angularVelocity[1] = ReadOr(data.angularVelocity[1], angular3D, p, 0.0f);
    record.angularVelocity[2] = ReadOr(data.angularVelocity[2], data.hasAngularVelocity, p, 0.0f);
    const float sizeX = data.size[0].Floats()[p];
    record.size[0] = sizeX;
    record.size[1] = ReadOr(data.size[1], data.hasSize3D, p, sizeX);
    record.size[2] = ReadOr(data.size[2], data.hasSize3D, p, sizeX);
    record.color = data.color.Words()[p];
    record.randomSeed = data.randomSeed.Words()[p];
    const float startLifetime = kParticleAgeUnit / data.inverseStartLifetime.Floats()[p];
    record.startLifetime = startLifetime;
    record.remainingLifetime = startLifetime * (1.0f - data.ageFraction.Floats()[p] * kParticleInverseEndOfLife);
    for (uint32_t k = 0; k < ParticleData::MaxSubEmitterStreams; ++k)
        record.subEmitterValues[k] = ReadOr(data.subEmitterStreams[k], k < data.subEmitterStreamCount, p, 0.0f);
}

// Where each record word comes from: a stream, or, where that stream is absent, a neutral
// value in every lane. The size's y and z fall back to its x; the lifetimes are made.
struct Sources {
    const float* streams[RecordWords];
    __m128 neutral[RecordWords];
};

void FindSources(const ParticleData& data, Sources& sources)
{
    const bool angular3D = data.hasAngularVelocity && data.hasRotation3D;
    auto set = [&](uint32_t w, bool present, const ParticleStream& stream, float neutral) {
        sources.streams[w] = present ? stream.Floats() : nullptr;
        sources.neutral[w] = _mm_set1_ps(neutral);
    };
    for (uint32_t axis = 0; axis < 3; ++axis) {
        set(ParticleRecordWord::Position + axis, true, data.position[axis], 0.0f);
        set(ParticleRecordWord::Velocity + axis, true, data.velocity[axis], 0.0f);
        set(ParticleRecordWord::AnimatedVelocity + axis, true, data.animatedVelocity[axis], 0.0f);
        set(ParticleRecordWord::BirthEmitterVelocity + axis, data.hasBirthEmitterVelocity, data.birthEmitterVelocity[axis], 0.0f);
        set(ParticleRecordWord::RotationAxis + axis, data.hasRotationAxis, data.rotationAxis[axis], kParticleDefaultAxis[axis]);
    }
    set(ParticleRecordWord::Rotation, data.hasRotation3D, data.rotation[0], 0.0f);
    set(ParticleRecordWord::Rotation + 1, data.hasRotation3D, data.rotation[1], 0.0f);
    set(ParticleRecordWord::Rotation + 2, true, data.rotation[2], 0.0f);
    set(ParticleRecordWord::Spin, angular3D, data.angularVelocity[0], 0.0f);
    set(ParticleRecordWord::Spin + 1, angular3D, data.angularVelocity[1], 0.0f);
    set(ParticleRecordWord::Spin + 2, data.hasAngularVelocity, data.angularVelocity[2], 0.0f);
    set(SizeWord, true, data.size[0], 0.0f);
    set(SizeWord + 1, data.hasSize3D, data.size[1], 0.0f);
    set(SizeWord + 2, data.hasSize3D, data.size[2], 0.0f);
    set(ParticleRecordWord::Color, true, data.color, 0.0f);
    set(ParticleRecordWord::RandomSeed, true, data.randomSeed, 0.0f);
    set(ParticleRecordWord::Remaining, false, data.ageFraction, 0.0f);
    set(ParticleRecordWord::Start, false, data.inverseStartLifetime, 0.0f);
    for (uint32_t k = 0; k < ParticleData::MaxSubEmitterStreams; ++k)
        set(SubEmitterWord + k, k < data.subEmitterStreamCount, data.subEmitterStreams[k], 0.0f);
}

// Four columns, one per word w .. w + 3, into those words of four consecutive records.
inline void StoreTransposed(float* first, uint32_t w, __m128 a, __m128 b, __m128 c, __m128 d)
{
    _MM_TRANSPOSE4_PS(a, b, c, d);
    _mm_storeu_ps(first + w, a);
    _mm_storeu_ps(first + RecordWords + w, b);
    _mm_storeu_ps(first + 2 * RecordWords + w, c);
    _mm_storeu_ps(first + 3 * RecordWords + w, d);
}
}  // namespace

uint32_t ParticleData::GetParticles(ParticleRecord* records, uint32_t n, uint32_t first) const
{
    const uint32_t count = ParticleCount();
    const uint32_t written = first < count ? std::min(n, count - first) : 0;
    const uint32_t whole = written / GroupSize * GroupSize;
    if (whole > 0) {
        Sources sources;
        FindSources(*this, sources);
        const float* ages = ageFraction.Floats();
        const float* inverses = inverseStartLifetime.Floats();
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 ageUnit = _mm_set1_ps(kParticleAgeUnit);
        const __m128 inverseEndOfLife = _mm_set1_ps(kParticleInverseEndOfLife);
        for (uint32_t r = 0; r < whole; r += GroupSize) {
            const uint32_t p = first + r;
            float* out = reinterpret_cast<float*>(records + r);
            auto column = [&](uint32_t w) {
                return sources.streams[w] != nullptr ? _mm_loadu_ps(sources.streams[w] + p) : sources.neutral[w];
            };
            for (uint32_t w = 0; w < SizeWord - 1; w += 4)
                StoreTransposed(out, w, column(w), column(w + 1), column(w + 2), column(w + 3));
            const __m128 sizeX = column(SizeWord);
            const __m128 sizeY = sources.streams[SizeWord + 1] != nullptr ? column(SizeWord + 1) : sizeX;
            const __m128 sizeZ = sources.streams[SizeWord + 2] != nullptr ? column(SizeWord + 2) : sizeX;
            StoreTransposed(out, SizeWord - 1, column(SizeWord - 1), sizeX, sizeY, sizeZ);
            // startLifetime = unit / inverse; remaining = start * (1 - age * inverse end of life).
            const __m128 start = _mm_div_ps(ageUnit, _mm_loadu_ps(inverses + p));
            const __m128 remaining =
                _mm_mul_ps(start, _mm_sub_ps(one, _mm_mul_ps(_mm_loadu_ps(ages + p), inverseEndOfLife)));
            StoreTransposed(out, 24, column(24), column(25), remaining, start);
            // The last two words: pairs of lanes, each pair a record's.
            const __m128 sub0 = column(SubEmitterWord);
            const __m128 sub1 = column(SubEmitterWord + 1);
            const __m128 low = _mm_unpacklo_ps(sub0, sub1);
            const __m128 high = _mm_unpackhi_ps(sub0, sub1);
            _mm_storel_pi(reinterpret_cast<__m64*>(out + SubEmitterWord), low);
            _mm_storeh_pi(reinterpret_cast<__m64*>(out + RecordWords + SubEmitterWord), low);
            _mm_storel_pi(reinterpret_cast<__m64*>(out + 2 * RecordWords + SubEmitterWord), high);
            _mm_storeh_pi(reinterpret_cast<__m64*>(out + 3 * RecordWords + SubEmitterWord), high);
        }
    }
    for (uint32_t r = whole; r < written; ++r)
        ReadOne(*this, records[r], first + r);
    return written;
}
