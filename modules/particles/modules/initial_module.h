#pragma once
// InitialModule: the start values of new particles (lifetime, speed, colour, size, rotation),
// the cap on live particles and the gravity scale. Unlike the other modules its kernels run
// whether or not it is enabled: every new particle takes its start values from it, and its
// gravity kernel opens every update's first pass. It owns the four-lane generator the start
// values and the new particles' seeds are drawn from, in spawn order, so a system's particles
// depend only on its seed and its emission. The parent values multiply, add to or replace the
// start values of the children of one parent particle while a sub-emitter spawns them.
//
// Stored form, version 3, after the module base: lifetime, speed (curves), startColor
// (gradient), sizeX..Z, rotationX..Z (curves), flipChance (f32), maxParticleCount (i32),
// sizePerAxis, rotationPerAxis (bool), alignment, gravityScale (curve). Every pass first sets
// `enabled`: a write always stores it set, a read ends with the stored byte. By name, versions
// 0 and 1 carry a retired inherit amount (kept in legacyInheritVelocity for the component),
// and up to version 2 the gravity scale is a plain float.
//
// Invariants after every transfer (AfterTransfer): lifetime's scalar within [MinLifetime,
// MaxScalar], speed's and gravityScale's within [MinScalar, MaxScalar], the sizes' within
// [0, MaxScalar] (NaN always to the lower bound); maxParticleCount >= 0; flipChance in [0, 1].
// Property writes are not clamped.
//
// Threads: the kernels run in the system's update job (or on the main thread with no job
// pending) and advance `random`, so the calls for one system never overlap.

#include <atomic>
#include <cstdint>

#include "core/base/random_state.h"
#include "modules/particles/min_max_curve.h"
#include "modules/particles/min_max_gradient.h"
#include "modules/particles/modules/emission_batch.h"
#include "modules/particles/modules/particle_module.h"

class ParticleData;
class ParticlePropertyAccessor;
class ParticleSystemState;
struct MainModule;
struct Matrix4x4f;
struct ParticleRecord;
struct Vector3f;


struct InitialModule : ParticleModule {
    static constexpr const char* TypeName = "InitialModule";
    static constexpr int32_t Version = 3;
    static constexpr uint32_t MinimumStreamSize = ParticleModule::MinimumStreamSize +
                                                  9 * MinMaxCurve::MinimumStreamSize +
                                                  MinMaxGradient::MinimumStreamSize + 12;
    // Start lifetime and speed.
    static constexpr float DefaultScalar = 5.0f;
    static constexpr int32_t DefaultMaxParticles = 1000;
    // The bounds of the stored scalars; a lifetime below MinLifetime becomes MinLifetime.
    static constexpr float MinScalar = -100000.0f;
    static constexpr float MaxScalar = 100000.0f;
    static constexpr double MinLifetime = 1.0e-4;
    // Start lifetimes never fall below this; an emission axis this short gives no direction.
    static constexpr float Epsilon = 1.0e-4f;
    // Gravity when the 3D physics service is absent, and the squared length below which a
    // gravity is none.
    static constexpr float DefaultGravity[3] = {0.0f, -9.81f, 0.0f};
    static constexpr float GravityEpsilon = 1.0e-12f;
    // A parent axis this short (squared) selects the default axis.
    static constexpr double AxisEpsilon = 1.0e-6;
    // The rounding addend of the 8-bit colour multiply.
    static constexpr uint32_t ColorRound = 0x80;
    // The direction of particles emitted from records: the emitter's z axis.
    static constexpr float Forward[3] = {0.0f, 0.0f, 1.0f};
    // Offsets of the per-particle random values this module reads.
    static constexpr uint32_t GravitySeedOffset = 0x2E1B7C53u;
    static constexpr uint32_t FlipSeedOffset = 0x9D3F0A61u;
    // The stored versions with older forms, and the retired field's name.
    static constexpr int32_t LastLegacyInheritVersion = 1;
    static constexpr int32_t LastFloatGravityVersion = 2;
    static constexpr const char* LegacyInheritName = "inheritVelocity";

    InitialModule();

    MinMaxCurve lifetime;
    MinMaxCurve speed;
    MinMaxGradient startColor;
    MinMaxCurve sizeX;
    MinMaxCurve sizeY;
    MinMaxCurve sizeZ;
    MinMaxCurve rotationX;
    MinMaxCurve rotationY;
    MinMaxCurve rotationZ;
    float flipChance = 0.0f;
    int32_t maxParticleCount = DefaultMaxParticles;
    uint8_t sizePerAxis = 0;
    uint8_t rotationPerAxis = 0;
    MinMaxCurve gravityScale;

