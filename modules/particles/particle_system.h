#pragma once
// ParticleSystem (persistent id 198, base Component): makes an entity emit and simulate
// particles. It owns its particle store (shared with the renderer's geometry jobs through the
// store's reference count), its runtime state, the main settings and twenty-one modules, and
// decides nothing about single particles itself: it configures the store to what the
// enabled modules need, stores everything as one object, answers its entity's messages and
// moves between the play states. The ParticleManager drives the frame step.
//
// Stored form, version 5, in every transfer context: the component base, the main module's
// fields, then one node per module named (field and type) after its class, in the node order
// initial, shape, emission, size by age, angular velocity by age, colour over lifetime,
// texture sheet, velocity by age, inherit velocity, force, wind zones, velocity limit, curl
// noise, size by speed, angular velocity by speed, colour by speed, collision, trigger,
// sub-emitters, lights, trails. Missing nodes (read by name) keep the module's values.
//
// Threads: main thread. Operations that touch particles or module state complete the
// pending update jobs first (ParticleManager::SyncBeforeAccess); between the frame step and
// that sync the system's own update job alone touches its store, state and modules.

#include <cstdint>

#include "modules/particles/modules/behaviour_modules.h"
#include "modules/particles/modules/main_module.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_emit_parameters.h"
#include "math/aabb.h"
#include "modules/particles/particle_render_data.h"
#include "modules/particles/particle_render_share.h"
#include "modules/particles/particle_system_state.h"
#include "objects/component.h"

class ParticleRenderer;
struct SubEmissionPlan;
struct SubEmissionRecord;

class ParticleSystem : public Component {
public:
    static constexpr int32_t PersistentId = 198;
    static constexpr int32_t ClassVersion = 5;
    static constexpr uint32_t ClassFlags = 256;
    // The stored component version whose initial module held the legacy inherit amount.
    static constexpr int32_t LastLegacyInheritVersion = 1;
    // Transform change bits: the notification this system sends after a scaling change, and
    // the pair that carries playOnLoad through a hierarchy.
    static constexpr uint32_t ScalingChangedFlag = 8;
    static constexpr uint32_t ParentChangedFlag = 0x80;
    static constexpr uint32_t ParentChangeExemptFlag = 0x10;
    // Render mode of a renderer that draws meshes.
    static constexpr uint16_t MeshRenderMode = 4;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    static void InitialiseClass();
    static void CleanupClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ParticleSystem(MemoryLabel label, CreateMode mode);
    ~ParticleSystem() override;
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // ---- Object callbacks ----------------------------------------------------------------
    void OnLoaded(LoadMode mode) override;
    void Reset() override;
    void Deactivate(DeactivateMode mode) override;

    // ---- Play states ---------------------------------------------------------------------
    void Play(bool allowPrewarm = true);
    void Stop(bool stopEmittingOnly = false);
    void Pause();
    void Clear();
    void ClearParticles();
    bool ScriptIsAlive() const;
    bool ScriptIsStopped() const;
    // Unsets the play state, gives the lights back and leaves the manager: the frame end's
    // step for a played-out system.
    void StopPlayedOut();

    // ---- Frame step (ParticleManager) ----------------------------------------------------
    void Register();
    void Unregister();
    bool IsRegistered() const { return managerIndex >= 0; }
    int32_t GetManagerIndex() const { return managerIndex; }
    void SetManagerIndex(int32_t index) { managerIndex = index; }
    // Main thread, before the update job: matrices, body sample, sub-emitter contexts and
    // records, and the modules' snapshots.
    void PreUpdate(float deltaTime, bool fixedStep = false);
    void ComputeMatrices();
    void SampleBodyVelocity();
    // The update of one frame step (job thread, or main thread when simulating); flags bit 0
    // steps by the fixed delta, bit 1 records emission as batches.
    void Update(float deltaTime, uint32_t flags, int32_t collisionBudget);
    static void UpdateJob(void* system);
    // The sub-step of a frame's scaled time: the fixed delta with flags bit 0, else the time
    // split into equal steps no longer than the maximum particle delta.
    static float ComputeSubStep(float scaledDelta, uint32_t flags);
    // Main thread, after the update job.
    void PostUpdate();
    void ConfigureStreams();

