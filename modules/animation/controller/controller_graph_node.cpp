/*
 * Plays a controller asset as a node of the playback graph. Rebuild makes the evaluation records
 * from the asset's definition and grows a fixed tree of mixers, clip nodes and snapshots below the
 * node. In a frame, PrepareFrame leads through Update to EvaluateLayers, which runs the state
 * machines, clears the triggers they used up and sets the layer weights; Evaluate later copies
 * curve values into the parameters for a following update. The run state may lie among the records
 * or, after SaveState or RestoreState, in a block of its own, and parameters.values has to follow
 * it each time it moves.
 */
#include "modules/animation/controller/controller_graph_node.h"

#include <algorithm>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "modules/animation/binding/clip_set.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/clip_node.h"
#include "modules/animation/controller/clip_set_runtime.h"
#include "modules/animation/controller/controller_asset.h"
#include "modules/animation/controller/layer_mixer_node.h"
#include "modules/animation/controller/mixer_node.h"
#include "modules/animation/controller/pose_snapshot_node.h"
#include "modules/animation/playback/graph_frame_data.h"
#include "modules/animation/playback/playback_labels.h"
#include "modules/animation/playback/playback_system.h"
#include "modules/animation/runtime/animation_constants.h"
#include "modules/animation/runtime/blob_image.h"
#include "modules/animation/runtime/controller_assembly.h"
#include "modules/animation/runtime/controller_definition.h"
#include "modules/animation/runtime/controller_run_state.h"
#include "modules/animation/runtime/state_machine_records.h"
#include "modules/animation/runtime/value_set_ops.h"

namespace {

// Given to ConnectInput in place of a slot number to add a new input at the end.
constexpr int32_t AppendSlot = -1;
constexpr int32_t LayerMixerSlot = 0;
constexpr int32_t OutputPort = 0;
// The root mixer's inputs: the current state's mixer, the next state's, the snapshot.
constexpr int32_t RootInputCount = 3;
constexpr int32_t AdditiveBlending = 1;
constexpr int32_t PlayingPlayState = 1;

// The dispatcher of a node whose owner installed none: no behaviours, never destroyed.
class NoBehaviours final : public BehaviourDispatcher {
public:
    bool IsAlive() const override { return true; }
    bool HasBehaviours() const override { return false; }
    void Notify(uint32_t, int32_t, uint32_t) override {}
};

// One stateless instance serves all nodes without a dispatcher. SetDispatcher falls back to it on
// null, so EvaluateLayers can use the pointer without testing it.
NoBehaviours noBehaviours;

}  // namespace

ControllerGraphNode::ControllerGraphNode() : dispatcher(&noBehaviours) { SetRestrictions(OwnRestrictions); }

void ControllerGraphNode::SetDispatcher(BehaviourDispatcher* value)
{
    dispatcher = value != nullptr ? value : &noBehaviours;
}

// The pointer goes into playRequests, which Rebuild and ReleaseData resize, so it must not be kept
// across a change of controller. A state machine takes its request from a layer whose indexB is 0
// (see FillTimingWeights).
PlayRequest* ControllerGraphNode::GetPlayRequest(uint32_t layer)
{
    return IsValid() && layer < playRequests.Size() ? &playRequests[layer] : nullptr;
}

ControllerGraphNode::~ControllerGraphNode() { ReleaseData(); }

void ControllerGraphNode::SetController(ControllerAsset* asset)
{
    // Setting the same asset keeps the running state. A new definition inside that asset is
    // noticed by Update instead.
    if (asset == controller)
        return;
    controller = asset;
    Rebuild();
}

// The caller has to connect the node straight away: DestroyBuiltInputs reaches the built nodes
// only through the inputs.
template <class Node>
Node* ControllerGraphNode::NewBuiltNode()
{
    Node* node = NewLabelled<Node>(PlaybackLabels::Records);
    node->SetRestrictions(BuiltRestrictions);
    return node;
}

