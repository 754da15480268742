/*
 * Advances playback graphs and evaluates their outputs from hooks placed in the frame. Time hooks
 * move the listed graphs on, and a stage hook hashes the tree behind the outputs of that stage,
 * reports a changed shape and then runs the batch callbacks. Requests go onto lock-free stacks
 * beside the instance and are drained at a stage start, so changes asked for that way never land
 * in the middle of a stage. A scheduled graph sits in one time list, in the entry lists of its own
 * stage and in the callback groups of whichever stages its outputs name, and removal has to undo
 * all of these.
 */
#include "modules/animation/playback/playback_system.h"

#include <cassert>
#include <cstring>

#include "core/memory/labelled_new.h"
#include "modules/animation/playback/playback_labels.h"
#include "core/startup/global_callbacks.h"
#include "core/threads/job_queue.h"
#include "core/threads/thread_identity.h"
#include "modules/animation/playback/playback_graph.h"
#include "modules/animation/playback/playback_graph_owner.h"
#include "modules/animation/playback/playback_node.h"
#include "modules/animation/playback/traverse_inputs.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"
#include "runtime/time_manager.h"
#include "scripting/script_api.h"
#include "scripting/script_invocation.h"

PlaybackSystem* PlaybackSystem::instance = nullptr;

namespace {

// ---- The state beside the instance ----------------------------------------------------------

PortListPool portListPool;
// Filled through PushRequest and emptied by DrainInRequestOrder. Like the pools, these stacks are
// file statics that outlive an instance, so InstallHooks resets them for the next one.
LockFreeStack pendingRemovals;
LockFreeStack pendingAdditions;
LockFreeStack pendingNodeDestructions;
LockFreeStack handleRecordFreeList;
// Records of freed nodes: kept so that stale handles read a live record, freed at teardown.
LockFreeStack retiredHandleRecords;

// The deltas the time jobs read, by time mode (0, 1, 2), set on the main thread before the
// jobs start.
float frameDeltas[3] = {};
float fixedDelta = 0.0f;

// One pending request: the stack link, then the graph or node.
struct RequestBlock {
    RequestBlock* next = nullptr;
    // Not owned: recycling or freeing a block leaves the graph or node untouched.
    void* subject = nullptr;
};

// Request blocks are recycled: churning graphs and nodes then allocates none once the pool has
// grown. Freed only at teardown, so a block stays readable while other threads pop the pool.
LockFreeStack freeRequestBlocks;

void PushRequest(LockFreeStack& stack, void* subject)
{
    RequestBlock* block = static_cast<RequestBlock*>(freeRequestBlocks.Pop());
    if (block == nullptr)
        block = NewLabelled<RequestBlock>(PlaybackLabels::Records);
    // Set before the push: from then on the block belongs to the stack, and this thread must not
    // touch it again.
    block->subject = subject;
    stack.Push(block);
}

// Takes the whole stack and hands back its subjects in the order they were pushed, recycling
// the blocks. Only the main thread drains these stacks.
template <class Function>
void DrainInRequestOrder(LockFreeStack& stack, Function&& apply)
{
    // PopAll hands over the newest request first, so the first loop turns the chain round: pushes
    // A, B, C arrive as C, B, A and are applied as A, B, C. A request made by apply itself lands
    // on the shared stack, not in this private chain, and waits for the next drain.
    RequestBlock* newestFirst = static_cast<RequestBlock*>(stack.PopAll());
    RequestBlock* oldestFirst = nullptr;
    while (newestFirst != nullptr) {
        RequestBlock* next = static_cast<RequestBlock*>(ReadNodeLink(newestFirst));
        WriteNodeLink(newestFirst, oldestFirst);
        oldestFirst = newestFirst;
        newestFirst = next;
    }
    while (oldestFirst != nullptr) {
        // Link and subject are read before the block returns to the pool, because another thread
        // may pop and overwrite it right after the push.
        RequestBlock* next = static_cast<RequestBlock*>(ReadNodeLink(oldestFirst));
        void* subject = oldestFirst->subject;
        freeRequestBlocks.Push(oldestFirst);
        apply(subject);
        oldestFirst = next;
    }
}

// Drops at most one match, so an id that was added twice has to be removed twice. The last item
// fills the gap, which changes the order; an absent value leaves the list as it was and gives
// false.
template <class T>
bool SwapRemoveFirst(DynamicArray<T>& list, const T& value)
{
    for (uint32_t i = 0; i < list.Size(); ++i) {
        if (list[i] == value) {
            list[i] = list[list.Size() - 1];
            list.Resize(list.Size() - 1);
            return true;
        }
    }
    return false;
}

// The index stays put after a removal so that the entry swapped in is tested too. With X to be
// removed, [a, X, b, X] first becomes [a, X, b]; slot 1 is tested again and the list ends as [a,
// b]. Order is not kept in general.
template <class Predicate>
void SwapRemoveWhere(DynamicArray<StageEntry>& entries, const Predicate& remove)
{
    for (uint32_t i = 0; i < entries.Size();) {
        if (remove(entries[i])) {
            entries[i] = entries[entries.Size() - 1];
            entries.Resize(entries.Size() - 1);
        } else {
            ++i;
        }
    }
}

// A null output matches all entries of the graph, which is how a whole graph is taken out.
// RemoveOwner passes its owner to drop only the entries of that output.
void RemoveEntriesWhere(DynamicArray<StageEntry>& entries, PlaybackGraph* graph, const PlaybackOutput* output)
{
    for (uint32_t i = 0; i < entries.Size();) {
        const StageEntry& entry = entries[i];
        if (entry.graph == graph && (output == nullptr || entry.output == output)) {
            entries[i] = entries[entries.Size() - 1];
            entries.Resize(entries.Size() - 1);
        } else {
            ++i;
        }
    }
}

// Runs the function once per item: as jobs on the main queue when it has workers, else here.
void ForEachAsJobs(JobForEachFunction function, void* userData, uint32_t count)
{
    if (count == 0)
        return;
    JobQueue* queue = JobQueue::Get();
    if (queue != nullptr && JobQueue::GetWorkerCount() > 0) {
        // Sync returns only when all items are done, so callers can pass raw pointers into their
        // lists and change those lists again afterwards. On workers the items may run at the same
        // time and in any order; the loop below runs them in index order.
        JobFence fence;
        queue->ScheduleJobForEach(fence, function, userData, static_cast<int32_t>(count), nullptr, 0);
        fence.Sync();
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        function(userData, i);
}

// Before the start-up records the main thread (a bare test) every thread passes.
[[maybe_unused]] bool OnMainThread() { return GetMainThreadIdentity() == 0 || CurrentThreadIsMainThread(); }

// ---- Frame hooks and their gates -----------------------------------------------------------

bool DeviceReadyToRender()
{
    if (!IsGraphicsActive())
        return false;
    GraphicsDevice* device = GetThreadGraphicsDevice();
    return device != nullptr && device->IsDeviceReady();
}

void FrameTimeHook()
{
    if (PlaybackSystem* system = PlaybackSystem::Get())
        system->UpdateFrameTime();
}

void FixedTimeHook()
{
    PlaybackSystem* system = PlaybackSystem::Get();
    if (system != nullptr && GetFrameActiveFlag())
        system->UpdateFixedTime();
}

// Stages 2 and 5 have no gate, so they run and drain the request stacks even in frames that are
// not active. A gated stage that is skipped leaves the requests queued for the next stage that
// does run.
enum class StageGate { None, FrameActive, DeviceReady };
constexpr StageGate StageGates[PlaybackSystem::StageCount] = {
    StageGate::FrameActive, StageGate::FrameActive, StageGate::None,       StageGate::FrameActive,
    StageGate::FrameActive, StageGate::None,        StageGate::DeviceReady,
};

// Hooks are plain function pointers without arguments, so the stage number is a template argument.
// The gate is chosen at compile time: StageHook<6> holds only the device test, StageHook<2> holds
// none.
template <int32_t Stage>
void StageHook()
{
    PlaybackSystem* system = PlaybackSystem::Get();
    if (system == nullptr)
        return;
    if constexpr (StageGates[Stage] == StageGate::FrameActive) {
        if (!GetFrameActiveFlag())
            return;
    } else if constexpr (StageGates[Stage] == StageGate::DeviceReady) {
        if (!DeviceReadyToRender())
            return;
    }
    system->RunStage(Stage);
}

void ClearHook()
{
    if (PlaybackSystem* system = PlaybackSystem::Get())
        system->Clear();
}

}  // namespace

PortListPool& PlaybackSystem::GetPortListPool() { return portListPool; }
LockFreeStack& PlaybackSystem::GetHandleRecordFreeList() { return handleRecordFreeList; }
LockFreeStack& PlaybackSystem::GetRetiredHandleRecords() { return retiredHandleRecords; }

// ---- Life ----------------------------------------------------------------------------------

void PlaybackSystem::Create()
{
    if (instance != nullptr)
        return;
    // Storage and construction are separate steps, so DestroyInstance has to call the destructor
    // by hand and then free the storage under the same label.
    void* storage = MemAlloc(sizeof(PlaybackSystem), alignof(PlaybackSystem), PlaybackLabels::Records, 0);
    instance = new (storage) PlaybackSystem();
}

void PlaybackSystem::DestroyInstance()
{
    if (instance == nullptr)
        return;
    instance->~PlaybackSystem();
    MemFree(instance, PlaybackLabels::Records);
    // Cleared last: Get() still returns the instance while the destructor applies the final
    // removals and destructions.
    instance = nullptr;
}

PlaybackSystem::PlaybackSystem() { InstallHooks(); }

PlaybackSystem::~PlaybackSystem()
{
    // Hooks go first, so that neither a frame slot nor the renderer callback can reach an instance
    // that is being torn down.
    FrameHookTable::Get().ClearHooksOf(HookFiller);
    GlobalCallbacks::Get().Unregister<GlobalList::ReleaseRendererScene>(&ClearHook);
    // Both drains hand their blocks back to freeRequestBlocks, so they have to run before
    // ReleasePools empties it. They also walk the callback groups, whose entry arrays are
    // therefore deleted only at the end.
    ApplyPendingRemovals();
    ApplyPendingNodeDestructions();
    ReleasePools();
    for (int32_t stage = StageCount - 1; stage >= 0; --stage)
        for (StageCallbackGroup& group : stages[stage].callbackGroups)
            DeleteLabelled(group.entries, Label68);
}

void PlaybackSystem::InstallHooks()
{
    FrameHookTable& hooks = FrameHookTable::Get();
    hooks.FillHook(FrameHookSlot::PlaybackFrameTime, &FrameTimeHook, HookFiller);
    hooks.FillHook(FrameHookSlot::PlaybackFixedTime, &FixedTimeHook, HookFiller);
    hooks.FillHook(FrameHookSlot::PlaybackStage0, &StageHook<0>, HookFiller);
    hooks.FillHook(FrameHookSlot::PlaybackStage1, &StageHook<1>, HookFiller);
    hooks.FillHook(FrameHookSlot::PlaybackStage2, &StageHook<2>, HookFiller);
    hooks.FillHook(FrameHookSlot::PlaybackStage3, &StageHook<3>, HookFiller);
    hooks.FillHook(FrameHookSlot::PlaybackStage4, &StageHook<4>, HookFiller);
    hooks.FillHook(FrameHookSlot::PlaybackStage5, &StageHook<5>, HookFiller);
    hooks.FillHook(FrameHookSlot::PlaybackStage6, &StageHook<6>, HookFiller);
    GlobalCallbacks::Get().Register<GlobalList::ReleaseRendererScene>(&ClearHook);

    // Everything is reset before the handle records are pushed; the other way round, the reset
    // would drop the prefilled records.
    portListPool.Init();
    pendingRemovals.Clear();
    pendingAdditions.Clear();
    pendingNodeDestructions.Clear();
    handleRecordFreeList.Clear();
    retiredHandleRecords.Clear();
    freeRequestBlocks.Clear();
    for (int32_t i = 0; i < PrefilledHandleRecords; ++i) {
        HandleRecord* record = NewLabelled<HandleRecord>(PlaybackLabels::Records);
        record->version = HandleRecord::AllocatedVersion + 1;  // as released once
        handleRecordFreeList.Push(record);
    }
}

void PlaybackSystem::ReleasePools()
{
    portListPool.ReleaseAll();
    while (void* record = handleRecordFreeList.Pop())
        DeleteLabelled(static_cast<HandleRecord*>(record), PlaybackLabels::Records);
    while (void* record = retiredHandleRecords.Pop())
        DeleteLabelled(static_cast<HandleRecord*>(record), PlaybackLabels::Records);
    while (void* block = freeRequestBlocks.Pop())
        DeleteLabelled(static_cast<RequestBlock*>(block), PlaybackLabels::Records);
}

// ---- Requests ------------------------------------------------------------------------------

void PlaybackSystem::RequestAdd(PlaybackGraph* graph)
{
    assert(OnMainThread() && "graphs are started on the main thread: inStage is a plain byte");
    // During a stage the entry lists are being walked, partly by jobs holding raw pointers into
    // them, and adding an entry could move an array under them. The graph is queued instead.
    if (inStage != 0)
        PushRequest(pendingAdditions, graph);
    else
        AddGraph(graph);
}

void PlaybackSystem::RequestRemove(PlaybackGraph* graph)
{
    // Counted before the push; otherwise the main thread could drain the request and drop a count
    // that had not been raised yet.
    graph->AddPendingRemoval();
    PushRequest(pendingRemovals, graph);
}

void PlaybackSystem::RequestNodeDestroy(PlaybackNode* node)
{
    if (node == nullptr || (node->state & PlaybackNodeState::DestroyRequested) != 0)
        return;
    // Marked before going down into the inputs, so a node reached again, through another parent or
    // a repeated call, is queued and freed once.
    node->state |= PlaybackNodeState::DestroyRequested;
    for (int32_t i = 0; i < node->GetInputCount(); ++i) {
        PlaybackNode* input = node->GetInput(i);
        // This input stands for a graph output, not for a node to destroy. The graph is found by
        // asking the known owners which of them reads this node; ids that no longer lead to an
        // owner or a graph are passed over, and the search ends at the first match.
        if (IsGraphOutputMarker(input)) {
            for (int32_t id : ownerIds) {
                PlaybackGraphOwner* owner = PlaybackGraphOwner::FromInstanceId(id);
                PlaybackGraph* graph = owner != nullptr ? owner->GetGraph() : nullptr;
                if (graph != nullptr && graph->HasSource(node)) {
                    PlaybackNode::Disconnect(node, i);
                    RequestRemove(graph);
                    break;
                }
            }
        } else if (input != nullptr) {
            PlaybackNode::Disconnect(node, i);
            RequestNodeDestroy(input);
        }
    }
    // Pushed after its inputs, so they are freed first: a node with inputs A and B is drained as
    // A, B, node. The links to them have been cut above.
    PushRequest(pendingNodeDestructions, node);
}

void PlaybackSystem::AddOwnerId(int32_t instanceId) { ownerIds.PushBack(instanceId); }

void PlaybackSystem::RemoveOwnerId(int32_t instanceId) { SwapRemoveFirst(ownerIds, instanceId); }

// ---- Graph lists ---------------------------------------------------------------------------

void PlaybackSystem::AddGraph(PlaybackGraph* graph)
{
    const int32_t stage = graph->GetStage();
    // Stage 0 goes with the fixed step, the other stages with the frame delta. DetachFromTimeLists
    // makes the same choice, so a graph's stage must not change while it is scheduled.
    DynamicArray<PlaybackGraph*>& timeList = stage != 0 ? frameTimeGraphs : fixedTimeGraphs;
    graph->timeListIndex = static_cast<int32_t>(timeList.Size());
    timeList.PushBack(graph);
    StageLists& lists = stages[stage];
    DynamicArray<StageCallbackRequest> requests(LabelTempThread);
    for (uint32_t i = 0; i < graph->GetOutputCount(); ++i) {
        PlaybackOutput* output = graph->GetOutput(i);
        // The hash the graph already holds becomes lastHash, so the first evaluation reports a
        // change only if the tree no longer matches it.
        const StageEntry entry{graph, output, graph->GetPort(i), graph->GetSource(i), graph->GetHash(i)};
        (graph->GetFrameData().threadSafe != 0 ? lists.parallelEntries : lists.mainThreadEntries).PushBack(entry);
        requests.Resize(0);
        output->GetStageCallbacks(requests);
        for (const StageCallbackRequest& request : requests) {
            // The requested stage must be 0 to 6 and may differ from the graph's own, which is why
            // removal searches the groups of all stages.
            DynamicArray<StageCallbackGroup>& groups = stages[request.stage].callbackGroups;
            StageCallbackGroup* group = nullptr;
            for (uint32_t g = groups.Size(); g-- > 0;) {
                if (groups[g].key == request.callback) {
                    group = &groups[g];
                    break;
                }
            }
            if (group == nullptr) {
                // The entry array is a separate allocation and stays in place when the group list
                // grows. The group pointer does not, so it is taken again after the push.
                auto* entries = NewLabelled<DynamicArray<StageEntry>>(Label68, Label68);
                groups.PushBack(StageCallbackGroup{request.callback, entries});
                group = &groups[groups.Size() - 1];
            }
            // The hash stays 0 because EvaluateEntry compares only the entries of the stage lists,
            // not those of callback groups.
            group->entries->PushBack(StageEntry{graph, output, entry.port, entry.source, 0});
        }
    }
}

bool PlaybackSystem::DetachFromTimeLists(PlaybackGraph* graph)
{
    DynamicArray<PlaybackGraph*>& list = graph->GetStage() != 0 ? frameTimeGraphs : fixedTimeGraphs;
    const int32_t index = graph->timeListIndex;
    // A graph that was already detached has index -1 and ends here, so a second removal changes no
    // list and drops no owner id.
    if (index < 0 || uint32_t(index) >= list.Size() || list[uint32_t(index)] != graph)
        return false;
    // The last graph moves into the gap and learns its new slot: detaching A from [A, B, C] gives
    // [C, B], with C's index changed from 2 to 0.
    PlaybackGraph* last = list[list.Size() - 1];
    list[uint32_t(index)] = last;
    last->timeListIndex = index;
    list.Resize(list.Size() - 1);
    // Must follow the swap: when the graph is itself the last item, the line that updates last has
    // just written this same field.
    graph->timeListIndex = -1;
    // Only a scheduled graph's outputs are asked: a graph that left the lists (its owner went
    // and removed it at once) may be queued still, with outputs that are already freed.
    for (uint32_t i = 0; i < graph->GetOutputCount(); ++i) {
        const PlaybackOutput* output = graph->GetOutput(i);
        RemoveOwnerId(output != nullptr ? output->GetOutputInstanceId() : 0);
    }
    return true;
}

void PlaybackSystem::RemoveGraph(PlaybackGraph* graph)
{
    // Only unschedules: the graph is not freed here. Freeing happens in ApplyPendingRemovals, once
    // a destroyed graph has no request left.
    if (!DetachFromTimeLists(graph))
        return;
    RemoveEntriesOfGraph(graph, graph->GetStage());
    RemoveGraphFromGroups(graph);
}

void PlaybackSystem::RemoveEntriesOfGraph(PlaybackGraph* graph, int32_t stage)
{
    RemoveEntriesWhere(stages[stage].mainThreadEntries, graph, nullptr);
    RemoveEntriesWhere(stages[stage].parallelEntries, graph, nullptr);
}

void PlaybackSystem::RemoveGraphFromGroups(PlaybackGraph* graph)
{
    for (StageLists& lists : stages)
        for (StageCallbackGroup& group : lists.callbackGroups)
            RemoveEntriesWhere(*group.entries, graph, nullptr);
}

void PlaybackSystem::RemoveOwner(PlaybackOutput* owner)
{
    RemoveOwnerId(owner->GetOutputInstanceId());
    // Matches are gathered first because RemoveGraph reorders the lists being walked. The break
    // keeps a graph that has this owner on several outputs from being gathered twice.
    DynamicArray<PlaybackGraph*> graphs(LabelTempThread);
    for (DynamicArray<PlaybackGraph*>* list : {&frameTimeGraphs, &fixedTimeGraphs})
        for (PlaybackGraph* graph : *list)
            for (uint32_t i = 0; i < graph->GetOutputCount(); ++i)
                if (graph->GetOutput(i) == owner) {
                    graphs.PushBack(graph);
                    break;
                }
    for (PlaybackGraph* graph : graphs) {
        if (graph->GetOutputCount() == 1) {
            RemoveGraph(graph);
            continue;
        }
        // A graph that feeds other outputs too keeps running for them, without this one.
        const int32_t stage = graph->GetStage();
        RemoveEntriesWhere(stages[stage].mainThreadEntries, graph, owner);
        RemoveEntriesWhere(stages[stage].parallelEntries, graph, owner);
        for (StageLists& lists : stages)
            for (StageCallbackGroup& group : lists.callbackGroups)
                RemoveEntriesWhere(*group.entries, graph, owner);
        // Runs downwards, so that closing the gap after a removal cannot make the loop skip an
        // output.
        for (uint32_t i = graph->GetOutputCount(); i-- > 0;)
            if (graph->GetOutput(i) == owner)
                graph->RemoveOutputAt(i);
    }
}

// ---- Applying requests ---------------------------------------------------------------------

void PlaybackSystem::ApplyPendingAdditions()
{
    DrainInRequestOrder(pendingAdditions, [this](void* graph) { AddGraph(static_cast<PlaybackGraph*>(graph)); });
}

void PlaybackSystem::ApplyPendingRemovals()
{
    if (pendingRemovals.IsEmpty())
        return;
    // The whole batch leaves the time lists first and the stage lists in one pass after, so a
    // stage start that removes many graphs walks each entry list once, not once per graph.
    DynamicArray<PlaybackGraph*> removed(LabelTempThread);
    // Deletion waits until the stage lists have been swept, since the sweep reads the removing
    // mark through each entry's graph pointer.
    DynamicArray<PlaybackGraph*> toFree(LabelTempThread);
    DrainInRequestOrder(pendingRemovals, [&](void* subject) {
        PlaybackGraph* graph = static_cast<PlaybackGraph*>(subject);
        // True once at most for a graph queued several times, so it enters removed once. The
        // pending count drops for each request: with two queued, the first leaves 1 and only the
        // second can send a destroyed graph to toFree.
        if (DetachFromTimeLists(graph)) {
            graph->removing = 1;
            removed.PushBack(graph);
        }
        if (graph->DropPendingRemoval() == 0 && graph->IsDestroyed())
            toFree.PushBack(graph);
    });
    if (!removed.Empty()) {
        auto marked = [](const StageEntry& entry) { return entry.graph->removing != 0; };
        for (StageLists& lists : stages) {
            SwapRemoveWhere(lists.mainThreadEntries, marked);
            SwapRemoveWhere(lists.parallelEntries, marked);
            for (StageCallbackGroup& group : lists.callbackGroups)
                SwapRemoveWhere(*group.entries, marked);
        }
        // Reset before the deletes below, as a graph can be in both arrays. One that lives on must
        // not carry the mark into a later start.
        for (PlaybackGraph* graph : removed)
            graph->removing = 0;
    }
    for (PlaybackGraph* graph : toFree) {
        graph->ReleaseLists();
        DeleteLabelled(graph, PlaybackLabels::Records);
    }
}

void PlaybackSystem::ApplyPendingNodeDestructions()
{
    DrainInRequestOrder(pendingNodeDestructions, [this](void* subject) {
        PlaybackNode* node = static_cast<PlaybackNode*>(subject);
        // A scheduled graph whose output reads the node would evaluate freed memory from the
        // next stage on: it leaves the system, and its outputs read nothing.
        if (node->IsGraphSource())
            UnscheduleGraphsReading(node);
        node->Teardown();
        // Every path that frees a node ends its handles, not only the script binding's.
        if (node->handleRecord != nullptr)
            HandleRecord::Retire(node->handleRecord);
        node->handleRecord = nullptr;
        DeleteLabelled(node, PlaybackLabels::Records);
    });
}

void PlaybackSystem::UnscheduleGraphsReading(PlaybackNode* node)
{
    // Readers are gathered before the first removal because RemoveGraph reorders the time lists.
    // The graphs themselves live on, and ForgetSource ends their use of the node before it is
    // deleted.
    DynamicArray<PlaybackGraph*> readers(LabelTempThread);
    for (DynamicArray<PlaybackGraph*>* list : {&frameTimeGraphs, &fixedTimeGraphs})
        for (PlaybackGraph* graph : *list)
            if (graph->HasSource(node))
                readers.PushBack(graph);
    for (PlaybackGraph* graph : readers) {
        RemoveGraph(graph);
        graph->ForgetSource(node);
    }
}

// ---- Frame ---------------------------------------------------------------------------------

void PlaybackSystem::AdvanceFrameTimeJob(void* userData, uint32_t index)
{
    PlaybackGraph* graph = static_cast<PlaybackGraph**>(userData)[index];
    // A mode outside 0 to 2 advances the graph by 0 instead of reading past frameDeltas.
    const int32_t mode = static_cast<int32_t>(graph->GetTimeMode());
    graph->Advance(mode >= 0 && mode < 3 ? frameDeltas[mode] : 0.0f);
}

void PlaybackSystem::AdvanceFixedTimeJob(void* userData, uint32_t index)
{
    static_cast<PlaybackGraph**>(userData)[index]->Advance(fixedDelta);
}

void PlaybackSystem::UpdateFrameTime()
{
    // Comes before the early return, so the pool is prefilled even in frames without graphs.
    portListPool.Prefill();
    if (frameTimeGraphs.Empty())
        return;
    const TimeManager* time = TimeManager::Get();
    const float scaled = time != nullptr ? time->GetActiveDelta() : 0.0f;
    // Modes 0 and 1 share the active delta and mode 2 takes the unscaled one. Without a time
    // manager all three are 0, and the graphs are still advanced, by nothing.
    frameDeltas[0] = scaled;
    frameDeltas[1] = scaled;
    frameDeltas[2] = time != nullptr ? static_cast<float>(time->GetUnscaledDelta()) : 0.0f;
    ForEachAsJobs(&AdvanceFrameTimeJob, frameTimeGraphs.Data(), frameTimeGraphs.Size());
}

void PlaybackSystem::UpdateFixedTime()
{
    if (fixedTimeGraphs.Empty())
        return;
    const TimeManager* time = TimeManager::Get();
    fixedDelta = time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
    ForEachAsJobs(&AdvanceFixedTimeJob, fixedTimeGraphs.Data(), fixedTimeGraphs.Size());
}

void PlaybackSystem::EvaluateEntry(StageEntry& entry)
{
    // Preparation happens at every evaluation; an equal hash only spares the output the report.
    const uint64_t hash = entry.graph->PrepareAndHash(entry.source);
    if (hash == entry.lastHash)
        return;
    GraphFrameData& frame = entry.graph->GetFrameData();
    // Raised before the call, so the output finds the flag in the frame data it is handed. For a
    // thread-safe graph that call can come from a worker thread, so such an output must not count
    // on being on the main thread.
    frame.changeFlags |= GraphFrameData::ChangedTopology;
    entry.output->OnTopologyChanged(frame, entry.source, entry.port);
    entry.lastHash = hash;
}

void PlaybackSystem::EvaluateStageEntryJob(void* userData, uint32_t index)
{
    instance->EvaluateEntry(static_cast<StageEntry*>(userData)[index]);
}

void PlaybackSystem::RunStage(int32_t stage)
{
    assert(OnMainThread() && "playback stages run on the main thread");
    assert(inStage == 0 && "playback stages do not nest");
    // Additions go first so that a graph started and removed since the last stage is entered and
    // then taken out; in the other order it could be freed and then added. Removals precede node
    // destructions, so graphs already leaving are gone before the lists are searched for readers.
    ApplyPendingAdditions();
    ApplyPendingRemovals();
    ApplyPendingNodeDestructions();
    // Raised only after the drains, which change the lists themselves. From here RequestAdd
    // queues.
    inStage = 1;
    StageLists& lists = stages[stage];
    ForEachAsJobs(&EvaluateStageEntryJob, lists.parallelEntries.Data(), lists.parallelEntries.Size());
    for (uint32_t i = 0; i < lists.mainThreadEntries.Size(); ++i)
        EvaluateEntry(lists.mainThreadEntries[i]);
    // Callbacks come last, when the topology changes of this stage have been reported to the
    // outputs.
    for (uint32_t g = 0; g < lists.callbackGroups.Size(); ++g) {
        // Taken by value, so key and entries stay usable even if the group list moves during the
        // call. A group stays after its last entry is gone, so a callback must accept an empty
        // array.
        const StageCallbackGroup group = lists.callbackGroups[g];
        group.key(*group.entries);
    }
    inStage = 0;
}

void PlaybackSystem::ProcessEntries(DynamicArray<StageEntry>& entries)
{
    for (const StageEntry& entry : entries) {
        // Each entry gets a fresh walk that starts at its source with full weight, 1.0.
        TraverseState walk{&VisitProcess};
        TraverseInputs(walk, entry.graph->GetFrameData(), entry.source, nullptr,
                       TraverseArguments{entry.output, entry.port, 0}, 1.0f);
    }
}

void PlaybackSystem::Clear()
{
    ApplyPendingRemovals();
    ApplyPendingNodeDestructions();
    // Indices, tables and generation change together: an index cached by a node before this point
    // could otherwise name another class's table once new ones are built.
    scriptClassIndex.Resize(0);
    methodTables.ClearAndFree();
    ++methodTableGeneration;
}

// ---- Script node classes -------------------------------------------------------------------

namespace {

bool IsScriptNodeBaseClass(ScriptClassPtr klass)
{
    return std::strcmp(ScriptClass::Name(klass), ScriptNodeBaseClassName) == 0 &&
           std::strcmp(ScriptClass::Namespace(klass), ScriptNodeNamespace) == 0;
}

}  // namespace

int16_t PlaybackSystem::ResolveScriptClass(ScriptClassPtr klass)
{
    // Also succeeds for a stored -1, so a class without any of the methods is not searched again.
    auto find = [this](ScriptClassPtr key, int16_t& index) {
        for (const ScriptClassIndex& entry : scriptClassIndex)
            if (entry.klass == key) {
                index = entry.index;
                return true;
            }
        return false;
    };
    int16_t index = 0;
    if (klass == nullptr)
        return -1;
    if (find(klass, index))
        return index;
    // The root is the engine's script node base class; every managed class also descends from
    // the runtime's object class, so the top-most ancestor stands in only without that base.
    ScriptClassPtr root = klass;
    while (ScriptClass::Parent(root) != nullptr && !IsScriptNodeBaseClass(root))
        root = ScriptClass::Parent(root);
    // Only the declared class is stored. A klass that differs from it gets its index through the
    // second lookup, and classes that lead to the same declared class share one table.
    ScriptClassPtr declared = ScriptClass::SkipMarkedBases(klass, root);
    if (find(declared, index))
        return index;
    ScriptNodeMethodTable table{};
    bool any = false;
    for (int32_t m = 0; m < ScriptNodeMethod::Count; ++m) {
        table.methods[m] = ScriptClass::FindMethodBelow(ScriptNodeMethodNames[m], declared, root);
        any = any || !table.methods[m].IsEmpty();
    }
    if (!any) {
        scriptClassIndex.PushBack(ScriptClassIndex{declared, -1});
        return -1;
    }
    methodTables.PushBack(table);
    // Taken after the push and so counted from 1: the first table gets 1, and GetMethodTable
    // subtracts 1 again. 0 is never handed out.
    index = static_cast<int16_t>(methodTables.Size());
    scriptClassIndex.PushBack(ScriptClassIndex{declared, index});
    return index;
}
