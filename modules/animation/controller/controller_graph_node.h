#pragma once
// ControllerGraphNode: one controller asset inside the animation graph. It owns the
// controller's per-character records (the layers' input, the run state with the parameter
// values, the state machines' outputs and work arrays) and builds the nodes its layers drive:
//   input 0: a LayerMixerNode;
//   layer mixer input i: the root MixerNode of layer i, inputs 0 current-state mixer, 1 next-
//     state mixer, 2 a PoseSnapshotNode, weighted 1, 0, 0;
//   each state mixer: one ClipNode per clip slot of its state machine (play state 0), then a
//     PoseSnapshotNode, all weighted 0.
// Every built node refuses connection changes, weight setting and destruction from scripts
// (restrictions 7); the node itself refuses the first two (3). The root of layer i is kept in
// its state machine's output at the layer's motion set.
//
// A new asset, or a new definition of the same asset, rebuilds everything, which puts every
// layer back in its state machine's default state. An asset without a definition is reported
// once per rebuild as an error naming it, and leaves the node without records or graph.
//
// Main thread only; built nodes are freed through the playback system's destruction requests.
// A record that cannot be made is reported like a missing definition.

#include <cstdint>
#include <vector>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/controller/anim_graph_node.h"
#include "modules/animation/controller/clip_node.h"
#include "modules/animation/controller/controller_parameter_slots.h"
#include "modules/animation/controller/state_behaviour_dispatcher.h"
#include "modules/animation/runtime/state_machine.h"
#include "platform/script_runtime/script_runtime_handles.h"

class AnimationClip;
class AnimationController;
class ControllerAsset;
class NativeObject;
struct ClipRuntimeDefinition;
class LayerMixerNode;
class MixerNode;
struct ControllerDefinition;
struct ControllerRunState;
struct GraphFrameData;
struct ControllerScratch;
struct LayerStateSet;

class ControllerGraphNode : public AnimGraphNode {
public:
    // What scripts may not do to the node itself, and to the nodes it builds.
    static constexpr uint32_t OwnRestrictions = 3;
    static constexpr uint32_t BuiltRestrictions = 7;
    static constexpr int32_t StoppedPlayState = 0;

    ControllerGraphNode();
    ~ControllerGraphNode() override;

    // Nothing when unchanged; else the asset is stored and everything rebuilt.
    void SetController(ControllerAsset* asset);
    ControllerAsset* GetController() const { return controller; }
    // An asset that plays the same definition (an override of the current controller) takes
    // the current one's place and keeps the run state and the built graph, only the clips
    // refreshed; any other asset is SetController's.
    void ReplaceController(ControllerAsset* asset);
    // Frees the records and the graph, then makes them again from the asset's definition.
    void Rebuild();
    void ReleaseData();
    // Destroys the built nodes and makes them again for the definition (none without one).
    void BuildGraph();

    // A controller is set and its definition exists.
    bool IsValid() const { return controller != nullptr && definition != nullptr; }
    uint32_t GetLayerCount() const;
    LayerMixerNode* GetLayerMixer() const;
    // The root of a state machine's motion set, or null.
    MixerNode* GetRoot(uint32_t stateMachine, uint32_t motionSet) const;

    const ControllerDefinition* GetDefinition() const { return definition; }
    ControllerRunState* GetMemory() const { return memory; }
    ControllerScratch* GetWorkspace() const { return workspace; }
    LayerStateSet* GetLayerInput() const { return input; }
    // One frame of every state machine, in index order, then the steps below. Each machine
    // gets the seconds, the controller's clips, the speed, the parameters, its timing weights
    // (kUnitWeight for motion set 0, a synchronised layer's weight when the layer's timing
    // byte flagB is set, else 0) and, through the layer that owns it, that layer's play
    // request. Answers false, stopping at once, when the dispatcher reports the controller
    // gone after a machine; false also when the node is not valid.
    bool EvaluateLayers(float deltaTime);
    // The per-frame entry: nothing while invalid or without the layer mixer; a changed
    // definition of the asset rebuilds first; a restored run state is evaluated only when
    // forced; the first frame with a time step marks the first evaluation; then the layers.
    void Update(const GraphFrameData& frame, bool force);
    // While playing (play state 1): Update, not forced.
    void PrepareFrame(const GraphFrameData& frame, PlaybackNode* consumer) override;
    // The first evaluation's word goes from 1 (this frame) to 2 (done) while valid; the
    // controller calls it after every frame's root-motion step.
    void EndFirstFrame();
    uint32_t GetFirstEvaluation() const { return memory != nullptr ? memory->valueG : 0; }
    void SetSpeed(float value) { speed = value; }
    float GetSpeed() const { return speed; }
    // The behaviours' dispatcher; null restores the one that knows no behaviours.
    void SetDispatcher(BehaviourDispatcher* value);
    // The request of a layer, or null.
    PlayRequest* GetPlayRequest(uint32_t layer);

