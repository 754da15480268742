// The animation controller's frame update: the two stage callbacks, the batch over them, the
// manual update and the per-controller steps the batch runs (ControllerBatchUpdate).

#include "modules/animation/controller/animation_controller.h"

#include <cmath>

#include "modules/animation/binding/clip_set_bindings.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/controller_batch_update.h"
#include "modules/animation/controller/controller_graph_node.h"
#include "modules/animation/playback/playback_graph.h"
#include "modules/animation/rig/rig_asset.h"
#include "modules/animation/runtime/animation_constants.h"
#include "modules/animation/runtime/controller_definition.h"
#include "modules/animation/runtime/rig_workspaces.h"
#include "modules/animation/runtime/state_machine.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/non_object_types.h"
#include "objects/transform/transform.h"
#include "runtime/frame_flags.h"
#include "runtime/time_manager.h"

namespace {

// The bytes of the input record's flag word.
constexpr uint16_t ForceEvaluateBits = 0x00FF;
constexpr uint16_t WrittenBits = 0xFF00;
constexpr uint16_t WrittenValue = 0x0100;
constexpr uint16_t ForceEvaluateValue = 0x0001;

BatchedController* AsBatched(PlaybackOutput* output)
{
    return static_cast<AnimationController*>(output);
}

}  // namespace

void AnimationController::GetStageCallbacks(DynamicArray<StageCallbackRequest>& requests)
{
    requests.PushBack(StageCallbackRequest{&EvaluateStageCallback, GetEvaluateStage()});
    requests.PushBack(StageCallbackRequest{&WriteStageCallback, GetWriteStage()});
}

void AnimationController::EvaluateStageCallback(DynamicArray<StageEntry>& entries)
{
    UpdateBatch(entries, true, false, false);
}

void AnimationController::WriteStageCallback(DynamicArray<StageEntry>& entries)
{
    UpdateBatch(entries, false, true, false);
}

void AnimationController::UpdateBatch(const DynamicArray<StageEntry>& entries, bool evaluate, bool write, bool force)
{
    const TimeManager* time = TimeManager::Get();
    const float unscaledDelta = time != nullptr ? static_cast<float>(time->GetUnscaledDelta()) : 0.0f;
    ControllerBatchUpdate::Run(entries, &AsBatched, evaluate, write, force, unscaledDelta);
}

void AnimationController::ManualUpdate(float deltaTime)
{
    Entity* owner = GetEntity();
    if (owner == nullptr || !owner->IsActive())
        return;
    if (!output.IsValid())
        Rebind();
    EnsureBound();
    PlaybackGraph graph;
    if (output.IsValid()) {
        graph.Advance(deltaTime);
        DynamicArray<StageEntry> entries(LabelTempThread);
        entries.PushBack(StageEntry{&graph, this, 0, output.Node(), 0});
        UpdateBatch(entries, true, true, true);
    }
    graph.ReleaseLists();
}

// ---- Evaluate stage ---------------------------------------------------------------------------

bool AnimationController::PrepareEvaluation(const StageEntry& entry, bool force)
{
    if (entry.source != nullptr)
        BindOutput(entry.source, entry.port);
    if (output.Node() == nullptr || !(IsAddedToManager() || force))
        return false;
    return EnsureBound();
}

bool AnimationController::IsVisible() const
{
    return visible != 0 || GetCullingMode() == CullingMode::AlwaysAnimate;
}

bool AnimationController::GetForceEvaluate() const
{
    return mainSet.rigInput != nullptr && (mainSet.rigInput->flag & ForceEvaluateBits) != 0;
}

void AnimationController::ClearForceEvaluate()
{
    if (mainSet.rigInput != nullptr)
        mainSet.rigInput->flag &= WrittenBits;
}

void AnimationController::MarkForceEvaluate()
{
    if (mainSet.rigInput != nullptr)
        mainSet.rigInput->flag = ForceEvaluateValue;
}

bool AnimationController::UsesUnscaledDelta() const
{
    return GetUpdateMode() == UpdateMode::UnscaledTime && GetFrameActiveFlag();
}

void AnimationController::SetInputDelta(float delta)
{
    if (mainSet.frame != nullptr)
        mainSet.frame->deltaTime = delta;
}

float AnimationController::GetInputDelta() const
{
    return mainSet.frame != nullptr ? mainSet.frame->deltaTime : 0.0f;
}

float AnimationController::TakePendingDelta()
{
    const float delta = pendingDelta;
    pendingDelta = 0.0f;
    return delta;
}

bool AnimationController::IsOutputWritten() const
{
    return mainSet.rigInput != nullptr && (mainSet.rigInput->flag & WrittenBits) == WrittenValue;
}

void AnimationController::SyncBindJobs()
{
    if (bindJobs.group != nullptr)
        bindJobs.Sync();
}

void AnimationController::BeginEvaluation()
{
    SyncBindJobs();
    if (mainSet.frame != nullptr)
        mainSet.frame->wordB = static_cast<uint16_t>((mainSet.frame->wordB & 0xFF00u) | keepBlendedVelocity);
    if (mainSet.rigInput != nullptr)
        mainSet.rigInput->flag &= ForceEvaluateBits;
}

