#pragma once
// TraverseInputs: the weighted walk below a node that every stage evaluation runs. It calls a
// visitor on every node whose accumulated weight is above zero, parents before their inputs,
// and folds the topology hash of the slots it reaches.
//
// The hash term of a slot is its node's creation serial (the raw slot value for an empty or
// marked slot), times 0x106689D45497FDB5, rotated left by slot index + 1. Serials stand in for
// node addresses: a freed node's memory may hold the next node made, which must still change
// the hash.
//
// Reads the port lists only; walks of different graphs may run in parallel jobs.

#include <cstdint>

struct GraphFrameData;
class PlaybackNode;
class PlaybackOutput;

struct TraverseArguments {
    PlaybackOutput* output = nullptr;
    int32_t port = 0;
    int32_t extra = 0;
};

using TraverseVisitor = void (*)(const GraphFrameData& frame, PlaybackNode* node, PlaybackNode* consumer,
                                 const TraverseArguments& arguments);

struct TraverseState {
    TraverseVisitor visitor;
    bool allThreadSafe = true;
    uint64_t hash = 0;
    // Enter zero-weight inputs whose traversal mode is 1 (the prepare walk).
    bool followMarkedNodes = false;
};

inline constexpr uint64_t TopologyHashMultiplier = 0x106689D45497FDB5ull;

// At the root (consumer null) the hash and the all-thread-safe flag start afresh.
void TraverseInputs(TraverseState& state, const GraphFrameData& frame, PlaybackNode* node, PlaybackNode* consumer,
                    const TraverseArguments& arguments, float weight);

// PrepareFrame (frame, consumer).
void VisitPrepare(const GraphFrameData& frame, PlaybackNode* node, PlaybackNode* consumer,
                  const TraverseArguments& arguments);
// ProcessFrame (port, frame, output, extra).
void VisitProcess(const GraphFrameData& frame, PlaybackNode* node, PlaybackNode* consumer,
                  const TraverseArguments& arguments);
