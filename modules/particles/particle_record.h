#pragma once
// ParticleRecord: one particle as scripts read and write it, 30 little-endian 32-bit words
// in a fixed order (the scripts' struct mirrors it, so neither pointers nor padding).

#include <cstddef>
#include <cstdint>

struct ParticleRecord {
    float position[3];              // words 0-2
    float velocity[3];              // words 3-5
    float animatedVelocity[3];      // words 6-8
    float birthEmitterVelocity[3];  // words 9-11
    float rotationAxis[3];          // words 12-14
    float rotation[3];              // words 15-17
    float angularVelocity[3];       // words 18-20
    float size[3];                  // words 21-23
    uint32_t color;                 // word 24, packed RGBA8
    uint32_t randomSeed;            // word 25
    float remainingLifetime;        // word 26, seconds
    float startLifetime;            // word 27, seconds
    float subEmitterValues[2];      // words 28-29
};

static_assert(sizeof(ParticleRecord) == 120, "thirty 32-bit words");

// The first word of each field, for code that moves records a word column at a time.
namespace ParticleRecordWord {
constexpr uint32_t Of(size_t fieldOffset) { return uint32_t(fieldOffset / sizeof(uint32_t)); }
inline constexpr uint32_t Count = Of(sizeof(ParticleRecord));
inline constexpr uint32_t Position = Of(offsetof(ParticleRecord, position));
inline constexpr uint32_t Velocity = Of(offsetof(ParticleRecord, velocity));
inline constexpr uint32_t AnimatedVelocity = Of(offsetof(ParticleRecord, animatedVelocity));
inline constexpr uint32_t BirthEmitterVelocity = Of(offsetof(ParticleRecord, birthEmitterVelocity));
inline constexpr uint32_t RotationAxis = Of(offsetof(ParticleRecord, rotationAxis));
inline constexpr uint32_t Rotation = Of(offsetof(ParticleRecord, rotation));
inline constexpr uint32_t Spin = Of(offsetof(ParticleRecord, angularVelocity));
inline constexpr uint32_t Size = Of(offsetof(ParticleRecord, size));
inline constexpr uint32_t Color = Of(offsetof(ParticleRecord, color));
inline constexpr uint32_t RandomSeed = Of(offsetof(ParticleRecord, randomSeed));
inline constexpr uint32_t Remaining = Of(offsetof(ParticleRecord, remainingLifetime));
inline constexpr uint32_t Start = Of(offsetof(ParticleRecord, startLifetime));
inline constexpr uint32_t SubEmitter = Of(offsetof(ParticleRecord, subEmitterValues));
}  // namespace ParticleRecordWord
static_assert(offsetof(ParticleRecord, rotationAxis) == 12 * 4);
static_assert(offsetof(ParticleRecord, angularVelocity) == 18 * 4);
static_assert(offsetof(ParticleRecord, color) == 24 * 4);
static_assert(offsetof(ParticleRecord, subEmitterValues) == 28 * 4);
