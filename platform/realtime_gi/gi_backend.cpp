// The backend: its update object with the command queue and the consumer thread of the
// asynchronous mode, the systems and probe sets it holds and the fixed rule of an update.

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <new>
#include <thread>
#include <vector>

#include "platform/realtime_gi/realtime_gi_library.h"

namespace {

// Keeps the lighting systems and probe sets of a scene and rewrites their outputs from one mean
// environment colour. In asynchronous mode commands are built in reserved blocks, committed to a
// queue and run in order by one consumer thread; otherwise an update runs in the caller. Two locks
// divide the state: queueMutex guards the queue and its flags, work guards the objects, settings
// and environment. Changes mark a system or the whole backend, and the next update writes what is
// marked. Texel and coefficient memory stays with the caller.
constexpr const char* SourceTag = "gi_backend";

// Builds the value byte by byte, lowest first, so the address needs no alignment and the host's
// byte order does not matter: bytes 16, 1, 0, 0 give 272.
int32_t LoadI32(const uint8_t* bytes)
{
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
}

// The header must have 16 readable bytes at this address.
Hash128 IdAt(const uint8_t* header)
{
    Hash128 id;
    std::copy(header, header + 16, id.bytes);
    return id;
}

// Finds objects by id while giving each a position that does not move. Ids are sorted and
// positions runs parallel to them; objects grows at the end. Inserting B and then A gives ids A, B
// with positions 1, 0; removing B leaves ids A with position 1, and slot 0 is null.
template <typename Object>
struct IdTable {
    std::vector<Hash128> ids;
    std::vector<int32_t> positions;
    std::vector<Object*> objects;  // by position; null where removed

    int32_t IndexOf(const Hash128& id) const
    {
        auto found = std::lower_bound(ids.begin(), ids.end(), id);
        return found != ids.end() && *found == id ? int32_t(found - ids.begin()) : -1;
    }
    // Returns false for an id already present, and the object then stays with the caller.
    bool Insert(const Hash128& id, Object* object)
    {
        auto found = std::lower_bound(ids.begin(), ids.end(), id);
        if (found != ids.end() && *found == id)
            return false;
        // Taken before the insertion, which may move the vector's memory and invalidate the
        // iterator.
        const auto index = found - ids.begin();
        ids.insert(found, id);
        positions.insert(positions.begin() + index, int32_t(objects.size()));
        objects.push_back(object);
        return true;
    }
    // Hands the object back for the caller to destroy, or null for an unknown id.
    Object* Remove(const Hash128& id)
    {
        const int32_t index = IndexOf(id);
        if (index < 0)
            return nullptr;
        Object* object = objects[size_t(positions[size_t(index)])];
        // The slot is emptied and not erased, because erasing it would shift the positions of
        // later objects.
        objects[size_t(positions[size_t(index)])] = nullptr;
        ids.erase(ids.begin() + index);
        positions.erase(positions.begin() + index);
        return object;
    }
};

// An update queued behind the commands committed before it.
class UpdateCommand final : public GICommand {
public:
    explicit UpdateCommand(GIBackendBase& backend) : backend(&backend) {}
    bool Run(GIUpdateObject&) override;
    GIBackendBase* backend;
};

}  // namespace

struct GIUpdateObject::State {
    std::mutex work;  // held while a command, an update or a direct change runs
    std::mutex queueMutex;
    std::condition_variable queueChanged;
    std::deque<void*> committed;
    // The block between Reserve and Commit. It is read and written without the queue lock, so one
    // thread at a time may build commands.
    void* reserved = nullptr;
    // Counts as a yes or no: any value above zero lets the consumer run until the queue is empty.
    int32_t wakeUps = 0;
    // Set while a command is off the queue but not finished, since an empty queue alone does not
    // mean idle.
    bool running = false;
    bool stopping = false;
    std::thread consumer;
    IdTable<GISystemBase> systems;
    IdTable<GIProbeSetBase> probeSets;
    std::set<Hash128> lights;
};

// ===== Update object ====================================================================

GIUpdateObject::GIUpdateObject() : state(new State) {}

// The consumer thread must be joined by now, because destroying a joinable std::thread ends the
// program.
GIUpdateObject::~GIUpdateObject() { delete state; }

