#pragma once
// PlaybackGraph: the unit the playback system schedules. A time and time mode, a stage (0..6)
// and a list of outputs, each bound to an output port of a source node. Its frame data is what
// every node of the graph receives when it is prepared and processed.
//
// Life: constructed -> outputs added -> Start (scheduled unless manual) -> advanced and
// evaluated by the system each frame -> Destroy -> removed and freed at the next stage start.
// A graph destroyed before it was started is freed at once.
//
// Threads: Advance runs in a time job and writes only the graph's frame data; everything else
// runs on the main thread or in stage callbacks.

#include <atomic>
#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "modules/animation/playback/graph_frame_data.h"

class PlaybackNode;
class PlaybackOutput;

enum class TimeMode : int32_t {
    Scaled = 0,        // the scaled frame delta
    ScaledAlt = 1,     // the scaled frame delta
    Unscaled = 2,      // the unscaled real delta
    Manual = 3,        // never scheduled; time moves only through SetTime and Advance
};

class PlaybackGraph {
public:
    static constexpr int32_t DefaultStage = 2;

    PlaybackGraph();
    PlaybackGraph(const PlaybackGraph&) = delete;
    PlaybackGraph& operator=(const PlaybackGraph&) = delete;
    ~PlaybackGraph();

    // Reports and changes nothing for a null source or output. A negative port reads the
    // source's last output port. An earlier user-object handle is freed first.
    void AddOutput(PlaybackNode* source, PlaybackOutput* output, int32_t port, ScriptObjectPtr userObject);
    // Once: fetches the user object and, unless manual, hands the graph to the system.
    void Start();
    // Marks it destroyed; a started graph is removed and freed by the system at the next stage
    // start, an unstarted one is freed here. The caller's pointer is dead afterwards.
    void Destroy();
    void Advance(float deltaSeconds);
    void SetTime(double seconds);
    double GetTime() const { return frameData.time.seconds; }
    // Refused while started.
    void SetStage(int32_t newStage);
    int32_t GetStage() const { return stage; }
    // Manual unschedules at once.
    void SetTimeMode(TimeMode mode);
    TimeMode GetTimeMode() const { return timeMode; }

    // The prepare walk from source on this graph's frame data; answers the topology hash.
    uint64_t PrepareAndHash(PlaybackNode* source);
    bool HasSource(const PlaybackNode* node) const;
    // Drops output `index` from the four lists (its removal from the stage lists is the
    // system's).
    void RemoveOutputAt(uint32_t index);
    // The node is about to be freed: every output that read it reads nothing from now on.
    void ForgetSource(const PlaybackNode* node);
    void ReleaseLists();

    uint32_t GetOutputCount() const { return outputs.Size(); }
    PlaybackOutput* GetOutput(uint32_t index) const { return outputs[index]; }
    PlaybackNode* GetSource(uint32_t index) const { return sources[index]; }
    int32_t GetPort(uint32_t index) const { return ports[index]; }
    uint64_t GetHash(uint32_t index) const { return hashes[index]; }
    const GraphFrameData& GetFrameData() const { return frameData; }
    GraphFrameData& GetFrameData() { return frameData; }
    bool IsStarted() const { return started != 0; }
    bool IsDestroyed() const { return destroyed != 0; }

    // Removal requests queued and not yet applied; the system frees a destroyed graph when it
    // applies the last, so a graph queued twice (destroyed, and its source node destroyed) is
    // freed once. Any thread.
    void AddPendingRemoval() { pendingRemovals.fetch_add(1, std::memory_order_acq_rel); }
    // Answers the requests left.
    int32_t DropPendingRemoval() { return pendingRemovals.fetch_sub(1, std::memory_order_acq_rel) - 1; }

private:
    friend class PlaybackSystem;

    TimeMode timeMode = TimeMode::Scaled;
    DynamicArray<PlaybackOutput*> outputs{Label68};
    DynamicArray<PlaybackNode*> sources{Label68};
    DynamicArray<uint64_t> hashes{Label68};
    DynamicArray<int32_t> ports{Label68};
    GraphFrameData frameData;
    int32_t stage = DefaultStage;
    uint8_t started = 0;
    uint8_t destroyed = 0;
    ScriptGCHandle userObjectHandle = InvalidScriptGCHandle;
    std::atomic<int32_t> pendingRemovals{0};
    // The system's: the graph's place in its time list (-1 when in none), and the mark of a
    // batch of removals.
    int32_t timeListIndex = -1;
    uint8_t removing = 0;
};
