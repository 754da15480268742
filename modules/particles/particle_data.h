#pragma once
// ParticleData: the structure-of-arrays store of one particle system's live particles. Each
// per-particle quantity is its own 16-byte aligned stream so that kernels process four
// particles at a time; optional streams exist only while something needs them, and every
// present stream holds exactly the particle count (the count of position x). Capacity grows
// in whole groups of 32 particles and never shrinks, so the lanes up to the next multiple
// of four always exist in memory.
//
// Ownership: the component owns the store with refCount 1; a renderer geometry job adds one
// while it reads. Whoever brings the count to zero frees the store.
//
// Not locked: written by the system's update job or, with no job pending, the main thread.

#include <atomic>
#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/containers/dynamic_bit_array.h"
#include "math/vector4.h"
#include "modules/particles/particle_events.h"
#include "modules/particles/particle_position_extent.h"
#include "modules/particles/particle_record.h"
#include "modules/particles/particle_stream.h"
#include "modules/particles/point_history.h"

// What a replacement of all particles by script records met on its way.
struct ParticleRecordRun {
    // In: the largest script size so far; out: with every size of the records.
    float largestSize;
    // In: the start of the measure; out: with the positions of every group up to the count,
    // the lanes past it holding the last particle's, as the bounds pad them.
    ParticlePositionExtent extent;
    // A record with a 3D rotation or spin; one with unequal sizes; one already dead.
    bool rotation3D = false;
    bool size3D = false;
    bool anyDead = false;
};

class ParticleData {
public:
    static constexpr uint32_t CapacityStep = 32;
    static constexpr uint32_t GroupSize = 4;
    // n rounded up to whole groups: the spawn and the kernels work four particles at a time.
    static constexpr uint32_t Pad4(uint32_t n) { return (n + GroupSize - 1) & ~(GroupSize - 1); }
    static constexpr uint32_t MaxSubEmitterStreams = 2;
    static constexpr uint32_t MaxStreams = 30;

    ParticleData() = default;
    ParticleData(const ParticleData&) = delete;
    ParticleData& operator=(const ParticleData&) = delete;

    uint32_t ParticleCount() const { return position[0].Count(); }
    uint32_t Capacity() const { return position[0].Capacity(); }

    // Room for n particles, rounded up to a multiple of 32, in every present stream and
    // side structure. Nothing happens when position x already has the room.
    void Reserve(uint32_t n);
    // Sets the particle count of every present stream; custom data arrays follow with new
    // elements zeroed. No effect when n is the current count.
    void Resize(uint32_t n);
    // Particle j over particle i in every present stream and side structure; the count stays.
    void CopyParticle(uint32_t i, uint32_t j);
    // Particles from .. from + n - 1 over to .. to + n - 1 (to below from), as CopyParticle
    // of each in increasing order would leave them; the count stays.
    void MoveParticles(uint32_t to, uint32_t from, uint32_t n);

    // Records of particles first .. first + n - 1, clipped to the particle count; answers
    // how many were written. Absent groups read as their neutral values.
    uint32_t GetParticles(ParticleRecord* records, uint32_t n, uint32_t first) const;
    // Writes records into particles first on, clipped to the particle count; answers how many
    // were written. Optional streams are written only when present.
    uint32_t SetParticles(const ParticleRecord* records, uint32_t n, uint32_t first);
    // Particles 0 .. n - 1 (the count must be n) from the records, each record's remaining
    // lifetime clamped to its start lifetime as emission clamps it (the records stay as they
    // are). The 3D rotation and 3D size streams are added at the first record that needs
    // them, with what SetParticles of one record at a time would leave. Nobody is killed.
    void ReplaceWithRecords(const ParticleRecord* records, uint32_t n, ParticleRecordRun& run);

    // Each adds its streams at the current capacity and count, every lane (padding included)
    // filled with the neutral value; streams already present are left as they are.
    void EnableRotationAxis();
    void EnableAngularVelocity();
    void EnableRotation3D();
    void EnableSize3D();
    void EnableBirthEmitterVelocity();
    void EnableLightBits();
    void SetTriggerStateBitsEnabled(bool on);
    // Whether the collision response records events; turning it off empties the list.
    void SetCollisionEventsEnabled(bool on)
    {
        recordCollisionEvents = on;
        if (!on)
            collisionEvents.Clear();
    }
    // k is clamped to 0..2; raising it zero-fills the streams added, lowering keeps buffers.
    void SetSubEmitterStreamCount(uint32_t k);
    void EnablePointHistory();

    // Adds the four-lane vectors to position x, y and z of the particles of the group.
    void AddToPositions(uint32_t group, const float x[4], const float y[4], const float z[4]);
    // Stores the four-lane vectors into three streams for the particles of the group.
    static void SetGroup3(ParticleStream* streams, uint32_t group, const float x[4], const float y[4],
                          const float z[4]);

    // Script custom data, row 0 or 1 (other rows touch nothing and answer 0). Set stores the
    // count given values (room reserved for all of them), the row's size becoming
    // min(count, particle count); answers the values stored. Get sizes the row to the
    // particle count and copies at most `capacity` values out; answers the values copied.
    uint32_t SetCustomData(const Vector4f* values, uint32_t row, uint32_t count);
    uint32_t GetCustomData(Vector4f* values, uint32_t row, uint32_t capacity);

    // The streams present now, in field order; answers their number (at most MaxStreams).
    uint32_t PresentStreams(ParticleStream* out[MaxStreams]);

    ParticleStream position[3];
    ParticleStream velocity[3];
    ParticleStream animatedVelocity[3];
    ParticleStream birthEmitterVelocity[3];
    ParticleStream rotationAxis[3];
    ParticleStream rotation[3];
    ParticleStream angularVelocity[3];
    ParticleStream size[3];
    ParticleStream color;
    ParticleStream randomSeed;
    ParticleStream ageFraction;
    ParticleStream inverseStartLifetime;
    ParticleStream subEmitterStreams[MaxSubEmitterStreams];
    DynamicBitArray lightBits{LabelCoreRecords};
    DynamicBitArray triggerStateBits{LabelCoreRecords};
    PointHistory pointHistory;
    DynamicArray<Vector4f> customData[2] = {DynamicArray<Vector4f>(Label68), DynamicArray<Vector4f>(Label68)};
    bool customDataAllocated[2] = {false, false};
    // The last update's collision events and trigger lists.
    ParticleCollisionEvents collisionEvents;
    ParticleTriggerLists triggerLists;

    bool hasRotationAxis = false;
    bool hasAngularVelocity = false;
    bool hasRotation3D = false;
    bool hasSize3D = false;
    bool hasBirthEmitterVelocity = false;
    bool hasLightBits = false;
    bool hasPointHistory = false;
    bool hasTriggerStateBits = false;
    bool recordCollisionEvents = false;
    uint32_t subEmitterStreamCount = 0;
    std::atomic<int32_t> refCount{1};

private:
    // Particle j's bits, ring and custom data over particle i's.
    void CopySideData(uint32_t i, uint32_t j);
    // Makes the stream hold the particle count at the store's capacity, every lane = value.
    void AddFilledStream(ParticleStream& stream, float value);
    void SizeCustomData(uint32_t row, uint32_t n);
};