// First of three steps: reserve, construct a GICommand in the block, commit. Finish them before
// the next Reserve, which overwrites the pointer. The result may be null when the allocation
// fails.
void* GIUpdateObject::Reserve(size_t bytes)
{
    // One block per command, so that a command keeps its alignment and its address.
    state->reserved = GIAllocate(bytes, 16, SourceTag, __LINE__, "command");
    return state->reserved;
}

// Hands the block over to the consumer, which destroys the command and frees the memory, possibly
// right away. The command must be fully constructed before this call and not touched after it.
void GIUpdateObject::Commit()
{
    if (state->reserved == nullptr)
        return;
    std::lock_guard<std::mutex> lock(state->queueMutex);
    state->committed.push_back(state->reserved);
    state->reserved = nullptr;
}

void GIUpdateObject::Wake(int32_t count)
{
    {
        std::lock_guard<std::mutex> lock(state->queueMutex);
        state->wakeUps += count;
    }
    // Notified after the lock is released, so that a woken thread does not run straight into it.
    state->queueChanged.notify_all();
}

// These pointers lead into the sorted vectors and no lock is taken, so they hold until the next
// insertion or removal. Ids and positions match index by index.
const Hash128* GIUpdateObject::SystemIds() const { return state->systems.ids.data(); }
const int32_t* GIUpdateObject::SystemPositions() const { return state->systems.positions.data(); }
int32_t GIUpdateObject::SystemCount() const { return int32_t(state->systems.ids.size()); }
const Hash128* GIUpdateObject::ProbeSetIds() const { return state->probeSets.ids.data(); }
const int32_t* GIUpdateObject::ProbeSetPositions() const { return state->probeSets.positions.data(); }
int32_t GIUpdateObject::ProbeSetCount() const { return int32_t(state->probeSets.ids.size()); }

// Takes a position from SystemPositions, not an index into the ids. Null means out of range or
// removed.
GISystemBase* GIUpdateObject::SystemAt(int32_t position) const
{
    return position >= 0 && size_t(position) < state->systems.objects.size() ? state->systems.objects[size_t(position)]
                                                                           : nullptr;
}

GIProbeSetBase* GIUpdateObject::ProbeSetAt(int32_t position) const
{
    return position >= 0 && size_t(position) < state->probeSets.objects.size()
               ? state->probeSets.objects[size_t(position)]
               : nullptr;
}

// Keeps the key alone, so setting the same light again changes nothing. It takes no lock; a
// command running on the consumer already holds work.
void GIUpdateObject::SetLight(const GILightBlock& light) { state->lights.insert(light.key); }

// ===== Objects ==========================================================================

GISystemBase::GISystemBase(const Hash128& systemId, int32_t outputWidth, int32_t outputHeight)
    : id(systemId), width(outputWidth), height(outputHeight)
{
}

namespace {

// At least one update of work on the system, unless no update can write it.
void RaisePendingWork(GISystemBase& system)
{
    if (system.outputs == nullptr)
        return;
    // Raises the count to one but does not lower a higher one. A failed exchange reloads pending,
    // so the loop also ends when another thread has raised it.
    int32_t pending = system.pendingWork.load();
    while (pending < 1 && !system.pendingWork.compare_exchange_weak(pending, 1)) {
    }
}

}  // namespace

// Stores the pointers without copying, so the texels must stay alive until they are replaced or
// the system is gone. Null is allowed and reads as zero in the update.
void GISystemBase::SetInputTexels(const uint8_t* albedoTexels, const uint8_t* emissionTexels)
{
    albedo = albedoTexels;
    emission = emissionTexels;
    flags |= FlagChangesPending;
    if (runToCompletion.load(std::memory_order_acquire))
        RaisePendingWork(*this);
}

// Switching back to normal also drops the work still counted. An unknown request is reported and
// changes nothing.
bool GISystemBase::RequestRunToCompletion(int32_t request)
{
    if (request == GIRunNormally) {
        runToCompletion.store(false, std::memory_order_release);
        pendingWork.store(0, std::memory_order_release);
        return true;
    }
    if (request != GIRunToCompletion) {
        GIReportError(GIErrorLevel, "Unknown run-to-completion request %d", request);
        return false;
    }
    // Stored before the work is raised, so a later change of input raises work again by itself.
    runToCompletion.store(true, std::memory_order_release);
    RaisePendingWork(*this);
    return true;
}

