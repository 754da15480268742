#pragma once
// ParticleSystemState: the runtime state of one particle system, never stored. The manager's
// frame step writes the matrices and body samples on the main thread before the system's
// update job reads them; between scheduling and the sync only that job touches the state.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/matrix3x3.h"
#include "math/matrix4x4.h"
#include "math/vector3.h"
#include "modules/particles/modules/emission_batch.h"
#include "modules/particles/modules/emission_state.h"
#include "modules/particles/modules/wind_zone_module.h"

class LightSharedData;
struct PlaneEntry;
struct SubEmitterContext;
struct SubEmissionRecord;

class ParticleSystemState {
public:
    enum PlayState : uint32_t { Stopped = 0, Playing = 1, Paused = 2 };
    // The empty box that any point widens.
    static constexpr float EmptyBoundsExtent = 1.0e30f;

    // The values after construction, as Construct sets them.
    ParticleSystemState() { Construct(); }
    ~ParticleSystemState();
    ParticleSystemState(const ParticleSystemState&) = delete;
    ParticleSystemState& operator=(const ParticleSystemState&) = delete;
    void Construct();
    // Frees the contexts (their curve keys too) and the records; all pointers and counts 0.
    void FreeSubEmitters();
    // The first context of a kind (0 birth, 1 collision, 2 death) in the combined array.
    uint32_t SubEmitterKindStart(uint32_t kind) const
    {
        uint32_t start = 0;
        for (uint32_t k = 0; k < kind; ++k)
            start += subEmitterKindCounts[k];
        return start;
    }

    bool IsPlaying() const { return playState == Playing; }

    float timeAccumulator;
    float startDelayRemaining;
    uint32_t playState;
    bool needsRestart;
    bool emissionStopped;
    // The world collision's query budget of this update, and where its next window begins.
    int32_t collisionBudget;
    uint32_t queryWindowStart = 0;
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
    // Emission batches recorded while simulating in closed form.
    DynamicArray<EmissionBatch> pendingBatches{Label68};
    EmissionState emissionState;
    // The wind zones as they were before this update's job, and the time they were taken at.
    DynamicArray<WindZoneSnapshot> windZones{Label18};
    float windTime = 0.0f;
    // The light module's template data, held from the pre-update to the post-update.
    LightSharedData* heldTemplateData = nullptr;
    // The collision planes of one frame (label 2), from the pre-update to the post-update.
    PlaneEntry* planes = nullptr;
    uint32_t planeCount = 0;
    // One frame's sub-emitter contexts and the records the update job appends (label 1 both).
    SubEmitterContext* subEmitterContexts = nullptr;
    uint32_t subEmitterContextCount = 0;
    uint32_t subEmitterKindCounts[3] = {0, 0, 0};
    SubEmissionRecord* subEmissions = nullptr;
    uint32_t subEmissionCount = 0;
    uint32_t subEmissionCapacity = 0;
};
