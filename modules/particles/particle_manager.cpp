/*
 * Drives the registered particle systems through a frame: preparation, collision budgets, two
 * batches of update jobs and, later, one post-update per system. FrameUpdate sets the dirty flag,
 * and the first SyncBeforeAccess after it waits for the remaining jobs and clears the flag, so the
 * post-updates run once whether a camera's preparation or the end of the frame asks first.
 * EndFrame has to run between two frame updates, because FrameUpdate itself does not wait for the
 * previous frame's jobs. The static hooks and callbacks act on the single instance and do nothing
 * while it is null.
 */
#include "modules/particles/particle_manager.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "core/memory/memory_manager.h"
#include "core/startup/global_callbacks.h"
#include "core/startup/global_run_flag.h"
#include "core/threads/job_queue.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "modules/particles/particle_system.h"
#include "objects/entity.h"
#include "runtime/frame_hook_table.h"
#include "runtime/quality_settings.h"
#include "runtime/time_manager.h"

namespace {
ParticleManager* instance = nullptr;
// Read only by the manager's constructor, so a replacement clock has to be set before Create to
// affect the seed.
ParticleManager::ClockFunction seedClock = &ParticleManager::SystemClockSeconds;

bool EntityIsActive(ParticleSystem& system)
{
    Entity* entity = system.GetEntity();
    return entity != nullptr && entity->IsActive();
}

float FrameDelta()
{
    // A missing time manager reads as a zero delta, on which FrameUpdate returns early.
    TimeManager* time = TimeManager::Get();
    return time != nullptr ? time->GetActiveDelta() : 0.0f;
}

int32_t QualityBudget()
{
    QualitySettings* settings = QualitySettings::Get();
    const QualityLevel* level = settings != nullptr ? settings->CurrentLevel() : nullptr;
    return level != nullptr ? level->particleBudget : 0;
}

// Temporary job array: on the stack below the threshold, else label 1.
class JobArray {
public:
    // The parameter is the capacity, which Add does not check; the member of the same name counts
    // the jobs added. ScheduleBatches passes the full system count to both arrays because one
    // batch may receive every system.
    explicit JobArray(uint32_t count)
    {
        const size_t bytes = size_t(count) * sizeof(JobDescription);
        if (bytes <= sizeof(local))
            jobs = local;
        else
            jobs = static_cast<JobDescription*>(MemAlloc(bytes, alignof(JobDescription), LabelTempThread, 0));
    }
    ~JobArray()
    {
        if (jobs != local)
            MemFree(jobs, LabelTempThread);
    }
    // A copy would point into the other object's local storage or free the same heap block twice.
    JobArray(const JobArray&) = delete;
    JobArray& operator=(const JobArray&) = delete;

    void Add(ParticleSystem* system) { jobs[count++] = JobDescription{&ParticleSystem::UpdateJob, system}; }
    // Largest systems first, for batches small enough to sort cheaply.
    void SortBySize()
    {
        if (count > int32_t(ParticleManager::SortedBatchLimit))
            return;
        // The stable sort keeps list order among systems of equal size.
        std::stable_sort(jobs, jobs + count, [](const JobDescription& a, const JobDescription& b) {
            return static_cast<ParticleSystem*>(a.userData)->ParticleCount() >
                   static_cast<ParticleSystem*>(b.userData)->ParticleCount();
        });
    }
    void Schedule(JobFence& fence, uint32_t mode)
    {
        if (count > 0)
            JobQueue::Get()->ScheduleJobsWithoutDependency(fence, jobs, count, mode);
    }
    // Without a job queue (tools, some tests) the jobs run here.
    void RunHere()
    {
        for (int32_t index = 0; index < count; ++index)
            jobs[index].function(jobs[index].userData);
    }

private:
    JobDescription local[ParticleManager::StackArrayBytes / sizeof(JobDescription)];
    JobDescription* jobs = nullptr;
    int32_t count = 0;
};
}  // namespace

