// The start-value kernels of the initial module: particles reserved at the end of the store,
// particles of a recorded batch, and records a script emits. All draw from the module's own
// generator in a fixed order per group of four, so equal seeds give equal particles.

#include <emmintrin.h>
#include <xmmintrin.h>

#include "math/matrix4x4.h"
#include "math/vector3.h"
#include "modules/particles/modules/initial_module.h"
#include "modules/particles/modules/main_module.h"
#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_random.h"
#include "modules/particles/particle_record.h"

namespace {
// Bounds the reciprocal square root of a zero length, so that the product stays finite.
constexpr float MaxInverseLength = 1.0e18f;

__m128 NextRandom(RandomState4& random)
{
    alignas(16) float values[4];
    random.NextFloat(values);
    return _mm_load_ps(values);
}

// A start curve of a kernel call, its mode and a constant's lanes set up once. The draw is
// taken whatever the curve, so that the generator's order stays the same; a constant skips
// the call, around which every live lane of the kernel would be spilled.
class StartCurve {
public:
    explicit StartCurve(MinMaxCurve& source)
        : curve(source), constant(source.mode == MinMaxCurve::Constant), value(_mm_set1_ps(source.scalar))
    {
    }
    __m128 Next(RandomState4& random, __m128 time) const
    {
        const __m128 draw = NextRandom(random);
        return constant ? value : curve.Eval4(time, draw);
    }

private:
    MinMaxCurve& curve;
    const bool constant;
    const __m128 value;
};

__m128 NonNegative(__m128 value) { return _mm_max_ps(value, _mm_setzero_ps()); }

// 1 / value: the estimate refined by two Newton steps, the estimate itself where the steps
// give NaN (an infinite value).
__m128 Reciprocal(__m128 value)
{
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 estimate = _mm_rcp_ps(value);
    __m128 refined = _mm_mul_ps(estimate, _mm_sub_ps(two, _mm_mul_ps(value, estimate)));
    refined = _mm_mul_ps(refined, _mm_sub_ps(two, _mm_mul_ps(value, refined)));
    const __m128 valid = _mm_cmpord_ps(refined, refined);
    return _mm_or_ps(_mm_and_ps(valid, refined), _mm_andnot_ps(valid, estimate));
}

// -1 where the particle's own flip value is at most the chance, else 1.
__m128 FlipSigns(const uint32_t (&seeds)[4], float chance)
{
    const __m128 keep = _mm_cmpgt_ps(ParticleRandom::ForUse4(seeds, InitialModule::FlipSeedOffset), _mm_set1_ps(chance));
    return _mm_or_ps(_mm_and_ps(keep, _mm_set1_ps(1.0f)), _mm_andnot_ps(keep, _mm_set1_ps(-1.0f)));
}

// Writes of one kernel: to whole aligned groups, or to any start. Plain stores both: the
// emission reads the new particles back at once for their start speed and pre-simulation,
// and streaming them past the cache sent those reads to memory (a burst ran three times
// slower).
struct AlignedWrites {
    static void Floats(ParticleStream& stream, uint32_t at, __m128 value) { _mm_store_ps(stream.Floats() + at, value); }
    static void Words(ParticleStream& stream, uint32_t at, __m128i value)
    {
        _mm_store_si128(reinterpret_cast<__m128i*>(stream.Words() + at), value);
    }
};
struct UnalignedWrites {
    static void Floats(ParticleStream& stream, uint32_t at, __m128 value) { _mm_storeu_ps(stream.Floats() + at, value); }
    static void Words(ParticleStream& stream, uint32_t at, __m128i value)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(stream.Words() + at), value);
    }
};

__m128i LoadWords(const uint32_t (&words)[4]) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(words)); }

// Packed start colours of four lanes. A single colour is every lane's: the draw is taken all
// the same, but not the call, around which the kernel's live lanes would be spilled.
__m128i StartColors(const MinMaxGradient& gradient, __m128 t, RandomState4& random)
{
    const __m128 draw = NextRandom(random);
    if (gradient.mode == MinMaxGradient::Color)
        return _mm_set1_epi32(int32_t(gradient.maxColor.Word()));
    alignas(16) uint32_t colors[4];
    gradient.DispatchPacked4(colors, t, draw);
    return LoadWords(colors);
}