    // ---- Emission ----------------------------------------------------------------------------
    // n particles for the interval [t0, t1) of m scaled seconds, the first rateCount spread
    // over it, the rest born at its end; stepsAhead sub-steps still follow in this update.
    void EmitParticles(float t0, float t1, float m, uint32_t rateCount, uint32_t n, float stepsAhead);
    // Caps n at the maximum particle count and makes room: the new particles go to the
    // returned 4-aligned start; realStart is where they end up after FinishSpawn.
    uint32_t ReserveSpawn(uint32_t& n, uint32_t& realStart);
    // Start values, start speed and pre-simulation of the particles from alignedStart on;
    // n drops by those that died within their own sub-step. An enabled shape places and aims
    // the new particles by the frame, and gives them its rotation axes when shapeWritesAxes.
    void SpawnBatch(const Matrix4x4f& frame, uint32_t alignedStart, float m, float t1, uint32_t rateCount,
                    float stepsAhead, uint32_t& n, bool shapeWritesAxes);
    // The same with the start position, axis and parent values of a placement taken from
    // the frame.
    // The emission's particles (birthStep) also start their birth children, each over its
    // own partial step; a sub-emission spawn's do not.
    void SpawnPlaced(const InitialModule::StartPlacement& placement, uint32_t alignedStart, float m,
                     uint32_t rateCount, float stepsAhead, uint32_t& n, const float* shapeFrame,
                     bool shapeWritesAxes, bool birthStep);
    // Shape placement of the groups from first below end by a spawn frame (a column-major
    // 4 x 4 matrix's data), when the shape is enabled.
    void PlaceByShape(const float* frame, uint32_t first, uint32_t end, bool writeAxes);
    // Start speed and pre-simulation of the new groups from alignedStart below count, by the
    // state's emission state and emitter velocity, the curves read at normalisedTime. The new
    // particles below birthEnd start their birth children; the padding lanes past it are no
    // particles and start none.
    void PresimulateNew(uint32_t alignedStart, uint32_t count, float m, float normalisedTime, uint32_t rateCount,
                        float stepsAhead, uint32_t birthEnd);
    void ApplyStartSpeed(uint32_t first, float time, bool applySpeed);
    // The same for the groups below count only, the curves read at normalisedTime
    // (InitialModule::NormalisedTime).
    void ApplyStartSpeedToGroups(uint32_t first, uint32_t count, float normalisedTime, bool applySpeed);
    // Moves the last new particles into the gap below alignedStart; the count becomes
    // realStart + n.
    void FinishSpawn(uint32_t alignedStart, uint32_t realStart, uint32_t n);
    // The expected peak count: ceil(largest rate x longest lifetime) plus the largest burst
    // window within a lifetime.
    uint32_t EstimateMaxParticles() const;
    // The store capacity registration reserves (before rounding to 32).
    uint32_t RegistrationReserve() const;
    // Estimates above this reserve LargeEstimateReserve instead.
    static constexpr uint32_t LargeEstimateLimit = 50000;
    static constexpr uint32_t LargeEstimateReserve = 1024;

    // Offset of the per-particle random value of the start speed.
    static constexpr uint32_t StartSpeedSeedOffset = 0x6F4A21D7u;

    // ---- Simulate with time, pre-warm and culling ------------------------------------------
    enum SimulateFlags : uint32_t { SimulateFixedStep = 1u, SimulateRestart = 2u };
    // Update flag bit 1: emission is recorded as batches and regenerated in closed form.
    static constexpr uint32_t ProceduralUpdate = 2u;
    // The slowest speed the simulated time is divided by.
    static constexpr float MinimumSimulationSpeed = 1.0e-4f;
    // Moves the system t seconds on (after a restart with SimulateRestart); ends paused.
    void SimulateWithTime(float t, uint32_t flags);
    // Pre-update, update and post-update of t seconds in a row, on this thread.
    void SimulateStep(float t, uint32_t updateFlags);
    // After a restart: the time s left to simulate of a seconds, the playback time set to
    // where it starts and the emission counters advanced over the rest. False when nothing
    // can be alive at a, or (reported) when the times are too large to step.
    bool PrepareSimulateFromTime(float& s, float a);
    // The largest sum of maximum start lifetimes along any chain of sub-emitter children.
    float LongestLifetimeWithSubEmitters(float base) const;
    void Prewarm();
    // Appends an emission batch, capped so that the pending batches stay within the maximum
    // particle count.
    void RecordBatch(float t0, float t1, float m, uint32_t rateCount, uint32_t n);
    // Regenerates every live particle from the pending batches at its final age.
    void EmitProceduralBatches();
    void Cull();
    // The particle renderer's visibility changes.
    void OnRendererInvisible();
    void OnRendererVisible();
    bool IsCulled() const { return state->culled; }