GIProbeSetBase::GIProbeSetBase(const Hash128& probeSetId, int32_t probes, float* probeCoefficients)
    : id(probeSetId), probeCount(probes), coefficients(probeCoefficients)
{
}

// ===== Backend ==========================================================================

GIBackendCreation GIDefaultBackendCreation(GIWorkerPoolInterface* pool)
{
    return GIBackendCreation{{0, 0, 6, 6, 1, 1, 4, 0, 0}, pool, {0, 0, -1, -1, 0}, 0};
}

GIBackendBase::GIBackendBase(const GIBackendCreation& creation) : pool(creation.pool)
{
    update.asynchronous = creation.asynchronous != 0;
    // Started last, when the members the loop reads have been built.
    if (update.asynchronous)
        update.state->consumer = std::thread([this] { ConsumerLoop(); });
}

GIBackendBase::~GIBackendBase()
{
    // Lets the consumer finish the queue and end before the objects its commands use are
    // destroyed; after this no lock is needed here.
    Stop();
    GIUpdateObject::State& state = *update.state;
    // Removed systems left null slots in this list, which the destroy function accepts.
    for (GISystemBase* system : state.systems.objects)
        DestroySystemObject(system);
    for (GIProbeSetBase* probeSet : state.probeSets.objects)
        DestroyProbeSetObject(probeSet);
    state.systems = {};
    state.probeSets = {};
}

void GIBackendBase::ConsumerLoop()
{
    GIUpdateObject::State& state = *update.state;
    std::unique_lock<std::mutex> lock(state.queueMutex);
    for (;;) {
        // When stopping, the loop passes without a wake-up, so commands that were committed but
        // not woken are still run before the thread ends.
        state.queueChanged.wait(lock, [&] { return state.stopping || (state.wakeUps > 0 && !state.committed.empty()); });
        if (state.committed.empty() && state.stopping)
            return;
        void* block = state.committed.front();
        state.committed.pop_front();
        // Set under the same lock as the pop, so a waiter cannot see an empty queue and an idle
        // consumer in between.
        state.running = true;
        // Released while the command runs, so producers can go on committing and the consumer does
        // not hold both locks together.
        lock.unlock();
        {
            std::lock_guard<std::mutex> work(state.work);
            auto* command = static_cast<GICommand*>(block);
            command->Run(update);
            // The command was constructed in raw memory, so its destructor is called by hand
            // before the block is freed.
            command->~GICommand();
        }
        GIFree(block, SourceTag, __LINE__, "command");
        lock.lock();
        state.running = false;
        // One wake-up covers all that is queued: three commits and one Wake(1) run three commands,
        // and the count falls back to zero after the third.
        if (state.committed.empty())
            state.wakeUps = 0;
        // Wakes the threads in WaitForPendingWork, which share this condition with the consumer.
        state.queueChanged.notify_all();
    }
}

// Runs with work already held by the consumer, so it goes to the variant that does not lock;
// std::mutex cannot be locked twice by one thread.
bool UpdateCommand::Run(GIUpdateObject&) { return backend->RunQueuedUpdate(); }

// The result depends on the mode: in the caller's thread it says whether anything was written, in
// asynchronous mode that the update was queued.
bool GIBackendBase::Update()
{
    if (!update.asynchronous)
        return RunUpdate();
    void* memory = update.Reserve(sizeof(UpdateCommand));
    if (memory == nullptr)
        return false;
    new (memory) UpdateCommand(*this);
    update.Commit();
    update.Wake(1);
    return true;
}

// Waits for the queue to empty as well as for the running command. Commands committed without a
// Wake hold it up until somebody wakes the consumer, and a command that calls it would wait for
// itself.
void GIBackendBase::WaitForPendingWork()
{
    if (!update.asynchronous)
        return;
    GIUpdateObject::State& state = *update.state;
    std::unique_lock<std::mutex> lock(state.queueMutex);
    state.queueChanged.wait(lock, [&] { return state.committed.empty() && !state.running; });
}

void GIBackendBase::Stop()
{
    GIUpdateObject::State& state = *update.state;
    // False in synchronous mode and after an earlier Stop, so repeated calls do nothing.
    if (!state.consumer.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(state.queueMutex);
        state.stopping = true;
        state.wakeUps += 1;
    }
    state.queueChanged.notify_all();
    state.consumer.join();
}