// The streams and side structures that new particles start empty in: sub-emitter values,
// light and trigger bits and custom data, and (when asked) the point rings.
template <class Writes>
[[gnu::always_inline]] inline void ClearSideData(ParticleData& data, uint32_t at, bool pointRings)
{
    const __m128 zero = _mm_setzero_ps();
    for (uint32_t k = 0; k < data.subEmitterStreamCount; ++k)
        Writes::Floats(data.subEmitterStreams[k], at, zero);
    // Each side structure is tested once a group, not once a lane.
    if (data.hasLightBits)
        for (uint32_t index = at; index < at + 4 && index < data.lightBits.BitCount(); ++index)
            data.lightBits.BitAt(index) = false;
    if (data.hasTriggerStateBits)
        for (uint32_t index = at; index < at + 4 && index < data.triggerStateBits.BitCount(); ++index)
            data.triggerStateBits.BitAt(index) = false;
    for (int row = 0; row < 2; ++row)
        if (data.customDataAllocated[row])
            for (uint32_t index = at; index < at + 4 && index < data.customData[row].Size(); ++index)
                data.customData[row][index] = Vector4f();
    if (pointRings && data.hasPointHistory)
        for (uint32_t index = at; index < at + 4 && index < data.pointHistory.particles; ++index) {
            data.pointHistory.head[index] = int32_t(data.pointHistory.pointsPerParticle) - 1;
            data.pointHistory.start[index] = 0;
            data.pointHistory.used[index] = 0;
        }
}
// The axis new particles turn about: the parent's when it is long enough, else the default
// one; only read when the store has rotation axes.
const float* StartAxis(const InitialModule::StartPlacement& placement, const ParticleData& data)
{
    return data.hasRotationAxis && InitialModule::HasParentAxis(placement.parentAxis) ? placement.parentAxis
                                                                                       : kParticleDefaultAxis;
}

// The parent's colour as 16-bit channel multipliers, r g b a in byte order, twice.
__m128i ChannelsOf(uint32_t color)
{
    const __m128i parent = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(color)), _mm_setzero_si128());
    return _mm_unpacklo_epi64(parent, parent);
}

// A placement's values spread over the lanes once, for a kernel call over many groups.
class SpreadPlacement {
public:
    SpreadPlacement(const InitialModule::StartPlacement& placement, const ParticleData& data)
        : time(_mm_set1_ps(placement.normalisedTime)), channels(ChannelsOf(placement.parentColor))
    {
        const float* axis = StartAxis(placement, data);
        for (int i = 0; i < 3; ++i) {
            origin[i] = _mm_set1_ps(placement.origin[i]);
            direction[i] = _mm_set1_ps(placement.direction[i]);
            sizeScale[i] = _mm_set1_ps(placement.parentSizeScale[i]);
            rotation[i] = _mm_set1_ps(placement.parentRotation[i]);
            axes[i] = _mm_set1_ps(axis[i]);
        }
    }
    __m128 Time() const { return time; }
    __m128 Origin(int i) const { return origin[i]; }
    __m128 Direction(int i) const { return direction[i]; }
    __m128 SizeScale(int i) const { return sizeScale[i]; }
    __m128 Rotation(int i) const { return rotation[i]; }
    __m128 Axis(int i) const { return axes[i]; }
    __m128i ParentChannels() const { return channels; }

private:
    const __m128 time;
    const __m128i channels;
    __m128 origin[3];
    __m128 direction[3];
    __m128 sizeScale[3];
    __m128 rotation[3];
    __m128 axes[3];
};

// A placement's values spread where they are used, for runs of a group or two: spread once
// for the run, they would be spilled and read back, and the spreading would cost more than
// the group's own work.
class PlacementAtUse {
public:
    PlacementAtUse(const InitialModule::StartPlacement& source, const ParticleData& data)
        : placement(source), axis(StartAxis(source, data))
    {
    }
    __m128 Time() const { return _mm_set1_ps(placement.normalisedTime); }
    __m128 Origin(int i) const { return _mm_set1_ps(placement.origin[i]); }
    __m128 Direction(int i) const { return _mm_set1_ps(placement.direction[i]); }
    __m128 SizeScale(int i) const { return _mm_set1_ps(placement.parentSizeScale[i]); }
    __m128 Rotation(int i) const { return _mm_set1_ps(placement.parentRotation[i]); }
    __m128 Axis(int i) const { return _mm_set1_ps(axis[i]); }
    __m128i ParentChannels() const { return ChannelsOf(placement.parentColor); }

private:
    const InitialModule::StartPlacement& placement;
    const float* const axis;
};
}  // namespace

