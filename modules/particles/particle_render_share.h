#pragma once
// What a particle renderer's geometry job reads of a system after the system may be gone:
// the store and the nine modules whose settings shape the render data. Taking a share adds a
// reference to the store; whoever drops the last reference (the system's destruction or the
// last geometry job) frees the store and those modules.
//
// Threads: taken on the main thread, released on any thread (the count is atomic).

#include "modules/particles/modules/behaviour_modules.h"

class ParticleData;

struct ParticleRenderShare {
    ParticleData* data = nullptr;
    InitialModule* initial = nullptr;
    ColorOverLifetimeModule* colorOverLifetime = nullptr;
    ColorBySpeedModule* colorBySpeed = nullptr;
    AngularVelocityByAgeModule* angularVelocityByAge = nullptr;
    AngularVelocityBySpeedModule* angularVelocityBySpeed = nullptr;
    ParticleSizeOverLifetime* sizeByAge = nullptr;
    ParticleSizeBySpeed* sizeBySpeed = nullptr;
    ParticleTextureSheet* spriteFrame = nullptr;
    ParticleTrails* trail = nullptr;
};

// Drops the share's store reference; the last one frees the store and the modules. The
// share is emptied either way.
void ReleaseParticleRenderShare(ParticleRenderShare& share);
