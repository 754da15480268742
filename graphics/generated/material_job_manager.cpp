/*
 * Moves generated materials through linking, generation and upload, split between the main thread
 * and one manager thread. The main thread copies a material's state into a job and posts it; the
 * manager thread links the collected jobs as a batch or runs a single one, and posts the job and
 * its images back. The main thread then applies the job to the material and uploads the images in
 * small steps. Commands own the jobs, texts and pixels they carry until they run or are drained. A
 * material's PendingJobs count and the manager's own counters tell waiters when work has ended, so
 * each path that drops a job must also lower the count.
 */
#include "graphics/generated/material_job_manager.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/memory/memory_manager.h"
#include "core/services/system_info.h"
#include "core/startup/global_run_flag.h"
#include "core/threads/sleep.h"
#include "core/threads/thread_identity.h"
#include "graphics/generated/batch_link.h"
#include "graphics/generated/generator_state.h"
#include "graphics/generated/image_request.h"
#include "graphics/generated/worker_configuration.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/image_buffer.h"
#include "runtime/runtime_service_slots.h"

namespace {

// The slot lambdas below use this pointer without a null check, so it must stay set for as long as
// the slots are filled.
MaterialJobManager* instance = nullptr;

// The image fields of a result command's fourth word.
uintptr_t PackImage(const GeneratorImage& image)
{
    // Width takes bits 0 to 15, height 16 to 31, then one byte each for format, flags, mip count
    // and reserved; this needs a 64-bit word. A 256 by 128 image has 0x00800100 in its low half.
    return uintptr_t(image.width) | uintptr_t(image.height) << 16 | uintptr_t(image.format) << 32 |
           uintptr_t(image.flags) << 40 | uintptr_t(image.mipCount) << 48 | uintptr_t(image.reserved) << 56;
}

// Reverses PackImage: each cast cuts the shifted word down to its own field. The pixels travel in
// a separate word, and owning them passes to whoever receives the image.
GeneratorImage UnpackImage(uintptr_t pixels, uintptr_t packed)
{
    GeneratorImage image;
    image.pixels = reinterpret_cast<void*>(pixels);
    image.width = uint16_t(packed);
    image.height = uint16_t(packed >> 16);
    image.format = uint8_t(packed >> 32);
    image.flags = uint8_t(packed >> 40);
    image.mipCount = uint8_t(packed >> 48);
    image.reserved = uint8_t(packed >> 56);
    return image;
}

GeneratorState* JobOf(uintptr_t word) { return reinterpret_cast<GeneratorState*>(word); }

// Also gives back the package reference that the job copy holds, which may be the last one and so
// free the package.
void DestroyJob(GeneratorState* job) { DeleteLabelled(job, Label77); }

// Scheduled only for the fence that comes with it.
void NoDeviceWork(void*) {}

bool IsQuickMode(int32_t mode) { return mode == 0 || mode == 5; }

// The system information slot goes first; hardware_concurrency is the fallback and may answer 0
// when the count is unknown.
int32_t ProcessorCount()
{
    if (auto count = GetSystemInfoSlots().processorCount)
        return count();
    return int32_t(std::thread::hardware_concurrency());
}

// Null becomes an empty string, so the receiver can always read and free the copy. It belongs to
// the caller and goes back through MemFree with Label77.
char* CopyText(const char* text)
{
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    auto* copy = static_cast<char*>(MemAlloc(length + 1, 16, Label77, 0));
    if (length != 0)
        std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

}  // namespace

// ==== Singleton ====

MaterialJobManager* MaterialJobManager::Create(MaterialJobHost& host)
{
    // A second call returns the existing manager and ignores its host argument.
    if (instance != nullptr)
        return instance;
    instance = NewLabelled<MaterialJobManager>(Label77, host);
    RuntimeServiceSlots& slots = GetRuntimeServiceSlots();
    slots.CountMaterialLoad = [] { instance->CountLoad(); };
    slots.IsMaterialJobManagerBusy = [] { return instance->IsBusy(); };
    slots.RunMaterialJobStep = [](uint32_t flags) { instance->Update(flags != 0); };
    LinkedPackage::forgetResult = [](LinkedPackage* package) { instance->ForgetResult(package); };
    LinkedPackage::freeGeneratorObject = [](GeneratorHandle object) { instance->FreeGeneratorObject(object); };
    return instance;
}

// The slots are emptied before the manager is deleted, so that no call through them reaches a
// half-destroyed object. Get() still returns the manager while its destructor runs.
void MaterialJobManager::DestroyInstance()
{
    if (instance == nullptr)
        return;
    RuntimeServiceSlots& slots = GetRuntimeServiceSlots();
    slots.CountMaterialLoad = nullptr;
    slots.IsMaterialJobManagerBusy = nullptr;
    slots.RunMaterialJobStep = nullptr;
    // Packages released while the manager goes down free their instances at once.
    LinkedPackage::forgetResult = nullptr;
    LinkedPackage::freeGeneratorObject = nullptr;
    MaterialJobManager* dying = instance;
    DeleteLabelled(dying, Label77);
    instance = nullptr;
}

MaterialJobManager* MaterialJobManager::Get() { return instance; }

// ==== Construction ====

MaterialJobManager::MaterialJobManager(MaterialJobHost& host)
    : host(host), queues(MaterialJobQueueHandlers{&RunOnManager, &RunOnMain, &ServeReadback, this})
{
    // A failed creation leaves the context null and is only reported; the job thread starts all
    // the same. The callbacks are set before Start, so the first command already finds them in
    // place.
    if (GeneratorContext::Create(&generatorContext, this, GeneratorContextVersion, 0) != GeneratorOk) {
        ReportAt("The generated-material job manager could not create its generator context", ReportMode::Error);
        generatorContext = nullptr;
    } else {
        GeneratorContext::SetCallback(generatorContext, GeneratorCallbacks::Allocate,
                                      reinterpret_cast<GeneratorCallback>(&OnAllocate));
        GeneratorContext::SetCallback(generatorContext, GeneratorCallbacks::Free,
                                      reinterpret_cast<GeneratorCallback>(&OnFree));
        GeneratorContext::SetCallback(generatorContext, GeneratorCallbacks::ImageRequest,
                                      reinterpret_cast<GeneratorCallback>(&OnImageRequest));
        GeneratorContext::SetCallback(generatorContext, GeneratorCallbacks::RaisePriority,
                                      reinterpret_cast<GeneratorCallback>(&OnRaisePriority));
        GeneratorContext::SetCallback(generatorContext, GeneratorCallbacks::OutputRequest,
                                      reinterpret_cast<GeneratorCallback>(&OnOutputRequest));
    }
    if (!queues.Start(0))
        ReportAt("The generated-material job thread could not be started", ReportMode::Error);
}

MaterialJobManager::~MaterialJobManager()
{
    // The queues stop before anything is freed, since their commands use the containers cleared
    // below. Commands that never ran are then drained, because they still own jobs, texts and
    // pixels.
    queues.Stop();
    queues.DrainUnrun(&FreeUnrun, this);
    {
        std::lock_guard<std::mutex> guard(dependencyLock);
        dependencies.clear();
    }
    for (GeneratorState* job : requests)
        DestroyJob(job);
    requests.clear();
    for (auto& entry : imageResults) {
        for (ImageResult& result : entry.second)
            MemFree(result.image.pixels, Label77);
    }
    imageResults.clear();
    for (auto& entry : currentOutputs)
        MemFree(entry.second.pixels, Label77);
    currentOutputs.clear();
    outputDescriptors.clear();
    activeContext.store(nullptr);
    // The context goes last, after the jobs above have given back their package references.
    if (generatorContext != nullptr)
        GeneratorContext::Destroy(generatorContext);
}

// Frees what a command owns without running it. The job sits in word 1 where word 0 is a search
// key, and in word 0 for the apply kinds. A new kind that carries memory needs a case here, or the
// memory leaks at shutdown; kinds that carry only ids, keys or fences fall to the default.
void MaterialJobManager::FreeUnrun(void*, const MaterialJobCommand& command)
{
    switch (command.kind) {
    case MaterialJobKind::RerunPackage:
    case MaterialJobKind::RunJob:
    case MaterialJobKind::CollectRequest:
        DestroyJob(JobOf(command.words[1]));
        break;
    case MaterialJobKind::ApplyAndQueue:
    case MaterialJobKind::Apply:
        DestroyJob(JobOf(command.words[0]));
        break;
    case MaterialJobKind::Error:
        MemFree(reinterpret_cast<char*>(command.words[2]), Label77);
        break;
    case MaterialJobKind::Result:
        MemFree(reinterpret_cast<void*>(command.words[2]), Label77);
        break;
    case MaterialJobKind::FreeObject:
        GeneratorObject::Free(reinterpret_cast<GeneratorHandle>(command.words[0]));
        break;
    default:
        break;
    }
}

// ==== Jobs ====

void MaterialJobManager::FillJob(GeneratorState& job, MaterialJobMaterial& material)
{
    // The whole state is copied, then the enabled bytes are set on the copy alone. QueueMaterial
    // also calls this on a job that is already queued, which brings it up to date in place.
    job = material.State();
    for (OutputRecord& output : job.outputs)
        output.enabled = material.HasLiveOutput(output.textureId) ? 1 : 0;
}

GeneratorState* MaterialJobManager::MakeJob(MaterialJobMaterial& material)
{
    auto* job = NewLabelled<GeneratorState>(Label77);
    FillJob(*job, material);
    return job;
}

// Word 0 serves as the key by which FindQueuedForManager looks for a queued command of the same
// kind, so a kind that should merge must put its id or package there.
void MaterialJobManager::PostToManager(int32_t kind, uintptr_t a, uintptr_t b)
{
    MaterialJobCommand command;
    command.kind = kind;
    command.words[0] = a;
    command.words[1] = b;
    queues.PostToManager(command);
}

// The caller must hold the main queue lock. Commands appended under one lock reach the main thread
// together and in order, with none from another thread in between.
void MaterialJobManager::PostToMainLocked(int32_t kind, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d)
{
    MaterialJobCommand command;
    command.kind = kind;
    command.words[0] = a;
    command.words[1] = b;
    command.words[2] = c;
    command.words[3] = d;
    queues.AppendToMainQueue(command);
}

void MaterialJobManager::LowerPendingJobs(int32_t ownerId)
{
    MaterialJobMaterial* material = host.ResolveMaterial(ownerId);
    if (material == nullptr)
        return;
    std::atomic<int32_t>& pending = material->PendingJobs();
    int32_t count = pending.load();
    // A failed exchange reloads count, so the loop tries again with the current value and stops at
    // zero instead of going negative. A material that no longer exists takes its count with it.
    while (count > 0 && !pending.compare_exchange_weak(count, count - 1)) {
    }
}

// ==== Main thread ====

void MaterialJobManager::QueueMaterial(MaterialJobMaterial& material, bool immediate)
{
    GeneratorState& state = material.State();
    if ((state.flags & GeneratorStateFlags::Failed) != 0)
        return;
    if ((state.flags & GeneratorStateFlags::Released) != 0)
        material.ThrowIfReleased("QueueMaterial");

    if (state.package == nullptr) {
        const bool running = GetGlobalFlag();
        // Must come before RequestUpdate, which copies the state: ProcessRequests reads the flag
        // from the copy and then queues the material for a run instead of only applying it.
        if (running && IsQuickMode(state.generationMode))
            state.flags |= GeneratorStateFlags::Quick;
        // True means a request was already waiting, so this call adds no job and gives back its
        // count. With two requests counted, 2 falls to 1, which the single job lowers later. Mode
        // 3 keeps the count while the global flag is set.
        if (RequestUpdate(material) && !(running && state.generationMode == 3))
            LowerPendingJobs(material.InstanceId());
        return;
    }

    if (immediate) {
        LinkedPackage* package = state.package;
        // Materials registered under this instance take up their changes first, so that the rerun
        // starts from refreshed states.
        TouchDependents(reinterpret_cast<uintptr_t>(package->instance));
        if (queues.FindQueuedForManager(MaterialJobKind::RerunPackage, reinterpret_cast<uintptr_t>(package)) != nullptr)
            return;
        // The job copy is carried for its package reference, which keeps the package alive until
        // the manager thread has run the command.
        PostToManager(MaterialJobKind::RerunPackage, reinterpret_cast<uintptr_t>(package),
                      reinterpret_cast<uintptr_t>(MakeJob(material)));
        return;
    }

    // A job that has not started is refilled with the latest state instead of queuing a second
    // one. Two jobs for one material would compute the same outputs twice; the merged request
    // gives its count back.
    if (MaterialJobCommand* queued = queues.FindQueuedForManager(MaterialJobKind::RunJob, uintptr_t(material.InstanceId()))) {
        FillJob(*JobOf(queued->words[1]), material);
        LowerPendingJobs(material.InstanceId());
        return;
    }
    PostToManager(MaterialJobKind::RunJob, uintptr_t(material.InstanceId()), reinterpret_cast<uintptr_t>(MakeJob(material)));
}

// Answers true only when a request for the material was already queued. False covers both a newly
// posted request and a material that is failed or already linked, so it does not mean failure.
bool MaterialJobManager::RequestUpdate(MaterialJobMaterial& material)
{
    const GeneratorState& state = material.State();
    if ((state.flags & GeneratorStateFlags::Failed) != 0 || state.package != nullptr)
        return false;
    if (queues.FindQueuedForManager(MaterialJobKind::CollectRequest, uintptr_t(material.InstanceId())) != nullptr)
        return true;
    PostToManager(MaterialJobKind::CollectRequest, uintptr_t(material.InstanceId()),
                  reinterpret_cast<uintptr_t>(MakeJob(material)));
    // Update turns any number of new requests into a single ProcessRequests command, so they are
    // linked as one batch.
    newRequests.fetch_add(1);
    return false;
}

void MaterialJobManager::CancelPending()
{
    // Jobs are refused from here until the Accept command runs behind them. With jobs A and B
    // queued, then Accept, then job C, the manager thread drops A and B if they have not started,
    // and runs C.
    accepting.exchange(0);
    PostToManager(MaterialJobKind::Accept);
}

// Adding an id twice returns its existing index, and a material without the Animated flag gets -1.
// An index holds only until UpdateAnimated erases an earlier entry.
int32_t MaterialJobManager::AddAnimated(MaterialJobMaterial& material)
{
    if ((material.State().flags & GeneratorStateFlags::Animated) == 0)
        return -1;
    const uint32_t id = uint32_t(material.InstanceId());
    for (size_t index = 0; index < animated.size(); ++index) {
        if (animated[index] == id)
            return int32_t(index);
    }
    animated.push_back(id);
    return int32_t(animated.size() - 1);
}

void MaterialJobManager::FreeGeneratorObject(GeneratorHandle object)
{
    if (object == nullptr)
        return;
    // While the manager thread is working through its buffer, the main thread queues the object
    // behind the posted commands instead of freeing it beside them. A call from another thread
    // frees at once.
    if (CurrentThreadIsMainThread() && queues.BackBufferBusy()) {
        PostToManager(MaterialJobKind::FreeObject, reinterpret_cast<uintptr_t>(object));
        return;
    }
    GeneratorObject::Free(object);
}

void MaterialJobManager::Update(bool waitingArgument)
{
    // Posted before the front buffer is handed over, so that it can travel behind the
    // CollectRequest commands it has to process.
    if (newRequests.exchange(0) > 0)
        PostToManager(MaterialJobKind::ProcessRequests);
    // Running the main queue first fills imageResults, so images that have just arrived can be
    // uploaded at the end of this same step.
    queues.RunMainQueueIfFree();
    queues.HandOverFront();
    queues.ServeReadback();
    // Animated materials would keep adding jobs, and a wait might then never end, so they pause
    // while one is in progress.
    if (waiting == 0 && !waitingArgument && GetGlobalFlag())
        UpdateAnimated();
    UploadResults();
}

void MaterialJobManager::UpdateAnimated()
{
    const float time = float(host.CurrentTime());
    // The index stays put after an erase because the next id moves into its place: with ids 4, 9,
    // 7 and 9 gone, index 1 reads 7 next.
    for (size_t index = 0; index < animated.size();) {
        if (MaterialJobMaterial* material = host.ResolveMaterial(int32_t(animated[index]))) {
            material->UpdateForTime(time);
            ++index;
        } else {
            animated.erase(animated.begin() + ptrdiff_t(index));
        }
    }
}

void MaterialJobManager::UploadResults()
{
    uint32_t handled = 0;
    // The limit counts materials, not images: all the images of one entry go up in the same step,
    // and the remaining entries wait for later steps.
    while (handled < UploadsPerStep && !imageResults.empty()) {
        auto entry = imageResults.begin();
        ImageResultList& results = entry->second;
        if (MaterialJobMaterial* material = host.ResolveMaterial(entry->first)) {
            for (ImageResult& result : results) {
                // The answer is not looked at: the pixels are freed and the upload is counted as
                // done even when the texture is gone.
                host.UploadResult(result.textureId, result.image);
                MemFree(result.image.pixels, Label77);
                result.image.pixels = nullptr;
                pendingUploads.fetch_sub(1);
            }
            // The package keeps nothing per upload; the flag only says the first uploads
            // since the link are done.
            material->State().flags &= ~GeneratorStateFlags::Attached;
            // The images share one count, so it falls once for the entry and not once for each
            // image.
            LowerPendingJobs(entry->first);
        } else {
            for (ImageResult& result : results)
                MemFree(result.image.pixels, Label77);
            // The images of a vanished material still counted as pending; without this IsBusy
            // would stay true for ever.
            pendingUploads.fetch_sub(int32_t(results.size()));
        }
        imageResults.erase(entry);
        ++handled;
    }
    if (handled != 0 && pendingUploads.load() == 0) {
        // The uploads went through the device on this thread; the fence is the device's job
        // fence after them, which the manager thread waits for before it counts the work done.
        pendingFences.fetch_add(1);
        JobFence fence;
        if (HasGraphicsDevice()) {
            if (GraphicsDevice* device = GetThreadOrRealGraphicsDevice())
                fence = device->ScheduleJob(&NoDeviceWork, nullptr, JobFence{});
        }
        // The fence is split into its group pointer and version, and RunCommand puts it together
        // again on the manager thread. Without a device the default fence is sent.
        PostToManager(MaterialJobKind::FenceWait, reinterpret_cast<uintptr_t>(fence.group), fence.version);
    }
}

bool MaterialJobManager::IsBusy() const
{
    // Work passes from one counter to the next: a Result command raises pendingUploads before its
    // own queue count falls, so the handover does not look idle.
    return queues.QueuedCommands() > 0 || pendingUploads.load() > 0 || pendingFences.load() > 0;
}

void MaterialJobManager::WaitForIdle(MaterialJobProgress* progress)
{
    waiting = 1;
    MaterialJobProgressTracker tracker(progress, collectedRequests.load());
    while (IsBusy()) {
        // On the main thread the wait has to drive the manager itself, since applies, read-backs
        // and uploads happen only there. Sleeping alone would leave the manager thread's work
        // uncollected.
        if (CurrentThreadIsMainThread())
            Update(false);
        tracker.Step(collectedRequests.load());
        SleepSeconds(WaitInterval);
    }
    waiting = 0;
}

// Waits for one material's count only, so other materials may still have work when it returns. It
// ends only if each counted request is lowered somewhere: by an upload, a JobDone or a merge.
void MaterialJobManager::WaitForMaterial(MaterialJobMaterial& material)
{
    waiting = 1;
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    while (material.PendingJobs().load() != 0) {
        if (CurrentThreadIsMainThread())
            Update(false);
        SleepSeconds(WaitInterval);
#ifndef NDEBUG
        const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
        // Debug builds warn once per wait and then go on waiting; this is not a timeout.
        if (!told && waited.count() > LongWaitSeconds) {
            told = true;
            const std::string message = std::string("Still waiting for the generated material '") +
                                        material.MaterialName() + "' with " +
                                        std::to_string(material.PendingJobs().load()) + " pending jobs";
            ReportAt(message.c_str(), ReportMode::Warning, material.InstanceId());
        }
#else
        (void)start;
        (void)told;
#endif
    }
    waiting = 0;
}

void MaterialJobManager::SetThreadMode(int32_t mode)
{
    // Used the next time a configuration block is built; packages already configured keep their
    // settings until then. Modes 2 and 3 raise the thread to priority 2, and other modes put it
    // back to 0.
    threadMode = mode;
    queues.ManagerThread().SetPriority(mode == 2 || mode == 3 ? 2 : 0);
}

void MaterialJobManager::TouchDependents(uintptr_t key)
{
    std::vector<uint32_t> ids;
    {
        std::lock_guard<std::mutex> guard(dependencyLock);
        auto found = dependencies.find(key);
        if (found == dependencies.end())
            return;
        // The ids are copied so that the lock is free during the refresh. std::mutex is not
        // recursive, so a refresh that came back to the dependency methods would otherwise
        // deadlock.
        ids.assign(found->second.begin(), found->second.end());
    }
    for (const uint32_t id : ids) {
        if (MaterialJobMaterial* material = host.ResolveMaterial(int32_t(id)))
            material->RefreshGeneratorState();
    }
}

// The key's set stays in the map even when its last id goes; ForgetResult removes the whole entry.
void MaterialJobManager::UnlinkDependent(uintptr_t key, uint32_t id)
{
    std::lock_guard<std::mutex> guard(dependencyLock);
    auto found = dependencies.find(key);
    if (found != dependencies.end())
        found->second.erase(id);
}

bool MaterialJobManager::HasDependent(uintptr_t key, uint32_t id)
{
    std::lock_guard<std::mutex> guard(dependencyLock);
    auto found = dependencies.find(key);
    return found != dependencies.end() && found->second.count(id) != 0;
}

// Must run while package->instance still holds the handle, because that handle is the key of the
// dependency entry.
void MaterialJobManager::ForgetResult(LinkedPackage* package)
{
    if (package == nullptr)
        return;
    {
        std::lock_guard<std::mutex> guard(dependencyLock);
        dependencies.erase(reinterpret_cast<uintptr_t>(package->instance));
    }
    LinkedPackage* expected = package;
    // Clears the slot only if this package is still the active one; a package that has become
    // active since is left alone.
    activeContext.compare_exchange_strong(expected, nullptr);
}

// ==== Commands ====

void MaterialJobManager::RunOnManager(void* userData, const MaterialJobCommand& command)
{
    static_cast<MaterialJobManager*>(userData)->RunCommand(command);
}

// Both queues end in the same switch, so the queue a command is posted to decides its thread.
// Posting a kind to the other queue would touch unlocked members such as requests or imageResults
// from the wrong thread.
void MaterialJobManager::RunOnMain(void* userData, const MaterialJobCommand& command)
{
    static_cast<MaterialJobManager*>(userData)->RunCommand(command);
}

void MaterialJobManager::RunCommand(const MaterialJobCommand& command)
{
    const uintptr_t* words = command.words;
    switch (command.kind) {
    case MaterialJobKind::Link: {
        std::lock_guard<std::mutex> guard(dependencyLock);
        dependencies[words[0]].insert(uint32_t(words[1]));
        break;
    }
    case MaterialJobKind::RerunPackage: {
        GeneratorState* job = JobOf(words[1]);
        // Reconfigures the package at its background level and starts it. The job is destroyed
        // only afterwards, as it may hold the last package reference.
        if (job->package != nullptr)
            ConfigureContext(*job->package, false, false);
        DestroyJob(job);
        break;
    }
    case MaterialJobKind::Error: {
        const int32_t ownerId = int32_t(words[0]);
        auto* text = reinterpret_cast<char*>(words[2]);
        // The material may have gone since the error was posted, so the message must do without
        // its name.
        MaterialJobMaterial* owner = host.ResolveMaterial(ownerId);
        const std::string message = std::string("Generator: ") + text + " (material '" +
                                    (owner != nullptr ? owner->MaterialName() : "<gone>") + "', code " +
                                    std::to_string(int32_t(words[1])) + ")";
        ReportAt(message.c_str(), ReportMode::Error, ownerId);
        MemFree(text, Label77);
        break;
    }
    case MaterialJobKind::ProcessRequests:
        ProcessRequests();
        break;
    case MaterialJobKind::Accept:
        accepting.exchange(1);
        break;
    case MaterialJobKind::RunJob:
        RunJob(JobOf(words[1]));
        break;
    case MaterialJobKind::Requeue:
        // Asks for an immediate queue, which leads to a RerunPackage command for the material's
        // package.
        if (MaterialJobMaterial* material = host.ResolveMaterial(int32_t(words[0])))
            QueueMaterial(*material, true);
        break;
    case MaterialJobKind::CollectRequest:
        // The request list now owns the job, until ProcessRequests posts it back to the main
        // thread.
        requests.push_back(JobOf(words[1]));
        collectedRequests.store(int32_t(requests.size()));
        break;
    case MaterialJobKind::ApplyAndQueue:
        if (MaterialJobMaterial* material = ApplyJob(JobOf(words[0])))
            QueueMaterial(*material, false);
        break;
    case MaterialJobKind::FreeObject:
        GeneratorObject::Free(reinterpret_cast<GeneratorHandle>(words[0]));
        break;
    case MaterialJobKind::Apply:
        ApplyJob(JobOf(words[0]));
        break;
    case MaterialJobKind::Result: {
        ImageResult result;
        result.textureId = uint32_t(words[1]);
        result.image = UnpackImage(words[2], words[3]);
        // Owning the pixels passes to imageResults; UploadResults frees them whether or not the
        // material still exists.
        imageResults[int32_t(words[0])].push_back(result);
        pendingUploads.fetch_add(1);
        break;
    }
    case MaterialJobKind::FenceWait: {
        const JobFence fence{reinterpret_cast<JobGroup*>(words[0]), uint32_t(words[1])};
        // Holds up the commands behind it until the device has passed the uploads. IsBusy stays
        // true meanwhile through pendingFences.
        while (!fence.IsDone())
            SleepSeconds(WaitInterval);
        pendingFences.fetch_sub(1);
        break;
    }
    case MaterialJobKind::JobDone:
        LowerPendingJobs(int32_t(words[0]));
        break;
    default:
        break;
    }
}

// Links all collected jobs in one call, then sends each back either to be applied only or to be
// applied and queued for a run. The main queue stays locked throughout, so the main thread sees
// the batch as a whole.
void MaterialJobManager::ProcessRequests()
{
    if (requests.empty())
        return;
    GeneratorStateBatch batch(requests.begin(), requests.end());
    LinkGeneratedMaterials(batch, generatorContext);
    const bool running = GetGlobalFlag();
    bool slowApplied = false;
    int32_t lastOwner = 0;
    queues.LockMainQueue();
    for (GeneratorState* job : requests) {
        const bool quick = IsQuickMode(job->generationMode);
        // With the global flag set, a mode 0 job is only applied, but the same job with the Quick
        // flag also gets a run. Failed wins over both, as a failed material has nothing to run.
        // With the flag clear, other jobs are queued.
        bool apply = running && quick;
        if ((job->flags & GeneratorStateFlags::Failed) != 0)
            apply = true;
        else if ((job->flags & GeneratorStateFlags::Quick) != 0)
            apply = false;
        const int32_t ownerId = job->ownerId;
        lastOwner = ownerId;
        if (apply) {
            // The job will not run: its material's count falls with the apply.
            PostToMainLocked(MaterialJobKind::Apply, reinterpret_cast<uintptr_t>(job));
            PostToMainLocked(MaterialJobKind::JobDone, uintptr_t(ownerId));
        } else {
            PostToMainLocked(MaterialJobKind::ApplyAndQueue, reinterpret_cast<uintptr_t>(job));
            slowApplied = slowApplied || !quick;
        }
    }
    // One Requeue serves the batch and stands behind the applies, so the individual jobs are
    // posted before the package is rerun.
    if (slowApplied)
        PostToMainLocked(MaterialJobKind::Requeue, uintptr_t(lastOwner));
    queues.UnlockMainQueue();
    // Drops the pointers only; the posted commands own the jobs now.
    requests.clear();
    collectedRequests.store(0);
}

// Runs one job and posts its outcome. The material's count must fall once on each way out: through
// JobDone when the job is refused or yields no images, otherwise through UploadResults.
void MaterialJobManager::RunJob(GeneratorState* job)
{
    if (accepting.load() < 1) {
        queues.PostToMain(MaterialJobCommand{MaterialJobKind::JobDone, {uintptr_t(job->ownerId)}});
        DestroyJob(job);
        return;
    }
    // Generator callbacks receive only the manager, and find the job they work for here.
    currentJob.store(job);
    {
        std::lock_guard<std::mutex> guard(currentOutputsLock);
        // Images left from an earlier round must not be taken for results of this job.
        for (auto& entry : currentOutputs)
            MemFree(entry.second.pixels, Label77);
        currentOutputs.clear();
    }
    const bool success = host.Generate(*job, *this);
    const int32_t ownerId = job->ownerId;
    queues.LockMainQueue();
    // The apply goes ahead of the results, so the material has its new state before its images are
    // uploaded. The job belongs to the main queue from here on, which is why ownerId was read
    // before.
    PostToMainLocked(MaterialJobKind::Apply, reinterpret_cast<uintptr_t>(job));
    {
        // The main queue lock is taken before this one. Code that holds currentOutputsLock must
        // therefore not post to the main queue, or two threads could block each other.
        std::lock_guard<std::mutex> guard(currentOutputsLock);
        if (success && !currentOutputs.empty()) {
            for (auto& entry : currentOutputs) {
                PostToMainLocked(MaterialJobKind::Result, uintptr_t(ownerId), entry.first,
                                 reinterpret_cast<uintptr_t>(entry.second.pixels), PackImage(entry.second));
            }
        } else {
            // Nothing to upload: the count falls here, or the material would wait for ever.
            for (auto& entry : currentOutputs)
                MemFree(entry.second.pixels, Label77);
            PostToMainLocked(MaterialJobKind::JobDone, uintptr_t(ownerId));
        }
        // The pixels were handed to Result commands or freed above, so only the entries go.
        currentOutputs.clear();
    }
    queues.UnlockMainQueue();
    currentJob.store(nullptr);
}

// Always destroys the job, and returns null when its material is gone, so callers must not touch
// the job afterwards.
MaterialJobMaterial* MaterialJobManager::ApplyJob(GeneratorState* job)
{
    MaterialJobMaterial* material = host.ResolveMaterial(job->ownerId);
    if (material != nullptr) {
        GeneratorState& state = material->State();
        // The material's inputs may have changed while the job was away, and copying the job over
        // the state would undo that. Values are restored by index as far as both lists reach: with
        // 5 saved and 3 inputs now, the first 3 return; with 3 saved and 5 now, the last 2 keep
        // the job's values.
        std::vector<InputValue> userValues;
        userValues.reserve(state.inputs.size());
        for (const GeneratorInput& input : state.inputs)
            userValues.push_back(input.value);
        state = *job;
        const size_t common = std::min(userValues.size(), state.inputs.size());
        for (size_t index = 0; index < common; ++index)
            state.inputs[index].value = userValues[index];
        material->RefreshTextureSlots();
    }
    DestroyJob(job);
    return material;
}

// ==== Read-back ====

void MaterialJobManager::RequestReadback(GeneratorState& job, uint32_t textureId, ImageBuffer& image)
{
    queues.RequestReadback(MaterialJobReadback{&job, textureId, &image});
}

void MaterialJobManager::ServeReadback(void* userData, const MaterialJobReadback& request)
{
    auto& self = *static_cast<MaterialJobManager*>(userData);
    auto& image = *static_cast<ImageBuffer*>(request.image);
    const TextureReadback answer = self.host.ReadTexture(request.textureId, image);
    if (answer == TextureReadback::Read)
        return;
    // An unreadable texture gives a fixed fill instead of undefined pixels, so generation can go
    // on. Each pixel takes the first bytes of the pattern, one for a one-byte format and all four
    // for a four-byte one; a wider format would read past it.
    const uint8_t fill[4] = {ReadbackFillRed, 0, 0, ReadbackFillRed};
    const uint32_t bytes = ImageBuffer::BytesPerPixel(image.Format());
    for (int64_t y = 0; y < image.Height(); ++y) {
        uint8_t* pixel = image.Pixel(0, y);
        for (int64_t x = 0; x < image.Width(); ++x, pixel += bytes)
            std::memcpy(pixel, fill, bytes);
    }
    // An id without a texture gets the fill silently; only textures that exist but cannot be read
    // are reported.
    if (answer == TextureReadback::Missing)
        return;
    const auto* job = static_cast<const GeneratorState*>(request.material);
    MaterialJobMaterial* owner = job != nullptr ? self.host.ResolveMaterial(job->ownerId) : nullptr;
    const std::string message =
        std::string(answer == TextureReadback::UnreadableWithPixels ? "The pixels of the texture cannot be read back"
                                                                    : "The texture has no pixels to read") +
        " for an image input of the generated material '" + (owner != nullptr ? owner->MaterialName() : "") + "'";
    ReportAt(message.c_str(), ReportMode::Error, int32_t(request.textureId));
}

// ==== Manager thread and generator workers ====

void MaterialJobManager::PostLinkCommand(uintptr_t key, uint32_t id)
{
    queues.PostToMain(MaterialJobCommand{MaterialJobKind::Link, {key, id}});
}

// The text is copied because the command runs later on another thread. The Error command frees the
// copy, or FreeUnrun does at shutdown.
void MaterialJobManager::PostError(const char* text, int32_t ownerId, int32_t code)
{
    queues.PostToMain(
        MaterialJobCommand{MaterialJobKind::Error, {uintptr_t(ownerId), uintptr_t(code), reinterpret_cast<uintptr_t>(CopyText(text))}});
}

// The manager takes over the pixels, although the map itself is copied. They must not be the ones
// already held, since those are freed first.
void MaterialJobManager::SetCachedImages(const ImageMap& images)
{
    std::lock_guard<std::mutex> guard(currentOutputsLock);
    for (auto& entry : currentOutputs)
        MemFree(entry.second.pixels, Label77);
    currentOutputs = images;
}

void MaterialJobManager::SetActiveContext(LinkedPackage* package)
{
    // The slot is empty while the packages are reconfigured. The previous package drops to its
    // background level only when another instance takes over; with a null package it keeps its
    // settings.
    LinkedPackage* previous = activeContext.exchange(nullptr);
    if (previous != nullptr && package != nullptr && previous->instance != package->instance)
        ApplyConfiguration(*previous, false);
    if (package != nullptr)
        ApplyConfiguration(*package, true);
    LinkedPackage* expected = nullptr;
    // Publishes only into an empty slot. A failed exchange writes the found value into expected,
    // so it is reset to null before each new try.
    while (!activeContext.compare_exchange_weak(expected, package))
        expected = nullptr;
}

void MaterialJobManager::ApplyConfiguration(LinkedPackage& package, bool foreground)
{
    uint8_t block[GeneratorLayout::ConfigBytes];
    WorkerConfiguration::Build(block, threadMode, ProcessorCount(),
                               foreground ? package.activeLevel : package.backgroundLevel, foreground);
    if (const int32_t code = GeneratorContext::Configure(package.instance, 0, block, 0, 0)) {
        const std::string message = "Configuring a generator package failed with code " + std::to_string(code);
        ReportAt(message.c_str(), ReportMode::Error);
    }
}

void MaterialJobManager::ConfigureContext(LinkedPackage& package, bool foreground, bool raise)
{
    // Raising only reconfigures, without another Run, since the request comes from a callback of
    // work in progress. No upper bound is checked here; OnRaisePriority stops at level 3, so a
    // level of 1 goes to 2, then 3, then stays.
    if (raise)
        ++package.activeLevel;
    ApplyConfiguration(package, foreground);
    if (raise)
        return;
    if (const int32_t code = GeneratorContext::Run(package.instance, 0)) {
        const std::string message = "Running a generator package failed with code " + std::to_string(code);
        ReportAt(message.c_str(), ReportMode::Error);
    }
}

// ==== Generator callbacks ====

int32_t MaterialJobManager::OnOutputRequest(void* userData, GeneratorHandle generatorInstance, const void* request)
{
    auto& self = *static_cast<MaterialJobManager*>(userData);
    GeneratorState* job = self.currentJob.load();
    GeneratorOutputInfo info;
    // Outside a job, or for an output without a descriptor, the callback returns 0 and takes no
    // image.
    if (job == nullptr || GeneratorOutput::Query(generatorInstance, request, &info) != GeneratorOk)
        return 0;
    auto found = self.outputDescriptors.find(info.outputId);
    if (found == self.outputDescriptors.end())
        return 0;
    const OutputRecord& record = found->second;
    // A format mismatch only warns; the image is still taken as it came.
    if (GeneratorFormatCodeForTexture(record.activeFormat) != int32_t(info.format)) {
        const std::string message = "A generator output came in format " + std::to_string(info.format);
        ReportAt(message.c_str(), ReportMode::Warning);
    }
    GeneratorImage image;
    if (const int32_t code = GeneratorOutput::Answer(request, 2, info.outputId, 1, &image)) {
        const std::string message = "Taking a generator output failed with code " + std::to_string(code);
        ReportAt(message.c_str(), ReportMode::Error, job->ownerId);
        return code;
    }
    std::lock_guard<std::mutex> guard(self.currentOutputsLock);
    // Images are keyed by texture id, so a second output for the same texture replaces the first,
    // whose pixels are freed here because no command owns them yet.
    auto [slot, inserted] = self.currentOutputs.emplace(record.textureId, image);
    if (!inserted) {
        MemFree(slot->second.pixels, Label77);
        slot->second = image;
    }
    return 0;
}

void MaterialJobManager::OnRaisePriority(void* userData, GeneratorHandle)
{
    auto& self = *static_cast<MaterialJobManager*>(userData);
    GeneratorState* job = self.currentJob.load();
    if (job != nullptr && job->package != nullptr && job->package->activeLevel != 3)
        self.ConfigureContext(*job->package, true, true);
}

void* MaterialJobManager::OnAllocate(void*, size_t size, size_t alignment)
{
    // A size of zero asks for one byte, so null means failure alone; a zero alignment becomes 16.
    // AllocOptionAllowFailure lets null come back to the generator. Label77 must match the label
    // in OnFree.
    void* memory = MemAlloc(size != 0 ? size : 1, alignment != 0 ? alignment : 16, Label77, AllocOptionAllowFailure);
    if (memory == nullptr) {
        const std::string message = "The generator could not allocate " + std::to_string(size) + " bytes";
        ReportAt(message.c_str(), ReportMode::Error);
    }
    return memory;
}

void MaterialJobManager::OnFree(void*, void* pointer) { MemFree(pointer, Label77); }

void MaterialJobManager::OnImageRequest(void* userData, GeneratorHandle, int32_t inputIndex, const uint8_t* request)
{
    auto& self = *static_cast<MaterialJobManager*>(userData);
    // Without a current job there is no state to take the input from, so the request is passed
    // over.
    if (GeneratorState* job = self.currentJob.load())
        ProvideGeneratorImage(*job, inputIndex, request, self);
}
