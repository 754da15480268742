/*
 * Keeps a graph's outputs as four parallel lists beside the frame data its nodes receive, and
 * takes the graph from building through scheduling to destruction. AddOutput binds a source and
 * runs a prepare walk whose hash is stored with the output; Start hands the graph to the playback
 * system unless its time mode is manual, and Advance then steps the clock. Destroy queues a
 * removal for a started graph, and otherwise frees the object itself unless a removal is still
 * queued. One index names the same output in all four lists, so they must be changed together.
 */
#include "modules/animation/playback/playback_graph.h"

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "modules/animation/playback/playback_labels.h"
#include "modules/animation/playback/playback_node.h"
#include "modules/animation/playback/playback_system.h"
#include "modules/animation/playback/traverse_inputs.h"
#include "runtime/time_manager.h"
#include "scripting/script_api.h"

PlaybackGraph::PlaybackGraph() = default;

PlaybackGraph::~PlaybackGraph() { ReleaseLists(); }

void PlaybackGraph::AddOutput(PlaybackNode* source, PlaybackOutput* output, int32_t port, ScriptObjectPtr userObject)
{
    if (source == nullptr) {
        ReportAt("The playback graph output has no source node", ReportMode::Error);
        return;
    }
    if (output == nullptr) {
        ReportAt("The playback graph output has no output object", ReportMode::Error);
        return;
    }
    PlaybackNode::Connect(source, GraphOutputMarker(), -1, -1);
    outputs.PushBack(output);
    // The stored port is never the caller's negative value: for a source with three output ports,
    // -1 is stored as 2.
    ports.PushBack(port >= 0 ? port : source->GetOutputCount() - 1);
    sources.PushBack(source);
    ++source->sourceOfOutputs;
    // Advance increments the id as it steps, so the first advance after an output is added is
    // frame 1 again.
    frameData.frameId = 0;
    // One user object per graph: a second output's object replaces the first, whose handle
    // would otherwise pin it for ever.
    if (userObjectHandle != InvalidScriptGCHandle)
        ScriptGCHandles::Free(userObjectHandle);
    userObjectHandle = userObject != nullptr ? ScriptGCHandles::NewPinned(userObject) : InvalidScriptGCHandle;
    TraverseState walk{&VisitPrepare};
    walk.followMarkedNodes = true;
    TraverseInputs(walk, frameData, source, nullptr, TraverseArguments{}, 1.0f);
    frameData.threadSafe = walk.allThreadSafe ? 1 : 0;
    // Stored only after the walk, so while the nodes are being prepared this list is one entry
    // shorter than the other three.
    hashes.PushBack(walk.hash);
}

uint64_t PlaybackGraph::PrepareAndHash(PlaybackNode* source)
{
    TraverseState walk{&VisitPrepare};
    walk.followMarkedNodes = true;
    TraverseInputs(walk, frameData, source, nullptr, TraverseArguments{}, 1.0f);
    return walk.hash;
}

void PlaybackGraph::Start()
{
    if (started != 0)
        return;
    frameData.userObject =
        userObjectHandle != InvalidScriptGCHandle ? ScriptGCHandles::Target(userObjectHandle) : nullptr;
    if (timeMode != TimeMode::Manual)
        PlaybackSystem::Get()->RequestAdd(this);
    started = 1;
}

void PlaybackGraph::Destroy()
{
    destroyed = 1;
    // The destructor releases only the lists, so the pinned user object has to be let go here.
    if (userObjectHandle != InvalidScriptGCHandle) {
        ScriptGCHandles::Free(userObjectHandle);
        userObjectHandle = InvalidScriptGCHandle;
    }
    if (started != 0) {
        PlaybackSystem::Get()->RequestRemove(this);
        started = 0;
        return;
    }
    // Never started: nobody else would free it. A removal still queued frees it instead.
    if (pendingRemovals.load(std::memory_order_acquire) == 0)
        DeleteLabelled(this, PlaybackLabels::Records);
}

// The time scale is only recorded for the nodes; deltaSeconds is added as given, not multiplied by
// it. The old time is saved before the new one is computed, so the pair spans exactly this step.
void PlaybackGraph::Advance(float deltaSeconds)
{
    frameData.changeFlags = 0;
    const TimeManager* time = TimeManager::Get();
    frameData.timeScale = time != nullptr ? time->GetTimeScale() : 1.0f;
    frameData.previousTime = frameData.time;
    ++frameData.frameId;
    frameData.time = GraphTime::Add(frameData.previousTime, GraphTime{deltaSeconds, 0, 0});
}

void PlaybackGraph::SetTime(double seconds)
{
    frameData.time.seconds = seconds;
    // Seconds and ticks describe the same moment and are set together. The cast cuts towards zero:
    // at 1000 ticks per second, 0.0015 s becomes 1 tick. previousTime is left alone, and the next
    // Advance overwrites it with the time set here, so the jump is not part of that step.
    frameData.time.ticks = static_cast<int64_t>(seconds * static_cast<double>(frameData.time.ticksPerSecond));
}

void PlaybackGraph::SetStage(int32_t newStage)
{
    // Also refused while the system still holds it (destroyed, its removal not yet applied).
    if (started == 0 && timeListIndex < 0 && newStage != stage)
        stage = newStage;
}

void PlaybackGraph::SetTimeMode(TimeMode mode)
{
    if (mode == TimeMode::Manual)
        PlaybackSystem::Get()->RemoveGraph(this);
    timeMode = mode;
}

bool PlaybackGraph::HasSource(const PlaybackNode* node) const
{
    for (PlaybackNode* source : sources)
        if (source == node)
            return true;
    return false;
}

// Fills the gap with the last output instead of shifting, so order is not kept: removing index 1
// of four moves output 3 to place 1. A caller looping over the outputs must look at the same index
// again. The index must be below the output count.
void PlaybackGraph::RemoveOutputAt(uint32_t index)
{
    // The source is null when ForgetSource has already cleared it, and then there is no count left
    // to lower.
    if (sources[index] != nullptr)
        --sources[index]->sourceOfOutputs;
    const uint32_t last = outputs.Size() - 1;
    outputs[index] = outputs[last];
    sources[index] = sources[last];
    hashes[index] = hashes[last];
    ports[index] = ports[last];
    outputs.Resize(last);
    sources.Resize(last);
    hashes.Resize(last);
    ports.Resize(last);
}

void PlaybackGraph::ForgetSource(const PlaybackNode* node)
{
    // Entries are nulled, not removed, so the four lists stay aligned. The loop runs to the end
    // because one node may feed several outputs.
    for (PlaybackNode*& source : sources)
        if (source == node)
            source = nullptr;
}

void PlaybackGraph::ReleaseLists()
{
    // The sources' counts stay: a source may be gone already, and a count too high only costs
    // its node a scan of the scheduled graphs when it is freed.
    outputs.ClearAndFree();
    sources.ClearAndFree();
    hashes.ClearAndFree();
    ports.ClearAndFree();
}