    // Not stored.
    float legacyInheritVelocity = 0.0f;
    RandomState4 random{};
    uint32_t parentColor = 0xFFFFFFFFu;
    float parentSizeScale[3] = {1.0f, 1.0f, 1.0f};
    float parentRotation[3] = {0.0f, 0.0f, 0.0f};
    float parentAxis[3] = {0.0f, 0.0f, 0.0f};

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        enabled = 1;
        ParticleModule::Fields(visitor);
        visitor.Record("lifetime", lifetime);
        visitor.Record("speed", speed);
        visitor.Record("startColor", startColor);
        visitor.Record("sizeX", sizeX);
        visitor.Record("sizeY", sizeY);
        visitor.Record("sizeZ", sizeZ);
        visitor.Record("rotationX", rotationX);
        visitor.Record("rotationY", rotationY);
        visitor.Record("rotationZ", rotationZ);
        visitor.Float("flipChance", flipChance);
        visitor.Int32("maxParticleCount", maxParticleCount);
        visitor.Bool("sizePerAxis", sizePerAxis);
        visitor.Bool("rotationPerAxis", rotationPerAxis);
        visitor.Align();
        if (!visitor.StoredVersionAtMost(LastFloatGravityVersion))
            visitor.Record("gravityScale", gravityScale);
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (visitor.StoredVersionAtMost(LastLegacyInheritVersion))
            visitor.Float(LegacyInheritName, legacyInheritVelocity);
        if (visitor.StoredVersionAtMost(LastFloatGravityVersion)) {
            float scale = gravityScale.scalar;
            if (visitor.Float("gravityScale", scale)) {
                gravityScale.mode = MinMaxCurve::Constant;
                gravityScale.SetScalar(scale);
            }
        }
    }
    void AfterRead() { AfterTransfer(); }
    void AfterTransfer();

    // `random` from the main module's seed.
    void SeedRandom(const MainModule& main);
    void SetParentValues(uint32_t color, const float (&sizeScale)[3], const float (&rotation)[3],
                         const float (&axis)[3]);
    void ResetParentValues();

    // World gravity (x, y, z, 0): none while the scale's scalar is exactly 0 (the physics
    // service is not asked then), else the 3D physics service's, else DefaultGravity after
    // one warning per process.
    void GetGravity(float (&out)[4]) const;
    // Whether the missing-physics warning was issued; tests restore it.
    static std::atomic<bool> gravityWarningIssued;

    // First update kernel over the groups from `first` (a multiple of 4) below `end`: gravity
    // times the lanes' steps into the velocities, the animated velocities cleared, and the
    // angular velocities too when clearAngular is set.
    void UpdateGravity(const MainModule& main, const ParticleSystemState& state, ParticleData& data, uint32_t first,
                       uint32_t end, const float (&dt)[4], bool clearAngular);

    // Where one run of new particles starts and what it takes over from a parent particle.
    struct StartPlacement {
        float origin[3];
        // The emission z axis normalised (EmissionDirection).
        float direction[3];
        // The emission time over the duration (NormalisedTime).
        float normalisedTime;
        uint32_t parentColor;
        float parentSizeScale[3];
        float parentRotation[3];
        float parentAxis[3];
    };
    // Whether new particles turn about this parent axis rather than the default axis (or the
    // one a shape gives them): it is longer than AxisEpsilon.
    static bool HasParentAxis(const float (&axis)[3])
    {
        const double length = double(axis[0]) * axis[0] + double(axis[1]) * axis[1] + double(axis[2]) * axis[2];
        return length > AxisEpsilon;
    }
    // An emission z axis normalised, or zero when it is too short.
    static void EmissionDirection(const float* axis, float (&out)[3]);
    // The same for four axes at once, x, y and z rows of four lanes, in place.
    static void EmissionDirections4(float (&axes)[3][4]);
    // The time the start curves are read at, divided in double precision.
    static float NormalisedTime(float time, const MainModule& main);
    // The placement of particles placed by `emission` (its translation the start, its z axis
    // the direction) with the current parent values, the start curves read at time / duration.
    StartPlacement PlacementFor(const MainModule& main, const Matrix4x4f& emission, float time) const;
    // Start values of the particles from `first` (a multiple of 4) to the store's count,
    // placed by `emission` with the current parent values.
    void InitNewParticles(const MainModule& main, ParticleData& data, const Matrix4x4f& emission, uint32_t first,
                          float time);
    // Start values of the groups from `first` (a multiple of 4) below `end`.
    void InitGroups(ParticleData& data, const StartPlacement& placement, uint32_t first, uint32_t end);
    // The groups from `first` (a multiple of 4) below `end`, placed by `placement`.
    struct PlacedGroups {
        const StartPlacement* placement;
        uint32_t first;
        uint32_t end;
    };
    // Start values of n runs of groups, each starting where the one before ends: the same
    // values and draws as an InitGroups call per run, its set-up paid once.
    void InitPlacedGroups(ParticleData& data, const PlacedGroups* runs, uint32_t n);
    // Start values of one recorded batch from `runningIndex` on, groups already dead at their
    // age skipped; advances runningIndex by the particles written.
    void InitBatch(const MainModule& main, ParticleData& data, const Matrix4x4f& emission,
                   const Vector3f& emitterVelocity, const EmissionBatch& batch, uint32_t& runningIndex);
    // The groups of `count` records (whole blocks of four) that `supplied` does not name,
    // the curves read at time 0.
    enum SuppliedGroup : uint32_t {
        SuppliesPosition = 1u << 0,
        SuppliesVelocity = 1u << 1,
        SuppliesRotationAxis = 1u << 2,
        SuppliesRotation = 1u << 3,
        SuppliesAngularVelocity = 1u << 4,
        SuppliesSize = 1u << 5,
        SuppliesColor = 1u << 6,
        SuppliesRandomSeed = 1u << 7,
        SuppliesLifetime = 1u << 8,
    };
    void FillParticleRecords(const MainModule& main, const ParticleData& data, const Matrix4x4f& emission,
                             uint32_t supplied, ParticleRecord* records, uint32_t count);

    // The animatable settings: 0 looping, 1 simulation speed, 2 start delay (of the main
    // module), then 3 lifetime, 4 speed, 5..7 sizes,
    // 8..10 rotations, 11..14 and 15..18 the minimum and maximum colour's channels, 19
    // flipChance, 20 gravityScale.
    static constexpr int32_t PropertyCount = 21;
    static ParticlePropertyAccessor& PropertyAccessor();
};