    // ---- Queries ----------------------------------------------------------------------------
    // False when nothing emitted can still live at frame time t.
    bool IsAliveAt(double t) const;
    bool IsAlive() const;
    bool IsEmitting() const;
    bool IsPaused() const { return state->playState == ParticleSystemState::Paused; }
    // Re-seeds the module generators of this system, then of each sub-emitter child.
    void ReseedModules();

    // ---- Sub-emitters -----------------------------------------------------------------------
    // This frame's contexts, one per live child; answers their number.
    uint32_t PrepareSubEmitterContexts();
    // The records the coming update may append for `children` children, at most 1024.
    uint32_t EstimateSubEmissionRecords(float dt, bool fixedStep, uint32_t children);
    // The records of this frame emitted into their children, caught up to the present.
    void SpawnSubEmissions();
    // The start delay drawn for this system's seed.
    float StartDelayValue();

    // ---- Script operations --------------------------------------------------------------------
    // The remaining lifetime clamped to the start lifetime; the largest script size kept.
    void PrepareRecordForEmit(ParticleRecord& record);
    // Emits one given particle (none when its remaining lifetime is not above 0).
    void EmitParticle(const ParticleRecord& record);
    // Emits up to n particles with the supplied values, the rest from the initial module;
    // answers how many the maximum count let through.
    uint32_t EmitWithParameters(const ParticleEmitParameters& parameters, uint32_t n);
    // n particles born now at the emitter's current place.
    void EmitCount(int32_t n);
    // Replaces every particle by the first min(n, length) records; answers the count kept
    // (records already dead are dropped). The play state stays.
    uint32_t SetParticles(const ParticleRecord* records, uint32_t length, uint32_t n);
    // Copies at most min(n, length, particle count) records from index 0; answers how many.
    uint32_t GetParticles(ParticleRecord* out, uint32_t length, uint32_t n);
    // The start colour of mode 0 from four floats, each clamped and rounded to a byte.
    void SetStartColorBytes(const float (&color)[4]);

    // ---- Settings ------------------------------------------------------------------------------
    // Clamped to the stored form's bounds, NaN to the lower one.
    void SetDuration(float seconds);
    // Also turns the automatic seed off.
    void SetRandomSeed(int32_t seed);
    void SetStartDelay(float seconds);
    void SetStartLifetime(float seconds);
    void SetStartSpeed(float speed);
    void SetGravityScale(float scale);
    void SetStartSize(float size);
    void SetStartRotation(float radians);
    void SetStartRotation3D(const float (&radians)[3]);
    void GetStartColor(float (&out)[4]) const;
    float GetPlaybackTime() const { return state->time; }
    void SetPlaybackTime(float seconds) { state->time = seconds; }
    int32_t GetMaxParticles() const { return initial->maxParticleCount; }
    void SetMaxParticles(int32_t count) { initial->maxParticleCount = count; }
    // Takes the shape out of its mesh's user list and frees the pooled particle lights
    // (cameras that still hold one keep it until they let go).
    void ReleaseSceneResources();
    // The sprite sheet's tile counts, (1, 1) while that module is off.
    void GetSpriteFrameCounts(int32_t& x, int32_t& y) const;

    // ---- Collision and trigger events ---------------------------------------------------------
    // After the update: messages to the entities involved; the trigger lists are emptied.
    void DispatchEvents();
    void SendTriggerMessage();
    uint32_t GetCollisionEventCount() const;
    // Kinds 0..3 whose action lets scripts read the list; 0 otherwise.
    uint32_t GetTriggerParticleCount(uint32_t kind) const;
    uint32_t GetTriggerParticles(uint32_t kind, ParticleRecord* out, uint32_t max) const;
    // Records over the particles at list entries first on; past the list's end the write
    // stops with a report and false, the earlier records written.
    bool SetTriggerParticles(uint32_t kind, const ParticleRecord* records, uint32_t first, uint32_t n);

