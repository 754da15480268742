// The animation controller's binding and lifecycle: assigning assets, binding the records and
// curves of the main set, building and giving up the graph node, and the resets that the
// change messages of assets, clips and rigs cause.

#include "modules/animation/controller/animation_controller.h"

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/startup/global_callbacks.h"
#include "core/text/format_string.h"
#include "modules/animation/binding/clip_set.h"
#include "modules/animation/binding/clip_set_bindings.h"
#include "modules/animation/binding/controller_override.h"
#include "modules/animation/bindings/state_behaviour_method_checkers.h"
#include "modules/animation/bindings/state_behaviour_script_host.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/clips/animation_messages.h"
#include "modules/animation/controller/controller_asset.h"
#include "modules/animation/controller/controller_graph_node.h"
#include "modules/animation/controller/controller_messages.h"
#include "modules/animation/controller/state_behaviour_host.h"
#include "modules/animation/controller/skeleton_root_search.h"
#include "modules/animation/playback/playback_labels.h"
#include "modules/animation/playback/playback_system.h"
#include "modules/animation/rig/rig_asset.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/transform/transform.h"
#include "objects/transform/transform_change_notifier.h"

namespace {

// Turns a stored instance id into a typed pointer. The result is null both when the id no longer
// resolves and when the object is of another type, so each caller has to test it.
template <class T>
T* ResolveAs(int32_t instanceId)
{
    NativeObject* object = ObjectRef::Dereference(instanceId);
    return object != nullptr && object->IsDerivedFrom(T::typeRecord) ? static_cast<T*>(object) : nullptr;
}

}  // namespace

// The three asset messages share one handler because each has the same effect, a full reset.
// Transform changes get their own handler, since they only refresh the root and keep the bindings.
void AnimationController::InitialiseClass()
{
    MessageTable& table = MessageTable::Get();
    for (const MessageDescriptor* message : {&ControllerChangedMessage, &ClipChangedMessage, &RigChangedMessage})
        table.RegisterHandler(typeRecord, *message, &AnimationController::OnChangeMessage, nullptr);
    table.RegisterHandler(typeRecord, TransformChangedMessage, &AnimationController::OnTransformChanged, nullptr);
    RegisterCullingHandlers();
    StateBehaviourMethodCheckers::Install();
    StateBehaviourHosts::Install(&StateBehaviourScriptHost::Get());
    GlobalCallbacks::Get().Register<GlobalList::AssembliesLoaded>(&AnimationController::OnScriptAssembliesLoaded);
}

void AnimationController::CleanupClass()
{
    GlobalCallbacks::Get().Unregister<GlobalList::AssembliesLoaded>(&AnimationController::OnScriptAssembliesLoaded);
    // The host is removed only while it is still the one installed here, so a host that replaced
    // it stays in place.
    if (StateBehaviourHosts::Current() == &StateBehaviourScriptHost::Get())
        StateBehaviourHosts::Install(nullptr);
    StateBehaviourMethodCheckers::Remove();
}

// Nothing is rebuilt here. The reset releases the main set, and a later EnsureBound that finds it
// unbound binds again.
void AnimationController::OnChangeMessage(NativeObject* receiver, int32_t, MessageData*)
{
    static_cast<AnimationController*>(receiver)->ResetState();
}

void AnimationController::OnTransformChanged(NativeObject* receiver, int32_t, MessageData* data)
{
    // A message without data gives mask 0, which copies nothing.
    const uint32_t mask = data != nullptr ? static_cast<uint32_t>(data->AsInteger()) : 0;
    static_cast<AnimationController*>(receiver)->SyncRootFromTransform(mask);
}

// Copies the parts of the world transform named in the mask into entry 0 of the rig input, and
// leaves the others as they were. A mask of Position and Scale, for example, takes the position
// branch and then the separate scale test, and the stored rotation is not touched.
void AnimationController::SyncRootFromTransform(uint32_t mask)
{
    Transform* root = GetTransformOfObject(this);
    if (!mainSet.IsInitialised() || mainSet.rigInput == nullptr || root == nullptr)
        return;
    TrsTransform& target = mainSet.rigInput->transforms[0];
    const bool position = (mask & uint32_t(TransformChangeFlag::Position)) != 0;
    const bool rotation = (mask & uint32_t(TransformChangeFlag::Rotation)) != 0;
    const auto setPosition = [&](const Vector3f& value) { target.position = {value.x, value.y, value.z, 0.0f}; };
    const auto setRotation = [&](const Quaternionf& value) { target.rotation = {value.x, value.y, value.z, value.w}; };
    if (position && rotation) {
        Vector3f worldPosition;
        Quaternionf worldRotation;
        root->GetPositionAndRotation(worldPosition, worldRotation);
        setPosition(worldPosition);
        setRotation(worldRotation);
    } else if (position) {
        setPosition(root->GetPosition());
    } else if (rotation) {
        setRotation(root->GetRotation());
    }
    if ((mask & uint32_t(TransformChangeFlag::Scale)) != 0) {
        const Vector3f scale = root->GetWorldScaleDiagonal();
        // The fourth component is filled with 1 for scale, but with 0 for position.
        target.scale = {scale.x, scale.y, scale.z, 1.0f};
    }
}

