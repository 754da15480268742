#pragma once
// The controller definition: the state-machine description an animation controller plays, one
// blob of plain records (layers, state machines with their states, transitions, conditions and
// selector states, the parameters' layout and default values). It is built once, kept in the
// controller asset's arena and only read afterwards, by the evaluator on its own thread.
//
// Stored form, in every transfer context: each record's fields in list order, records behind
// a pointer in full at that point. A StateDefinition carries version 3, the other records 1.
// Read by name, a version-1 state has no cycle offset, and a version-2 state kept per slot the
// clip ids of its leaves (slotClipLists): each leaf's clip index is turned into its position in
// those lists. A stored state field `idD` reads as `idB` (RegisterFormerFieldNames).
//
// Destinations below SelectorDestinationBase are state indices; from it on, selector indices
// plus the base. Definitions from outside are checked once after load
// (ValidateControllerDefinition) before anything evaluates them.

#include <cstdint>

#include "modules/animation/clips/clip_runtime_definition.h"
#include "modules/animation/runtime/blend_tree.h"
#include "modules/animation/runtime/humanoid_pose.h"
#include "modules/animation/runtime/value_set.h"
#include "serialize/blob/blob_fields.h"
#include "serialize/blob/offset_ptr.h"

namespace ControllerField {
inline constexpr const char* Layers = "layers";
inline constexpr const char* StateMachines = "stateMachines";
inline constexpr const char* ValueLayout = "valueLayout";
inline constexpr const char* DefaultValues = "defaultValues";
inline constexpr const char* StateMachineIndex = "stateMachineIndex";
inline constexpr const char* IndexB = "indexB";
inline constexpr const char* HumanoidMask = "humanoidMask";
inline constexpr const char* Mask = "mask";
inline constexpr const char* IndexC = "indexC";
inline constexpr const char* ValueD = "valueD";
inline constexpr const char* DefaultWeight = "defaultWeight";
inline constexpr const char* FlagA = "flagA";
inline constexpr const char* FlagB = "flagB";
inline constexpr const char* FlagC = "flagC";
inline constexpr const char* Entries = "entries";
inline constexpr const char* Key = "key";
inline constexpr const char* Weight = "weight";
inline constexpr const char* States = "states";
inline constexpr const char* AnyStateTransitions = "anyStateTransitions";
inline constexpr const char* Selectors = "selectors";
inline constexpr const char* DefaultState = "defaultState";
inline constexpr const char* TreeSlotCount = "treeSlotCount";
inline constexpr const char* Transitions = "transitions";
inline constexpr const char* BlendTreeIndices = "blendTreeIndices";
inline constexpr const char* BlendTrees = "blendTrees";
inline constexpr const char* IdA = "idA";
inline constexpr const char* IdB = "idB";
inline constexpr const char* Id = "id";
inline constexpr const char* IdC = "idC";
inline constexpr const char* IdD = "idD";
inline constexpr const char* IdE = "idE";
inline constexpr const char* SpeedParameterId = "speedParameterId";
inline constexpr const char* MirrorParameterId = "mirrorParameterId";
inline constexpr const char* CycleOffsetParameterId = "cycleOffsetParameterId";
inline constexpr const char* Speed = "speed";
inline constexpr const char* CycleOffset = "cycleOffset";
inline constexpr const char* Mirror = "mirror";
inline constexpr const char* Conditions = "conditions";
inline constexpr const char* Destination = "destination";
inline constexpr const char* Duration = "duration";
inline constexpr const char* Offset = "offset";
inline constexpr const char* ExitTime = "exitTime";
inline constexpr const char* HasExitTime = "hasExitTime";
inline constexpr const char* FixedDuration = "fixedDuration";
inline constexpr const char* InterruptionSource = "interruptionSource";
inline constexpr const char* OrderedInterruption = "orderedInterruption";
inline constexpr const char* CanTransitionToSelf = "canTransitionToSelf";
inline constexpr const char* Mode = "mode";
inline constexpr const char* ParameterId = "parameterId";
inline constexpr const char* Threshold = "threshold";
inline constexpr const char* KindFlag = "kindFlag";
inline constexpr const char* SlotClipLists = "slotClipLists";
inline constexpr const char* ClipIds = "clipIds";
inline constexpr const char* BaseIndex = "baseIndex";
}  // namespace ControllerField