void InitialModule::EmissionDirection(const float* axis, float (&out)[3])
{
    const float q = axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2];
    if (q <= Epsilon) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    const __m128 lengthSquared = _mm_set_ss(q);
    __m128 y = _mm_min_ss(_mm_rsqrt_ss(lengthSquared), _mm_set_ss(MaxInverseLength));
    y = _mm_mul_ss(_mm_mul_ss(_mm_set_ss(0.5f), y),
                   _mm_sub_ss(_mm_set_ss(3.0f), _mm_mul_ss(lengthSquared, _mm_mul_ss(y, y))));
    const float inverse = _mm_cvtss_f32(y);
    for (int i = 0; i < 3; ++i)
        out[i] = axis[i] * inverse;
}

void InitialModule::EmissionDirections4(float (&axes)[3][4])
{
    const __m128 x = _mm_loadu_ps(axes[0]);
    const __m128 y = _mm_loadu_ps(axes[1]);
    const __m128 z = _mm_loadu_ps(axes[2]);
    const __m128 lengthSquared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
    const __m128 kept = _mm_cmpnle_ps(lengthSquared, _mm_set1_ps(Epsilon));
    __m128 inverse = _mm_min_ps(_mm_rsqrt_ps(lengthSquared), _mm_set1_ps(MaxInverseLength));
    inverse = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), inverse),
                         _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(lengthSquared, _mm_mul_ps(inverse, inverse))));
    _mm_storeu_ps(axes[0], _mm_and_ps(kept, _mm_mul_ps(x, inverse)));
    _mm_storeu_ps(axes[1], _mm_and_ps(kept, _mm_mul_ps(y, inverse)));
    _mm_storeu_ps(axes[2], _mm_and_ps(kept, _mm_mul_ps(z, inverse)));
}

float InitialModule::NormalisedTime(float time, const MainModule& main)
{
    return float(double(time) / double(main.duration));
}

InitialModule::StartPlacement InitialModule::PlacementFor(const MainModule& main, const Matrix4x4f& emission,
                                                          float time) const
{
    StartPlacement placement;
    EmissionDirection(emission.data + 8, placement.direction);
    for (int i = 0; i < 3; ++i) {
        placement.origin[i] = emission.data[12 + i];
        placement.parentSizeScale[i] = parentSizeScale[i];
        placement.parentRotation[i] = parentRotation[i];
        placement.parentAxis[i] = parentAxis[i];
    }
    placement.normalisedTime = NormalisedTime(time, main);
    placement.parentColor = parentColor;
    return placement;
}

void InitialModule::InitNewParticles(const MainModule& main, ParticleData& data, const Matrix4x4f& emission,
                                     uint32_t first, float time)
{
    InitGroups(data, PlacementFor(main, emission, time), first, data.ParticleCount());
}

void InitialModule::InitGroups(ParticleData& data, const StartPlacement& placement, uint32_t first, uint32_t end)
{
    const PlacedGroups run{&placement, first, end};
    InitPlacedGroups(data, &run, 1);
}