void ControllerGraphNode::Rebuild()
{
    // Read before ReleaseData, which destroys the behaviours, so that they can be set up again for
    // the same owner at the end.
    AnimationController* behaviourOwner = behaviours.GetOwner();
    ReleaseData();
    if (controller != nullptr) {
        definition = controller->GetControllerDefinition(false);
        if (definition != nullptr) {
            input = LayerStateSet::Create(*definition, records);
            memory = ControllerRunState::Create(*definition, records);
            workspace = ControllerScratch::Create(*definition, records);
            // The three creations are checked together here, so a refusal in any of them ends in
            // one report and a full release.
            if (!RecordsComplete()) {
                ReportAt(FormatString("The animation controller '%s' could not get its evaluation records.",
                                      controller->GetName())
                             .c_str(),
                         ReportMode::Error, controller->GetInstanceId());
                ReleaseData();
            } else {
                parameters.table = definition->valueLayout.Get();
                // Points into the run state, so whoever replaces memory has to set it again, as
                // UseMemory and RestoreState do.
                parameters.values = memory->values.Get();
                playRequests.Resize(definition->layers.Size());
                for (PlayRequest& request : playRequests)
                    request = PlayRequest{};
                ResolveClipReferences();
            }
        } else {
            ReportAt(FormatString("The animation controller '%s' has no controller data to play.",
                                  controller->GetName())
                         .c_str(),
                     ReportMode::Error, controller->GetInstanceId());
        }
    }
    // Also reached without a controller or after a failure; BuildGraph then only clears away old
    // inputs and stops.
    BuildGraph();
    // A new definition of the same asset keeps the owner's behaviours going.
    if (behaviourOwner != nullptr && IsValid())
        SetupBehaviours(*behaviourOwner);
}

// Later code dereferences the per-machine records without testing them, so a gap in any machine
// rejects the whole set. The trigger flags are not tested here, because TriggerFlagCount answers 0
// without them.
bool ControllerGraphNode::RecordsComplete() const
{
    if (input == nullptr || memory == nullptr || workspace == nullptr || memory->values.IsNull())
        return false;
    const uint32_t machineCount = definition->stateMachines.Size();
    if (memory->stateMachineRunStates.Size() != machineCount || workspace->stateMachineCount != machineCount ||
        workspace->stateMachineOutputs == nullptr || workspace->stateMachineWorkspaces == nullptr)
        return false;
    for (uint32_t k = 0; k < machineCount; ++k)
        if (memory->stateMachineRunStates[k].IsNull() || workspace->stateMachineOutputs[k] == nullptr ||
            workspace->stateMachineWorkspaces[k] == nullptr)
            return false;
    return true;
}

// The order matters. The built nodes go before the root pointers to them are cleared, ClearRoots
// needs the workspace, and the individual releases need the records arena that is emptied after
// them. The controller pointer stays, so Rebuild can make new data from it.
void ControllerGraphNode::ReleaseData()
{
    DestroyBehaviours();
    DestroyBuiltInputs();
    ClearRoots();
    ControllerScratch::Release(workspace, records);
    ReleaseMemory();
    LayerStateSet::Release(input, records);
    records.Release();
    workspace = nullptr;
    input = nullptr;
    definition = nullptr;
    parameters = ControllerParameterSlots{};
    playRequests.Resize(0);
    clips.Resize(0);
    clipRuntimes.Resize(0);
}

// The state machine outputs hold plain pointers to the root mixers. They are nulled whenever the
// tree is destroyed, so that GetRoot does not return a node that is gone.
void ControllerGraphNode::ClearRoots()
{
    if (workspace == nullptr)
        return;
    for (uint32_t k = 0; k < workspace->stateMachineCount; ++k) {
        StateMachineOutput* output = workspace->stateMachineOutputs[k];
        if (output == nullptr)
            continue;
        for (uint32_t m = 0; m < output->rootMixerCount; ++m)
            output->rootMixers[m] = nullptr;
    }
}

