#pragma once
// The controller's mutable evaluation records that it copies as flat images (to duplicate a
// character's state): one StateMachineMemory per state machine and the ControllerRunState
// that holds them with the layer weights and the parameters' ValueSet. Blob records: their
// field lists give the images' layout through BlobSizeMeasure and BlobImageVisitor (measured
// 91 and 25 bytes with 4-byte offsets, 4 more per pointer with wide ones), at record
// alignment 4.
//
// Touched only by the thread that evaluates the controller.

#include <cstdint>

#include "modules/animation/runtime/value_set.h"
#include "serialize/blob/blob_fields.h"
#include "serialize/blob/offset_ptr.h"

struct ControllerDefinition;
struct StateMachineDefinition;

namespace RunStateField {
inline constexpr const char* TreeSlotWeights = "treeSlotWeights";
inline constexpr const char* CurrentState = "currentState";
inline constexpr const char* ValueB = "valueB";
inline constexpr const char* ValueC = "valueC";
inline constexpr const char* IndexD = "indexD";
inline constexpr const char* IndexE = "indexE";
inline constexpr const char* ValueF = "valueF";
inline constexpr const char* Words = "word";
inline constexpr const char* Bytes = "byte";
inline constexpr const char* StateMachineRunStates = "stateMachineRunStates";
inline constexpr const char* LayerWeights = "layerWeights";
inline constexpr const char* Values = "values";
inline constexpr const char* Word = "valueG";
inline constexpr const char* Flag = "flag";
}  // namespace RunStateField

// What one state machine keeps between frames. Times are normalised (cycles, unbounded);
// periods are seconds per cycle at the present speed.
struct StateMachineMemory {
    // Event flags: a transition started this frame; an entry or an exit selector was passed.
    static constexpr uint32_t TransitionStarted = 1;
    static constexpr uint32_t EntrySelectorPassed = 1u << 1;
    static constexpr uint32_t ExitSelectorPassed = 1u << 2;
    // A transition source that names the any-state list, and a transition index of none.
    static constexpr int32_t AnyStateSource = -1;
    static constexpr int32_t NoTransition = -1;

    // Per motion set, how much of the layer's weight the machine's motion carries.
    BlobArray<float> motionSetWeights;
    int32_t currentState = 0;
    // The destination of the running transition, kept after it completed.
    int32_t nextState = 0;
    int32_t previousState = 0;
    // The running transition's position in its source list.
    int32_t transitionIndex = NoTransition;
    // The state whose list holds the running transition.
    int32_t transitionSource = AnyStateSource;
    uint32_t eventFlags = TransitionStarted;
    float currentTime = 0.0f;
    float nextTime = 0.0f;
    float currentPeriod = 0.0f;
    float nextPeriod = 0.0f;
    // The next state's weighted duration, kept for an interrupted transition.
    float nextDuration = 0.0f;
    float previousPeriod = 0.0f;
    // The values of the states' speed parameters (kUnitWeight without one).
    float currentSpeedMultiplier = 0.0f;
    float nextSpeedMultiplier = 0.0f;
    float previousSpeedMultiplier = 0.0f;
    // The exit time of the running transition when it has one, else the source's time at its
    // start.
    float transitionStartTime = 0.0f;
    // Progress: the transition completes when it reaches kUnitWeight.
    float transitionTime = 0.0f;
    float transitionDuration = 0.0f;
    float transitionOffset = 0.0f;
    // An interruption snapshot occupies the current state's slot.
    uint8_t snapshotInUse = 0;
    uint8_t inTransition = 0;
    // The running transition came from a play request: automatic ones are not tested.
    uint8_t forcedTransition = 0;
    // A play request or a started transition still has to apply its start offset.
    uint8_t startPending = 0;
    uint8_t fixedDuration = 0;
    // A transition completed: the mixers are swapped when the next evaluation starts.
    uint8_t swapPending = 0;
    // Set by the controller to bind the clips again; cleared after each evaluation.
    uint8_t rebindPending = 0;

    static constexpr const char* TypeName = "StateMachineMemory";
    static constexpr uint32_t MinimumStreamSize = 4 + 6 * 4 + 13 * 4 + 7;

    // The image keeps the names the first form of this record stored.
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Array(visitor, RunStateField::TreeSlotWeights, motionSetWeights, "the slot weights of a run state");
        visitor.Int32(RunStateField::CurrentState, currentState);
        visitor.Int32(RunStateField::ValueB, nextState);
        visitor.Int32(RunStateField::ValueC, previousState);
        visitor.Int32(RunStateField::IndexD, transitionIndex);
        visitor.Int32(RunStateField::IndexE, transitionSource);
        visitor.UInt32(RunStateField::ValueF, eventFlags);
        for (float* value : {&currentTime, &nextTime, &currentPeriod, &nextPeriod, &nextDuration, &previousPeriod,
                             &currentSpeedMultiplier, &nextSpeedMultiplier, &previousSpeedMultiplier,
                             &transitionStartTime, &transitionTime, &transitionDuration, &transitionOffset})
            visitor.Float(RunStateField::Words, *value);
        for (uint8_t* byte : {&snapshotInUse, &inTransition, &forcedTransition, &startPending, &fixedDuration,
                              &swapPending, &rebindPending})
            visitor.UInt8(RunStateField::Bytes, *byte);
        visitor.Align();
    }

    // The machine's motion set count of zeroed weights, its default state, the defaults
    // above; null when the allocator refuses.
    static StateMachineMemory* Create(const StateMachineDefinition& machine, BlobAllocator& allocator);
};
static_assert(sizeof(StateMachineMemory) == 92);

struct ControllerRunState {
    BlobArray<OffsetPtr<StateMachineMemory>> stateMachineRunStates;
    BlobArray<float> layerWeights;
    OffsetPtr<ValueSet> values;
    uint32_t valueG = 0;
    uint8_t flag = 0;

    static constexpr const char* TypeName = "ControllerRunState";
    static constexpr uint32_t MinimumStreamSize = 8 + 4 + ValueSet::MinimumStreamSize + 4 + 1;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Array(visitor, RunStateField::StateMachineRunStates, stateMachineRunStates,
                          "the state machine run states of a controller");
        BlobFields::Array(visitor, RunStateField::LayerWeights, layerWeights, "the layer weights of a controller");
        BlobFields::Record(visitor, RunStateField::Values, values);
        visitor.UInt32(RunStateField::Word, valueG);
        visitor.Bool(RunStateField::Flag, flag);
        visitor.Align();
    }

    // One run state per state machine, the layers' default weights and the parameters' value
    // set laid out by the definition and holding its defaults (controller_assembly.cpp).
    // Null when the allocator refuses the record; a refused piece stays null.
    static ControllerRunState* Create(const ControllerDefinition& definition, BlobAllocator& allocator);
    // Every piece Create made, then the record; null does nothing.
    static void Release(ControllerRunState* state, BlobAllocator& allocator);
};
static_assert(sizeof(ControllerRunState) == 28);
