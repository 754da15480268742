#pragma once
// The operations that load objects on the background-job worker thread and integrate them on
// the main thread (LoadOperation, and the resource load filled from the resource path index),
// and the small operations of scene changes: unloading one scene, collecting unreferenced
// objects, closing the object store's unused files. Each is an AsyncOperation
// (runtime/async_operation.h) queued on the background-job worker.

#include <cstdint>
#include <string_view>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "runtime/async_operation.h"
#include "runtime/integration_queue.h"

class LoadOperation : public AsyncOperation {
public:
    // The share of the progress bar that reading takes; integration and activation the rest.
    static constexpr float LoadingFraction = 0.9f;
    static constexpr MemoryLabel IdListLabel = LabelJobs;

    LoadOperation() = default;

    // Worker thread: reads the ids in one batch, each object read entering the integration
    // queue (the assets by OnObjectLoaded, every other waiting object afterwards).
    void Execute() override;
    // Main thread: the integration within the budget. The first time it finishes while the
    // state is 1 it answers not finished once more, so that a completed integration always
    // spans one more call.
    bool IntegrateStep(int32_t budgetMs) override;
    CoreString Describe() const override { return CoreString("LoadOperation"); }

    // Appends the id unless the list holds it already.
    void AddIdOnce(int32_t instanceId);
    DynamicArray<int32_t>& Ids() { return ids; }
    IntegrationQueue& Queue() { return queue; }

protected:
    // The integration alone, without the extra call: true when both queues are empty and the
    // material job manager is idle.
    bool IntegrateQueued(int32_t budgetMs);
    // LoadOperation::Execute's batch: the progress request over the ids with the queue's
    // per-object callback, for a total of objects.
    void LoadIds(float total);
    static void PushPendingId(int32_t instanceId, void* userData);
    // The batch writes its progress into loadingProgress on the loading thread; after each
    // object read it is published to the progress that other threads read.
    static void PublishProgress(NativeObject* object, uintptr_t userData);

    DynamicArray<int32_t> ids{IdListLabel};
    IntegrationQueue queue;
    CoreString text;
    float loadingProgress = 0.0f;

private:
    bool finishedOnce = false;
};

// Builds a load of every resource under the path in the resource path index (every resource
// for an empty path), each with its dependencies, and queues it on the worker. When nothing is
// found, or no index is loaded, the operation completes at once and is never queued. The
// caller owns the returned reference.
LoadOperation* LoadResourcesAsync(std::string_view path);

// Unloads and removes the scene of a handle on the main thread.
class UnloadSceneOperation : public AsyncOperation {
public:
    explicit UnloadSceneOperation(int32_t sceneHandle) : handle(sceneHandle) {}
    bool IntegrateStep(int32_t budgetMs) override;
    CoreString Describe() const override { return CoreString("UnloadSceneOperation"); }

private:
    int32_t handle;
};

// One collection of unreferenced objects on the main thread.
class UnloadUnusedOperation : public AsyncOperation {
public:
    explicit UnloadUnusedOperation(int32_t collectionMode) : mode(collectionMode) {}
    // Makes the operation and queues it on the worker; the caller owns the returned reference.
    static UnloadUnusedOperation* Create(int32_t collectionMode);
    bool IntegrateStep(int32_t budgetMs) override;
    CoreString Describe() const override { return CoreString("UnloadUnusedOperation"); }
    int32_t Mode() const { return mode; }

private:
    int32_t mode;
    // The step may be called again before the worker's part is done: collect once.
    bool collected = false;
};

// Closes the object store's files that hold no loaded object.
class ReleaseUnusedFilesOperation : public AsyncOperation {
public:
    bool IntegrateStep(int32_t budgetMs) override;
    CoreString Describe() const override { return CoreString("ReleaseUnusedFilesOperation"); }

private:
    bool released = false;
};