void ControllerGraphNode::DestroyBuiltInputs()
{
    // A node destroyed through the playback system has had its inputs taken already.
    PlaybackSystem* system = PlaybackSystem::Get();
    if (system == nullptr)
        return;
    for (int32_t slot = GetInputCount() - 1; slot >= 0; --slot) {
        auto* subtree = static_cast<AnimGraphNode*>(GetInput(slot));
        if (subtree == nullptr || IsGraphOutputMarker(subtree))
            continue;
        // Cut off first, so that this node no longer refers to the subtree while it is released
        // and destroyed.
        DisconnectInput(this, slot);
        ReleaseTreeRecursive(subtree);
        system->RequestNodeDestroy(subtree);
    }
}

// Each layer gets a root mixer with two state mixers and a snapshot; each state mixer gets one
// clip node per leaf and a snapshot of its own. One layer with a leaf capacity of 3 makes 13
// nodes: the layer mixer, the root, two state mixers, six clips and three snapshots. The slot
// numbers follow from the order of the ConnectInput calls, so reordering them changes which input
// a weight applies to.
void ControllerGraphNode::BuildGraph()
{
    DestroyBuiltInputs();
    ClearRoots();
    if (!IsValid())
        return;
    auto* layerMixer = NewBuiltNode<LayerMixerNode>();
    // An input left over from an earlier build is used again, because GetLayerMixer looks for the
    // mixer in slot 0.
    ConnectInput(layerMixer, this, OutputPort, GetInputCount() == 0 ? AppendSlot : LayerMixerSlot);
    for (uint32_t i = 0; i < definition->layers.Size(); ++i) {
        const LayerDefinition& layer = *definition->layers[i];
        const uint32_t k = layer.stateMachineIndex;
        const uint32_t m = layer.indexB;
        StateMachineOutput* output = workspace->stateMachineOutputs[k];
        auto* root = NewBuiltNode<MixerNode>();
        ConnectInput(root, layerMixer, OutputPort, AppendSlot);
        MixerNode* stateMixers[2] = {NewBuiltNode<MixerNode>(), NewBuiltNode<MixerNode>()};
        ConnectInput(stateMixers[0], root, OutputPort, AppendSlot);
        ConnectInput(stateMixers[1], root, OutputPort, AppendSlot);
        ConnectInput(NewBuiltNode<PoseSnapshotNode>(), root, OutputPort, AppendSlot);
        // The current state's mixer starts with the full weight; the next state's and the snapshot
        // start at 0.
        root->SetInputWeight(0, AnimationConstants::kUnitWeight);
        for (int32_t slot = 1; slot < RootInputCount; ++slot)
            root->SetInputWeight(slot, 0.0f);
        const uint32_t leafCapacity = workspace->stateMachineWorkspaces[k]->leafCapacity;
        for (uint32_t leaf = 0; leaf < leafCapacity; ++leaf) {
            for (MixerNode* stateMixer : stateMixers) {
                auto* clip = NewBuiltNode<ClipNode>();
                // Clip nodes start stopped and without weight, so a fresh tree plays no clip by
                // itself.
                clip->SetPlayState(StoppedPlayState);
                ConnectInput(clip, stateMixer, OutputPort, AppendSlot);
                // Each pass of the outer loop appends one clip to both mixers, so the input index
                // equals the leaf index.
                stateMixer->SetInputWeight(int32_t(leaf), 0.0f);
            }
        }
        for (MixerNode* stateMixer : stateMixers) {
            // Appended after the clips, which puts the snapshot at slot leafCapacity: with three
            // leaves, the clips take 0 to 2 and the snapshot takes 3.
            ConnectInput(NewBuiltNode<PoseSnapshotNode>(), stateMixer, OutputPort, AppendSlot);
            stateMixer->SetInputWeight(int32_t(leafCapacity), 0.0f);
        }
        // Filed under the layer's state machine and motion set, which is how GetRoot finds it. An
        // index beyond rootMixerCount is not filed.
        if (output != nullptr && m < output->rootMixerCount)
            output->rootMixers[m] = root;
    }
}