void InitialModule::InitPlacedGroups(ParticleData& data, const PlacedGroups* runs, uint32_t n)
{
    using W = AlignedWrites;
    const __m128 zero = _mm_setzero_ps();
    // What every run shares is read once: the stream stores could alias the module and the
    // store's flags, which would be read again for every group.
    const StartCurve life(lifetime);
    const StartCurve size[3] = {StartCurve(sizeX), StartCurve(sizeY), StartCurve(sizeZ)};
    const StartCurve rotations[3] = {StartCurve(rotationX), StartCurve(rotationY), StartCurve(rotationZ)};
    const float chance = flipChance;
    const bool size3D = data.hasSize3D;
    const bool perAxisSize = sizePerAxis != 0;
    const bool rotation3D = data.hasRotation3D;
    const bool perAxisRotation = rotationPerAxis != 0;
    // Drawn from a copy, which the stream stores cannot alias, so that the state stays in
    // registers; the copy goes back at the end.
    RandomState4 draws = random;
    const auto initGroup = [&](const auto& placed, uint32_t at) {
        {
            alignas(16) uint32_t seeds[4];
            draws.Next(seeds);
            W::Words(data.randomSeed, at, LoadWords(seeds));
            const __m128 flip = FlipSigns(seeds, chance);
            for (int i = 0; i < 3; ++i) {
                W::Floats(data.position[i], at, placed.Origin(i));
                W::Floats(data.velocity[i], at, placed.Direction(i));
                W::Floats(data.animatedVelocity[i], at, zero);
            }
            W::Floats(data.ageFraction, at, zero);
            const __m128 t = placed.Time();
            const __m128 start = _mm_max_ps(life.Next(draws, t), _mm_set1_ps(Epsilon));
            W::Floats(data.inverseStartLifetime, at, Reciprocal(start));

            const __m128 sizeValue = NonNegative(size[0].Next(draws, t));
            W::Floats(data.size[0], at, _mm_mul_ps(sizeValue, placed.SizeScale(0)));
            if (size3D) {
                const __m128 y = perAxisSize ? NonNegative(size[1].Next(draws, t)) : sizeValue;
                const __m128 z = perAxisSize ? NonNegative(size[2].Next(draws, t)) : sizeValue;
                W::Floats(data.size[1], at, _mm_mul_ps(y, placed.SizeScale(1)));
                W::Floats(data.size[2], at, _mm_mul_ps(z, placed.SizeScale(2)));
            }
            const __m128 rz = _mm_add_ps(rotations[2].Next(draws, t), placed.Rotation(2));
            W::Floats(data.rotation[2], at, _mm_mul_ps(rz, flip));
            if (rotation3D) {
                __m128 rx = zero;
                __m128 ry = zero;
                if (perAxisRotation) {
                    rx = _mm_mul_ps(_mm_add_ps(rotations[0].Next(draws, t), placed.Rotation(0)), flip);
                    ry = _mm_mul_ps(_mm_add_ps(rotations[1].Next(draws, t), placed.Rotation(1)), flip);
                }
                W::Floats(data.rotation[0], at, rx);
                W::Floats(data.rotation[1], at, ry);
            }
            if (data.hasAngularVelocity)
                for (int i = rotation3D ? 0 : 2; i < 3; ++i)
                    W::Floats(data.angularVelocity[i], at, zero);
            if (data.hasBirthEmitterVelocity)
                for (int i = 0; i < 3; ++i)
                    W::Floats(data.birthEmitterVelocity[i], at, zero);

            // Per channel (c * e + round + ((c * e + round) >> 8)) >> 8, in 16-bit lanes.
            const __m128i packed = StartColors(startColor, t, draws);
            const __m128i parentChannels = placed.ParentChannels();
            const __m128i round = _mm_set1_epi16(int16_t(ColorRound));
            __m128i low =
                _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(packed, _mm_setzero_si128()), parentChannels), round);
            __m128i high =
                _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(packed, _mm_setzero_si128()), parentChannels), round);
            low = _mm_srli_epi16(_mm_add_epi16(low, _mm_srli_epi16(low, 8)), 8);
            high = _mm_srli_epi16(_mm_add_epi16(high, _mm_srli_epi16(high, 8)), 8);
            W::Words(data.color, at, _mm_packus_epi16(low, high));

            if (data.hasRotationAxis)
                for (int i = 0; i < 3; ++i)
                    W::Floats(data.rotationAxis[i], at, placed.Axis(i));
            ClearSideData<W>(data, at, true);
        }
    };
    // One run of many groups reads its placement once. Runs of a group or two read theirs
    // where they use it, in one loop over all their groups: a loop per run would set up the
    // kernel's constants again for every run.
    if (n == 1) {
        const SpreadPlacement placed(*runs[0].placement, data);
        for (uint32_t at = runs[0].first; at < runs[0].end; at += 4)
            initGroup(placed, at);
    } else if (n > 1) {
        uint32_t r = 0;
        for (uint32_t at = runs[0].first; at < runs[n - 1].end; at += 4) {
            while (at >= runs[r].end)
                ++r;
            initGroup(PlacementAtUse(*runs[r].placement, data), at);
        }
    }
    random = draws;
}

