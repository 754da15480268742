/*
 * Records where particles have been as time-stamped points, drops the points that have outlived
 * their span, and exposes the settings to animation. Update advances the module's clock, then for
 * each particle first expires old points and only then decides whether to add a new one to its
 * ring in the store's point history. CountVertices sizes the geometry from what those rings hold,
 * so it has to run after the updates. The property accessor maps flat indices to fields of the
 * module; its names, index constants and lookup helpers must agree with each other.
 */
#include "modules/particles/modules/trails_module.h"

#include <algorithm>
#include <cmath>

#include "modules/particles/modules/animated_property_list.h"
#include "modules/particles/modules/main_module.h"
#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_random.h"
#include "modules/particles/particle_system.h"
#include "modules/particles/particle_system_state.h"

namespace {
// Not-a-number needs its own test because std::clamp would hand it back unchanged.
float Clamped(float value, float low, float high) { return std::isnan(value) ? low : std::clamp(value, low, high); }

// Written as value >= low so that not-a-number fails the test and yields low.
float AtLeast(float value, float low) { return value >= low ? value : low; }

}  // namespace

void ParticleTrails::Reset()
{
    enabled = 0;
    ratio = UnitValue;
    trailLifetime = MinMaxCurve();
    trailLifetime.SetScalar(UnitValue);
    minVertexDistance = DefaultMinVertexDistance;
    textureMode = Stretch;
    inWorldSpace = 0;
    dieWithParticles = 1;
    sizeAffectsWidth = 1;
    sizeAffectsLifetime = 0;
    inheritParticleColor = 1;
    colorOverLifetime = MinMaxGradient();
    widthOverTrail = MinMaxCurve();
    widthOverTrail.SetScalar(UnitValue);
    colorOverTrail = MinMaxGradient();
    trailClock = 0.0f;
    vertexCount = 0;
}

void ParticleTrails::Validate()
{
    ratio = Clamped(ratio, 0.0f, UnitValue);
    minVertexDistance = AtLeast(minVertexDistance, 0.0f);
    // SetScalar is called even when the clamp changes nothing, because it is also what brings the
    // curve's caches up to date after a read.
    trailLifetime.SetScalar(Clamped(trailLifetime.scalar, 0.0f, UnitValue));
    widthOverTrail.SetScalar(AtLeast(widthOverTrail.scalar, 0.0f));
}

void ParticleTrails::Update(const MainModule& main, const ParticleSystemState& state, ParticleData& data,
                            uint32_t start, float step)
{
    // Advanced once per call, before any point is stamped or expired, so all particles in this
    // call share one time.
    trailClock += step;
    PointHistory& history = data.pointHistory;
    // The history may cover fewer particles than the store, and its arrays must not be indexed
    // beyond its own count.
    const uint32_t count = std::min(data.ParticleCount(), history.particles);
    const float* ages = data.ageFraction.Floats();
    const float* inverseLifetimes = data.inverseStartLifetime.Floats();
    const uint32_t* seeds = data.randomSeed.Words();
    const bool toWorld = inWorldSpace != 0 && !main.IsWorldSpace();
    const Matrix4x4f& localToWorld = state.localToWorld;
    const double minimumSquared = double(minVertexDistance) * double(minVertexDistance);
    MinMaxCurveCaches caches;
    for (uint32_t i = start; i < count; ++i) {
        const float r1 = ParticleRandom::ForUse(seeds[i], LifetimeSeedOffset);
        const float a = float(double(ages[i]) * AgeTimeFactor);
        // The curve is read at the particle's current age, so with a non-constant curve the span
        // of points already recorded changes as the particle ages.
        float lifetime = _mm_cvtss_f32(trailLifetime.Evaluate4General(_mm_set1_ps(a), _mm_set1_ps(r1), caches));
        if (sizeAffectsLifetime != 0) {
            float size = data.size[0].Floats()[i];
            if (data.hasSize3D)
                size = std::max(size, std::max(data.size[1].Floats()[i], data.size[2].Floats()[i]));
            lifetime *= size;
        }
        // Dividing by the inverse start lifetime multiplies by the lifetime: a factor of 0.5 and
        // an inverse of 0.2 (5 seconds) give 2.5 seconds.
        const float pointLifetime = float(double(lifetime) / double(inverseLifetimes[i]));
        // Stamps grow along the ring, so the loop can stop at the first point still alive. A point
        // stamped 1.0 with a span of 2.5 goes once the clock passes 3.5. This runs before the
        // checks below, so the trail of a particle that no longer records still shrinks.
        while (history.used[i] > 0 && trailClock > history.Point(i, 0).w + pointLifetime) {
            history.start[i] = int32_t((uint32_t(history.start[i]) + 1) % history.pointsPerParticle);
            --history.used[i];
        }
        // Zero is tested separately because a random value of exactly 0 would pass ratio >=
        // random. The negated comparisons also skip particles whose ratio or age is not a number.
        // With a ratio of 0.3, a particle drawing 0.25 records and one drawing 0.4 does not.
        if (ratio == 0.0f || !(ratio >= ParticleRandom::ForUse(seeds[i], RatioSeedOffset)) ||
            !(ages[i] < kParticleEndOfLife))
            continue;
        Vector3f p(data.position[0].Floats()[i], data.position[1].Floats()[i], data.position[2].Floats()[i]);
        // Points are converted when recorded, with the matrix of that moment, so they stay put in
        // the world when the system moves later.
        if (toWorld)
            p = Vector3f(localToWorld.Get(0, 0) * p.x + localToWorld.Get(0, 1) * p.y + localToWorld.Get(0, 2) * p.z +
                             localToWorld.Get(0, 3),
                         localToWorld.Get(1, 0) * p.x + localToWorld.Get(1, 1) * p.y + localToWorld.Get(1, 2) * p.z +
                             localToWorld.Get(1, 3),
                         localToWorld.Get(2, 0) * p.x + localToWorld.Get(2, 1) * p.y + localToWorld.Get(2, 2) * p.z +
                             localToWorld.Get(2, 3));
        // An empty ring takes its first point without a distance test, since there is nothing to
        // measure from.
        if (history.used[i] > 0) {
            const Vector4f& newest = history.points[i * history.pointsPerParticle + uint32_t(history.head[i])];
            const double dx = double(p.x) - double(newest.x);
            const double dy = double(p.y) - double(newest.y);
            const double dz = double(p.z) - double(newest.z);
            // Distance is measured from the last recorded point, so slow movement adds up until it
            // qualifies. At 0.2 the limit is 0.04 squared, and a move of 0.15 (0.0225) records
            // nothing. The strict comparison keeps a motionless particle from adding points even
            // at a minimum of 0, and a not-a-number position is skipped.
            if (!(dx * dx + dy * dy + dz * dz > minimumSquared))
                continue;
        }
        // A full ring doubles every ring: no trail loses a point.
        if (history.used[i] == history.pointsPerParticle)
            history.Resize(history.particles, int32_t(history.pointsPerParticle * 2));
        // Read only after the possible Resize, because the slot arithmetic below depends on the
        // current ring size.
        const uint32_t ring = history.pointsPerParticle;
        // head names the newest slot, so it moves before the write: in a ring of 4, slot 3 is
        // followed by 0. The unsigned sum also takes a head of -1 to slot 0.
        history.head[i] = int32_t((uint32_t(history.head[i]) + 1) % ring);
        history.points[i * ring + uint32_t(history.head[i])] = Vector4f(p.x, p.y, p.z, trailClock);
        ++history.used[i];
    }
}

