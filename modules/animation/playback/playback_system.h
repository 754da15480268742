#pragma once
// PlaybackSystem: the single, process-wide scheduler of playback graphs. Once started, a graph
// belongs to the system: it advances the graph's time once per frame (or per fixed step) and,
// in the graph's stage (one of seven fixed points of the frame), walks every output's node
// tree, tells the output when the tree's shape changed and runs the batch callbacks outputs
// asked for. It also keeps the method tables of script-implemented nodes.
//
// Frame hooks: PlaybackFrameTime (31) advances by the frame delta; PlaybackFixedTime (34) by
// the fixed delta, per fixed step; stages 0 to 6 run at slots 37, 42, 52, 55, 57, 68 and 79.
// The fixed advance and stages 0, 1, 3 and 4 run only in active frames; stage 6 only while
// graphics are active and the current device is ready.
//
// Threads: the hooks, RunStage, AddGraph, RemoveGraph and RemoveOwner run on the main thread.
// Additions, removals and node destructions may be requested from any thread at any moment:
// they go on lock-free stacks and take effect at the next stage start, in that order. Time
// advance and the evaluation of thread-safe graphs are jobs; the main thread waits for them.
// No lock is taken.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/threads/lock_free_stack.h"
#include "modules/animation/playback/playback_output.h"
#include "modules/animation/playback/port_list_pool.h"
#include "modules/animation/playback/script_node_method_table.h"

class PlaybackGraph;
class PlaybackNode;

struct StageCallbackGroup {
    StageCallback key;
    DynamicArray<StageEntry>* entries;  // label 68; graph, output, port and source are set
};

class PlaybackSystem {
public:
    static constexpr int32_t StageCount = 7;
    static constexpr int32_t PrefilledHandleRecords = 128;
    static constexpr const char* HookFiller = "playback graphs";

    // Builds the instance (pools, stacks, hooks) once; DestroyInstance tears it down.
    static void Create();
    static void DestroyInstance();
    static PlaybackSystem* Get() { return instance; }

    // The state beside the instance.
    static PortListPool& GetPortListPool();
    static LockFreeStack& GetHandleRecordFreeList();
    static LockFreeStack& GetRetiredHandleRecords();

    // ---- Requests ----------------------------------------------------------------------------
    // From PlaybackGraph::Start: added at once, or at the next stage start while a stage runs.
    void RequestAdd(PlaybackGraph* graph);
    // Applied at the next stage start; a destroyed graph is freed then. Any thread.
    void RequestRemove(PlaybackGraph* graph);
    // Marks the node and its input subtree for destruction, freed at the next stage start.
    // Any thread.
    void RequestNodeDestroy(PlaybackNode* node);
    // At once; a graph in neither time list leaves everything unchanged.
    void RemoveGraph(PlaybackGraph* graph);
    // A graph owner goes away: its single-output graphs are removed, and its outputs of
    // graphs with several outputs dropped.
    void RemoveOwner(PlaybackOutput* owner);
    // Graph owners known to the system; a node bound to a graph output looks through them.
    void AddOwnerId(int32_t instanceId);

    // ---- Frame -------------------------------------------------------------------------------
    void UpdateFrameTime();
    void UpdateFixedTime();
    void RunStage(int32_t stage);
    // Applies the pending removals and destructions and drops the script method tables.
    void Clear();

    // ---- Script node classes -------------------------------------------------------------------
    // n > 0: the n-th method table; -1: the class defines none of the script node methods.
    int16_t ResolveScriptClass(ScriptClassPtr klass);
    const ScriptNodeMethodTable& GetMethodTable(int16_t index) const { return methodTables[uint32_t(index - 1)]; }
    // Moves on at every Clear: a node's cached table index of another generation is stale.
    uint32_t GetMethodTableGeneration() const { return methodTableGeneration; }
    bool IsMethodTableCurrent(uint32_t generation) const { return generation == methodTableGeneration; }

    // ---- Reading the lists -------------------------------------------------------------------
    const DynamicArray<StageEntry>& GetParallelEntries(int32_t stage) const { return stages[stage].parallelEntries; }
    const DynamicArray<StageEntry>& GetMainThreadEntries(int32_t stage) const
    {
        return stages[stage].mainThreadEntries;
    }
    const DynamicArray<StageCallbackGroup>& GetCallbackGroups(int32_t stage) const
    {
        return stages[stage].callbackGroups;
    }
    const DynamicArray<PlaybackGraph*>& GetFrameTimeGraphs() const { return frameTimeGraphs; }
    const DynamicArray<PlaybackGraph*>& GetFixedTimeGraphs() const { return fixedTimeGraphs; }
    bool IsInStage() const { return inStage != 0; }

    // The batch callback of owners that do not ask for another: processes every node below each
    // entry's source whose accumulated weight is above zero.
    static void ProcessEntries(DynamicArray<StageEntry>& entries);

private:
    PlaybackSystem();
    ~PlaybackSystem();

    static void InstallHooks();
    static void ReleasePools();

    void AddGraph(PlaybackGraph* graph);
    void ApplyPendingAdditions();
    void ApplyPendingRemovals();
    void ApplyPendingNodeDestructions();
    void RemoveEntriesOfGraph(PlaybackGraph* graph, int32_t stage);
    void RemoveGraphFromGroups(PlaybackGraph* graph);
    void RemoveOwnerId(int32_t instanceId);
    // Out of its time list in constant time; false when it is in none.
    bool DetachFromTimeLists(PlaybackGraph* graph);
    void UnscheduleGraphsReading(PlaybackNode* node);
    void EvaluateEntry(StageEntry& entry);
    static void EvaluateStageEntryJob(void* userData, uint32_t index);
    static void AdvanceFrameTimeJob(void* userData, uint32_t index);
    static void AdvanceFixedTimeJob(void* userData, uint32_t index);

    static PlaybackSystem* instance;

    struct StageLists {
        // Entries of thread-safe graphs, evaluated as jobs; of the others, on the main thread
        // in list order; then the batch callbacks.
        DynamicArray<StageEntry> parallelEntries{Label68};
        DynamicArray<StageEntry> mainThreadEntries{Label68};
        DynamicArray<StageCallbackGroup> callbackGroups{Label68};
    };
    StageLists stages[StageCount];
    DynamicArray<PlaybackGraph*> frameTimeGraphs{Label68};
    DynamicArray<PlaybackGraph*> fixedTimeGraphs{Label68};
    struct ScriptClassIndex {
        ScriptClassPtr klass;
        int16_t index;
    };
    DynamicArray<ScriptClassIndex> scriptClassIndex{Label68};
    DynamicArray<ScriptNodeMethodTable> methodTables{Label68};
    uint32_t methodTableGeneration = 1;
    uint8_t inStage = 0;
    DynamicArray<int32_t> ownerIds{Label68};
};