    // The steps that follow the state machines in every evaluation of the layers:
    // every bool or trigger value whose consumed-trigger byte is set becomes false (so a
    // trigger a layer consumed stays true for the layers after it in the same frame), and
    // each layer's input of the layer mixer gets its weight: kComplementBase for layer 0,
    // else the layer's weight times its state machine's weight of the layer's motion set;
    // a layer of blending mode 1 is additive.
    void ResetConsumedTriggers();
    void ApplyLayerWeights();

    // Packing of the run state between frames. SaveState replaces the live run state by one
    // relocatable block holding all of it (its size kept) and answers false, keeping the live
    // one, when the block cannot be had. RestoreState copies a packed run state into the
    // current block when the current one is packed and large enough, else into a new block
    // that replaces the current one only once the copy is made: a refused block leaves the
    // node as it was. The restored run state is evaluated only by forced updates. Both
    // answer false without records; RestoreState also for a packed size below one record.
    bool SaveState();
    bool RestoreState(const void* packed, uint32_t size);
    // 0 while the run state is live.
    uint32_t GetPackedMemorySize() const { return packedMemorySize; }

    // ---- Layer queries (controller_graph_node_queries.cpp) ------------------------------
    // False without a valid controller (silently) or for an index outside the layers (one
    // warning naming it, context: the asset).
    bool IsValidLayer(int32_t layer) const;
    // The layer whose name hash is the CRC-32 of the name's first 127 bytes; -1 for none.
    int32_t FindLayerIndexByName(const char* name) const;
    // The stored weight; for an invalid layer 1 for layer 0, else 0.
    float GetLayerWeight(int32_t layer) const;
    void SetLayerWeight(int32_t layer, float weight);
    // The asset's text for the layer's name hash, or the empty text.
    CoreString GetLayerName(int32_t layer) const;
    CoreString GetNameFromHash(uint32_t hash) const;
    bool IsInTransition(int32_t layer) const;
    // Some state of the layer's machine has id as its name, path or full path id.
    bool HasState(int32_t layer, uint32_t id) const;

    // A state of the layer's machine as scripts see it: its ids, tag, loop flag and speed, and
    // its normalised time, length and speed multiplier from the run state: the current state's
    // or the next state's, else kUnitWeight with the previous state's period and multiplier.
    // False for an invalid layer or a state index past the machine's states.
    bool GetStateInfo(int32_t layer, int32_t stateIndex, StateInfoBlock& out) const;
    // Kind 0 the current state, 1 the next state (in a transition only), 2 the previous one;
    // false for any other kind and for a state the run state does not name.
    bool GetStateInfoByKind(int32_t layer, int32_t kind, StateInfoBlock& out) const;
    struct TransitionInfo {
        uint32_t ids[3] = {0, 0, 0};
        float normalizedTime = 0.0f;
        uint8_t fromAnyState = 0;
        int32_t eventFlags = 0;
    };
    // The running transition: an automatic one's three ids, whether it left from any state and
    // the run state's event flags; a requested cross-fade's ids 0, from any state and flags 0;
    // both with the transition's progress. False outside a transition.
    bool GetTransitionInfo(int32_t layer, TransitionInfo& out) const;

    // The clips a layer's current or next state plays with a weight, and their weights: the
    // state mixer's weight in the root times the clip input's. The current state is read from
    // the next-state mixer in the frame its transition completed (the mixers swap at the next
    // evaluation). False for an invalid layer, and for the current state while a snapshot
    // stands in for it.
    struct ClipInfo {
        int32_t clipInstanceId = 0;
        float weight = 0.0f;
    };
    bool GetClipInfos(int32_t layer, bool current, DynamicArray<ClipInfo>& infos) const;
    // The number of the state's clip inputs with a weight.
    int32_t GetActiveClipCount(int32_t layer, bool current) const;

    // Play requests. Layer -1 picks the first layer of motion set 0 whose machine has the
    // state (state 0: layer 0); an unknown state, a layer without machine and a synchronised
    // layer are reported as errors and refused. An offset of NoTimeOffset asks for no offset:
    // to the current state outside a transition that queues nothing, else the offset is 0.
    static constexpr float NoTimeOffset = -AnimationConstants::kInfinitePeriod;
    bool ResolvePlayTarget(int32_t& layer, uint32_t stateId) const;
    void CrossFade(int32_t layer, uint32_t stateId, float normalizedOffset, float duration, float transitionTime);
    void CrossFadeFixed(int32_t layer, uint32_t stateId, float offsetSeconds, float duration, float transitionTime);
    void QueueCrossFade(int32_t layer, uint32_t stateId, float offset, float duration, float transitionTime,
                        bool fixedTime);