namespace ControllerConstants {
// Destinations from this value on address selector states.
inline constexpr uint32_t SelectorDestinationBase = 30000;
inline constexpr float UnitSpeed = 1.0f;
inline constexpr float DefaultExitTime = 0.75f;
// The blend-tree index of a slot without a tree.
inline constexpr int32_t NoBlendTree = -1;
}  // namespace ControllerConstants

enum class ConditionMode : uint32_t {
    BoolTrue = 1,
    BoolFalse = 2,
    Greater = 3,
    Less = 4,
    IntEqual = 6,
    IntNotEqual = 7,
};

struct ConditionDefinition {
    uint32_t mode = uint32_t(ConditionMode::BoolTrue);
    uint32_t parameterId = 0;
    float threshold = 0.0f;
    float exitTime = 0.0f;

    static constexpr const char* TypeName = "ConditionDefinition";
    static constexpr int32_t Version = 1;
    static constexpr uint32_t MinimumStreamSize = 16;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32(ControllerField::Mode, mode);
        visitor.UInt32(ControllerField::ParameterId, parameterId);
        visitor.Float(ControllerField::Threshold, threshold);
        visitor.Float(ControllerField::ExitTime, exitTime);
    }
};
static_assert(sizeof(ConditionDefinition) == 16);

struct TransitionDefinition {
    BlobArray<OffsetPtr<ConditionDefinition>> conditions;
    uint32_t destination = 0;
    uint32_t id = 0;
    uint32_t idD = 0;
    uint32_t idE = 0;
    float duration = 0.0f;
    float offset = 0.0f;
    float exitTime = ControllerConstants::DefaultExitTime;
    uint8_t hasExitTime = 0;
    uint8_t fixedDuration = 0;
    int32_t interruptionSource = 0;
    uint8_t orderedInterruption = 1;
    uint8_t canTransitionToSelf = 0;

    static constexpr const char* TypeName = "TransitionDefinition";
    static constexpr int32_t Version = 1;
    static constexpr uint32_t MinimumStreamSize = 8 + 7 * 4 + 4 + 4 + 4;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Array(visitor, ControllerField::Conditions, conditions, "the conditions of a transition");
        visitor.UInt32(ControllerField::Destination, destination);
        visitor.UInt32(ControllerField::Id, id);
        visitor.UInt32(ControllerField::IdD, idD);
        visitor.UInt32(ControllerField::IdE, idE);
        visitor.Float(ControllerField::Duration, duration);
        visitor.Float(ControllerField::Offset, offset);
        visitor.Float(ControllerField::ExitTime, exitTime);
        visitor.Bool(ControllerField::HasExitTime, hasExitTime);
        visitor.Bool(ControllerField::FixedDuration, fixedDuration);
        visitor.Align();
        visitor.Int32(ControllerField::InterruptionSource, interruptionSource);
        visitor.Bool(ControllerField::OrderedInterruption, orderedInterruption);
        visitor.Bool(ControllerField::CanTransitionToSelf, canTransitionToSelf);
        visitor.Align();
    }

    static void Init(TransitionDefinition& transition) { transition = TransitionDefinition(); }
    // A default record from the allocator (alignment 4), or null.
    static TransitionDefinition* New(BlobAllocator& allocator);
};
static_assert(sizeof(TransitionDefinition) == 48);

// The older per-slot clip lists of a state (version 2 and before).
struct SlotClipList {
    BlobArray<uint32_t> clipIds;
    uint32_t baseIndex = 0;

    static constexpr const char* TypeName = "SlotClipList";
    static constexpr uint32_t MinimumStreamSize = 8;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Array(visitor, ControllerField::ClipIds, clipIds, "the clip ids of a slot");
        visitor.UInt32(ControllerField::BaseIndex, baseIndex);
    }
};
static_assert(sizeof(SlotClipList) == 12);

struct StateDefinition;