uint32_t ControllerGraphNode::GetLayerCount() const { return IsValid() ? definition->layers.Size() : 0; }

// Null without valid records, without inputs or with slot 0 empty, so callers have to test the
// result.
LayerMixerNode* ControllerGraphNode::GetLayerMixer() const
{
    if (!IsValid() || GetInputCount() == 0)
        return nullptr;
    return static_cast<LayerMixerNode*>(GetInput(LayerMixerSlot));
}

MixerNode* ControllerGraphNode::GetRoot(uint32_t stateMachine, uint32_t motionSet) const
{
    if (!IsValid() || stateMachine >= workspace->stateMachineCount)
        return nullptr;
    const StateMachineOutput* output = workspace->stateMachineOutputs[stateMachine];
    return output != nullptr && motionSet < output->rootMixerCount ? output->rootMixers[motionSet] : nullptr;
}

void ControllerGraphNode::Bind(const EvaluationConstant& constant)
{
    // Reset first, so that a map from an earlier binding set does not survive when the present one
    // has none.
    parameters.curveIndices = nullptr;
    parameters.curveIndexCount = 0;
    const ClipSet* set = IsValid() ? controller->GetBindingSet() : nullptr;
    const ClipSetRuntime* runtime = set != nullptr ? set->runtime : nullptr;
    if (runtime != nullptr && runtime->parameterMap != nullptr) {
        parameters.curveIndices = runtime->parameterMap;
        parameters.curveIndexCount = runtime->parameterCount;
    }
    AnimGraphNode::Bind(constant);
}

void ControllerGraphNode::Evaluate(const EvaluationConstant& constant, const EvaluationInput& input,
                                   AnimEvaluationTarget& target)
{
    // The inputs have to be evaluated first, because the parameters are read from the values they
    // wrote. The state machines see the new parameters the next time EvaluateLayers runs.
    AnimGraphNode::Evaluate(constant, input, target);
    if (IsValid() && constant.valueLayout != nullptr && target.output != nullptr && target.output->values != nullptr)
        ApplyCurveDrivenParameters(*constant.valueLayout, *target.output->values);
}

void ControllerGraphNode::ApplyCurveDrivenParameters(const ValueSetLayout& layout, const ValueSet& values)
{
    // A map made for another parameter table is not used.
    if (!parameters.IsInitialised() || parameters.curveIndices == nullptr ||
        parameters.curveIndexCount != parameters.table->descriptors.Size())
        return;
    // The map has one entry per parameter descriptor: a table of six parameters needs a map of
    // six, and one of five is turned away by the test above.
    ValueSets::CopyByDestinationMap(layout, values, *parameters.table, *parameters.values, parameters.curveIndices);
}

void ControllerGraphNode::CollectNodes(DynamicArray<AnimGraphNode*>& nodes)
{
    nodes.PushBack(this);
    AnimGraphNode::CollectNodes(nodes);
}

void ControllerGraphNode::Unbind()
{
    if (IsBound() && controller != nullptr) {
        // Cleared before Rebuild, which then drops the records and the tree and makes no new ones.
        // A repeated call finds it null and goes straight to the base class.
        controller = nullptr;
        behaviours.Attach(nullptr, this);
        Rebuild();
    }
    AnimGraphNode::Unbind();
}