    struct ParameterDescription {
        CoreString name;
        uint32_t type = 1;
        float defaultFloat = 0.0f;
        int32_t defaultInteger = 0;
        uint8_t defaultBool = 0;
        uint32_t nameHash = 0;
    };
    // One per parameter in table order (none while invalid): the asset's text for the id, the
    // type and the definition's default of float, integer and bool parameters.
    using ParameterDescriptions = std::vector<ParameterDescription, StlAllocator<ParameterDescription, Label68>>;
    void GetParameters(ParameterDescriptions& descriptions) const;

    // The parameters as the parameter operations see them; not initialised while invalid.
    ControllerParameterSlots& Parameters() { return parameters; }

    // Every parameter a clip curve drives (by the asset's binding set) takes the value that
    // curve's entry holds in values, when the two have one type.
    void ApplyCurveDrivenParameters(const ValueSetLayout& layout, const ValueSet& values);

    // ---- State-machine behaviours -----------------------------------------------------------
    // Once per asset, while valid: one instance per entry of the asset's behaviour list, in its
    // order. A behaviour whose script instance is of the shared class stays itself; any other
    // with a script instance is copied for this node (as an engine-made object; id 0 when
    // the copy is not of the behaviour's class), and one that does not resolve or has no
    // instance is kept as listed. The node's dispatcher then sends them their messages. True
    // when the node has instances, else the inputs' answer.
    bool SetupBehaviours(AnimationController& owner) override;
    // Every instance that resolves and is not shared is destroyed; the list is emptied.
    void DestroyBehaviours();
    // DestroyBehaviours and no owner any more, when the instances were made for owner.
    void ReleaseBehavioursOf(const AnimationController& owner);
    uint32_t GetBehaviourInstanceCount() const { return behaviourInstances.Size(); }
    int32_t GetBehaviourInstance(uint32_t index) const { return behaviourInstances[index]; }
    StateBehaviourDispatcher& GetBehaviourDispatcher() { return behaviours; }
    // The first instance whose script class is klass or derives from it, or null; every such
    // instance's id appended to ids.
    NativeObject* FindBehaviour(ScriptClassPtr klass) const;
    void GetBehaviours(ScriptClassPtr klass, DynamicArray<int32_t>& ids) const;
    // The messages of mask to the behaviours of each layer's states, state machine by state
    // machine and within one layer by layer, while owner stays bound: the current state's
    // code and the next state's pick the messages, and a transition completed in this
    // evaluation gives them to the previous and the current state instead. True when a method
    // completed.
    bool DispatchStateMessages(uint32_t mask, const AnimationController& owner);

    // ---- AnimGraphNode -------------------------------------------------------------------
    // Takes which parameters curves drive from the asset's binding set, then the base bind.
    void Bind(const EvaluationConstant& constant) override;
    // The layers' evaluation, then the curve-driven parameters from the evaluated values.
    void Evaluate(const EvaluationConstant& constant, const EvaluationInput& input,
                  AnimEvaluationTarget& target) override;
    // Adds itself, then forwards.
    void CollectNodes(DynamicArray<AnimGraphNode*>& nodes) override;
    // Forgets the asset and releases everything, then the base unbind.
    void Unbind() override;

private:
    void DestroyBuiltInputs();
    void ClearRoots();
    // Frees the run state, live or packed.
    void ReleaseMemory();
    void UseMemory(ControllerRunState* state, uint32_t packedSize);
    void ResolveClipReferences();
    uint32_t TriggerFlagCount() const;
    void FillTimingWeights(uint32_t stateMachine, StateMachineInput& input);
    template <class Node>
    Node* NewBuiltNode();
    // Every piece of the records was made.
    bool RecordsComplete() const;

    // The records hold self-relative offsets between their pieces: they come from one arena,
    // whose first block takes a whole controller's records in the common case.
    static constexpr uint32_t RecordBlockSize = 64 * 1024;
    BlobArena records{RecordBlockSize};

    ControllerAsset* controller = nullptr;
    const ControllerDefinition* definition = nullptr;
    LayerStateSet* input = nullptr;
    ControllerRunState* memory = nullptr;
    ControllerScratch* workspace = nullptr;
    ControllerParameterSlots parameters;
    uint32_t packedMemorySize = 0;
    float speed = 1.0f;
    BehaviourDispatcher* dispatcher = nullptr;
    StateBehaviourDispatcher behaviours;
    DynamicArray<int32_t> behaviourInstances{MemoryLabel::Label68};
    DynamicArray<PlayRequest> playRequests{MemoryLabel::Label25};
    // The asset's clips at their clip indices, and their runtime data.
    DynamicArray<AnimationClip*> clips{MemoryLabel::Label68};
    DynamicArray<const ClipRuntimeDefinition*> clipRuntimes{MemoryLabel::Label68};
};
