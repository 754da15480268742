#pragma once
// MaterialJobManager: the one threaded manager of generated materials. It copies a material's
// generator state into a job, runs batch links and generation runs on its own thread (the
// generator's workers calling back into it), and brings everything that touches engine objects
// back to the main thread as commands: applying finished jobs to their materials, uploading
// the images, waiting for the device after the last upload.
//
// A material's regeneration: QueueMaterial (the caller raised its pending-job count) -> an
// update request collected for one batch link (kind 8), a run of its job (kind 6) or a re-run
// of its package (kind 1) on the manager thread -> the job applied (kinds 9, 11), images
// posted (kind 12) or the count lowered (kind 14) on the main thread -> uploads in Update ->
// one fence after the last upload (kind 13) -> idle.
//
// Deliberate departures, each because a count stayed up or memory was lost:
// - a job that will not run (disabled, or quick while content plays) is applied and then also
//   lowers its material's count; so does a run that succeeded without images;
// - commands still queued when the manager is destroyed free the jobs, texts and pixels they
//   carry, without running;
// - a pending-job count never goes below 0.
//
// Threads: main-thread operations as marked; the rest on the manager thread or the generator's
// workers. The singleton is created and destroyed on the main thread.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "core/memory/stl_allocator.h"
#include "graphics/generated/material_job_host.h"
#include "graphics/generated/material_job_progress.h"
#include "graphics/generated/material_job_queues.h"
#include "graphics/generated/output_record.h"
#include "platform/generator/generator_library.h"

class GeneratorState;
struct LinkedPackage;

// The command kinds of the manager's queues.
namespace MaterialJobKind {
constexpr int32_t Link = 0;            // main: {key, id} joins the dependency map
constexpr int32_t RerunPackage = 1;    // manager: {package, job}
constexpr int32_t Error = 2;           // main: {owner id, code, text}
constexpr int32_t ProcessRequests = 3; // manager
constexpr int32_t Accept = 5;          // manager
constexpr int32_t RunJob = 6;          // manager: {material id, job}
constexpr int32_t Requeue = 7;         // main: {owner id}
constexpr int32_t CollectRequest = 8;  // manager: {material id, job}
constexpr int32_t ApplyAndQueue = 9;   // main: {job}
constexpr int32_t FreeObject = 10;     // manager: {generator object}
constexpr int32_t Apply = 11;          // main: {job}
constexpr int32_t Result = 12;         // main: {owner id, texture id, pixels, packed image fields}
constexpr int32_t FenceWait = 13;      // manager: {fence group, fence version}
constexpr int32_t JobDone = 14;        // main: {owner id}
}  // namespace MaterialJobKind

class MaterialJobManager {
public:
    // Materials whose images are uploaded in one main-thread step.
    static constexpr uint32_t UploadsPerStep = 8;
    // The pause of the wait loops.
    static constexpr double WaitInterval = 0.001;
    // The colour an unreadable texture gives an image input: opaque red.
    static constexpr uint8_t ReadbackFillRed = 255;
    // How long WaitForMaterial waits before it says so once (debug builds).
    static constexpr double LongWaitSeconds = 5.0;

    using ImageMap = std::map<uint32_t, GeneratorImage, std::less<uint32_t>,
                              StlAllocator<std::pair<const uint32_t, GeneratorImage>, Label77>>;
    using OutputTable = std::map<uint32_t, OutputRecord, std::less<uint32_t>,
                                 StlAllocator<std::pair<const uint32_t, OutputRecord>, Label77>>;

    // The singleton (label 77); Create fills the runtime's job-step slots and the linked
    // package's release slots, DestroyInstance empties them. Get answers null without one.
    static MaterialJobManager* Create(MaterialJobHost& host);
    static void DestroyInstance();
    static MaterialJobManager* Get();

    explicit MaterialJobManager(MaterialJobHost& host);
    ~MaterialJobManager();
    MaterialJobManager(const MaterialJobManager&) = delete;
    MaterialJobManager& operator=(const MaterialJobManager&) = delete;

    // ---- Main thread ----
    void QueueMaterial(MaterialJobMaterial& material, bool immediate);
    // True when a request for the material was already queued.
    bool RequestUpdate(MaterialJobMaterial& material);
    void CancelPending();
    // Lists an animated material (flag 0x4) once; its position, or -1 when it is not animated.
    int32_t AddAnimated(MaterialJobMaterial& material);
    void FreeGeneratorObject(GeneratorHandle object);
    void Update(bool waiting);
    bool IsBusy() const;
    void WaitForIdle(MaterialJobProgress* progress);
    void WaitForMaterial(MaterialJobMaterial& material);
    void SetThreadMode(int32_t mode);
    void TouchDependents(uintptr_t key);
    void UnlinkDependent(uintptr_t key, uint32_t id);
    // The asynchronous loader starts a load operation.
    void CountLoad() { loadEpoch.fetch_add(1, std::memory_order_relaxed); }
    int32_t LoadEpoch() const { return loadEpoch.load(std::memory_order_relaxed); }