uint32_t ParticleTrails::CountVertices(const ParticleData& data)
{
    const PointHistory& history = data.pointHistory;
    const uint32_t count = std::min(data.ParticleCount(), history.particles);
    // Summed in 64 bits and capped at UINT32_MAX below, so a huge total cannot wrap to a small
    // one. A trail of 10 points adds 24.
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (history.used[i] > 0)
            total += 2 * uint64_t(history.used[i]) + 4;
    vertexCount = uint32_t(std::min<uint64_t>(total, UINT32_MAX));
    return vertexCount;
}

// ---- Animated properties ---------------------------------------------------------------------

namespace {
// First indices of the groups: bools 3 to 6, lifetime colours 7 to 14, the width 15, trail colours
// 16 to 23. They must match the literal indices in Enumerate and PropertyCount.
constexpr int32_t FirstBool = 3;
constexpr int32_t FirstLifetimeChannel = 7;
constexpr int32_t WidthIndex = 15;
constexpr int32_t FirstTrailChannel = 16;
constexpr int32_t ChannelCount = 8;

// Holds no state; the module is reached through the system given to each call, which must have a
// trail module because the pointer is dereferenced unchecked.
class TrailProperties final : public ParticlePropertyAccessor {
public:
    void Enumerate(AnimatedPropertyList& list) override
    {
        list.Add("ParticleTrails.ratio", BindingValueTypeFloat, 0);
        list.Add("ParticleTrails.lifetime.scalar", BindingValueTypeFloat, 1);
        list.Add("ParticleTrails.minVertexDistance", BindingValueTypeFloat, 2);
        list.Add("ParticleTrails.dieWithParticles", BindingValueTypeBoolean, 3);
        list.Add("ParticleTrails.sizeAffectsWidth", BindingValueTypeBoolean, 4);
        list.Add("ParticleTrails.sizeAffectsLifetime", BindingValueTypeBoolean, 5);
        list.Add("ParticleTrails.inheritParticleColor", BindingValueTypeBoolean, 6);
        static constexpr const char* LifetimeChannels[ChannelCount] = {
            "ParticleTrails.colorOverLifetime.minColor.r", "ParticleTrails.colorOverLifetime.minColor.g",
            "ParticleTrails.colorOverLifetime.minColor.b", "ParticleTrails.colorOverLifetime.minColor.a",
            "ParticleTrails.colorOverLifetime.maxColor.r", "ParticleTrails.colorOverLifetime.maxColor.g",
            "ParticleTrails.colorOverLifetime.maxColor.b", "ParticleTrails.colorOverLifetime.maxColor.a"};
        static constexpr const char* TrailChannels[ChannelCount] = {
            "ParticleTrails.colorOverTrail.minColor.r", "ParticleTrails.colorOverTrail.minColor.g",
            "ParticleTrails.colorOverTrail.minColor.b", "ParticleTrails.colorOverTrail.minColor.a",
            "ParticleTrails.colorOverTrail.maxColor.r", "ParticleTrails.colorOverTrail.maxColor.g",
            "ParticleTrails.colorOverTrail.maxColor.b", "ParticleTrails.colorOverTrail.maxColor.a"};
        for (int32_t c = 0; c < ChannelCount; ++c)
            list.Add(LifetimeChannels[c], BindingValueTypeFloat, FirstLifetimeChannel + c);
        list.Add("ParticleTrails.widthOverTrail.scalar", BindingValueTypeFloat, WidthIndex);
        for (int32_t c = 0; c < ChannelCount; ++c)
            list.Add(TrailChannels[c], BindingValueTypeFloat, FirstTrailChannel + c);
    }