void AnimationController::EvaluateDirect()
{
    if (graphNode == nullptr || !graphNode->IsValid())
        return;
    // The node's forced update: the layers now, by the input's delta.
    GraphFrameData frame;
    frame.time.seconds = GetInputDelta();
    graphNode->Update(frame, true);
    AnimGraphNode::BindTree(graphNode, evaluationConstant);
}

void AnimationController::EvaluateJob()
{
    if (!mainSet.IsBound())
        return;
    AnimGraphNode* node = graphNode != nullptr ? graphNode : AsAnimationNode(output.Node());
    if (node == nullptr)
        return;
    AnimOutput target{mainSet.workspace.values, mainSet.workspace.mask, mainSet.workspace.motion, nullptr, nullptr};
    if (evaluationConstant.humanoid != 0) {
        target.humanPose = mainSet.rigScratch->targetPose;
        target.basePose = evaluationConstant.HasBasePose() && mainSet.frame->noBasePose == 0
                              ? mainSet.rigScratch->sourcePose
                              : nullptr;
    }
    ResetRootMotion();
    if (target.motion != nullptr)
        RootMotionRecord::Init(*target.motion);
    AnimGraphNode::EvaluateDefaultOutput(evaluationConstant, *mainSet.frame, target);
    EvaluationInput input;
    input.frame = mainSet.frame;
    AnimEvaluationTarget evaluation{&target, 0};
    node->Evaluate(evaluationConstant, input, evaluation);
    mainSet.frame->evaluationResult = evaluation.flags;
    CloseRootMotion();
    UpdateTargetMatching();
    match.complete = 0;
    const Quaternionf motionFrame = GetRootRotation();
    IntegrateRoot();
    DeriveWorldMotion(motionFrame);
    if (AnimGraphNode* root = AsAnimationNode(output.Node()); root != nullptr && (flags & FiringEvents) == 0)
        root->CollectEvents(AnimationConstants::kUnitWeight, events);
    for (uint32_t i = 0; i < controllerNodes.Size(); ++i)
        if (controllerNodes[i]->GetFirstEvaluation() == StateMachine::FirstEvaluation::ThisFrame)
            firstFramePending = 1;
}

void AnimationController::FireEvents()
{
    if ((flags & FiringEvents) != 0)
        return;
    flags |= FiringEvents;
    if (fireEvents != 0 && output.IsValid()) {
        for (uint32_t i = 0; i < events.requests.Size() && mainSet.IsBound(); ++i) {
            const ClipEventRequest request = events.requests[i];
            if (request.clip == nullptr)
                continue;
            const StateInfoBlock state{{request.stateIds[0], request.stateIds[1], request.stateIds[2]},
                                       request.stateNormalizedTime,
                                       request.stateLength,
                                       request.stateSpeed,
                                       request.speedMultiplier,
                                       request.tagId,
                                       request.loop};
            const_cast<AnimationClip*>(request.clip)
                ->FireEvents(request.previousTime, request.currentTime, this, &state, &request,
                             std::signbit(request.effectiveSpeed));
        }
    }
    events.requests.Resize(0);
    flags &= ~static_cast<uint32_t>(FiringEvents);
}

bool AnimationController::DispatchBehaviours(uint32_t mask)
{
    if (!output.IsValid() || hasStateBehaviours == 0)
        return false;
    // A behaviour may rebind the controller, which empties the list.
    DynamicArray<ControllerGraphNode*> nodes(LabelTempThread);
    for (ControllerGraphNode* node : GetControllerNodes())
        nodes.PushBack(node);
    bool completed = false;
    for (ControllerGraphNode* node : nodes)
        completed = node->DispatchStateMessages(mask, *this) || completed;
    return completed;
}

void AnimationController::EndFirstFrames()
{
    if (firstFramePending == 0)
        return;
    firstFramePending = 0;
    for (uint32_t i = 0; i < GetControllerNodes().Size(); ++i)
        controllerNodes[i]->EndFirstFrame();
}

// ---- Write stage ------------------------------------------------------------------------------

bool AnimationController::PrepareWrite()
{
    SyncBindJobs();
    Entity* owner = GetEntity();
    if (!mainSet.IsBound() && (flags & WritingToScene) == 0 && owner != nullptr && owner->IsActive())
        Rebind();
    if (SpeedPending() && GetControllerAsset() != nullptr)
        PushSpeed();
    return mainSet.IsBound();
}

uint32_t AnimationController::GetMaxLayerCount() const
{
    uint32_t layers = 0;
    for (uint32_t i = 0; i < controllerNodes.Size(); ++i) {
        const uint32_t count = controllerNodes[i]->IsValid() ? controllerNodes[i]->GetLayerCount() : 0;
        if (count > layers)
            layers = count;
    }
    return layers;
}

BatchedHumanoid* AnimationController::AsHumanoid()
{
    const RigAsset* rig = GetHumanoidRig();
    return mainSet.RetargetsHumanoid() && rig != nullptr && rig->IsHuman() ? this : nullptr;
}

