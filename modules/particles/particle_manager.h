#pragma once
// ParticleManager: the one owner of the list of playing particle systems. Once per frame
// (ParticlesUpdate) it prepares every registered system on the main thread and runs one
// update job per system in two batches: systems that query physics (collision or trigger
// enabled), which the frame step waits for at once, and all others, which run on until
// main-thread code needs particle data and calls SyncBeforeAccess. ParticlesEndFrame syncs
// and stops the systems that have played out.
//
// A system's managerIndex is its position in the list; unregistering moves the last system
// into the freed slot.
//
// Threads: main thread. Jobs touch only their own system.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/threads/job_fence.h"
#include "math/random.h"

class ActiveLightList;
class Camera;
class ParticleSystem;
struct CameraLightParams;
class RendererNode;
struct Matrix4x4f;

class ParticleManager {
public:
    static constexpr uint32_t InitialReserve = 32;
    // Batches up to this size start their largest systems first.
    static constexpr uint32_t SortedBatchLimit = 64;
    // Job arrays below this size live on the stack.
    static constexpr uint32_t StackArrayBytes = 2000;
    // Collision quality granted a budget only every GrantPeriod + 1 frames.
    static constexpr int32_t PeriodicQuality = 2;
    static constexpr int32_t GrantPeriod = 4;
    // Job queue modes of the two batches.
    static constexpr uint32_t PhysicsBatchMode = 1;
    static constexpr uint32_t OtherBatchMode = 0;

    // Seconds since the epoch; the source of the generator's seed, replaceable by tests.
    using ClockFunction = uint32_t (*)();
    static void SetClock(ClockFunction clock);
    static uint32_t SystemClockSeconds();

    static void Create();
    static void Destroy();
    // Null outside the particle system class's lifetime.
    static ParticleManager* Get();

    // Frame hooks and the scene-loading callback.
    static void FrameUpdateHook();
    static void EndFrameHook();
    static void UpdateAndEndFrame();
    // The particle renderers' list (kind 7) for one camera: the update jobs complete before
    // the renderer reads a store, then PrepareGeometryJobs. The held geometry object stays held.
    static void RendererPrepareCallback(RendererNode* const* nodes, int32_t count, Camera* camera,
                                        const Matrix4x4f* worldToCamera);
    // Per camera, after the sync: one draw record and geometry job per visible renderer that
    // has particles and no geometry for this camera and matrices yet, the billboards and the
    // shared quad indices in one write, the mesh particles in another; each write is closed
    // right after it is scheduled (the device holds one at a time).
    static void PrepareGeometryJobs(RendererNode* const* nodes, int32_t count, Camera* camera,
                                    const Matrix4x4f* worldToCamera);

    // List 48, per camera and local light type: the particle lights of the systems whose
    // light module is enabled.
    static void LightCullingCallback(const CameraLightParams* params, Camera* camera, ActiveLightList* lights,
                                     int32_t* counter, int32_t type);
    // Puts LightCullingCallback in list 48 once.
    void RegisterLightCulling();
    bool IsLightCullingRegistered() const { return lightCullingRegistered; }

    void FrameUpdate();
    void EndFrame();
    // Waits for the outstanding jobs and runs every system's post-update once per frame;
    // then, when asked, hands the held geometry object back to the device.
    void SyncBeforeAccess(bool releaseRenderFence);
    void DistributeCollisionBudget();

    void Add(ParticleSystem& system);
    void Remove(ParticleSystem& system);
    uint32_t SystemCount() const { return systems.Size(); }
    ParticleSystem* SystemAt(uint32_t index) const { return systems[index]; }

    // The geometry write the particle renderer's preparation leaves behind (0 for none).
    void SetHeldObject(uint32_t handleId) { renderFence = handleId; }
    uint32_t GetHeldObject() const { return renderFence; }
    bool IsDirty() const { return dirty; }
    // A fresh seed for a system.
    uint32_t NextSeed() { return Random::NextUInt(generator); }

private:
    ParticleManager();
    void ReleaseHeldObject();
    void ScheduleBatches(float deltaTime);

    DynamicArray<ParticleSystem*> systems{Label68};
    JobFence physicsFence;
    JobFence otherFence;
    uint32_t renderFence = 0;
    bool dirty = false;
    bool lightCullingRegistered = false;
    RandomState generator{};
};