ControllerAsset* AnimationController::GetControllerAsset() const
{
    return ResolveAs<ControllerAsset>(controllerAsset.instanceId);
}

RigAsset* AnimationController::GetHumanoidRig() const { return ResolveAs<RigAsset>(humanoidRig.instanceId); }

// An object that is not a controller asset counts as null, and so clears the controller. Assigning
// the asset already held does nothing.
void AnimationController::SetController(NativeObject* object)
{
    ControllerAsset* asset =
        object != nullptr && object->IsDerivedFrom(ControllerAsset::typeRecord) ? static_cast<ControllerAsset*>(object)
                                                                               : nullptr;
    // Resolved before the stored id is overwritten below, because the comparison of base
    // controllers needs the old asset.
    ControllerAsset* current = GetControllerAsset();
    const int32_t assetId = asset != nullptr ? asset->GetInstanceId() : 0;
    if (assetId == controllerAsset.instanceId)
        return;
    // Tested before any state changes, so a refused asset leaves the old controller, its bindings
    // and its node untouched.
    if (asset != nullptr && asset->GetControllerDefinition(false) == nullptr) {
        ReportAt(FormatString("The controller asset '%s' has no controller data: the animation controller keeps "
                              "its asset.",
                              asset->GetName())
                     .c_str(),
                 ReportMode::Error, assetId);
        return;
    }
    controllerAsset.instanceId = assetId;
    // Two assets that resolve to the same base controller can share the existing graph node. Going
    // from one override of a base to another override of that base takes the short path; going to
    // a different base, or to or from null, takes the full rebind.
    const bool sameController = asset != nullptr && current != nullptr &&
                                ControllerOverride::ResolveBaseController(asset) ==
                                    ControllerOverride::ResolveBaseController(current);
    if (sameController && mainSet.IsInitialised() && graphNode != nullptr) {
        // Drops the link to the old asset first; BuildBindings then adds this controller as a user
        // of the new one.
        assetUsers.DisconnectAll();
        graphNode->ReplaceController(asset);
        BuildBindings();
        // BuildBindings has refilled the evaluation constant, so the kept tree must be bound to it
        // again.
        if (AnimGraphNode* root = AsAnimationNode(output.Node()))
            AnimGraphNode::BindTree(root, evaluationConstant);
        return;
    }
    HardRebind(true);
}

void AnimationController::SetHumanoidRig(RigAsset* rig)
{
    const int32_t rigId = rig != nullptr ? rig->GetInstanceId() : 0;
    if (rigId == humanoidRig.instanceId)
        return;
    humanoidRig.instanceId = rigId;
    HardRebind(false);
}

void AnimationController::SetTransformHierarchyMode(bool value)
{
    // Normalised to 0 or 1 so that it compares directly with the stored byte.
    const uint8_t stored = value ? 1 : 0;
    if (stored == transformHierarchy)
        return;
    transformHierarchy = stored;
    ResetState();
}

// While this flag is set, ResetState and Rebind return at once, so the bindings in use are not
// torn down during the write.
void AnimationController::SetWritingToScene(bool value)
{
    flags = value ? flags | WritingToScene : flags & ~uint32_t(WritingToScene);
}

// Binding can fail, for instance on an inactive entity, so callers must use the result. The speed
// is pushed on every call, also when the set was bound before.
bool AnimationController::EnsureBound()
{
    if (!mainSet.IsBound())
        Rebind();
    PushSpeed();
    return mainSet.IsBound();
}

// The speed is due when its value differs from the last one pushed, or when the node is not the
// one that received it. A new node therefore gets the speed even if the value is unchanged.
bool AnimationController::SpeedPending() const
{
    return graphNode != nullptr && (graphNode != speedNode || speed != speedPushed);
}

void AnimationController::PushSpeed()
{
    if (!SpeedPending())
        return;
    graphNode->SetSpeed(speed);
    speedNode = graphNode;
    speedPushed = speed;
}