    float Get(ParticleSystem& system, int32_t index) override
    {
        ParticleTrails& module = *system.trail;
        // Each helper returns null for an index outside its group and the groups do not overlap,
        // so at most one matches. An unknown index reads as 0, and Set ignores it.
        if (float* value = FloatField(module, index))
            return *value;
        if (MinMaxCurve* curve = Curve(module, index))
            return curve->scalar;
        if (uint8_t* flag = BoolField(module, index))
            return *flag != 0 ? 1.0f : 0.0f;
        if (uint8_t* channel = Channel(module, index))
            return float(*channel);
        return 0.0f;
    }

    void Set(ParticleSystem& system, int32_t index, float value) override
    {
        ParticleTrails& module = *system.trail;
        if (float* field = FloatField(module, index)) {
            ParticleProperty::SetFloat(*field, value);
        } else if (MinMaxCurve* curve = Curve(module, index)) {
            ParticleProperty::SetCurveScalar(*curve, value);
        } else if (uint8_t* flag = BoolField(module, index)) {
            // Jobs read the module, so pending ones are finished before the flag changes; the
            // channel branch does the same.
            ParticleProperty::CompletePendingJobs();
            *flag = value != ParticleTrails::FalseValue ? 1 : 0;
        } else if (uint8_t* channel = Channel(module, index)) {
            // Only the low 8 bits of the integer are kept, with no clamping: 255 stays 255, while
            // 300 becomes 44.
            ParticleProperty::CompletePendingJobs();
            *channel = uint8_t(uint32_t(ParticleProperty::ToInteger(value)) & 0xFFu);
        }
    }

private:
    static float* FloatField(ParticleTrails& module, int32_t index)
    {
        return index == 0 ? &module.ratio : index == 2 ? &module.minVertexDistance : nullptr;
    }
    static MinMaxCurve* Curve(ParticleTrails& module, int32_t index)
    {
        return index == 1 ? &module.trailLifetime : index == WidthIndex ? &module.widthOverTrail : nullptr;
    }
    static uint8_t* BoolField(ParticleTrails& module, int32_t index)
    {
        // The order must follow the indices in Enumerate: index 5 picks entry 2,
        // sizeAffectsLifetime.
        uint8_t* const flags[4] = {&module.dieWithParticles, &module.sizeAffectsWidth, &module.sizeAffectsLifetime,
                                   &module.inheritParticleColor};
        return index >= FirstBool && index < FirstBool + 4 ? flags[index - FirstBool] : nullptr;
    }
    // The two constant colours' channels in memory order: min r, g, b, a, then max.
    static uint8_t* Channel(ParticleTrails& module, int32_t index)
    {
        MinMaxGradient* gradient = nullptr;
        int32_t c = 0;
        if (index >= FirstLifetimeChannel && index < FirstLifetimeChannel + ChannelCount) {
            gradient = &module.colorOverLifetime;
            c = index - FirstLifetimeChannel;
        } else if (index >= FirstTrailChannel && index < FirstTrailChannel + ChannelCount) {
            gradient = &module.colorOverTrail;
            c = index - FirstTrailChannel;
        } else {
            return nullptr;
        }
        // Index 20 lies in the trail group with c = 4, so it selects maxColor and then channel 0,
        // red; index 10 gives c = 3, the alpha of the lifetime gradient's minColor.
        ColorRGBA32& color = c < 4 ? gradient->minColor : gradient->maxColor;
        uint8_t* const channels[4] = {&color.r, &color.g, &color.b, &color.a};
        return channels[c % 4];
    }
};
}  // namespace

ParticlePropertyAccessor& ParticleTrails::PropertyAccessor()
{
    // Built on the first call and shared by all systems; the returned reference stays valid until
    // static objects are destroyed at exit.
    static TrailProperties accessor;
    return accessor;
}