bool GIBackendBase::IsBusy() const
{
    std::lock_guard<std::mutex> lock(update.state->queueMutex);
    return update.state->running || !update.state->committed.empty();
}

// Takes the work lock, so it waits for a running command or update to end.
bool GIBackendBase::IsSystemInUse(const Hash128& id) const
{
    std::lock_guard<std::mutex> work(update.state->work);
    return update.state->systems.IndexOf(id) >= 0;
}

GIOutputDescription* GIBackendBase::CreateSystemOutputs(const GIDescriptorRecord& descriptor, float* texels,
                                                        int32_t /*kind*/, int32_t rowTexels)
{
    if (GIIsRefused(GIRefusal::CreateOutputs) || texels == nullptr)
        return nullptr;
    void* memory = GIAllocate(sizeof(GIOutputDescription), alignof(GIOutputDescription), SourceTag, __LINE__, "outputs");
    if (memory == nullptr)
        return nullptr;
    const int32_t width = GIDescriptorOutputWidth(descriptor);
    // Rows may be padded but not shorter than the output: width 32 with rowTexels 0 gives 32, with
    // 64 it stays 64. The texels are borrowed, and releasing the description does not free them.
    return new (memory)
        GIOutputDescription{texels, width, GIDescriptorOutputHeight(descriptor), std::max(rowTexels, width)};
}

void GIBackendBase::ReleaseOutputs(GIOutputDescription* outputs)
{
    if (outputs == nullptr)
        return;
    // Waits for a running update, then detaches the description from the added systems before
    // freeing it, so no later update writes through it.
    std::lock_guard<std::mutex> work(update.state->work);
    for (GISystemBase* system : update.state->systems.objects)
        if (system != nullptr && system->outputs == outputs)
            system->outputs = nullptr;
    GIFree(outputs, SourceTag, __LINE__, "outputs");
}

// Allocation and construction are separate here and are undone in the same way by
// DestroySystemObject, so do not use plain delete on the object.
GISystemBase* GIBackendBase::NewSystemObject(const Hash128& id, int32_t width, int32_t height)
{
    void* memory = GIAllocate(sizeof(GISystemBase), alignof(GISystemBase), SourceTag, __LINE__, "system");
    return memory != nullptr ? new (memory) GISystemBase(id, width, height) : nullptr;
}

// The object is not part of the backend until AddSystem accepts it; until then the caller has to
// destroy it.
GISystemBase* GIBackendBase::CreateSystemObject(const GIDescriptorRecord& descriptor, const void* /*blob*/,
                                                int32_t /*kind*/)
{
    if (GIIsRefused(GIRefusal::CreateSystem))
        return nullptr;
    return NewSystemObject(IdAt(descriptor.header + GIHeader::DescriptorSystemId), GIDescriptorOutputWidth(descriptor),
                           GIDescriptorOutputHeight(descriptor));
}

GIProbeSetBase* GIBackendBase::CreateProbeSetObject(const GIProbeSetRecord& record, const void* /*probeRecords*/,
                                                    int32_t probes, float* coefficients)
{
    if (GIIsRefused(GIRefusal::CreateProbeSet))
        return nullptr;
    const int32_t stored = LoadI32(record.header + GIHeader::ProbeSetProbeCount);
    void* memory = GIAllocate(sizeof(GIProbeSetBase), alignof(GIProbeSetBase), SourceTag, __LINE__, "probe set");
    if (memory == nullptr)
        return nullptr;
    // Takes the smaller of the record's count and the caller's, so neither side is overrun: 10
    // stored and 8 given make 8, and a negative count becomes 0.
    const int32_t count = std::max(0, std::min(stored, probes));
    return new (memory) GIProbeSetBase(IdAt(record.header + GIHeader::ProbeSetId), count, coefficients);
}

void GIBackendBase::DestroySystemObject(GISystemBase* system)
{
    if (system == nullptr)
        return;
    system->~GISystemBase();
    GIFree(system, SourceTag, __LINE__, "system");
}

void GIBackendBase::DestroyProbeSetObject(GIProbeSetBase* probeSet)
{
    if (probeSet == nullptr)
        return;
    probeSet->~GIProbeSetBase();
    GIFree(probeSet, SourceTag, __LINE__, "probe set");
}