// Takes the controller back to the unbound state but keeps the output handle and the asset ids, so
// that Rebind can start again from them.
void AnimationController::ResetState()
{
    if ((flags & WritingToScene) != 0)
        return;
    // Sent before anything is released, so receivers still find the bound state.
    SendEvent(ResetEvent);
    // Must come before the release of the set and the clips below.
    SyncBindJobs();
    mainSet.Release();
    clips.ClearAndFree();
    // Nodes of another graph may outlive this controller: none keeps behaviours made for it.
    for (ControllerGraphNode* node : GetControllerNodes())
        node->ReleaseBehavioursOf(*this);
    // The node itself is kept; BuildGraph gives it its asset again.
    if (graphNode != nullptr)
        graphNode->SetController(nullptr);
    // An empty list makes the next GetControllerNodes collect the nodes anew.
    controllerNodes.Resize(0);
    hasStateBehaviours = 0;
    evaluationConstant = EvaluationConstant{};
    if (AnimGraphNode* root = AsAnimationNode(output.Node()))
        root->ClearState();
    if (!IsAddedToManager())
        DestroyGraph();
    assetUsers.DisconnectAll();
    humanoidLink.Detach();
}

// The order matters: BindHumanoid initialises the set, BuildBindings binds clips to it and fills
// the constant, and BuildGraph binds the nodes to that constant. If the set cannot be initialised,
// the controller stays unbound.
void AnimationController::Rebind()
{
    Entity* owner = GetEntity();
    if ((flags & WritingToScene) != 0 || owner == nullptr || !owner->IsActive())
        return;
    ResetState();
    BindHumanoid();
    if (!mainSet.IsInitialised())
        return;
    BuildBindings();
    BuildGraph();
    CollectPropertyRenderers();
}

void AnimationController::HardRebind(bool writeDefaults)
{
    // Default values are written through the current bindings, so this has to precede the reset
    // that releases them.
    if (writeDefaults)
        WriteDefaultValues();
    if ((flags & WritingToScene) != 0)
        return;
    ResetState();
    // With no output node, CollectClips reads the clips from the asset, and BuildGraph sets the
    // output again if there is an asset.
    SetOutputNode(nullptr);
    Rebind();
    Entity* owner = GetEntity();
    if (owner != nullptr && owner->IsActive())
        RebuildRendererList();
}

// Initialises the main set from the rig definition, or without one when the hierarchy has ordinary
// transforms. With neither, the set stays uninitialised and Rebind stops.
void AnimationController::BindHumanoid()
{
    const RigDefinition* rigDefinition = nullptr;
    if (RigAsset* rig = GetHumanoidRig()) {
        rig->Users().Attach(humanoidLink);
        rigDefinition = rig->GetDefinition();
    }
    // An optimised hierarchy has no transforms to bind without the rig's skeleton.
    if (rigDefinition == nullptr && transformHierarchy == 0)
        return;
    Transform* root = GetTransformOfObject(this);
    Transform* bindingRoot = GetBindingRoot();
    if (root != nullptr && bindingRoot != nullptr)
        mainSet.Initialise(rigDefinition, *root, *bindingRoot, transformHierarchy == 0);
}

// Falls back to the controller's own transform when there is no rig, when its skeleton is missing
// or empty, or when the search finds no match.
Transform* AnimationController::GetBindingRoot() const
{
    Transform* own = GetTransformOfObject(this);
    const RigAsset* rig = GetHumanoidRig();
    const RigDefinition* definition = rig != nullptr ? rig->GetDefinition() : nullptr;
    if (own == nullptr || definition == nullptr || definition->skeleton.IsNull() ||
        definition->skeleton->NodeCount() == 0)
        return own;
    Transform* best = SkeletonRootSearch::FindBestSkeletonRoot(*definition->skeleton, definition->values.Data(),
                                                               definition->values.Size(), *own,
                                                               transformHierarchy != 0);
    return best != nullptr ? best : own;
}

// An output node takes precedence over the asset. References that do not resolve to a clip are
// skipped, so three references with one destroyed clip give a list of two.
void AnimationController::CollectClips()
{
    clips.Resize(0);
    if (AnimGraphNode* root = AsAnimationNode(output.Node())) {
        root->CollectClips(clips);
        return;
    }
    if (ControllerAsset* asset = GetControllerAsset())
        for (const ObjectRef& reference : asset->GetClips())
            if (auto* clip = ResolveAs<AnimationClip>(reference.instanceId))
                clips.PushBack(clip);
}

