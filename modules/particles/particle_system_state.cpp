/*
 * Gives a particle system's runtime state its starting values and frees the frame data it still
 * holds when it is destroyed. Construct serves the constructor but can also run on a used state,
 * so it empties the batch and wind zone arrays as well.
 */
#include "modules/particles/particle_system_state.h"

#include "modules/particles/modules/collision_module.h"

ParticleSystemState::~ParticleSystemState()
{
    FreeSubEmitters();
    ParticleCollision::ReleasePlanes(*this);
}

void ParticleSystemState::Construct()
{
    timeAccumulator = 0.0f;
    startDelayRemaining = 0.0f;
    playState = Stopped;
    needsRestart = true;
    emissionStopped = false;
    collisionBudget = 0;
    isSubEmitterChild = false;
    proceduralMode = true;
    proceduralSuspended = false;
    sendTransformChanged = false;
    keepRotation3D = false;
    keepSize3D = false;
    culled = false;
    firstUpdatePending = true;
    cullTime = 0.0;
    stopTime = 0.0;
    loopCount = 0;
    // Minimum and maximum start reversed, so a first point at x = 5 becomes both: min(1e30, 5) and
    // max(-1e30, 5).
    boundsMin = Vector3f(EmptyBoundsExtent, EmptyBoundsExtent, EmptyBoundsExtent);
    boundsMax = Vector3f(-EmptyBoundsExtent, -EmptyBoundsExtent, -EmptyBoundsExtent);
    localToWorld.SetIdentity();
    emissionMatrix.SetIdentity();
    worldToLocal.SetIdentity();
    emitterRotation.SetIdentity();
    previousPosition = Vector3f(0.0f, 0.0f, 0.0f);
    emitterVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    hasBodyVelocity = false;
    bodyPreviousPosition = Vector3f(0.0f, 0.0f, 0.0f);
    bodyPosition = Vector3f(0.0f, 0.0f, 0.0f);
    bodyVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
    particleScale = Vector3f(1.0f, 1.0f, 1.0f);
    maxScriptParticleSize = 0.0f;
    time = 0.0f;
    pendingBatches.Resize(0);
    windZones.Resize(0);
    windTime = 0.0f;
    // Called from the constructor, this finds the null pointers and zero counts of the member
    // initialisers.
    FreeSubEmitters();
    emissionState.Reset(0);
}