    // ---- Bounds ------------------------------------------------------------------------------
    // boundsMin and boundsMax in simulation space: measured from the particles, or predicted
    // from the settings in procedural mode, widened by the largest particle size.
    void ComputeBounds();
    // The same, the positions' part of the measure taken already (it must have begun at the
    // empty extent): the replacement of all particles measures them while it writes them.
    void ComputeBounds(ParticlePositionExtent& measured);
    // The bounds as a world box.
    AABB ComputeWorldBounds() const;
    // Whether the particles' motion is a closed-form function of time.
    bool ComputeProceduralMode() const;
    // The direction particles leave a system in when no shape module gives one.
    static constexpr float EmissionAxis[3] = {0.0f, 0.0f, 1.0f};
    // Times the largest start size, the margin every side of the box moves out by.
    static constexpr float SizeMarginFactor = 1.0f;
    // Below this squared speed a stretched particle has no tail.
    static constexpr float StretchThreshold = 1.0e-12f;

    // ---- Render data ---------------------------------------------------------------------------
    // Fills the colour and size arrays of a geometry job from the store of a share.
    static void PrepareRenderData(const ParticleRenderShare& share, ParticleRenderData& out);

    static void AdvancePlaybackTime(ParticleSystemState& state, const MainModule& main, float step);
    static float WrapTimeToDuration(const MainModule& main, float time);

    // ---- Messages --------------------------------------------------------------------------
    void OnTransformChanged(uint32_t changeFlags);
    // The shape's mesh was edited (the cache is rebuilt) or destroyed (it is forgotten), both
    // after the pending update jobs completed.
    void OnEmissionMeshChanged();
    void OnEmissionMeshDeleted();
    ParticleSystem* FindRootSystem();
    // A reparented system's group: this system and every system anywhere below its entity.
    void SetPlayOnLoadRecursive(bool value);
    // What scripts change: the connected group, from its root down through children that carry
    // a system; a child without one ends the walk below it.
    void SetPlayOnLoadInGroup(bool value);

    // ---- Access ----------------------------------------------------------------------------
    ParticleData& GetData() { return *data; }
    ParticleSystemState& GetState() { return *state; }
    const ParticleSystemState& GetState() const { return *state; }
    MainModule& GetMain() { return *main; }
    uint32_t ParticleCount() const { return data->ParticleCount(); }
    ParticleRenderer* GetRenderer() const;
    // A reference to the store with the render-read modules, for a geometry job.
    ParticleRenderShare TakeRenderShare();
    bool QueriesPhysics() const { return collision->IsEnabled() || trigger->IsEnabled(); }