void AnimationController::SetIKFlags(bool firstPass, bool enabled)
{
    mainSet.ikPass = firstPass ? 1 : 0;
    mainSet.ikEnabled = enabled ? 1 : 0;
}

bool AnimationController::LayerHasIKPass(uint32_t layer) const
{
    for (uint32_t i = 0; i < controllerNodes.Size() && mainSet.IsBound(); ++i) {
        const ControllerGraphNode& node = *controllerNodes[i];
        if (!node.IsValid() || node.GetLayerCount() <= layer)
            continue;
        const LayerDefinition* definition = node.GetDefinition()->layers[layer].Get();
        if (definition != nullptr && definition->flagA != 0)
            return true;
    }
    return false;
}

void AnimationController::RunLayerIKCallback(uint32_t layer)
{
    flags |= InIKCallback;
    Entity* owner = GetEntity();
    if (owner != nullptr && (owner->GetComponentFlags() & LayerIKReceiverFlag) != 0) {
        MessageData data =
            MessageData::Integer(GetNonObjectTypeRecord(NonObjectTypeId::Integer), static_cast<int32_t>(layer));
        SendMessage(AnimatorLayerIKMessage, &data);
    }
    const uint32_t previous =
        SetCallbackGuardFlags(GetCallbackGuardFlags() | ControllerBatchUpdate::CallbackGuardDeferDestroy);
    DispatchBehaviours(LayerIKBehaviourMask);
    SetCallbackGuardFlags(previous);
    flags &= ~static_cast<uint32_t>(InIKCallback);
}

void AnimationController::RetargetJob()
{
    bool severalLayers = false;
    for (uint32_t i = 0; i < controllerNodes.Size() && !severalLayers; ++i)
        severalLayers = controllerNodes[i]->IsValid() && controllerNodes[i]->GetLayerCount() > 1;
    mainSet.RetargetHumanoid(evaluationConstant.noBasePose != 0 || mainSet.frame->noBasePose != 0 || !severalLayers);
}

void AnimationController::IKJob() { mainSet.SolveHumanoidIK(); }

void AnimationController::WriteBackJob()
{
    if (writePending == 0)
        return;
    writePending = 0;
    writtenTree = nullptr;
    if (!mainSet.IsBound())
        return;
    Entity* owner = GetEntity();
    Transform* own = owner != nullptr ? owner->GetTransform() : nullptr;
    if (transformHierarchy == 0) {
        if (mainSet.WriteExposedTransforms() && mainSet.rigInput != nullptr)
            mainSet.rigInput->flag = static_cast<uint16_t>((mainSet.rigInput->flag & ForceEvaluateBits) | WrittenValue);
    } else {
        mainSet.WriteHumanoidPose();
        ClipSetBinding::WriteTransformValues(*mainSet.bindings, *mainSet.workspace.values, own);
    }
    // An inactive owner's end frame sends nothing, so its tree is not one to collect.
    writtenTree = own != nullptr && owner->IsActive() ? own->GetNodeRef().hierarchy : nullptr;
}

const void* AnimationController::GetTargetTree()
{
    Entity* owner = GetEntity();
    const Transform* own = owner != nullptr ? owner->GetTransform() : nullptr;
    return own != nullptr ? own->GetNodeRef().hierarchy : nullptr;
}

BatchedController::WrittenTree AnimationController::GetWrittenTree()
{
    return WrittenTree{writtenTree, mainSet.writesProperties == 0};
}

void AnimationController::CollectChangesJob()
{
    collectedChanges.Resize(0);
    collectedRoot = GetEntity()->GetTransform();
    Transform::CollectDeferredChanges(collectedRoot, collectedChanges);
}

bool AnimationController::SendCollectedChanges()
{
    if (collectedRoot == nullptr)
        return false;
    Transform* root = collectedRoot;
    collectedRoot = nullptr;
    Transform::SendCollectedChanges(root, collectedChanges);
    collectedChanges.Resize(0);
    return true;
}

void AnimationController::EndFrame(float graphDelta, float unscaledDelta)
{
    Entity* owner = GetEntity();
    if (owner == nullptr || !owner->IsActive()) {
        // Made inactive by an earlier end frame's receiver: the collected changes are no
        // longer in the tree's bytes, so they go out now or never.
        SendCollectedChanges();
        return;
    }
    SetWritingToScene(true);
    if (mainSet.IsBound()) {
        if (mainSet.writesProperties != 0) {
            ClipSetBinding::ApplyFloatValues(*mainSet.bindings, *mainSet.workspace.values);
            ClipSetBinding::ApplyObjectRefValues(*mainSet.bindings, *mainSet.workspace.values);
        }
        // The exposed transforms of an optimised hierarchy were written without messages too.
        if (!SendCollectedChanges()) {
            if (Transform* transform = owner->GetTransform())
                ClipSetBinding::FlushTransformChanges(*transform);
        }
    }
    SendCollectedChanges();
    const float delta = UsesUnscaledDelta() ? unscaledDelta : graphDelta;
    RecordFrame(float(double(speed) * double(delta)));
    if (graphDelta != AnimationConstants::kZeroThreshold)
        ClearForceEvaluate();
    SetWritingToScene(false);
}