void InitialModule::InitBatch(const MainModule& main, ParticleData& data, const Matrix4x4f& emission,
                              const Vector3f& emitterVelocity, const EmissionBatch& batch, uint32_t& runningIndex)
{
    using W = UnalignedWrites;
    const __m128 t = _mm_set1_ps(NormalisedTime(batch.time, main));
    float direction[3];
    EmissionDirection(emission.data + 8, direction);
    const __m128 zero = _mm_setzero_ps();
    // Everything the groups share is read once: the stream stores could alias the batch, the
    // frame and the settings, which would be read again for every group.
    const __m128 origin[3] = {_mm_set1_ps(emission.data[12]), _mm_set1_ps(emission.data[13]),
                              _mm_set1_ps(emission.data[14])};
    const __m128 directions[3] = {_mm_set1_ps(direction[0]), _mm_set1_ps(direction[1]), _mm_set1_ps(direction[2])};
    const __m128 birthVelocity[3] = {_mm_set1_ps(emitterVelocity.x), _mm_set1_ps(emitterVelocity.y),
                                     _mm_set1_ps(emitterVelocity.z)};
    const __m128 phase = _mm_set1_ps(batch.phase);
    const __m128 spacing = _mm_set1_ps(batch.spacing);
    const __m128 batchAge = _mm_set1_ps(batch.age);
    const uint32_t count = batch.count;
    const bool perAxisSize = data.hasSize3D && sizePerAxis != 0;
    const bool perAxisRotation = data.hasRotation3D && rotationPerAxis != 0;
    const StartCurve life(lifetime);
    const StartCurve size[3] = {StartCurve(sizeX), StartCurve(sizeY), StartCurve(sizeZ)};
    const StartCurve rotations[3] = {StartCurve(rotationX), StartCurve(rotationY), StartCurve(rotationZ)};
    const float chance = flipChance;
    __m128 lanes = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
    const __m128 rateLanes = _mm_set1_ps(float(batch.rateCount));
    // Drawn from a copy, which the stream stores cannot alias, so that the state stays in
    // registers; the copy goes back at the end.
    RandomState4 draws = random;
    uint32_t running = runningIndex;
    for (uint32_t k = 0; k < count; k += 4, lanes = _mm_add_ps(lanes, _mm_set1_ps(4.0f))) {
        const __m128 spread = _mm_mul_ps(_mm_add_ps(phase, lanes), spacing);
        const __m128 offset = _mm_and_ps(_mm_cmplt_ps(lanes, rateLanes), spread);
        const __m128 start = _mm_max_ps(life.Next(draws, t), _mm_set1_ps(Epsilon));
        const __m128 remaining = _mm_sub_ps(_mm_sub_ps(start, batchAge), offset);
        if (_mm_movemask_ps(_mm_cmpgt_ps(remaining, zero)) == 0)
            continue;
        const __m128 inverse = Reciprocal(start);
        const uint32_t at = running;
        running += count - k < 4 ? count - k : 4;

        alignas(16) uint32_t seeds[4];
        draws.Next(seeds);
        W::Words(data.randomSeed, at, LoadWords(seeds));
        const __m128 flip = FlipSigns(seeds, chance);
        for (int i = 0; i < 3; ++i) {
            W::Floats(data.position[i], at, origin[i]);
            W::Floats(data.velocity[i], at, directions[i]);
            W::Floats(data.animatedVelocity[i], at, zero);
        }
        const __m128 age = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(remaining, inverse));
        W::Floats(data.ageFraction, at, _mm_mul_ps(age, _mm_set1_ps(kParticleEndOfLife)));
        W::Floats(data.inverseStartLifetime, at, inverse);

        const __m128 sizeValue = NonNegative(size[0].Next(draws, t));
        W::Floats(data.size[0], at, sizeValue);
        if (data.hasSize3D) {
            const __m128 y = perAxisSize ? NonNegative(size[1].Next(draws, t)) : sizeValue;
            const __m128 z = perAxisSize ? NonNegative(size[2].Next(draws, t)) : sizeValue;
            W::Floats(data.size[1], at, y);
            W::Floats(data.size[2], at, z);
        }
        W::Floats(data.rotation[2], at, _mm_mul_ps(flip, rotations[2].Next(draws, t)));
        if (data.hasRotation3D) {
            W::Floats(data.rotation[0], at, perAxisRotation ? _mm_mul_ps(flip, rotations[0].Next(draws, t)) : zero);
            W::Floats(data.rotation[1], at, perAxisRotation ? _mm_mul_ps(flip, rotations[1].Next(draws, t)) : zero);
        }
        if (data.hasAngularVelocity)
            for (int i = data.hasRotation3D ? 0 : 2; i < 3; ++i)
                W::Floats(data.angularVelocity[i], at, zero);
        if (data.hasBirthEmitterVelocity)
            for (int i = 0; i < 3; ++i)
                W::Floats(data.birthEmitterVelocity[i], at, birthVelocity[i]);
        W::Words(data.color, at, StartColors(startColor, t, draws));
        if (data.hasRotationAxis)
            for (int i = 0; i < 3; ++i)
                W::Floats(data.rotationAxis[i], at, _mm_set1_ps(kParticleDefaultAxis[i]));
        ClearSideData<W>(data, at, false);
    }
    runningIndex = running;
    random = draws;
}