void GIBackendBase::ApplySettings(const GIBackendSettings& newSettings)
{
    // Held so that settings do not change halfway through an update.
    std::lock_guard<std::mutex> work(update.state->work);
    settings = newSettings;
}

bool GIBackendBase::AddSystem(GISystemBase* system)
{
    if (system == nullptr || GIIsRefused(GIRefusal::AddSystem))
        return false;
    std::lock_guard<std::mutex> work(update.state->work);
    // Makes the next update write the new system even when nothing else has changed.
    system->flags |= GISystemBase::FlagChangesPending;
    return update.state->systems.Insert(system->id, system);
}

bool GIBackendBase::AddProbeSet(GIProbeSetBase* probeSet)
{
    if (probeSet == nullptr || GIIsRefused(GIRefusal::AddProbeSet))
        return false;
    std::lock_guard<std::mutex> work(update.state->work);
    // Probe sets have no change flag of their own, so a new one makes the next update rewrite all
    // outputs and probes.
    everythingChanged = true;
    return update.state->probeSets.Insert(probeSet->id, probeSet);
}

void GIBackendBase::RemoveSystem(const Hash128& id)
{
    std::lock_guard<std::mutex> work(update.state->work);
    // The system is destroyed at once, so pointers to it end here. An unknown id gives null, which
    // is ignored.
    DestroySystemObject(update.state->systems.Remove(id));
}

void GIBackendBase::RemoveProbeSet(const Hash128& id)
{
    std::lock_guard<std::mutex> work(update.state->work);
    DestroyProbeSetObject(update.state->probeSets.Remove(id));
}

int32_t GIBackendBase::LightCount() const
{
    std::lock_guard<std::mutex> work(update.state->work);
    return int32_t(update.state->lights.size());
}

bool GIBackendBase::HoldsLight(const Hash128& key) const
{
    std::lock_guard<std::mutex> work(update.state->work);
    return update.state->lights.count(key) != 0;
}

void GIBackendBase::RemoveLight(const Hash128& key)
{
    std::lock_guard<std::mutex> work(update.state->work);
    update.state->lights.erase(key);
    // Counts and marks a change even for a key that was not held.
    ++removedLights;
    everythingChanged = true;
}

void GIBackendBase::SetEnvironment(uint64_t /*environmentSystemId*/, int32_t faceSize, const float* texels)
{
    std::lock_guard<std::mutex> work(update.state->work);
    double sums[4] = {0, 0, 0, 0};
    // Six square faces of four floats per texel: faceSize 2 reads 24 texels or 96 floats. The
    // product is formed in 64 bits so that large faces do not overflow, and missing texels give a
    // count of zero.
    const int64_t count = faceSize > 0 && texels != nullptr ? int64_t(faceSize) * faceSize * 6 : 0;
    for (int64_t i = 0; i < count; ++i)
        for (int32_t c = 0; c < 4; ++c)
            sums[c] += texels[i * 4 + c];
    // No texels give a mean of zero, the same state ClearEnvironment leaves.
    for (int32_t c = 0; c < 4; ++c)
        environmentMean[c] = count > 0 ? float(sums[c] / double(count)) : 0.0f;
    everythingChanged = true;
}

void GIBackendBase::ClearEnvironment(uint64_t /*environmentSystemId*/)
{
    std::lock_guard<std::mutex> work(update.state->work);
    std::fill(environmentMean, environmentMean + 4, 0.0f);
    everythingChanged = true;
}

void GIBackendBase::ReadEnvironmentResult(float mean[4]) const
{
    std::lock_guard<std::mutex> work(update.state->work);
    std::copy(environmentMean, environmentMean + 4, mean);
}

void GIBackendBase::RequestUpdateAll(int32_t /*which*/)
{
    std::lock_guard<std::mutex> work(update.state->work);
    everythingChanged = true;
}

// ===== The fixed rule ===================================================================