// What a state is built from at run time (StateDefinition::Create). The defaults are those of
// a state playing one clip, but for its ids and tree.
struct StateDefinitionParts {
    TransitionDefinition* const* transitions = nullptr;
    uint32_t transitionCount = 0;
    float speed = ControllerConstants::UnitSpeed;
    uint32_t speedParameterId = 0;
    bool propagated = true;
    bool writeDefaultValues = true;
    bool mirror = false;
    uint32_t mirrorParameterId = 0;
    float cycleOffset = 0.0f;
    uint32_t cycleOffsetParameterId = 0;
    // One per motion set; null for a motion set without a tree.
    BlendTreeDefinition* const* blendTrees = nullptr;
    uint32_t motionSetCount = 1;
    uint32_t nameId = 0;
    uint32_t pathId = 0;
    uint32_t fullPathId = 0;
    uint32_t tagId = 0;
    bool loop = true;
};

struct StateDefinition {
    static constexpr int32_t Version = 3;

    BlobArray<OffsetPtr<TransitionDefinition>> transitions;
    BlobArray<int32_t> blendTreeIndices;
    BlobArray<OffsetPtr<BlendTreeDefinition>> blendTrees;
    uint32_t idA = 0;
    uint32_t idB = 0;
    uint32_t id = 0;
    uint32_t idC = 0;
    uint32_t speedParameterId = 0;
    uint32_t mirrorParameterId = 0;
    uint32_t cycleOffsetParameterId = 0;
    float speed = ControllerConstants::UnitSpeed;
    float cycleOffset = 0.0f;
    uint8_t flagA = 1;
    uint8_t flagB = 1;
    uint8_t flagC = 0;
    uint8_t mirror = 0;

    static constexpr const char* TypeName = "StateDefinition";
    static constexpr uint32_t MinimumStreamSize = 3 * 4 + 9 * 4 + 4;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Array(visitor, ControllerField::Transitions, transitions, "the transitions of a state");
        BlobFields::Array(visitor, ControllerField::BlendTreeIndices, blendTreeIndices,
                          "the blend-tree slots of a state");
        BlobFields::Array(visitor, ControllerField::BlendTrees, blendTrees, "the blend trees of a state");
        visitor.UInt32(ControllerField::IdA, idA);
        visitor.UInt32(ControllerField::IdB, idB);
        visitor.UInt32(ControllerField::Id, id);
        visitor.UInt32(ControllerField::IdC, idC);
        visitor.UInt32(ControllerField::SpeedParameterId, speedParameterId);
        visitor.UInt32(ControllerField::MirrorParameterId, mirrorParameterId);
        visitor.UInt32(ControllerField::CycleOffsetParameterId, cycleOffsetParameterId);
        visitor.Float(ControllerField::Speed, speed);
        visitor.Float(ControllerField::CycleOffset, cycleOffset);
        visitor.Bool(ControllerField::FlagA, flagA);
        visitor.Bool(ControllerField::FlagB, flagB);
        visitor.Bool(ControllerField::FlagC, flagC);
        visitor.Bool(ControllerField::Mirror, mirror);
        visitor.Align();
    }

    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        constexpr int32_t LastWithoutCycleOffset = 1;
        constexpr int32_t LastWithSlotClipLists = 2;
        if (visitor.StoredVersionAtMost(LastWithoutCycleOffset))
            cycleOffset = 0.0f;
        if (!visitor.StoredVersionAtMost(LastWithSlotClipLists))
            return;
        // The lists' offsets must reach the context's storage: their holder lives there too.
        BlobAllocator* allocator = visitor.context.GetBlobAllocator();
        auto* lists = static_cast<BlobArray<SlotClipList>*>(
            AllocateBlobRecord(allocator, sizeof(BlobArray<SlotClipList>), alignof(BlobArray<SlotClipList>)));
        if (lists == nullptr)
            return;
        BlobFields::Array(visitor, ControllerField::SlotClipLists, *lists, "the slot clip lists of a state");
        if (lists->Size() != 0)
            ApplySlotClipLists(*lists, allocator);
    }

    // The version-2 upgrade: the slot count becomes the lists' count, and every leaf whose
    // clip index is a listed clip id takes that id's position plus the list's base (the last
    // matching list wins).
    void ApplySlotClipLists(const BlobArray<SlotClipList>& lists, BlobAllocator* allocator);

    static void Init(StateDefinition& state) { state = StateDefinition(); }
    static StateDefinition* New(BlobAllocator& allocator);
    // A state over records the caller keeps: the transitions and the non-null trees are
    // pointed at, and motion set i gets the next tree index when its tree is given, else -1.
    // The ids go to idA (name), idB (path), id (full path) and idC (tag); the propagated,
    // write-default-values and loop flags to flagA, flagB and flagC. Null when refused (what
    // was taken is freed).
    static StateDefinition* Create(const StateDefinitionParts& parts, BlobAllocator& allocator);
    // The state's three arrays, then the record; never the records they point at. Null does
    // nothing.
    static void Release(StateDefinition* state, BlobAllocator& allocator);
};
static_assert(sizeof(StateDefinition) == 64);

