#pragma once
// ParticleSystemState: the runtime state of one particle system, never stored. The manager's
// frame step writes the matrices and body samples on the main thread before the system's
// update job reads them; between scheduling and the sync only that job touches the state.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/matrix3x3.h"
#include "math/matrix4x4.h"
#include "math/vector3.h"
#include "modules/particles/modules/emission_state.h"
#include "modules/particles/modules/wind_zone_module.h"

class ParticleSystemState {
public:
    enum PlayState : uint32_t { Stopped = 0, Playing = 1, Paused = 2 };
    // The empty box that any point widens.
    static constexpr float EmptyBoundsExtent = 1.0e30f;

    // The values after construction, as Construct sets them.
    ParticleSystemState() { Construct(); }
    void Construct();

    bool IsPlaying() const { return playState == Playing; }

    float timeAccumulator;
    float startDelayRemaining;
    uint32_t playState;
    bool needsRestart;
    bool emissionStopped;
    int32_t collisionBudget;
    bool isSubEmitterChild;
    bool proceduralMode;
    bool proceduralSuspended;
    bool sendTransformChanged;
    bool keepRotation3D;
    bool keepSize3D;
    bool culled;
    bool firstUpdatePending;
    double cullTime;
    double stopTime;
    int32_t loopCount;
    Matrix4x4f localToWorld;
    Matrix4x4f emissionMatrix;
    Matrix4x4f worldToLocal;
    Matrix3x3 emitterRotation;
    Vector3f previousPosition;
    Vector3f emitterVelocity;
    Vector3f shapeScale;
    Vector3f particleScale;
    bool hasBodyVelocity;
    Vector3f bodyPreviousPosition;
    Vector3f bodyPosition;
    Vector3f bodyVelocity;
    Vector3f boundsMin;
    Vector3f boundsMax;
    float maxScriptParticleSize;
    float time;
    // Emission batches recorded while simulating in closed form, 24 bytes each.
    struct PendingBatch {
        float words[6];
    };
    DynamicArray<PendingBatch> pendingBatches{Label68};
    EmissionState emissionState;
    // The wind zones as they were before this update's job, and the time they were taken at.
    DynamicArray<WindZoneSnapshot> windZones{Label18};
    float windTime = 0.0f;
};