void AnimationController::BuildBindings()
{
    CollectClips();
    Transform* root = GetTransformOfObject(this);
    if (root == nullptr)
        return;
    // The old bindings go before the arena is reserved and filled for the new set.
    mainSet.ReleaseBindings();
    const ClipSet* set = nullptr;
    const ControllerDefinition* definition = nullptr;
    // The asset supplies its own binding set, whereas for a foreign graph the set is created in
    // the main set's arena and the definition stays null.
    if (ControllerAsset* asset = GetControllerAsset()) {
        definition = asset->GetControllerDefinition(false);
        asset->AddUser(assetUsers);
        set = asset->GetBindingSet();
    } else if (output.IsValid() && output.Node() != graphNode) {
        // Another graph drives the output: its clips are bound, and each tells the controller
        // of its changes. The own node without an asset plays nothing.
        mainSet.bindingArena.Reserve(ControllerEvaluationSet::BindingBlockSize);
        set = ClipSets::CreateClipSetForClips(clips.Data(), clips.Size(), mainSet.bindingArena);
        for (AnimationClip* clip : clips)
            clip->AddUser(assetUsers);
    }
    if (set != nullptr)
        mainSet.Bind(*set, *root, definition, transformHierarchy == 0, WantsRootMotion());
    // Runs even when nothing was bound, so the constant does not go on describing the released
    // bindings.
    FillEvaluationConstant();
}

// Has to be called again after the main set's bindings or the root motion override change, because
// the nodes are bound to this constant and not to the set.
void AnimationController::FillEvaluationConstant()
{
    mainSet.FillConstant(evaluationConstant);
    evaluationConstant.rootMotionOverride = hasRootMotionOverride;
}

void AnimationController::BuildGraph()
{
    if (ControllerAsset* asset = GetControllerAsset()) {
        // A node left from an earlier binding is reused. The test below covers a failed
        // allocation.
        if (graphNode == nullptr)
            graphNode = NewLabelled<ControllerGraphNode>(PlaybackLabels::Records);
        if (graphNode != nullptr) {
            graphNode->SetController(asset);
            graphNode->SetSpeed(speed);
            // Recorded here so that SpeedPending does not report the same speed as due again.
            speedNode = graphNode;
            speedPushed = speed;
            SetOutputNode(graphNode);
            if (AnimGraphNode* root = AsAnimationNode(output.Node()))
                hasStateBehaviours = root->SetupBehaviours(*this) ? 1 : 0;
            if (IsAddedToManager())
                CreateGraph(output, ScriptObjectPtr{});
        }
    } else if (AnimGraphNode* root = AsAnimationNode(output.Node())) {
        hasStateBehaviours = root->SetupBehaviours(*this) ? 1 : 0;
    }
    // SetOutputNode may have changed the root motion override since BuildBindings filled the
    // constant, so it is filled again before the tree is bound.
    FillEvaluationConstant();
    if (AnimGraphNode* root = AsAnimationNode(output.Node())) {
        AnimGraphNode::BindTree(root, evaluationConstant);
        root->CapturePose(evaluationConstant, nullptr);
    }
    // Called for its side effect: it fills the cached node list.
    GetControllerNodes();
}

// The list is cached until a reset empties it. A graph without controller nodes leaves it empty,
// so it is then searched again on each call.
const DynamicArray<ControllerGraphNode*>& AnimationController::GetControllerNodes()
{
    AnimGraphNode* root = AsAnimationNode(output.Node());
    if (!controllerNodes.Empty() || root == nullptr)
        return controllerNodes;
    DynamicArray<AnimGraphNode*> nodes(LabelTempThread);
    root->CollectNodes(nodes);
    // Only controller graph nodes add themselves.
    for (AnimGraphNode* node : nodes)
        controllerNodes.PushBack(static_cast<ControllerGraphNode*>(node));
    return controllerNodes;
}

// Puts the bound properties back to their defaults. It does nothing without bindings and a
// workspace, so it must run before either is released.
void AnimationController::WriteDefaultValues()
{
    const ClipSetBindings* bindings = mainSet.bindings;
    if (bindings == nullptr || mainSet.workspace.values == nullptr)
        return;
    ClipSetBinding::ApplyFloatValues(*bindings, *mainSet.workspace.values);
    ClipSetBinding::ApplyObjectRefValues(*bindings, *mainSet.workspace.values);
    if (mainSet.IsHumanoid())
        mainSet.WriteBoundPose();
    // Comes after the bound pose, so a transform written by both ends with its default value.
    if (const ValueSet* defaults = bindings->valueBinding->defaultValues)
        ClipSetBinding::WriteTransformValues(*bindings, *defaults, nullptr);
    // Flushed last, once all transform writes are done.
    if (Transform* root = GetTransformOfObject(this))
        ClipSetBinding::FlushTransformChanges(*root);
}

