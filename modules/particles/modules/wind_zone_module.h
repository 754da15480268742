#pragma once
// WindZoneModule: the scene's wind zones push particles. Before the update job the main
// thread takes a snapshot of every zone (world position, forward axis, shape, radius and the
// pulsed strength now) into the system's state; the job reads only the snapshot; after the
// update it is freed. Directional zones push every particle along their axis, spherical
// zones toward their centre, weighted by Falloff - u^2 with u the distance over the radius,
// clamped to Falloff.
//
// Stored form, version 1, after the module base: multiplier (f32), scaling every zone.
//
// Threads: CollectZones and ReleaseZones on the main thread outside the jobs; Update in the
// system's job.

#include <cstdint>

#include "modules/particles/modules/particle_module.h"

class ParticleData;
class ParticlePropertyAccessor;
class ParticleSystemState;
struct MainModule;

// One zone as the update job reads it.
struct WindZoneSnapshot {
    float zonePosition[3];
    float zoneDirection[3];
    int32_t zoneShape;
    float zoneRadius;
    float zoneStrength;
};
static_assert(sizeof(WindZoneSnapshot) == 9 * 4, "nine 32-bit values");

struct WindZoneModule : ParticleModule {
    static constexpr const char* TypeName = "WindZoneModule";
    static constexpr int32_t Version = 1;
    static constexpr uint32_t MinimumStreamSize = ParticleModule::MinimumStreamSize + 4;
    // The pulse: t = time x PulseTime x frequency, p = cos(t PulseA) + cos(t) + cos(t PulseB),
    // strength = (p x PulseScale x magnitude + 1) x main strength.
    static constexpr double PulseTime = 6.283185307179586;
    static constexpr float PulseA = 0.5f;
    static constexpr float PulseB = 2.3f;
    static constexpr float PulseScale = 1.0f / 3.0f;
    // A spherical zone's weight at its centre; at and beyond its radius Falloff - Falloff^2.
    static constexpr float Falloff = 1.0f;
    // Below this squared distance a particle is at a spherical zone's centre.
    static constexpr float CentreEpsilon = 1.0e-12f;

    float multiplier = 1.0f;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        ParticleModule::Fields(visitor);
        visitor.Float("multiplier", multiplier);
    }

    // The snapshot of every zone of the global list at the time manager's current time.
    static void CollectZones(ParticleSystemState& state);
    static void ReleaseZones(ParticleSystemState& state);
    // The pulsed strength of a zone at `time`.
    static float PulsedStrength(float time, float mainStrength, float pulseMagnitude, float pulseFrequency);

    // Pass-1 kernel over the groups from `first` (a multiple of 4) below `end`.
    void Update(const MainModule& main, const ParticleSystemState& state, ParticleData& data, uint32_t first,
                uint32_t end, const float (&dt)[4]) const;

    // Property 0: multiplier.
    static constexpr int32_t PropertyCount = 1;
    static ParticlePropertyAccessor& PropertyAccessor();
};