uint32_t ParticleManager::SystemClockSeconds()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return uint32_t(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

void ParticleManager::SetClock(ClockFunction function) { seedClock = function != nullptr ? function : &SystemClockSeconds; }

void ParticleManager::Create()
{
    if (instance != nullptr)
        return;
    void* storage = MemAlloc(sizeof(ParticleManager), 16, Label18, 0);
    instance = storage != nullptr ? new (storage) ParticleManager() : nullptr;
    if (instance != nullptr)
        GlobalCallbacks::Get().Register<GlobalList::RendererKind7Event>(&RendererPrepareCallback);
}

void ParticleManager::Destroy()
{
    if (instance == nullptr)
        return;
    // Callbacks go first so that none is left registered for a destroyed manager. The sync follows
    // while the fences and the system list still exist.
    GlobalCallbacks::Get().Unregister<GlobalList::RendererKind7Event>(&RendererPrepareCallback);
    if (instance->lightCullingRegistered)
        GlobalCallbacks::Get().Unregister<GlobalList::AddCameraLights>(&LightCullingCallback);
    instance->SyncBeforeAccess(true);
    for (uint32_t index = instance->systems.Size(); index-- > 0;)
        instance->systems[index]->SetManagerIndex(-1);
    // The storage came from MemAlloc and placement new, so it takes an explicit destructor call
    // and a free with the same label.
    instance->~ParticleManager();
    MemFree(instance, Label18);
    instance = nullptr;
}

ParticleManager* ParticleManager::Get() { return instance; }

ParticleManager::ParticleManager()
{
    systems.Reserve(InitialReserve);
    Random::InitState(generator, seedClock());
}

void ParticleManager::FrameUpdateHook()
{
    if (instance != nullptr)
        instance->FrameUpdate();
}

void ParticleManager::EndFrameHook()
{
    if (instance != nullptr)
        instance->EndFrame();
}

void ParticleManager::UpdateAndEndFrame()
{
    // EndFrame syncs, so none of the manager's jobs is outstanding on return.
    FrameUpdateHook();
    EndFrameHook();
}

void ParticleManager::RendererPrepareCallback(RendererNode* const* nodes, int32_t count, Camera* camera,
                                              const Matrix4x4f* worldToCamera)
{
    if (instance == nullptr)
        return;
    instance->SyncBeforeAccess(false);
    PrepareGeometryJobs(nodes, count, camera, worldToCamera);
}

void ParticleManager::LightCullingCallback(const CameraLightParams* params, Camera* camera, ActiveLightList* lights,
                                           int32_t* counter, int32_t type)
{
    if (instance == nullptr || params == nullptr || camera == nullptr || lights == nullptr || counter == nullptr)
        return;
    for (ParticleSystem* system : instance->systems)
        if (system->lights->IsEnabled())
            system->lights->SubmitLights(*params, *camera, *lights, *counter, type);
}

void ParticleManager::RegisterLightCulling()
{
    if (lightCullingRegistered)
        return;
    GlobalCallbacks::Get().Register<GlobalList::AddCameraLights>(&LightCullingCallback);
    // Destroy reads this flag too, to know whether there is a callback to unregister.
    lightCullingRegistered = true;
}

void ParticleManager::Add(ParticleSystem& system)
{
    // The size before the push is the slot the system is about to take.
    system.SetManagerIndex(int32_t(systems.Size()));
    systems.PushBack(&system);
}

void ParticleManager::Remove(ParticleSystem& system)
{
    const int32_t index = system.GetManagerIndex();
    // Ignores a system that is not registered, including one whose index points at a slot held by
    // another.
    if (index < 0 || uint32_t(index) >= systems.Size() || systems[uint32_t(index)] != &system)
        return;
    ParticleSystem* last = systems[systems.Size() - 1];
    // Removing B from A, B, C, D puts D in slot 1 and leaves A, D, C. If the system is itself the
    // last, it is briefly given its own index again, which is why the reset to -1 has to come at
    // the end.
    systems[uint32_t(index)] = last;
    last->SetManagerIndex(index);
    systems.Resize(systems.Size() - 1);
    system.SetManagerIndex(-1);
}

void ParticleManager::ReleaseHeldObject()
{
    if (renderFence == 0)
        return;
    if (GraphicsDevice* device = GetThreadOrRealGraphicsDevice())
        device->FinishGeometryWriteJob(renderFence);
    // Cleared even without a device, so a handle is finished at most once.
    renderFence = 0;
}

void ParticleManager::FrameUpdate()
{
    const float deltaTime = FrameDelta();
    if (!GetGlobalFlag() || deltaTime == 0.0f)
        return;
    ReleaseHeldObject();
    // The index advances only past a system that stays. Unregistering moves the last system into
    // this slot, which must then be visited as well.
    for (uint32_t index = 0; index < systems.Size();) {
        ParticleSystem* system = systems[index];
        if (EntityIsActive(*system)) {
            system->PreUpdate(deltaTime);
            ++index;
        } else {
            system->Unregister();
        }
    }
    dirty = true;
    // Budgets are written into the systems, so this has to finish before their jobs start.
    DistributeCollisionBudget();
    ScheduleBatches(deltaTime);
}

void ParticleManager::ScheduleBatches(float deltaTime)
{
    JobArray physicsJobs(systems.Size());
    JobArray otherJobs(systems.Size());
    for (ParticleSystem* system : systems) {
        system->frameDeltaTime = deltaTime;
        if (system->QueriesPhysics())
            physicsJobs.Add(system);
        else
            otherJobs.Add(system);
    }
    // Both batches are sorted before either is scheduled, since the comparison reads particle
    // counts that running jobs may change.
    physicsJobs.SortBySize();
    otherJobs.SortBySize();
    if (JobQueue::Get() == nullptr) {
        physicsJobs.RunHere();
        otherJobs.RunHere();
        return;
    }
    physicsJobs.Schedule(physicsFence, PhysicsBatchMode);
    otherJobs.Schedule(otherFence, OtherBatchMode);
    physicsFence.Sync();
}

void ParticleManager::SyncBeforeAccess(bool releaseRenderFence)
{
    // The post-update runs whenever jobs ran this frame: skipping it would lose the frame's
    // events and keep its per-frame buffers.
    if (dirty) {
        // The physics batch was already waited for in ScheduleBatches. Clearing the flag before
        // the loop keeps a nested call from starting the post-updates again.
        otherFence.Sync();
        dirty = false;
        for (uint32_t index = 0; index < systems.Size(); ++index)
            systems[index]->PostUpdate();
    }
    if (releaseRenderFence)
        ReleaseHeldObject();
}

void ParticleManager::EndFrame()
{
    // Particle counts are final only after the jobs and post-updates, so the sync precedes the
    // test for played-out systems.
    SyncBeforeAccess(true);
    for (uint32_t index = 0; index < systems.Size();) {
        ParticleSystem* system = systems[index];
        // An empty system that may still emit stays. The index is not advanced after a stop: the
        // loop relies on StopPlayedOut taking the system off the list.
        if (system->ParticleCount() == 0 && system->GetState().emissionStopped)
            system->StopPlayedOut();
        else
            ++index;
    }
}

void ParticleManager::DistributeCollisionBudget()
{
    DynamicArray<ParticleSystem*> sharing(LabelTempThread);
    for (ParticleSystem* system : systems) {
        const ParticleCollision& collision = *system->collision;
        // A change of quality restarts the cycle. With a period of 4 the countdown runs 4, 3, 2,
        // 1, 0, so the first grant comes on the fifth frame and then every fifth; with a period of
        // 0 each frame qualifies.
        if (collision.quality != system->collisionQualitySeen) {
            system->collisionGrantPeriod = collision.quality == PeriodicQuality ? GrantPeriod : 0;
            system->collisionGrantCountdown = system->collisionGrantPeriod;
            system->collisionQualitySeen = collision.quality;
        }
        system->collisionBudget = 0;
        if (collision.CollidesWithWorld() && system->collisionGrantCountdown == 0 && EntityIsActive(*system)) {
            // Quality below 1 gets a budget for all its particles and takes nothing from the
            // shared one.
            if (collision.quality >= 1)
                sharing.PushBack(system);
            else
                system->collisionBudget = int32_t(system->ParticleCount());
        }
        system->collisionGrantCountdown =
            system->collisionGrantCountdown != 0 ? system->collisionGrantCountdown - 1 : system->collisionGrantPeriod;
    }
    if (sharing.Size() == 0)
        return;
    int32_t remaining = QualityBudget();
    // Integer division may leave a share of 0: a budget of 3 for five systems grants nothing here,
    // and the second pass hands out the 3. A negative share is raised to 0.
    int32_t share = remaining / int32_t(sharing.Size());
    if (share < 1)
        share = 0;
    for (ParticleSystem* system : sharing) {
        const int32_t grant = std::min(share, int32_t(system->ParticleCount()));
        system->collisionBudget = grant;
        remaining = std::max(remaining - grant, 0);
    }
    // What small systems left over goes out in list order. A budget of 100 for systems of 10, 80
    // and 60 particles gives a share of 33 and grants of 10, 33 and 33; the remaining 24 all go to
    // the second, which ends with 57.
    for (ParticleSystem* system : sharing) {
        const int32_t more = std::min(int32_t(system->ParticleCount()) - system->collisionBudget, remaining);
        system->collisionBudget += more;
        remaining -= more;
    }
}