// Descriptors of the types float, bool, trigger, int, bool give 3. If the value set holds only two
// bools the result is 2, which keeps the index in ResetConsumedTriggers within both arrays.
uint32_t ControllerGraphNode::TriggerFlagCount() const
{
    if (!IsValid() || workspace->triggerFlags == nullptr)
        return 0;
    // The mask has one byte per bool or trigger descriptor; the values may hold more.
    uint32_t count = 0;
    const ValueSetLayout* layout = definition->valueLayout.Get();
    for (uint32_t i = 0; layout != nullptr && i < layout->descriptors.Size(); ++i) {
        const uint32_t type = layout->descriptors[i].valueType;
        count += type == ValueType::Bool || type == ValueType::Trigger ? 1 : 0;
    }
    return std::min(count, memory->values->bools.Size());
}

// A flag of 1 marks a trigger that a transition used; its value goes back to 0, while the unmarked
// ones stay set for a later update. The flags are cleared as well.
void ControllerGraphNode::ResetConsumedTriggers()
{
    const uint32_t count = TriggerFlagCount();
    BlobArray<uint8_t>* bools = count != 0 ? &memory->values->bools : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (workspace->triggerFlags[i] == 1)
            (*bools)[i] = 0;
        workspace->triggerFlags[i] = 0;
    }
}

void ControllerGraphNode::ApplyLayerWeights()
{
    LayerMixerNode* layerMixer = GetLayerMixer();
    if (layerMixer == nullptr)
        return;
    // Bounded by both counts, since the mixer's inputs and the definition's layers are separate
    // lists.
    for (uint32_t i = 0; i < definition->layers.Size() && int32_t(i) < layerMixer->GetInputCount(); ++i) {
        const LayerDefinition& layer = *definition->layers[i];
        // The first layer takes this constant whatever its stored weight says.
        float weight = AnimationConstants::kComplementBase;
        if (i != 0) {
            const auto& motionSetWeights = memory->stateMachineRunStates[layer.stateMachineIndex]->motionSetWeights;
            const float layerWeight = i < memory->layerWeights.Size() ? memory->layerWeights[i] : 0.0f;
            // A layer's weight is scaled by the weight its state machine gives the motion set: 0.5
            // times 0.8 makes 0.4. A missing entry in either array counts as 0, which silences the
            // layer.
            weight = layer.indexB < motionSetWeights.Size() ? layerWeight * motionSetWeights[layer.indexB] : 0.0f;
        }
        layerMixer->SetInputWeight(int32_t(i), weight);
        if (LayerSettings* settings = layerMixer->GetLayerSettings(int32_t(i)))
            settings->additive = layer.valueD == AdditiveBlending ? 1 : 0;
    }
}

void ControllerGraphNode::ReleaseMemory()
{
    // packedMemorySize doubles as the ownership mark: nonzero means one block from allocator, 0
    // means pieces of the records arena. Each kind has to be freed its own way.
    if (packedMemorySize != 0)
        allocator.Deallocate(memory);
    else
        ControllerRunState::Release(memory, records);
    memory = nullptr;
    packedMemorySize = 0;
}

// Takes over a block from allocator whose contents are already complete. The old run state is
// freed first, so state must not be the current memory.
void ControllerGraphNode::UseMemory(ControllerRunState* state, uint32_t packedSize)
{
    ReleaseMemory();
    memory = state;
    packedMemorySize = packedSize;
    parameters.values = memory->values.Get();
}

bool ControllerGraphNode::SaveState()
{
    if (memory == nullptr)
        return false;
    // The image is a temporary buffer, so its bytes are copied to a block this node owns. The node
    // then runs on that packed copy, whose size is known. The old state is replaced only after the
    // copy is made, so a refusal changes nothing.
    BlobImageBuffer image(MemoryLabel::Label68);
    if (!WriteBlobImage(*memory, image, 0, NativeImagePlatform, false))
        return false;
    void* block = allocator.Allocate(image.Size(), alignof(ControllerRunState));
    if (block == nullptr)
        return false;
    std::memcpy(block, image.Data(), image.Size());
    UseMemory(static_cast<ControllerRunState*>(block), image.Size());
    return true;
}

