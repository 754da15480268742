/*
 * Snapshots entity ids, destroys the entities behind them in two passes, then resets runtime state
 * through a fixed series of steps. The teardown half ends by dropping the scene records and
 * raising a callback list. The cleanup half neither checks for nor starts the teardown, so the
 * caller must run them in order. Service slots and singletons are tested for null first, so a step
 * whose provider is absent is skipped.
 */
#include "runtime/scene_teardown.h"

#include "core/log/report.h"
#include "core/log/report_once.h"
#include "core/startup/global_callbacks.h"
#include "core/threads/performance_counter.h"
#include "objects/delayed_call_scheduler.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/instance_id_map.h"
#include "objects/native_object.h"
#include "objects/object_destruction.h"
#include "objects/object_queries.h"
#include "objects/transform/transform.h"
#include "runtime/quality_settings.h"
#include "runtime/runtime_service_slots.h"
#include "runtime/scene_manager.h"

namespace {

constexpr int32_t PhysicsManagerSlot = 9;
// The delayed calls that run once the replaced scenes are gone.
constexpr uint32_t AfterSceneUnloadCallMask = 16;
// Pool frames a pooled render texture may stay unused at a scene change: none.
constexpr int32_t SceneChangeTextureAge = 0;

NativeObject* FindLive(int32_t instanceId)
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    return map != nullptr ? map->Find(instanceId) : nullptr;
}

bool IsRootEntity(const Entity& entity)
{
    const Transform* transform = entity.GetTransform();
    // An entity without a transform has no parent to be destroyed with, so it counts as a root.
    return transform == nullptr || transform->GetParent() == nullptr;
}

}  // namespace

bool IsKeptByEarlyTeardown(uint32_t handlingFlags)
{
    return (handlingFlags & NativeObject::HandlingKeptByEarlyTeardown) != 0;
}

void CollectSceneEntityIds(DynamicArray<int32_t>& out)
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    if (map == nullptr)
        return;
    // The walk only gathers ids, because destroying objects here could change the map while it is
    // being iterated.
    for (const auto& [instanceId, object] : map->Entries()) {
        if (!object->IsDerivedFrom(Entity::typeRecord) || object->IsPersistent() ||
            IsKeptByEarlyTeardown(object->GetHandlingFlags()))
            continue;
        out.PushBack(instanceId);
    }
}

void DestroySceneObjects()
{
    const RuntimeServiceSlots& slots = GetRuntimeServiceSlots();
    // This runs before the start time is read, so the logged duration excludes it.
    if (slots.FinishThreadGraphicsDevice != nullptr)
        slots.FinishThreadGraphicsDevice();
    const int64_t start = ReadPerformanceCounter();

    DynamicArray<int32_t> ids(Label68);
    CollectSceneEntityIds(ids);
    // Roots go first and take their hierarchies along. With ids 12 (a child) and 10 (its root), 12
    // is passed over, then 10 is destroyed.
    for (const int32_t instanceId : ids) {
        NativeObject* object = FindLive(instanceId);
        if (object != nullptr && object->IsDerivedFrom(Entity::typeRecord) &&
            IsRootEntity(*static_cast<Entity*>(object)))
            DestroyObjectChecked(object, false);
    }
    // The second pass catches what still resolves, such as an unmarked child under a surviving
    // root: the root was never collected, and the first pass skipped the child for having a
    // parent.
    for (const int32_t instanceId : ids) {
        if (NativeObject* object = FindLive(instanceId))
            DestroyObjectChecked(object, false);
    }
    ids.ClearAndFree();

    // Scene records are dropped only after their entities, and before the callbacks below, which
    // therefore run with both steps done.
    if (SceneManager* manager = SceneManager::Get())
        manager->DropLoadedScenes();
    GlobalCallbacks::Get().Invoke<GlobalList::SceneObjectsDestroyed>();

    // Nanoseconds divided by 1.0e6 give milliseconds: 2500000 is logged as 2.500.
    const double milliseconds = double(TicksToNanoseconds(ReadPerformanceCounter() - start)) / 1.0e6;
    LogInfo("Unloading the replaced scenes took %.3f ms", milliseconds);
}

void CleanupAfterSceneUnload()
{
    const RuntimeServiceSlots& slots = GetRuntimeServiceSlots();
    GlobalCallbacks::Get().Invoke<GlobalList::SceneCleanupBegins>();
    if (slots.AgeRenderTexturePool != nullptr)
        slots.AgeRenderTexturePool(SceneChangeTextureAge);
    if (slots.InvalidateGraphicsState != nullptr)
        slots.InvalidateGraphicsState();
    ReportOnce::Clear();
    if (const auto collect = GetRuntimeScriptSlots().CollectScriptGarbage)
        collect();
    if (slots.RefreshRenderRegistries != nullptr)
        slots.RefreshRenderRegistries();
    if (NativeObject* physics = GetGlobalManager(PhysicsManagerSlot))
        physics->OnLoaded(LoadMode::InPlace);
    if (DelayedCallScheduler* scheduler = DelayedCallScheduler::Get())
        scheduler->Run(AfterSceneUnloadCallMask);
    if (QualitySettings* quality = QualitySettings::Get())
        quality->ApplyLevel(-1, false);
}