struct SelectorTransitionDefinition {
    uint32_t destination = 0;
    BlobArray<OffsetPtr<ConditionDefinition>> conditions;

    static constexpr const char* TypeName = "SelectorTransitionDefinition";
    static constexpr int32_t Version = 1;
    static constexpr uint32_t MinimumStreamSize = 8;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32(ControllerField::Destination, destination);
        BlobFields::Array(visitor, ControllerField::Conditions, conditions, "the conditions of a selector transition");
    }
};
static_assert(sizeof(SelectorTransitionDefinition) == 12);

struct SelectorStateDefinition {
    BlobArray<OffsetPtr<SelectorTransitionDefinition>> transitions;
    uint32_t id = 0;
    uint8_t kindFlag = 0;

    static constexpr const char* TypeName = "SelectorStateDefinition";
    static constexpr int32_t Version = 1;
    static constexpr uint32_t MinimumStreamSize = 4 + 4 + 4;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Array(visitor, ControllerField::Transitions, transitions, "the transitions of a selector");
        visitor.UInt32(ControllerField::Id, id);
        visitor.Bool(ControllerField::KindFlag, kindFlag);
        visitor.Align();
    }
};
static_assert(sizeof(SelectorStateDefinition) == 16);

struct StateMachineDefinition {
    BlobArray<OffsetPtr<StateDefinition>> states;
    BlobArray<OffsetPtr<TransitionDefinition>> anyStateTransitions;
    BlobArray<OffsetPtr<SelectorStateDefinition>> selectors;
    uint32_t defaultState = 0;
    uint32_t treeSlotCount = 0;

    // A machine over records the caller keeps; each array only for a non-zero count, null
    // elements stay null. Null when refused (what was taken is freed).
    static StateMachineDefinition* Create(StateDefinition* const* states, uint32_t stateCount, uint32_t defaultState,
                                          TransitionDefinition* const* anyStateTransitions, uint32_t anyStateCount,
                                          SelectorStateDefinition* const* selectors, uint32_t selectorCount,
                                          uint32_t motionSetCount, BlobAllocator& allocator);
    // The three arrays, then the record. Null does nothing.
    static void Release(StateMachineDefinition* machine, BlobAllocator& allocator);

    static constexpr const char* TypeName = "StateMachineDefinition";
    static constexpr int32_t Version = 1;
    static constexpr uint32_t MinimumStreamSize = 5 * 4;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Array(visitor, ControllerField::States, states, "the states of a state machine");
        BlobFields::Array(visitor, ControllerField::AnyStateTransitions, anyStateTransitions,
                          "the any-state transitions of a state machine");
        BlobFields::Array(visitor, ControllerField::Selectors, selectors, "the selectors of a state machine");
        visitor.UInt32(ControllerField::DefaultState, defaultState);
        visitor.UInt32(ControllerField::TreeSlotCount, treeSlotCount);
    }
};
static_assert(sizeof(StateMachineDefinition) == 32);

struct MaskEntry {
    uint32_t key = 0;
    float weight = 0.0f;

    static constexpr const char* TypeName = "MaskEntry";
    static constexpr uint32_t MinimumStreamSize = 8;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32(ControllerField::Key, key);
        visitor.Float(ControllerField::Weight, weight);
    }
};
static_assert(sizeof(MaskEntry) == 8);

struct MaskList {
    BlobArray<MaskEntry> entries;

