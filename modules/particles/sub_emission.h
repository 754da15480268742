#pragma once
// Sub-emission: how a parent system's particles make its child systems emit. The parent's
// state holds, for one frame, a SubEmitterContext per child (birth children first, then
// collision, then death) and a bounded array of SubEmissionRecords that its update job
// appends to: where a child emits, how many particles and what they take over from their
// parent particle. The main thread prepares the contexts before the job and spawns the
// records into the children after it (ParticleSystem::PrepareSubEmitterContexts,
// SpawnSubEmissions); ParticleSystemState::FreeSubEmitters releases both.
//
// Both arrays hold pointers (the child) and are sized with sizeof; they are never stored.
// A full record array drops further sub-emissions without a report.

#include <cstdint>

#include "modules/particles/modules/emission_module.h"
#include "modules/particles/modules/emission_state.h"

class ParticleData;
class ParticleSystem;
class ParticleSystemState;
struct MainModule;

// Emission end of a looping child: a time no cycle reaches, seconds.
inline constexpr float kSubEmitterInfiniteTime = 3.0e38f;
// Death records carry this time and step (a death emits bursts only, so neither spreads
// particles over an interval).
inline constexpr float kDeathSpawnTime = 0.0f;
inline constexpr float kDeathSpawnStep = 0.0f;
// Below this length a record's velocity gives no direction, and below this squared length
// its rotation axis counts as none.
inline constexpr float kSubEmissionEpsilon = 1.0e-5f;
// The up of a spawn frame, unless the record moves along it.
inline constexpr float kSubEmissionFixedAxis[3] = {0.0f, 1.0f, 0.0f};

struct alignas(16) SubEmitterContext {
    // Which words of a birth context hold what.
    enum Word : uint32_t { ChildLifetime = 0, ChildStartDelay = 1, ChildEmissionEnd = 2 };

    // The child's emission settings, copied so that the emission functions run on them
    // while the child's own job may change its module.
    EmissionModule emission;
    float words[3] = {0.0f, 0.0f, 0.0f};
    int32_t inheritFlags = 0;
    ParticleSystem* child = nullptr;
    // The child's instance id: the spawn after the job looks the child up again by it.
    int32_t childId = 0;

    // Readies the child for use as a sub-emitter and copies its emission settings.
    void Init(ParticleSystem& childSystem, int32_t flags);
};

struct SubEmissionRecord {
    EmissionState emissionState;
    // Parent position and velocity (animated velocity included), world space.
    float position[3];
    float velocity[3];
    uint32_t color;
    float size[3];
    float rotation[3];
    float rotationAxis[3];
    int32_t count;
    int32_t rateCount;
    // The context's index in the combined array.
    int32_t subEmitter;
    float step;
    float time;
    // Seconds of playback since the record was written.
    float progress;
};

namespace SubEmission {
enum Kind : uint32_t { Birth = 0, Collision = 1, Death = 2 };

// Records for parent particle `parent` and the context `number` of its kind: for collision
// and death one burst of the child's first burst (none without bursts or with count 0); for
// birth one by distance and one by time over [max(time - step, 0), time]. Appends only while
// the array has room.
void Spawn(EmissionState& emissionState, const MainModule& main, ParticleSystemState& state,
           const ParticleData& data, Kind kind, uint32_t number, uint32_t parent, float time, float step,
           float duration);
// Death records of every death context for particle `parent`, then the last particle over it;
// count drops by one.
void KillWithDeathEmitters(const MainModule& main, ParticleSystemState& state, ParticleData& data, uint32_t parent,
                           uint32_t& count);
}  // namespace SubEmission