void InitialModule::FillParticleRecords(const MainModule& main, const ParticleData& data, const Matrix4x4f& emission,
                                        uint32_t supplied, ParticleRecord* records, uint32_t count)
{
    (void)main;
    const uint32_t blocks = (count + 3) / 4;
    const __m128 t = _mm_setzero_ps();
    alignas(16) float lanes[3][4];
    auto store = [&](int row, __m128 value) { _mm_store_ps(lanes[row], value); };
    if ((supplied & SuppliesPosition) == 0)
        for (uint32_t i = 0; i < count; ++i)
            for (int a = 0; a < 3; ++a)
                records[i].position[a] = emission.data[12 + a];
    if ((supplied & SuppliesVelocity) == 0)
        for (uint32_t i = 0; i < count; ++i)
            for (int a = 0; a < 3; ++a)
                records[i].velocity[a] = emission.Get(a, 0) * Forward[0] + emission.Get(a, 1) * Forward[1] +
                                         emission.Get(a, 2) * Forward[2];
    if ((supplied & SuppliesRotationAxis) == 0 && data.hasRotationAxis)
        for (uint32_t i = 0; i < count; ++i)
            for (int a = 0; a < 3; ++a)
                records[i].rotationAxis[a] = Forward[a];
    if ((supplied & SuppliesRotation) == 0) {
        for (uint32_t b = 0; b < blocks; ++b) {
            store(2, StartCurve(rotationZ).Next(random, t));
            if (data.hasRotation3D) {
                store(1, StartCurve(rotationY).Next(random, t));
                store(0, StartCurve(rotationX).Next(random, t));
            } else {
                store(1, _mm_setzero_ps());
                store(0, _mm_setzero_ps());
            }
            for (uint32_t lane = 0; lane < 4; ++lane)
                for (int a = 0; a < 3; ++a)
                    records[b * 4 + lane].rotation[a] = lanes[a][lane];
        }
    }
    if ((supplied & SuppliesAngularVelocity) == 0)
        for (uint32_t i = 0; i < count; ++i)
            for (int a = 0; a < 3; ++a)
                records[i].angularVelocity[a] = 0.0f;
    if ((supplied & SuppliesSize) == 0) {
        for (uint32_t b = 0; b < blocks; ++b) {
            if (data.hasSize3D) {
                store(2, NonNegative(StartCurve(sizeZ).Next(random, t)));
                store(1, NonNegative(StartCurve(sizeY).Next(random, t)));
                store(0, NonNegative(StartCurve(sizeX).Next(random, t)));
            } else {
                const __m128 size = NonNegative(StartCurve(sizeX).Next(random, t));
                store(0, size);
                store(1, size);
                store(2, size);
            }
            for (uint32_t lane = 0; lane < 4; ++lane)
                for (int a = 0; a < 3; ++a)
                    records[b * 4 + lane].size[a] = lanes[a][lane];
        }
    }
    if ((supplied & SuppliesColor) == 0) {
        for (uint32_t b = 0; b < blocks; ++b) {
            alignas(16) uint32_t colors[4];
            startColor.DispatchPacked4(colors, t, NextRandom(random));
            for (uint32_t lane = 0; lane < 4; ++lane)
                records[b * 4 + lane].color = colors[lane];
        }
    }
    if ((supplied & SuppliesRandomSeed) == 0) {
        for (uint32_t b = 0; b < blocks; ++b) {
            alignas(16) uint32_t seeds[4];
            random.Next(seeds);
            for (uint32_t lane = 0; lane < 4; ++lane)
                records[b * 4 + lane].randomSeed = seeds[lane];
        }
    }
    if ((supplied & SuppliesLifetime) != 0) {
        for (uint32_t i = 0; i < count; ++i)
            records[i].remainingLifetime = records[i].startLifetime;
    } else {
        for (uint32_t b = 0; b < blocks; ++b) {
            store(0, _mm_max_ps(StartCurve(lifetime).Next(random, t), _mm_set1_ps(Epsilon)));
            for (uint32_t lane = 0; lane < 4; ++lane)
                records[b * 4 + lane].remainingLifetime = records[b * 4 + lane].startLifetime = lanes[0][lane];
        }
    }
}