// The bytes become the run state as they are, so they have to be an image like the one SaveState
// makes, for the same definition. A refused call leaves the current state in place.
bool ControllerGraphNode::RestoreState(const void* packed, uint32_t size)
{
    if (memory == nullptr || packed == nullptr || size < sizeof(ControllerRunState))
        return false;
    // packedMemorySize stays at the block's capacity here: an image of 1800 bytes restored into a
    // block of 2048 leaves 2048, so a later one of 2048 still fits. An image of 3000 bytes takes a
    // new block.
    if (packedMemorySize != 0 && size <= packedMemorySize) {
        std::memcpy(memory, packed, size);
        // Looked up again even though the block is the same, because the values may lie elsewhere
        // within the new image.
        parameters.values = memory->values.Get();
    } else {
        void* block = allocator.Allocate(size, alignof(ControllerRunState));
        if (block == nullptr)
            return false;
        std::memcpy(block, packed, size);
        UseMemory(static_cast<ControllerRunState*>(block), size);
    }
    // While the flag is set, Update without force leaves the run state alone, so the restored
    // state is not advanced by the normal frame preparation.
    memory->flag = 1;
    return true;
}

// When both assets share one definition, the records and the tree still fit, so only the clips are
// looked up again and playback goes on where it was. Any other case, null included, goes through
// SetController and loses the running state.
void ControllerGraphNode::ReplaceController(ControllerAsset* asset)
{
    if (asset == nullptr || controller == nullptr || definition == nullptr ||
        asset->GetControllerDefinition(false) != definition) {
        SetController(asset);
        return;
    }
    controller = asset;
    ResolveClipReferences();
}

void ControllerGraphNode::ResolveClipReferences()
{
    const DynamicArray<ObjectRef>& references = controller->GetClips();
    clips.Resize(references.Size());
    clipRuntimes.Resize(references.Size());
    // An object that is missing or is no animation clip leaves a null entry and is not skipped,
    // because both arrays have to keep the indices of the asset's clip list.
    for (uint32_t i = 0; i < references.Size(); ++i) {
        NativeObject* object = ObjectRef::Dereference(references[i].instanceId);
        auto* clip = object != nullptr && object->IsDerivedFrom(AnimationClip::typeRecord)
                         ? static_cast<AnimationClip*>(object)
                         : nullptr;
        clips[i] = clip;
        clipRuntimes[i] = clip != nullptr ? clip->GetRuntime() : nullptr;
    }
}

// motionWeights is one scratch array shared by the state machines, so the result holds only until
// the next call. Take a machine with layer 0 as motion set 0 and layer 2 as motion set 1 with
// weight 0.5: set 0 gets the unit weight, and set 1 gets 0.5 if its flagB is set, else 0.
void ControllerGraphNode::FillTimingWeights(uint32_t stateMachine, StateMachineInput& input)
{
    for (uint32_t m = 0; m < workspace->motionWeightCount; ++m)
        workspace->motionWeights[m] = 0.0f;
    for (uint32_t i = 0; i < definition->layers.Size(); ++i) {
        const LayerDefinition& layer = *definition->layers[i];
        if (layer.stateMachineIndex != stateMachine)
            continue;
        const uint32_t m = layer.indexB;
        // The layer of motion set 0 speaks for the whole machine: its play request and its index
        // are the ones passed on.
        if (m == 0) {
            input.request = &playRequests[i];
            input.layerIndex = int32_t(i);
        }
        if (m >= workspace->motionWeightCount)
            continue;
        const float layerWeight = i < memory->layerWeights.Size() ? memory->layerWeights[i] : 0.0f;
        workspace->motionWeights[m] =
            m == 0 ? AnimationConstants::kUnitWeight : layer.flagB != 0 ? layerWeight : 0.0f;
    }
    input.timingWeights = workspace->motionWeights;
}