// Keeps the handle and the override flag in step; a null node clears both.
void AnimationController::SetOutputNode(AnimGraphNode* node)
{
    output = node != nullptr ? Handle::Create(node) : Handle::Null();
    hasRootMotionOverride = node != nullptr && node->AnyInputFlagA() ? 1 : 0;
}

// Does not clear the output, which may still refer to this node, so callers follow with
// SetOutputNode.
void AnimationController::ReleaseGraphNode()
{
    if (graphNode == nullptr)
        return;
    AnimGraphNode::ReleaseTreeRecursive(graphNode);
    if (PlaybackSystem* system = PlaybackSystem::Get())
        system->RequestNodeDestroy(graphNode);
    graphNode = nullptr;
    // Cleared too, so that a later node at the same address is not mistaken for one that already
    // has the speed.
    speedNode = nullptr;
}

// Looks for the first animation node. A node of another kind is entered at the given input, and
// from there the search follows input 0: with input 1, it tries that input, then that node's input
// 0, and so on. An input out of range gives no output.
void AnimationController::BindOutput(PlaybackNode* node, int32_t input)
{
    PlaybackNode* found = node;
    if (found != nullptr && found->GetKind() != AnimGraphNode::AnimationKind) {
        found = input >= 0 && input < found->GetInputCount() ? found->GetInput(input) : nullptr;
        while (found != nullptr && found->GetKind() != AnimGraphNode::AnimationKind)
            found = found->GetInputCount() > 0 ? found->GetInput(0) : nullptr;
    }
    AnimGraphNode* target = AsAnimationNode(found);
    if (target != nullptr && target == output.Node())
        return;
    ResetState();
    // The own node is being replaced as output, so the asset that it played is given up with it.
    // This is tested before SetOutputNode changes the output.
    if (graphNode != nullptr && output.Node() == graphNode) {
        controllerAsset.instanceId = 0;
        ReleaseGraphNode();
    }
    SetOutputNode(target);
}

void AnimationController::OnTopologyChanged(const GraphFrameData&, PlaybackNode* source, int32_t port)
{
    Entity* owner = GetEntity();
    // An own node without an asset plays nothing, and an inactive entity is not bound, so the
    // change is ignored in both cases.
    if ((graphNode != nullptr && GetControllerAsset() == nullptr) || owner == nullptr || !owner->IsActive())
        return;
    BindOutput(source, port);
    AnimGraphNode* root = AsAnimationNode(output.Node());
    // Reached mainly when the root stayed the same but its tree changed, because a switch of
    // output has normally reset the set in BindOutput.
    if (root != nullptr && root->IsChanged() && mainSet.IsBound()) {
        // Must precede BuildBindings, which releases the bindings that the defaults are written
        // through.
        WriteDefaultValues();
        BuildBindings();
        BuildGraph();
    }
    if (mainSet.IsBound() && root != nullptr) {
        FillEvaluationConstant();
        AnimGraphNode::BindTree(root, evaluationConstant);
    }
    hasRootMotionOverride = root != nullptr && root->AnyInputFlagA() ? 1 : 0;
}

// Lighter than ResetState: the graph, its nodes and the asset links stay, and only the clips and
// bindings go.
void AnimationController::DropBindings()
{
    clips.ClearAndFree();
    mainSet.ReleaseBindings();
    FillEvaluationConstant();
}

void AnimationController::OnScriptAssembliesLoaded()
{
    DynamicArray<NativeObject*> controllers(LabelTempThread);
    InstanceIdMap::FindObjectsOfType(typeRecord, controllers, false);
    for (NativeObject* object : controllers)
        static_cast<AnimationController*>(object)->DropBindings();
}

void AnimationController::OnLoaded(LoadMode mode)
{
    // The base class goes first, so the rebind works on a loaded graph owner.
    PlaybackGraphOwner::OnLoaded(mode);
    HardRebind(false);
}

void AnimationController::WillDestroy()
{
    humanoidLink.Detach();
    assetUsers.DisconnectAll();
    // With this flag set, ResetState would return at once and leave the main set unreleased.
    flags &= ~uint32_t(WritingToScene);
    ResetState();
    samplingSet.Release();
    ClearRenderers();
    ReleaseGraphNode();
    SetOutputNode(nullptr);
    OnOwnerDestroyed();
}
