#pragma once
// The records that carry particles to the physics modules' particle services and bring their
// hits back. The particle module fills the blocks, four particles to a block stored lane by
// lane (lane k of every field is the block's k-th particle) so that a service can work on the
// four at once; lanes whose particle index is not below the caller's end index are fillers
// that complete the last block and yield nothing.
//
// The layouts are fixed: services and the particle module meet only through these records.

#include <cstdint>

// A particle's step: from start to end, swept with its radius.
struct alignas(16) ParticleQueryBlock {
    int32_t indices[4];
    float startX[4];
    float startY[4];
    float startZ[4];
    float endX[4];
    float endY[4];
    float endZ[4];
    float radius[4];
};
static_assert(sizeof(ParticleQueryBlock) == 128);

// A particle's step for the trigger tests: previous and current position, its radius, and a
// result word per lane that the caller clears and a test sets to 1 when the particle touches
// one of the colliders it was given.
struct alignas(16) TriggerQueryBlock {
    int32_t particleIndex[4];
    float previousX[4];
    float previousY[4];
    float previousZ[4];
    float positionX[4];
    float positionY[4];
    float positionZ[4];
    float radius[4];
    int32_t result[4];
};
static_assert(sizeof(TriggerQueryBlock) == 144);

struct ParticleVector3 {
    float x;
    float y;
    float z;
};

// One particle's first hit: where its step began, its unit direction (zero for a step too short
// to have one), the hit surface's normal, where the particle's centre rests against the hit
// collider (pushed slightly outside it), and the instance ids of the collider and of the body
// it is attached to (the collider's own id when it has none).
struct ParticleCollisionRecord {
    uint32_t particleIndex;
    ParticleVector3 start;
    ParticleVector3 motion;
    ParticleVector3 normal;
    ParticleVector3 contact;
    int32_t colliderId;
    int32_t bodyId;
};
static_assert(sizeof(ParticleCollisionRecord) == 60);
