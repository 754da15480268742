#pragma once
// ParticleTrails: each chosen particle leaves a trail of recorded points in its store's
// point history, every point expiring after a lifetime derived from the particle's start
// lifetime; the trail strip geometry draws them with the width and colour settings here.
// Whether a particle has a trail (ratio) and its point lifetime factor come from its seed,
// so they hold for its whole life.
//
// Stored form (no version of its own), after the module base: ratio (f32), lifetime
// (MinMaxCurve), minVertexDistance (f32), textureMode (i32), worldSpace, dieWithParticles,
// sizeAffectsWidth, sizeAffectsLifetime, inheritParticleColor (bools), alignment to 4,
// colorOverLifetime (MinMaxGradient), widthOverTrail (MinMaxCurve), colorOverTrail
// (MinMaxGradient). trailClock and vertexCount are runtime values, never stored.
// Invariants after every transfer (Validate): ratio and the lifetime's scalar in [0, 1],
// minVertexDistance and the width's scalar at least 0, both curves' caches rebuilt.
// Property writes are stored as given.
//
// Threads: Update runs in the system's update job on its store; CountVertices on the main
// thread after the jobs; the trail geometry job only reads the module.

#include <cstdint>

#include "modules/particles/min_max_curve.h"
#include "modules/particles/min_max_gradient.h"
#include "modules/particles/modules/particle_module.h"

class ParticleData;
class ParticlePropertyAccessor;
class ParticleSystemState;
struct MainModule;

struct ParticleTrails : ParticleModule {
    static constexpr const char* TypeName = "ParticleTrails";
    static constexpr uint32_t MinimumStreamSize = ParticleModule::MinimumStreamSize + 4 +
                                                  2 * MinMaxCurve::MinimumStreamSize + 4 + 4 + 8 +
                                                  2 * MinMaxGradient::MinimumStreamSize;
    // The share, lifetime and width default and bound.
    static constexpr float UnitValue = 1.0f;
    static constexpr float DefaultMinVertexDistance = 0.2f;
    // Curve time per unit of age fraction.
    static constexpr double AgeTimeFactor = 1.0;
    // A boolean property written with anything but this is set.
    static constexpr float FalseValue = 0.0f;
    // Offsets of the per-particle random values of the point lifetime and of the choice.
    static constexpr uint32_t LifetimeSeedOffset = 0x34BBAB1Bu;
    static constexpr uint32_t RatioSeedOffset = 0x8ABFF360u;

    // Texture modes of the strip: u along the length (Stretch, 0 and any stored value
    // outside 1..3), world units (Tile), or by point index (DistributePerSegment 0..1, Repeat
    // per segment).
    enum TextureMode : int32_t { Stretch = 0, Tile = 1, DistributePerSegment = 2, RepeatPerSegment = 3 };

    ParticleTrails() { Reset(); }
    void Reset();
    void Validate();
    void AfterRead() { Validate(); }

    float ratio = UnitValue;
    MinMaxCurve trailLifetime;
    float minVertexDistance = DefaultMinVertexDistance;
    int32_t textureMode = Stretch;
    uint8_t inWorldSpace = 0;
    uint8_t dieWithParticles = 1;
    uint8_t sizeAffectsWidth = 1;
    uint8_t sizeAffectsLifetime = 0;
    uint8_t inheritParticleColor = 1;
    MinMaxGradient colorOverLifetime;
    MinMaxCurve widthOverTrail;
    MinMaxGradient colorOverTrail;
    // Seconds summed over the updates: the time stamp of new points.
    float trailClock = 0.0f;
    // Vertices of all trails, as CountVertices found them.
    uint32_t vertexCount = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        ParticleModule::Fields(visitor);
        visitor.Float("ratio", ratio);
        visitor.Record("lifetime", trailLifetime);
        visitor.Float("minVertexDistance", minVertexDistance);
        visitor.Int32("textureMode", textureMode);
        visitor.Bool("worldSpace", inWorldSpace);
        visitor.Bool("dieWithParticles", dieWithParticles);
        visitor.Bool("sizeAffectsWidth", sizeAffectsWidth);
        visitor.Bool("sizeAffectsLifetime", sizeAffectsLifetime);
        visitor.Bool("inheritParticleColor", inheritParticleColor);
        visitor.Align();
        visitor.Record("colorOverLifetime", colorOverLifetime);
        visitor.Record("widthOverTrail", widthOverTrail);
        visitor.Record("colorOverTrail", colorOverTrail);
    }

    // Records and expires the points of particles from start to the count; step is this
    // sub-step's length.
    void Update(const MainModule& main, const ParticleSystemState& state, ParticleData& data, uint32_t start,
                float step);
    // vertexCount := the sum of 2 x points + 4 over the particles with points; answered.
    uint32_t CountVertices(const ParticleData& data);

    // 0 ratio, 1 the lifetime's scalar, 2 minVertexDistance, 3..6 the four bools from
    // dieWithParticles, 7..14 colorOverLifetime's two colours' channels, 15 the width's
    // scalar, 16..23 colorOverTrail's channels.
    static constexpr int32_t PropertyCount = 24;
    static ParticlePropertyAccessor& PropertyAccessor();
};