    static constexpr const char* TypeName = "MaskList";
    static constexpr int32_t Version = 1;
    static constexpr uint32_t MinimumStreamSize = 4;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Array(visitor, ControllerField::Entries, entries, "the entries of a layer mask");
    }
};
static_assert(sizeof(MaskList) == 8);

struct LayerDefinition {
    uint32_t stateMachineIndex = 0;
    uint32_t indexB = 0;
    HumanoidPartMask humanoidMask;
    OffsetPtr<MaskList> mask;
    uint32_t indexC = 0;
    int32_t valueD = 0;
    float defaultWeight = 0.0f;
    uint8_t flagA = 1;
    uint8_t flagB = 0;

    static constexpr const char* TypeName = "LayerDefinition";
    static constexpr int32_t Version = 1;
    static constexpr uint32_t MinimumStreamSize = 9 * 4 + 4;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32(ControllerField::StateMachineIndex, stateMachineIndex);
        visitor.UInt32(ControllerField::IndexB, indexB);
        visitor.Record(ControllerField::HumanoidMask, humanoidMask);
        BlobFields::Record(visitor, ControllerField::Mask, mask);
        visitor.UInt32(ControllerField::IndexC, indexC);
        visitor.Int32(ControllerField::ValueD, valueD);
        visitor.Float(ControllerField::DefaultWeight, defaultWeight);
        visitor.Bool(ControllerField::FlagA, flagA);
        visitor.Bool(ControllerField::FlagB, flagB);
        visitor.Align();
    }

    static void Init(LayerDefinition& layer) { layer = LayerDefinition(); }
    static LayerDefinition* New(BlobAllocator& allocator);
    // A default layer (no mask, weight 0, flagA set) running the given state machine.
    static LayerDefinition* Create(uint32_t stateMachineIndex, uint32_t indexB, BlobAllocator& allocator);
};
static_assert(sizeof(LayerDefinition) == 40);

struct ControllerDefinition {
    BlobArray<OffsetPtr<LayerDefinition>> layers;
    BlobArray<OffsetPtr<StateMachineDefinition>> stateMachines;
    OffsetPtr<ValueSetLayout> valueLayout;
    OffsetPtr<ValueSet> defaultValues;

    static constexpr const char* TypeName = "ControllerDefinition";
    static constexpr int32_t Version = 1;
    static constexpr uint32_t MinimumStreamSize = 4 + 4 + ValueSetLayout::MinimumStreamSize + ValueSet::MinimumStreamSize;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Array(visitor, ControllerField::Layers, layers, "the layers of a controller");
        BlobFields::Array(visitor, ControllerField::StateMachines, stateMachines, "the state machines of a controller");
        BlobFields::Record(visitor, ControllerField::ValueLayout, valueLayout);
        BlobFields::Record(visitor, ControllerField::DefaultValues, defaultValues);
    }

    // A root over records the caller keeps: the two pointer arrays point at the given layers
    // and state machines (null entries stay null). Null when the allocator refuses the root
    // (controller_assembly.cpp).
    static ControllerDefinition* Assemble(uint32_t layerCount, LayerDefinition* const* layers,
                                          uint32_t stateMachineCount, StateMachineDefinition* const* stateMachines,
                                          ValueSetLayout* valueLayout, ValueSet* defaultValues,
                                          BlobAllocator& allocator);
    // Frees the two pointer arrays and the root, never the records they point at; null does
    // nothing.
    static void ReleaseRoot(ControllerDefinition* root, BlobAllocator& allocator);
};
static_assert(sizeof(ControllerDefinition) == 24);

namespace ControllerDefinitions {
// The old stored name of a state's idB; called from the controller asset's class start.
void RegisterFormerFieldNames();
}  // namespace ControllerDefinitions

// Checks a definition read from outside once: every record present, each layer's state machine
// within the list, each state machine's default state, every destination within its states or
// selectors, every state's slot count equal to the machine's slot count, every blend-tree index
// -1 or within the state's trees, and every tree valid (ValidateBlendTree). A failure is
// reported once, naming the field and the indices, with owner in the text; the answer is false.
bool ValidateControllerDefinition(const ControllerDefinition& definition, const char* owner);
