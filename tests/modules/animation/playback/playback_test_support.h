#pragma once
// Test support of the playback graph: a fixture that owns the playback system, and nodes and
// outputs that record what the system asks of them.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/memory/labelled_new.h"
#include "modules/animation/playback/graph_frame_data.h"
#include "modules/animation/playback/playback_graph.h"
#include "modules/animation/playback/playback_labels.h"
#include "modules/animation/playback/playback_node.h"
#include "modules/animation/playback/playback_output.h"
#include "modules/animation/playback/playback_system.h"

class PlaybackSystemFixture : public ::testing::Test {
protected:
    void SetUp() override { PlaybackSystem::Create(); }
    void TearDown() override
    {
        for (PlaybackNode* node : nodes)
            PlaybackSystem::Get()->RequestNodeDestroy(node);
        PlaybackSystem::Get()->RunStage(2);
        PlaybackSystem::DestroyInstance();
    }

    PlaybackSystem& System() { return *PlaybackSystem::Get(); }

    // A plain node, destroyed at tear-down unless the test destroys it (through the system).
    template <class T = PlaybackNode, class... Args>
    T* MakeNode(Args&&... args)
    {
        T* node = NewLabelled<T>(PlaybackLabels::Records, std::forward<Args>(args)...);
        nodes.push_back(node);
        return node;
    }
    // Requests the node's destruction and forgets it (its subtree too, by the caller's word).
    void Forget(PlaybackNode* node) { std::erase(nodes, node); }

    std::vector<PlaybackNode*> nodes;
};

// A node that records its prepare and process calls.
struct RecordingNode : PlaybackNode {
    struct Log {
        std::vector<const PlaybackNode*> prepared;
        std::vector<const PlaybackNode*> processed;
        std::vector<uint32_t> frameIds;
    };
    explicit RecordingNode(Log& log, int32_t traversalMode = 0) : log(log), traversalMode(traversalMode) {}

    void PrepareFrame(const GraphFrameData& frame, PlaybackNode*) override
    {
        log.prepared.push_back(this);
        log.frameIds.push_back(frame.frameId);
    }
    void ProcessFrame(int32_t, const GraphFrameData&, PlaybackOutput*, int32_t) override { log.processed.push_back(this); }
    int32_t GetTraversalMode() const override { return traversalMode; }

    Log& log;
    int32_t traversalMode;
};

// An output that records topology changes and asks for the callbacks it is given.
struct RecordingOutput : PlaybackOutput {
    void GetStageCallbacks(DynamicArray<StageCallbackRequest>& out) override
    {
        for (const StageCallbackRequest& request : requests)
            out.PushBack(request);
    }
    void OnTopologyChanged(const GraphFrameData&, PlaybackNode* source, int32_t port) override
    {
        changes.push_back({source, port});
    }

    struct Change {
        PlaybackNode* source;
        int32_t port;
    };
    std::vector<StageCallbackRequest> requests;
    std::vector<Change> changes;
};