bool ControllerGraphNode::EvaluateLayers(float deltaTime)
{
    if (!IsValid() || GetLayerMixer() == nullptr)
        return false;
    const uint32_t triggerCount = TriggerFlagCount();
    // The early return in the loop skips ResetConsumedTriggers, so the flags are cleared here too
    // before a machine can mark them.
    if (triggerCount != 0)
        std::memset(workspace->triggerFlags, 0, triggerCount);
    for (uint32_t k = 0; k < workspace->stateMachineCount; ++k) {
        StateMachineInput input;
        input.deltaTime = deltaTime;
        input.clips = clips.Data();
        input.clipData.clips = clipRuntimes.Data();
        input.clipData.count = clipRuntimes.Size();
        input.layerSpeed = speed;
        input.parameters = memory->values.Get();
        input.firstEvaluationDone = memory->valueG;
        // The pointer is kept in the local input, so the check after the evaluation asks the
        // dispatcher that was in use, whatever the member holds by then.
        input.dispatcher = dispatcher;
        FillTimingWeights(k, input);
        StateMachineWorkspace& machineWorkspace = *workspace->stateMachineWorkspaces[k];
        machineWorkspace.parameterLayout = definition->valueLayout.Get();
        machineWorkspace.triggerFlags = workspace->triggerFlags;
        machineWorkspace.triggerFlagCount = triggerCount;
        StateMachineMemory& machineMemory = *memory->stateMachineRunStates[k];
        StateMachine::Evaluate(*definition->stateMachines[k], input, *workspace->stateMachineOutputs[k],
                               machineMemory, machineWorkspace);
        // A behaviour that destroyed the controller took the records with it (and may have
        // taken the dispatcher's place too).
        if (!input.dispatcher->IsAlive() || !IsValid())
            return false;
        // Cleared only after the machine has run with it and the records are known to be still
        // there.
        machineMemory.rebindPending = 0;
    }
    // Done after the last machine, so that one trigger can serve several machines in the same
    // update.
    ResetConsumedTriggers();
    // Reads the motion set weights from the run states, so it has to follow the evaluation of the
    // machines.
    ApplyLayerWeights();
    return true;
}

void ControllerGraphNode::Update(const GraphFrameData& frame, bool force)
{
    if (!IsValid() || GetLayerMixer() == nullptr)
        return;
    // The records and the tree were sized for the old definition, so a changed one needs a rebuild
    // before anything is evaluated. The run state starts afresh then.
    if (controller->GetControllerDefinition(false) != definition) {
        Rebuild();
        if (!IsValid())
            return;
    }
    if (!force && memory->flag != 0)
        return;
    // Subtracted before the conversion to float, so that a long running time does not cost the
    // small difference its precision: 100.50 minus 100.48 gives about 0.02.
    const float deltaTime = static_cast<float>(frame.time.seconds - frame.previousTime.seconds);
    // The first evaluation begins with the first delta that differs from the constant. It then
    // stays ThisFrame through further updates until EndFirstFrame is called.
    if (memory->valueG == StateMachine::FirstEvaluation::NotYet && deltaTime != AnimationConstants::kZeroThreshold)
        memory->valueG = StateMachine::FirstEvaluation::ThisFrame;
    EvaluateLayers(deltaTime);
}

void ControllerGraphNode::PrepareFrame(const GraphFrameData& frame, PlaybackNode*)
{
    // A node that is not playing keeps its state untouched. The update is unforced, so a restored
    // state is held as well.
    if (GetPlayState() == PlayingPlayState)
        Update(frame, false);
}

void ControllerGraphNode::EndFirstFrame()
{
    // A state still at NotYet is left there, so a frame that had no time step does not use up the
    // first evaluation.
    if (IsValid() && memory->valueG == StateMachine::FirstEvaluation::ThisFrame)
        memory->valueG = StateMachine::FirstEvaluation::Done;
}