    // ---- Any thread ----
    // The package is gone: its dependents are forgotten and it stops being the active context.
    void ForgetResult(LinkedPackage* package);

    // ---- Manager thread and generator workers ----
    void PostLinkCommand(uintptr_t key, uint32_t id);
    void PostError(const char* text, int32_t ownerId, int32_t code);
    // Blocks until the main thread has read the texture into image.
    void RequestReadback(GeneratorState& job, uint32_t textureId, ImageBuffer& image);
    // The running job's images become a copy of images (a cache load).
    void SetCachedImages(const ImageMap& images);
    // The running job's images (texture id -> image), for the cache store after the run's
    // workers are done; the manager keeps ownership.
    const ImageMap& RunImages() const { return currentOutputs; }
    void SetActiveContext(LinkedPackage* package);
    void ConfigureContext(LinkedPackage& package, bool foreground, bool raise);
    // The running job's output table: runtime output id -> its output record.
    OutputTable& OutputDescriptors() { return outputDescriptors; }
    GeneratorHandle Context() const { return generatorContext; }
    GeneratorState* CurrentJob() const { return currentJob.load(); }

    // ---- Inspection ----
    int32_t QueuedCommands() const { return queues.QueuedCommands(); }
    int32_t PendingUploads() const { return pendingUploads.load(); }
    int32_t PendingFences() const { return pendingFences.load(); }
    int32_t CollectedRequests() const { return collectedRequests.load(); }
    int32_t ThreadMode() const { return threadMode; }
    bool Accepting() const { return accepting.load() != 0; }
    size_t AnimatedCount() const { return animated.size(); }
    bool HasDependent(uintptr_t key, uint32_t id);
    Thread& ManagerThread() { return queues.ManagerThread(); }

private:
    struct ImageResult {
        uint32_t textureId = 0;
        GeneratorImage image;
    };
    using ImageResultList = std::vector<ImageResult, StlAllocator<ImageResult, Label77>>;

    static void RunOnManager(void* userData, const MaterialJobCommand& command);
    static void RunOnMain(void* userData, const MaterialJobCommand& command);
    static void ServeReadback(void* userData, const MaterialJobReadback& request);
    static void FreeUnrun(void* userData, const MaterialJobCommand& command);
    void RunCommand(const MaterialJobCommand& command);

    GeneratorState* MakeJob(MaterialJobMaterial& material);
    void FillJob(GeneratorState& job, MaterialJobMaterial& material);
    void PostToManager(int32_t kind, uintptr_t a = 0, uintptr_t b = 0);
    void PostToMainLocked(int32_t kind, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0, uintptr_t d = 0);
    void ProcessRequests();
    void RunJob(GeneratorState* job);
    MaterialJobMaterial* ApplyJob(GeneratorState* job);
    void LowerPendingJobs(int32_t ownerId);
    void UpdateAnimated();
    void UploadResults();
    void ApplyConfiguration(LinkedPackage& package, bool foreground);

    static int32_t OnOutputRequest(void* userData, GeneratorHandle instance, const void* request);
    static void OnRaisePriority(void* userData, GeneratorHandle instance);
    static void* OnAllocate(void* userData, size_t size, size_t alignment);
    static void OnFree(void* userData, void* pointer);
    static void OnImageRequest(void* userData, GeneratorHandle instance, int32_t inputIndex, const uint8_t* request);

    MaterialJobHost& host;
    GeneratorHandle generatorContext = nullptr;
    std::atomic<int32_t> loadEpoch{0};
    OutputTable outputDescriptors;
    std::atomic<int32_t> newRequests{0};
    std::vector<GeneratorState*, StlAllocator<GeneratorState*, Label77>> requests;
    std::atomic<int32_t> collectedRequests{0};
    std::atomic<GeneratorState*> currentJob{nullptr};
    std::mutex currentOutputsLock;  // the generator's workers answer outputs at once
    ImageMap currentOutputs;
    std::map<int32_t, ImageResultList, std::less<int32_t>, StlAllocator<std::pair<const int32_t, ImageResultList>, Label77>>
        imageResults;
    std::atomic<int32_t> pendingUploads{0};
    std::atomic<int32_t> pendingFences{0};
    std::atomic<int32_t> accepting{1};
    std::vector<uint32_t, StlAllocator<uint32_t, Label77>> animated;
    std::atomic<LinkedPackage*> activeContext{nullptr};
    int32_t threadMode = 1;
    uint8_t waiting = 0;
    std::mutex dependencyLock;  // a package's last release may come from the manager thread
    std::map<uintptr_t, std::set<uint32_t>, std::less<uintptr_t>,
             StlAllocator<std::pair<const uintptr_t, std::set<uint32_t>>, Label77>>
        dependencies;
    MaterialJobQueues queues;
};