    // ---- Stored fields ---------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        Component::Fields(visitor);
        main->Fields(visitor);
        ModuleNode(visitor, *initial);
        ModuleNode(visitor, shape);
        ModuleNode(visitor, emission);
        ModuleNode(visitor, *sizeByAge);
        ModuleNode(visitor, *angularVelocityByAge);
        ModuleNode(visitor, *colorOverLifetime);
        ModuleNode(visitor, *spriteFrame);
        ModuleNode(visitor, *velocityByAge);
        ModuleNode(visitor, *inheritVelocity);
        ModuleNode(visitor, *force);
        ModuleNode(visitor, *windZones);
        ModuleNode(visitor, *velocityLimit);
        ModuleNode(visitor, *curlNoise);
        ModuleNode(visitor, *sizeBySpeed);
        ModuleNode(visitor, *angularVelocityBySpeed);
        ModuleNode(visitor, *colorBySpeed);
        ModuleNode(visitor, *collision);
        ModuleNode(visitor, *trigger);
        ModuleNode(visitor, *subEmitters);
        ModuleNode(visitor, *lights);
        ModuleNode(visitor, *trail);
    }
    // One module's node. A stream read that ran past its data leaves this module, and every
    // module after it, at the values it had (the reader has reported the failure).
    template <class Visitor, class Module>
    static void ModuleNode(Visitor& visitor, Module& module)
    {
        if (visitor.StreamFailed())
            return;
        const Module kept = module;
        visitor.Record(Module::TypeName, module);
        if (visitor.StreamFailed())
            module = kept;
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        main->UpgradeByName(visitor);
        // Before version 2 the initial module held the inherited share of the emitter's
        // velocity: it becomes the inherit-velocity module's constant.
        if (visitor.StoredVersionAtMost(LastLegacyInheritVersion) && initial->legacyInheritVelocity > 0.0f) {
            inheritVelocity->enabled = 1;
            inheritVelocity->velocityCurve.mode = MinMaxCurve::Constant;
            inheritVelocity->velocityCurve.SetScalar(initial->legacyInheritVelocity);
        }
    }
    void BeforeRead() { scalingModeBeforeRead = main->scalingMode; }
    // After both stream reads and the read by name.
    void AfterFieldsRead();

    // The modules, in the component's field order.
    MainModule* main = nullptr;
    InitialModule* initial = nullptr;
    ParticleShape shape;
    EmissionModule emission;
    ParticleSizeOverLifetime* sizeByAge = nullptr;
    AngularVelocityByAgeModule* angularVelocityByAge = nullptr;
    ColorOverLifetimeModule* colorOverLifetime = nullptr;
    ParticleTextureSheet* spriteFrame = nullptr;
    ParticleVelocityOverLifetime* velocityByAge = nullptr;
    InheritVelocityModule* inheritVelocity = nullptr;
    ForceModule* force = nullptr;
    WindZoneModule* windZones = nullptr;
    VelocityLimitModule* velocityLimit = nullptr;
    CurlNoiseModule* curlNoise = nullptr;
    ParticleSizeBySpeed* sizeBySpeed = nullptr;
    AngularVelocityBySpeedModule* angularVelocityBySpeed = nullptr;
    ColorBySpeedModule* colorBySpeed = nullptr;
    ParticleCollision* collision = nullptr;
    ParticleTrails* trail = nullptr;
    ParticleTrigger* trigger = nullptr;
    ParticleSubEmitters* subEmitters = nullptr;
    ParticleLightModule* lights = nullptr;

    // Handed to the next update job.
    float frameDeltaTime = 1.0f;
    // The collision budget pass's bookkeeping (ParticleManager::DistributeCollisionBudget).
    int32_t collisionQualitySeen = 0;
    int32_t collisionGrantPeriod = 0;
    int32_t collisionGrantCountdown = 0;
    int32_t collisionBudget = 0;

private:
    friend struct ParticleSystemTestAccess;

    void DestroyModules();
    void PrepareScriptEmission();
    // Adds the optional streams a script-given record to emit needs.
    void AdjustStreamsForRecord(const ParticleRecord& record);
    void ComputeBoundsFrom(ParticlePositionExtent* measured);
    float LongestLifetimeOnChain(float base, const void* chainLink) const;
    void SeedOwnModules();
    bool CulledAndExpired() const;
    void StepLoop(float step, uint32_t flags);
    void RunPass1(uint32_t first, uint32_t end, const float (&dt)[4]);
    void RunPass2(uint32_t first, float dt);
    void Integrate(uint32_t first, float dt);
    // Trails that outlive their particles (dieWithParticles clear): a dead particle whose
    // trail still holds points stays, stopped where it died, until its last point expires.
    bool KeepsDeadTrails() const;
    bool HoldsTrail(uint32_t index) const;
    // Zeroes the velocities of the dead particles from first that keep their trails.
    void StopDeadTrailParticles(uint32_t first);
    // Integrate's kill one particle at a time, when death children listen (each dead
    // particle fires them first) or trails outlive their particles (keepTrails: the dead
    // whose trails hold points are stopped instead).
    void KillOneByOne(uint32_t first, bool keepTrails);
    void EndCycle();
    // ---- Sub-emission spawn into this system as a child (particle_sub_emission_runs.cpp)
    // n consecutive records into this system, planned as they go, in one pass over the
    // store: each record's particles written, pre-simulated and killed in a slot range of
    // their own, then moved into the places the record-by-record spawn gives them. For
    // records without catch-up steps whose counts all fit under the maximum particle count.
    void SpawnRecordRun(const SubEmissionRecord* records, uint32_t n, double now);
    // One record, its particles caught up to the present in fixed steps.
    void SpawnPlannedRecord(const SubEmissionRecord& record, SubEmissionPlan& plan, float fixedDelta, double now);
    // A child that got its first particles plays them out without emitting.
    void StartPlayingAsChild(double now);
    // The share the system itself holds on its store.
    ParticleRenderShare OwnShare() const;
    void EnsureRenderer();

    ParticleData* data = nullptr;
    ParticleSystemState* state = nullptr;
    int32_t managerIndex = -1;
    int32_t scalingModeBeforeRead = MainModule::LocalScaling;
};
