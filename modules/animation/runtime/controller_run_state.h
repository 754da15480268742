#pragma once
// The controller's mutable evaluation records that it copies as flat images (to duplicate a
// character's state): one StateMachineRunState per state machine and the ControllerRunState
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

struct StateMachineRunState {
    // The 5, 4 and 4 further words and the 3 pairs and 1 further byte, read by the controller.
    static constexpr uint32_t FurtherWordCount = 13;
    static constexpr uint32_t FurtherByteCount = 7;

    BlobArray<float> treeSlotWeights;
    uint32_t currentState = 0;
    uint32_t valueB = 0;
    uint32_t valueC = 0;
    int32_t indexD = -1;
    int32_t indexE = -1;
    uint32_t valueF = 1;
    uint32_t words[FurtherWordCount] = {};
    uint8_t bytes[FurtherByteCount] = {};

    static constexpr const char* TypeName = "StateMachineRunState";
    static constexpr uint32_t MinimumStreamSize = 4 + 6 * 4 + FurtherWordCount * 4 + FurtherByteCount;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Array(visitor, RunStateField::TreeSlotWeights, treeSlotWeights, "the slot weights of a run state");
        visitor.UInt32(RunStateField::CurrentState, currentState);
        visitor.UInt32(RunStateField::ValueB, valueB);
        visitor.UInt32(RunStateField::ValueC, valueC);
        visitor.Int32(RunStateField::IndexD, indexD);
        visitor.Int32(RunStateField::IndexE, indexE);
        visitor.UInt32(RunStateField::ValueF, valueF);
        for (uint32_t& word : words)
            visitor.UInt32(RunStateField::Words, word);
        for (uint8_t& byte : bytes)
            visitor.UInt8(RunStateField::Bytes, byte);
        visitor.Align();
    }

    // The machine's slot count of zeroed weights, its default state, the defaults above; null
    // when the allocator refuses.
    static StateMachineRunState* Create(const StateMachineDefinition& machine, BlobAllocator& allocator);
};
static_assert(sizeof(StateMachineRunState) == 92);

struct ControllerRunState {
    BlobArray<OffsetPtr<StateMachineRunState>> stateMachineRunStates;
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
