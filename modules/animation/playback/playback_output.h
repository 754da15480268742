#pragma once
// PlaybackOutput: what an object that consumes a playback graph's result offers the playback
// system. The animation controller and PlaybackGraphOwner implement it.

#include <cstdint>

#include "core/containers/dynamic_array.h"

struct GraphFrameData;
class PlaybackNode;
struct StageEntry;

// A batch callback of a stage: called once per run of the stage with the entries of every
// output that asked for it there.
using StageCallback = void (*)(DynamicArray<StageEntry>& entries);

struct StageCallbackRequest {
    StageCallback callback;
    int32_t stage;  // 0..6
};

class PlaybackOutput {
public:
    virtual ~PlaybackOutput() = default;

    // Appends {callback, stage} pairs; each asks for the callback once per run of that stage.
    virtual void GetStageCallbacks(DynamicArray<StageCallbackRequest>& requests) = 0;
    // The shape of the tree below source has changed since the last evaluation.
    virtual void OnTopologyChanged(const GraphFrameData& frame, PlaybackNode* source, int32_t port) = 0;
    // The instance id the system keeps for a graph owner; 0 for an output that is no object.
    virtual int32_t GetOutputInstanceId() const { return 0; }
};

// One output of a started graph, as the stage lists hold it.
class PlaybackGraph;
struct StageEntry {
    PlaybackGraph* graph;
    PlaybackOutput* output;
    int32_t port;          // the source node's output port
    PlaybackNode* source;  // the node the output reads
    uint64_t lastHash;     // topology hash seen at the previous evaluation
};
