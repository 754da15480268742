#pragma once
// The controller's per-character records assembled before it is evaluated: the per-layer
// state set and the scratch record of its state machines (the run state's own builder is
// declared with ControllerRunState). Each comes from the caller's BlobAllocator and goes back
// to it through its Release, which accepts null; a refused allocation leaves the matching
// pointer null, and a builder whose own record is refused answers null.
//
// Both hold plain pointers: they are never written as images, so they are sized by the
// platform's pointers. Touched only by the thread that evaluates the controller.

#include <cstdint>

#include "modules/animation/runtime/controller_definition.h"

struct StateMachineOutput;
struct StateMachineWorkspace;

// What the controller keeps per layer between frames.
struct LayerState {
    uint32_t words[6] = {};
};
static_assert(sizeof(LayerState) == 24);

struct LayerStateSet {
    static constexpr float UnitValue = 1.0f;

    float value = UnitValue;
    uint32_t valueA = 0;
    uint32_t valueB = 0;
    LayerState* layers = nullptr;

    // One zeroed LayerState per layer of the definition (none without layers).
    static LayerStateSet* Create(const ControllerDefinition& definition, BlobAllocator& allocator);
    static void Release(LayerStateSet* set, BlobAllocator& allocator);
};

struct ControllerScratch {
    StateMachineOutput** stateMachineOutputs = nullptr;
    StateMachineWorkspace** stateMachineWorkspaces = nullptr;
    // One byte per bool or trigger value of the definition's layout; null when there is none.
    uint8_t* triggerFlags = nullptr;
    uint32_t stateMachineCount = 0;
    // The largest slot count of the state machines; null when it is 0.
    float* motionWeights = nullptr;
    uint32_t motionWeightCount = 0;

    // Per state machine an output and a workspace for the largest tree its states choose.
    static ControllerScratch* Create(const ControllerDefinition& definition, BlobAllocator& allocator);
    static void Release(ControllerScratch* scratch, BlobAllocator& allocator);
};
