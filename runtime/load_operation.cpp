#include "runtime/load_operation.h"

#include <algorithm>

#include "objects/unreferenced_object_collector.h"
#include "runtime/background_job_worker.h"
#include "runtime/resource_path_index.h"
#include "runtime/runtime_service_slots.h"
#include "runtime/scene_manager.h"
#include "serialize/object_store.h"

// ---- LoadOperation ------------------------------------------------------------------------------

void LoadOperation::AddIdOnce(int32_t instanceId)
{
    if (std::find(ids.begin(), ids.end(), instanceId) == ids.end())
        ids.PushBack(instanceId);
}

void LoadOperation::PushPendingId(int32_t instanceId, void* userData)
{
    static_cast<IntegrationQueue*>(userData)->PushId(instanceId);
}

void LoadOperation::PublishProgress(NativeObject*, uintptr_t userData)
{
    auto* operation = reinterpret_cast<LoadOperation*>(userData);
    operation->progress.store(operation->loadingProgress);
}

void LoadOperation::LoadIds(float total)
{
    ObjectStore* store = ObjectStore::Get();
    if (store == nullptr)
        return;
    LoadProgress request;
    request.output = &loadingProgress;
    request.scale = LoadingFraction;
    request.total = total;
    request.callbacks.PushBack(
        LoadProgressCallback{&IntegrationQueue::OnObjectLoaded, reinterpret_cast<uintptr_t>(&queue)});
    request.callbacks.PushBack(LoadProgressCallback{&PublishProgress, reinterpret_cast<uintptr_t>(this)});
    store->LoadObjects(ids.Data(), ids.Size(), request);
}

void LoadOperation::Execute()
{
    const RuntimeServiceSlots& slots = GetRuntimeServiceSlots();
    if (slots.CountMaterialLoad != nullptr)
        slots.CountMaterialLoad();
    LoadIds(static_cast<float>(ids.Size()));
    if (ObjectStore* store = ObjectStore::Get())
        store->QueuePendingIntegrations(&PushPendingId, &queue);
    ids.ClearAndFree();
    progress = LoadingFraction;
}

bool LoadOperation::IntegrateQueued(int32_t budgetMs)
{
    if (!queue.Integrate(budgetMs))
        return false;
    const RuntimeServiceSlots& slots = GetRuntimeServiceSlots();
    return slots.IsMaterialJobManagerBusy == nullptr || !slots.IsMaterialJobManagerBusy();
}

bool LoadOperation::IntegrateStep(int32_t budgetMs)
{
    if (!IntegrateQueued(budgetMs))
        return false;
    if (!finishedOnce && GetState() == AsyncOperationState::Executed) {
        finishedOnce = true;
        return false;
    }
    if (GetState() == AsyncOperationState::Executed)
        progress = 1.0f;
    return true;
}

// ---- Loads by resource path ---------------------------------------------------------------------

LoadOperation* LoadResourcesAsync(std::string_view path)
{
    auto* operation = AsyncOperation::Create<LoadOperation>();
    // An empty slot 12 finds nothing: the load completes at once.
    if (ResourcePathIndex* index = ResourcePathIndex::Get()) {
        const auto range = path.empty() ? index->GetAll() : index->FindByPath(path);
        for (auto element = range.first; element != range.second; ++element)
            index->CollectDependencies(element->object.instanceId, operation->Ids());
    }
    if (operation->Ids().Empty()) {
        operation->CompleteImmediately();
        return operation;
    }
    GetBackgroundJobWorker().Enqueue(operation);
    return operation;
}

// ---- Small operations ---------------------------------------------------------------------------

bool UnloadSceneOperation::IntegrateStep(int32_t)
{
    if (SceneManager* manager = SceneManager::Get()) {
        if (Scene* scene = manager->FindSceneByHandle(handle)) {
            manager->UnloadScene(scene);
            manager->RemoveScene(scene);
        }
    }
    progress = 1.0f;
    handle = 0;
    return true;
}

UnloadUnusedOperation* UnloadUnusedOperation::Create(int32_t collectionMode)
{
    auto* operation = AsyncOperation::Create<UnloadUnusedOperation>(collectionMode);
    GetBackgroundJobWorker().Enqueue(operation);
    return operation;
}

bool UnloadUnusedOperation::IntegrateStep(int32_t)
{
    // The collector has a single kind of pass; the mode is kept for the callers that ask it.
    if (!collected)
        UnreferencedObjectCollector::Collect();
    collected = true;
    progress = 1.0f;
    return true;
}

bool ReleaseUnusedFilesOperation::IntegrateStep(int32_t)
{
    ObjectStore* store = ObjectStore::Get();
    if (store != nullptr && !released)
        store->CloseUnusedFiles();
    released = true;
    progress = 1.0f;
    return true;
}