namespace {

// Shared by all threads working on one system's rows; it is read and not changed.
struct RowWork {
    GISystemBase* system;
    const float* mean;
};

// Writes one output row. Rows do not overlap, so several threads can run this for the same system
// at once.
void WriteRow(void* user, int64_t row)
{
    const RowWork& work = *static_cast<RowWork*>(user);
    GISystemBase& system = *work.system;
    const GIOutputDescription& out = *system.outputs;
    for (int32_t x = 0; x < out.width; ++x) {
        // Input texels are packed by width, output rows by rowTexels. With width 4 and rowTexels
        // 8, row 2 and x 1 read texel 9 and write texel 17.
        const size_t texel = size_t(row) * size_t(out.width) + size_t(x);
        const size_t target = size_t(row) * size_t(out.rowTexels) + size_t(x);
        for (int32_t c = 0; c < 4; ++c) {
            const float albedo = system.albedo != nullptr ? float(system.albedo[texel * 4 + size_t(c)]) / 255.0f : 0.0f;
            const float emission =
                system.emission != nullptr ? float(system.emission[texel * 4 + size_t(c)]) / 255.0f : 0.0f;
            // A mean of 2 with albedo byte 51 and emission byte 102 gives 2 * 0.2 + 0.4 = 0.8. The
            // fourth channel follows the same rule, and the sum is not clamped.
            out.texels[target * 4 + size_t(c)] = work.mean[c] * albedo + emission;
        }
    }
}

}  // namespace

bool GIBackendBase::RunQueuedUpdate() { return RunUpdateLocked(); }

bool GIBackendBase::RunUpdate()
{
    std::lock_guard<std::mutex> work(update.state->work);
    return RunUpdateLocked();
}

// The caller must hold work. Marked systems are written first, then the probe sets if the whole
// backend changed.
bool GIBackendBase::RunUpdateLocked()
{
    // Counts updates that were run, including those that found nothing to write.
    updateCount.fetch_add(1);
    GIUpdateObject::State& state = *update.state;
    bool wrote = false;
    for (GISystemBase* system : state.systems.objects) {
        if (system == nullptr)
            continue;
        int32_t pending = system->pendingWork.load();
        // Takes one unit of work off without going below zero, even if a request changes the count
        // at the same moment. This happens before the skips below, so a system without outputs or
        // changes also uses up its work.
        while (pending > 0 && !system->pendingWork.compare_exchange_weak(pending, pending - 1)) {
        }
        if (system->outputs == nullptr)
            continue;
        if (!everythingChanged && (system->flags & GISystemBase::FlagChangesPending) == 0)
            continue;
        // Output rows are the library's parallel work, spread over the program's pool; what
        // the pool does not take (a pool without threads) runs here.
        RowWork rows{system, environmentMean};
        GIWorkContext context;
        // One step is one output row.
        context.stepsLeft = system->outputs->height;
        context.step = &WriteRow;
        context.user = &rows;
        if (pool != nullptr && pool->GetThreadCount() > 0) {
            // One item per pool thread, all pointing to the same context, so the threads share the
            // remaining rows. Context and rows live on this stack and must not be used by the pool
            // once RunBatch returns.
            std::vector<GIWorkItem> items(size_t(pool->GetThreadCount()), GIWorkItem{&context, nullptr, nullptr});
            pool->RunBatch(items.data());
        }
        GIWorkItem rest{&context, nullptr, nullptr};
        while (GIRunWorkStep(rest.context, rest.argument)) {
        }
        system->flags &= ~GISystemBase::FlagChangesPending;
        // Stored with release after the texels, so a reader that sees the flag with acquire also
        // sees the finished output.
        system->outputChanged.store(true, std::memory_order_release);
        // Called with work held, so an override must not call backend methods that take that lock.
        system->OnOutputWritten();
        wrote = true;
    }
    if (everythingChanged) {
        for (GIProbeSetBase* probeSet : state.probeSets.objects) {
            if (probeSet == nullptr || probeSet->coefficients == nullptr)
                continue;
            for (int32_t probe = 0; probe < probeSet->probeCount; ++probe) {
                float* out = probeSet->coefficients + size_t(probe) * GIProbeFloats;
                std::fill(out, out + GIProbeFloats, 0.0f);
                // A channel owns nine floats in a row and gets a value in the first, at 0, 9 and
                // 18. The environment's fourth component is not used.
                for (int32_t channel = 0; channel < 3; ++channel)
                    out[channel * 9] = environmentMean[channel] * GIProbeCoefficientFactor;
            }
            probeSet->coefficientsChanged.store(true);
            wrote = true;
        }
    }
    // Cleared after both loops, because systems and probe sets each depend on it.
    everythingChanged = false;
    return wrote;
}
