#pragma once
// AnimationController (persistent id 95, base PlaybackGraphOwner): plays a controller asset on
// the entity's transform hierarchy, optionally through a humanoid rig, as the output of a
// playback graph.
//
// Stored form (field tree version 3), after the PlaybackGraphOwner fields and an alignment:
// humanoidRig, controllerAsset (references), cullingMode, updateMode (int32), applyRootMotion,
// keepBlendedVelocity (bytes), alignment to 4, transformHierarchy, bindingOption (bytes),
// alignment to 4. Read by name from version 2 or older, the former fixed-step byte sets
// updateMode (1 when set, else 0).
//
// The modes are read and set through one check: a value outside 0–2 is reported once
// (warning) and taken as 0, so that only the three defined modes reach the playback system.
//
// Main thread only.

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/threads/job_fence.h"
#include "modules/animation/controller/clip_node.h"
#include "modules/animation/controller/controller_batch_update.h"
#include "modules/animation/controller/controller_evaluation_set.h"
#include "modules/animation/controller/controller_graph_node.h"
#include "modules/animation/controller/controller_recorder.h"
#include "modules/animation/controller/target_matching.h"
#include "modules/animation/playback/handle.h"
#include "modules/animation/playback/playback_graph_owner.h"
#include "objects/object_ref.h"
#include "objects/transform/transform_hierarchy.h"
#include "runtime/link_list.h"

class AnimGraphNode;
struct MatrixPose;
class AnimationClip;
struct ClipStatistics;
class ControllerAsset;
class RigAsset;

class AnimationController : public PlaybackGraphOwner, public BatchedController, public BatchedHumanoid {
public:
    static constexpr int32_t PersistentId = 95;
    static constexpr int32_t ClassVersion = 3;
    // The last version that stored the fixed-step byte instead of updateMode.
    static constexpr int32_t LastFixedStepByteVersion = 2;

    static constexpr const char* HumanoidRigFieldName = "humanoidRig";
    static constexpr const char* ControllerAssetFieldName = "controllerAsset";
    static constexpr const char* CullingModeFieldName = "cullingMode";
    static constexpr const char* UpdateModeFieldName = "updateMode";
    static constexpr const char* ApplyRootMotionFieldName = "applyRootMotion";
    static constexpr const char* KeepBlendedVelocityFieldName = "keepBlendedVelocity";
    static constexpr const char* TransformHierarchyFieldName = "transformHierarchy";
    static constexpr const char* BindingOptionFieldName = "bindingOption";
    static constexpr const char* FixedStepFieldName = "animatePhysics";

    enum class UpdateMode : int32_t { Normal = 0, FixedStep = 1, UnscaledTime = 2 };
    enum class CullingMode : int32_t { AlwaysAnimate = 0, CullWriteBack = 1, CullCompletely = 2 };

    // The entity flag of a component that takes the root-motion message.
    static constexpr uint32_t RootMotionReceiverFlag = 1u << 6;
    // The behaviour kind of the root-motion step.
    static constexpr uint32_t RootMotionBehaviourMask = 8;
    // The entity flag of a component that takes the layer IK message.
    static constexpr uint32_t LayerIKReceiverFlag = 1u << 7;
    // The behaviour kind of the layer IK callback.
    static constexpr uint32_t LayerIKBehaviourMask = 16;
    // The event a controller's listeners get when it lets go of everything bound (ResetState),
    // beside the renderers' 0-2.
    static constexpr int32_t ResetEvent = 3;

    // Bits of flags: what the controller is in the middle of.
    enum Flag : uint32_t {
        InRootMotionCallback = 2,
        InIKCallback = 4,
        FiringEvents = 8,
        // Writing values to the scene: ResetState, Rebind and HardRebind do nothing meanwhile.
        WritingToScene = 16,
    };

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    // The handlers of the change messages (ResetState) and the listener of the script
    // assemblies' reload.
    static void InitialiseClass();
    static void CleanupClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    AnimationController(MemoryLabel label, CreateMode mode);
    ~AnimationController() override;

    // cullingMode 0, applyRootMotion 0, updateMode 0, transformHierarchy 1.
    void Reset() override;

    // ---- Playback ------------------------------------------------------------------------
    // 2 (unscaled) with updateMode 2, else 1.
    int32_t GetTimeMode() const override;
    // Stage 0 with the fixed-step update, else stage 3.
    void ApplyStage() override;
    int32_t GetEvaluateStage() const;
    int32_t GetWriteStage() const;

    // ---- Accessors -----------------------------------------------------------------------
    UpdateMode GetUpdateMode() const { return static_cast<UpdateMode>(updateMode); }
    CullingMode GetCullingMode() const { return static_cast<CullingMode>(cullingMode); }
    // Stores a checked mode when it differs.
    void StoreUpdateMode(int32_t mode);
    void StoreCullingMode(int32_t mode);
    // Stores a changed mode; while the engine plays and the controller is active with a valid
    // output, its graph is made again for that output, so the graph's stage and time mode
    // follow the mode.
    void SetUpdateMode(int32_t mode);
    bool GetApplyRootMotion() const { return applyRootMotion != 0; }
    bool GetKeepBlendedVelocity() const { return keepBlendedVelocity != 0; }
    void SetKeepBlendedVelocity(bool value) { keepBlendedVelocity = value ? 1 : 0; }
    bool GetTransformHierarchy() const { return transformHierarchy != 0; }
    uint8_t GetBindingOption() const { return bindingOption; }
    void SetBindingOption(uint8_t value) { bindingOption = value; }
    float GetSpeed() const { return speed; }
    bool GetWarningsEnabled() const { return warningsEnabled != 0; }
    void SetWarningsEnabled(bool value) { warningsEnabled = value ? 1 : 0; }
    bool GetFireEvents() const { return fireEvents != 0; }
    void SetFireEvents(bool value) { fireEvents = value ? 1 : 0; }
    bool IsInIKCallback() const { return (flags & InIKCallback) != 0; }
    uint32_t GetFlags() const { return flags; }
    const ObjectRef& GetControllerAssetRef() const { return controllerAsset; }
    const ObjectRef& GetHumanoidRigRef() const { return humanoidRig; }

    // A mode as the controller keeps it: the value when it is 0, 1 or 2, else 0 after one
    // warning naming the field.
    int32_t CheckedMode(int32_t mode, const char* fieldName) const;

    // ---- Root motion and target matching (animation_controller_root_motion.cpp) -----------
    // A bound set without a motion record lets go of its bindings when root motion is switched
    // on, so that the next bind makes one.
    void SetApplyRootMotion(bool value);
    // Ignored for a body part above 5, while a match runs, unbound, without a graph node, or
    // while layer 0 is in a transition; and when a state that does not loop would have to reach
    // back to its target time. Times are fractions of the current state's loop.
    void StartTargetMatch(const Vector3f& position, const Quaternionf& rotation, int32_t bodyPart,
                          const MatchTargetWeightMask& mask, float startTime, float targetTime);
    // The input's target body part and time, without matching; for a part up to 5 when bound.
    void SetTarget(int32_t bodyPart, float targetTime);
    // complete: the next evaluation snaps to the target, then stops; else it stops now.
    void StopTargetMatch(bool complete);
    bool IsTargetMatchActive() const { return match.IsActive(); }
    const TargetMatchState& GetTargetMatch() const { return match; }
    // The bindings drive the root transform's position or rotation.
    bool HasRootCurves() const;
    // The last evaluation's root motion in world space.
    const Vector3f& GetDeltaPosition() const { return deltaPosition; }
    const Quaternionf& GetDeltaRotation() const { return deltaRotation; }
    const Vector3f& GetVelocity() const { return velocity; }
    const Vector3f& GetAngularVelocity() const { return angularVelocity; }
    const Vector3f& GetPivotPosition() const { return pivotPosition; }
    const Vector3f& GetTargetPosition() const { return targetPosition; }
    // Identity while the main set is not initialised.
    Quaternionf GetTargetRotation() const;
    // The output root; zero and identity while the main set is not initialised. The rotation
    // is normalised, the identity when too short to be.
    Vector3f GetRootPosition() const;
    Quaternionf GetRootRotation() const;
    void SetRootPosition(const Vector3f& position);
    void SetRootRotation(const Quaternionf& rotation);
    // The weight the move message carries; 0 without a motion record.
    float GetRootMotionWeight() const;
    // The weight of the pivot between the feet; 0 while not initialised.
    float GetPivotWeight() const;
    // Inside the root-motion step, outside the recorder modes: the move message, then, unless a
    // component moved the body itself or nothing moves, the transform placed at the root.
    void ApplyDefaultMove();

    // ---- Humanoid accessors (animation_controller_humanoid.cpp) -----------------------------
    // The evaluated humanoid pose of a humanoid controller. Goals are 0-3: setters ignore any
    // other index and getters answer their defaults for it, as they do for a controller that
    // is not humanoid (the zero vector, 0, the identity). GetBodyRotation writes only for a
    // humanoid.
    Vector3f GetBodyPosition() const;
    void SetBodyPosition(const Vector3f& position);
    void GetBodyRotation(Quaternionf& rotation) const;
    void SetBodyRotation(const Quaternionf& rotation);
    Vector3f GetGoalPosition(int32_t goal) const;
    void SetGoalPosition(int32_t goal, const Vector3f& position);
    Quaternionf GetGoalRotation(int32_t goal) const;
    void SetGoalRotation(int32_t goal, const Quaternionf& rotation);
    float GetGoalPositionWeight(int32_t goal) const;
    void SetGoalPositionWeight(int32_t goal, float weight);
    float GetGoalRotationWeight(int32_t goal) const;
    void SetGoalRotationWeight(int32_t goal, float weight);
    Vector3f GetHintPosition(int32_t goal) const;
    void SetHintPosition(int32_t goal, const Vector3f& position);
    float GetHintWeight(int32_t goal) const;
    void SetHintWeight(int32_t goal, float weight);
    void SetLookAtPosition(const Vector3f& position);
    // The pose's look-at weights become (clamp, weight x body, weight x head, weight x eyes).
    void SetLookAtWeights(float weight, float body, float head, float eyes, float clamp);
    // The transform bound to the skeleton node of a human bone (0-23 the body's, 24-38 the
    // first hand's, 39-53 the second hand's); null when the rig does not map it or nothing is
    // bound to its node.
    Transform* GetHumanBoneTransform(int32_t humanBone) const;
    // The bone's rotation in the humanoid skeleton's pose that the IK pass starts from.
    void SetHumanBoneRotation(int32_t humanBone, const Quaternionf& rotation);
    // Bound, and the transform is one the skeleton's bindings write.
    bool IsTransformControlled(const Transform* transform) const;
    // The evaluation input's settings: no base pose (an initialised set suffices), the
    // humanoid option and weight (a humanoid).
    bool GetNoBasePose() const;
    void SetNoBasePose(bool value);
    bool GetHumanoidOption() const;
    void SetHumanoidOption(bool value);
    float GetHumanoidWeight() const;
    void SetHumanoidWeight(float weight);
    // The rig's answers: it resolves with a definition, is humanoid, names a root node.
    bool HasValidRig() const;
    bool IsHumanoidRig() const;
    bool RigHasRootNode() const;
    // 1 without a rig or a human part.
    float GetHumanScale() const;
    // The length of the foot axes of side 1 (left) or 0 (right); 0 without a humanoid rig.
    float GetSideBoneLength(int32_t side) const;

    // ---- Culling (animation_controller_culling.cpp) ----------------------------------------
    // The handler of the component-added message.
    static void RegisterCullingHandlers();
    // A checked mode that differs from the current one is stored, then RefreshCulling.
    void SetCullingMode(int32_t mode);
    // For an active entity the renderer list and the visibility rebuilt (always visible with
    // cullingMode 0, which listens to no renderer); then the output's play state.
    void RefreshCulling();
    // With a valid output: playing while visible or not culled completely, else paused.
    void SetOutputPlaying();
    // The listed renderers in the scene of which one is visible.
    bool AnyRendererVisible() const;
    const DynamicArray<int32_t>& GetRendererIds() const { return rendererIds; }
    // What a renderer's listener hears: it became visible (0), invisible (1), or is being
    // destroyed (2, taken off the list).
    static void OnRendererEvent(void* controller, NativeObject* renderer, int32_t event);
    // Stores the visibility. While playing, becoming visible with a graph and a frame of some
    // length writes the controller at once (evaluating it too when it was culled completely
    // or must evaluate); then the play state.
    void SetVisible(bool value);
    // A renderer added to the active entity rebuilds the list; the play state waits for the
    // next change of visibility.
    void OnComponentAdded(Component* component);
    // The base deactivation, the property blocks of the animated renderers released, the
    // bound state let go (ResetState), then every renderer listener removed.
    void Deactivate(DeactivateMode mode) override;

    // ---- Binding and lifecycle (animation_controller_binding.cpp) ------------------------
    // The referenced assets, or null when they do not resolve to their kinds.
    ControllerAsset* GetControllerAsset() const;
    RigAsset* GetHumanoidRig() const;
    // Nothing for the current asset. An asset without a definition: one error naming it, and
    // the current asset stays. An asset over the same underlying controller as the current
    // one, with the graph node built, keeps the node's state and rebinds only the curves;
    // anything else writes the default values back and rebinds from scratch. A non-asset
    // object counts as none.
    void SetController(NativeObject* asset);
    // When the rig differs: stored, then a hard rebind.
    void SetHumanoidRig(RigAsset* rig);
    // When changed: stored, then ResetState.
    void SetTransformHierarchyMode(bool value);
    // Rebinds when the main set is not initialised or holds no bindings, gives the graph node
    // the speed, and answers whether the controller is initialised and bound.
    bool EnsureBound();
    // The listeners get ResetEvent first, while the bindings still stand; then everything bound
    // is released and every link dropped; the next EnsureBound binds again.
    // Ignored while WritingToScene is set, as are Rebind and HardRebind.
    void ResetState();
    void Rebind();
    void HardRebind(bool writeDefaults);
    // The bound values' defaults back to the scene: floats and object references from the
    // current values, transforms from the values captured when they were bound.
    void WriteDefaultValues();
    // Makes the output the node reached from node's input (then input 0 onward) down to the
    // first animation node; nothing when that is already the output. Giving up the own graph
    // node also gives up the controller asset.
    void BindOutput(PlaybackNode* node, int32_t input);
    // The bindings dropped after the script assemblies were loaded: the main set stays
    // initialised without them, so the next EnsureBound binds again.
    void DropBindings();
    // Every live controller's DropBindings.
    static void OnScriptAssembliesLoaded();
    // Set by the write stage around its writes to the scene.
    void SetWritingToScene(bool value);
    // The handler of the entity's transform changes (TransformChangeFlag bits): while the main
    // set is initialised, its root takes the transform's world position and rotation (read in
    // one walk when both changed), and with the scale bit its world scale.
    void SyncRootFromTransform(uint32_t mask);

    const Handle& GetOutput() const { return output; }
    // The fence of jobs that still read the main set (the skinning's bone matrices): waited for
    // before the set changes or goes.
    JobFence& GetBindJobs() { return bindJobs; }
    void SyncBindJobs();
    ControllerGraphNode* GetGraphNode() const { return graphNode; }
    ControllerEvaluationSet& GetMainSet() { return mainSet; }
    const EvaluationConstant& GetEvaluationConstant() const { return evaluationConstant; }
    // The controller graph nodes below the output, collected when the list is empty.
    const DynamicArray<ControllerGraphNode*>& GetControllerNodes();

    // ---- Statistics (animation_controller_statistics.cpp) ---------------------------------
    // The element-wise sum of the statistics of the clips the output plays (collected when the
    // list is empty); zeros when not bound.
    void GetClipStatistics(ClipStatistics& out);
    // Binds when needed, then three lines: the clip count, the curve counts by kind, and the
    // curve total split into constant, dense and streamed values with their shares; one fixed
    // line when it cannot bind.
    CoreString GetStatisticsText();

    // ---- Parameters (animation_controller_parameters.cpp) ---------------------------------
    // ControllerParameters' operations over the output and its controller nodes: NotBound
    // without a valid output, a get from the first node, a set to every node. They never bind.
    uint32_t GetFloat(uint32_t id, float& value);
    uint32_t SetFloat(uint32_t id, float value);
    uint32_t SetParameterDamped(uint32_t id, float value, float dampTime, float deltaTime);
    uint32_t GetInteger(uint32_t id, int32_t& value);
    uint32_t SetInteger(uint32_t id, int32_t value);
    uint32_t GetBool(uint32_t id, uint8_t& value);
    uint32_t SetBool(uint32_t id, uint8_t value);
    uint32_t SetTrigger(uint32_t id);
    uint32_t ResetTrigger(uint32_t id);
    uint32_t IsParameterCurveDriven(uint32_t id);

    // ---- Layer and state queries (animation_controller_queries.cpp) -------------------------
    // Answered by the first controller node below the output, or given to every one; without a
    // valid output or without controller nodes: 0 layers, index -1, the empty name, weight
    // InvalidTime, false, 0 clips, and requests do nothing. They never bind.
    int32_t GetLayerCount();
    int32_t GetLayerIndex(const char* name);
    CoreString GetLayerName(int32_t layer);
    float GetLayerWeight(int32_t layer);
    void SetLayerWeight(int32_t layer, float weight);
    bool IsInTransition(int32_t layer);
    // which: 0 the current state, 1 the next one (in a transition), 2 the previous one.
    bool GetStateInfo(int32_t layer, int32_t which, StateInfoBlock& out);
    bool GetTransitionInfo(int32_t layer, ControllerGraphNode::TransitionInfo& out);
    int32_t GetClipInfoCount(int32_t layer, bool next);
    bool GetClipInfos(int32_t layer, bool next, DynamicArray<ControllerGraphNode::ClipInfo>& out);
    bool HasState(int32_t layer, uint32_t id);
    // The own graph node's text for a hash, also when the output is another node; the empty
    // text without a controller asset or graph node.
    CoreString ResolveHash(uint32_t hash) const;
    // Whether the controller asset plays the clip of the instance id; false without an asset
    // and for 0.
    bool UsesClip(int32_t clipInstanceId) const;
    // Queued on every controller node; nothing at all, not even the collection of the nodes,
    // without a controller asset or a graph node of its own (an output another graph drives).
    void CrossFadeFixed(int32_t layer, uint32_t stateId, float offsetSeconds, float duration, float transitionTime);
    void CrossFadeNormalized(int32_t layer, uint32_t stateId, float normalizedOffset, float duration,
                             float transitionTime);

    // ---- Sampling one clip (animation_controller_sampling.cpp) -------------------------------
    // 1 when the controller wrote the clip's pose itself, else 0 and the generic sampler writes
    // the clip's curves. A legacy clip, or a controller without controller asset, declines at
    // once. Otherwise the sampling set is made afresh from the rig (the previous one released
    // first) and declines when it cannot be; then a clip without humanoid curves on a humanoid
    // puts the skeleton in the default human pose (written, the changes sent) and declines. A
    // clip with humanoid curves is bound through a controller that plays it alone
    // (SingleClipController), sampled at time onto the bound values and, for a humanoid, into
    // its human pose, which is retargeted and solved; the skeleton, the transform and property
    // curves are written, the changes sent, and the answer is 1.
    int32_t SampleClip(AnimationClip& clip, float time);
    void ReleaseSamplingSet() { samplingSet.Release(); }
    // The global matrices of the rig's skeleton and node's global rotation: the workspace's
    // when this frame's write-back made them (built stays null), else made afresh from the
    // skeleton's default pose under the output root into built, which the caller gives back
    // with ReleasePoseMatrices. Null when the main set keeps no matrices or node is no node.
    // Job-safe: it only reads the main set.
    const MatrixPose* GetNodeGlobalRotation(int32_t node, BlobFields::Float4Slot& rotation, MatrixPose*& built) const;
    static void ReleasePoseMatrices(MatrixPose* built);
    // The write-back of this frame placed the skeleton through the workspace's matrices.
    bool IsOutputWritten() const;
    const ControllerEvaluationSet& GetSamplingSet() const { return samplingSet; }

    // ---- State-machine behaviours ------------------------------------------------------------
    // Over controller nodes collected afresh from a valid output: the first behaviour instance
    // whose script class is klass or derives from it (null without), and the ids of all of
    // them in node order (empty without).
    NativeObject* GetBehaviour(ScriptClassPtr klass);
    DynamicArray<int32_t> GetBehaviours(ScriptClassPtr klass);
    bool HasStateBehaviours() const { return hasStateBehaviours != 0; }

    // The output follows the graph behind it; a changed tree with bindings binds again.
    void OnTopologyChanged(const GraphFrameData& frame, PlaybackNode* source, int32_t port) override;

    // ---- NativeObject ----------------------------------------------------------------------
    // The base load callback, then a fresh bind.
    void OnLoaded(LoadMode mode) override;
    // Links and bindings dropped, the graph node released, the owned graph destroyed.
    void WillDestroy() override;

    // ---- Stored fields -------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        PlaybackGraphOwner::Fields(visitor);
        visitor.Align();
        visitor.Ref(HumanoidRigFieldName, "ObjectRef<RigAsset>", humanoidRig);
        visitor.Ref(ControllerAssetFieldName, "ObjectRef<ControllerAsset>", controllerAsset);
        visitor.Int32(CullingModeFieldName, cullingMode);
        visitor.Int32(UpdateModeFieldName, updateMode);
        visitor.Bool(ApplyRootMotionFieldName, applyRootMotion);
        visitor.Bool(KeepBlendedVelocityFieldName, keepBlendedVelocity);
        visitor.Align();
        visitor.Bool(TransformHierarchyFieldName, transformHierarchy);
        visitor.UInt8(BindingOptionFieldName, bindingOption);
        visitor.Align();
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (!visitor.StoredVersionAtMost(LastFixedStepByteVersion))
            return;
        uint8_t fixedStep = 0;
        if (visitor.Bool(FixedStepFieldName, fixedStep))
            updateMode = static_cast<int32_t>(fixedStep != 0 ? UpdateMode::FixedStep : UpdateMode::Normal);
    }
    // After every read: the modes are checked.
    void AfterFieldsRead();

    // ---- Frame update (animation_controller_update.cpp) --------------------------------------
    // The evaluate callback, then the write callback: stages 0 and 1 with the fixed-step
    // update, else stages 3 and 4.
    void GetStageCallbacks(DynamicArray<StageCallbackRequest>& requests) override;
    static void EvaluateStageCallback(DynamicArray<StageEntry>& entries);
    static void WriteStageCallback(DynamicArray<StageEntry>& entries);
    // The evaluate stage, then the write stage, each when asked; force takes inactive
    // controllers along and evaluates their layers at once.
    static void UpdateBatch(const DynamicArray<StageEntry>& entries, bool evaluate, bool write, bool force);
    // A script's update of this controller alone: evaluated by deltaTime and written once,
    // through a graph of its own. Nothing for an inactive entity.
    void ManualUpdate(float deltaTime);
    // The culling input, which the tracking of the renderers sets; with cullingMode 0 the
    // controller counts as seen whatever it holds.
    void SetVisibility(bool value) { visible = value ? 1 : 0; }
    // ---- Recorder (animation_controller_recorder.cpp) -----------------------------------------
    // Recording: the output made standalone when the set is initialised; unless in playback, the
    // recorder started and the mode 2. The frames stay when it stops.
    void StartRecording(int32_t frameCount);
    void StopRecording();
    // Nothing while recording; else mode 1, the graph node's run state held from evaluating on
    // its own.
    void StartPlayback();
    // Mode 0, a speed not above SpeedThreshold becomes 0, the run state evaluates again.
    void StopPlayback();
    // Outside the recorder modes a speed not above SpeedThreshold becomes 0. The graph node's run
    // state is held in playback and while recording backwards.
    void SetSpeed(float value);
    // InvalidTime outside playback.
    float GetPlaybackTime() const;
    // In playback only: bound, then SetPlaybackTime.
    void SetPlaybackTimeScript(float time);
    float GetRecorderStartTime() const { return recorder.GetStartTime(); }
    float GetRecorderStopTime() const { return recorder.GetStopTime(); }
    // The recorded frame at time restored: the output and the run state, with pendingDelta the
    // time past the frame. Without a frame, or when the output cannot be restored, both
    // playbackTime and pendingDelta are 0 and the output is left as it was.
    void SetPlaybackTime(float time);
    // With a controller asset and a graph node: the output in one block and the run state
    // packed, so that recorded frames can be copied over them.
    void MakeOutputStandalone();
    const ControllerRecorder& GetRecorder() const { return recorder; }
    // The threshold SetSpeed and StopPlayback hold speeds to.
    static constexpr double SpeedThreshold = 0.0;

    // The recorder's state as the update reads it.
    void SetRecorderMode(int32_t mode) { recorderMode = mode; }
    void SetPendingDelta(float delta) { pendingDelta = delta; }
    float GetPendingDelta() const { return pendingDelta; }

    // BatchedController: the steps of one controller in the batch.
    bool PrepareEvaluation(const StageEntry& entry, bool force) override;
    int32_t GetCullingModeValue() const override { return cullingMode; }
    bool IsVisible() const override;
    bool GetForceEvaluate() const override;
    void ClearForceEvaluate() override;
    bool UsesUnscaledDelta() const override;
    RecorderMode GetRecorderMode() const override { return static_cast<RecorderMode>(recorderMode); }
    float GetPlaybackSpeed() const override { return speed; }
    void SeekPlayback(float delta) override;
    void SetInputDelta(float delta) override;
    float GetInputDelta() const override;
    float TakePendingDelta() override;
    void BeginEvaluation() override;
    void EvaluateDirect() override;
    void EvaluateJob() override;
    void FireEvents() override;
    // Nothing without a valid output or state behaviours; else, over a copy of the controller
    // nodes that have evaluated once, each node's state messages of mask while the controller
    // stays bound. True when a behaviour's method completed.
    bool DispatchBehaviours(uint32_t mask) override;
    void ApplyRootMotionStep() override;
    void EndFirstFrames() override;
    bool IsActiveAndEnabled() const override { return IsAddedToManager(); }
    bool PrepareWrite() override;
    bool IsBound() const override { return mainSet.IsBound(); }
    uint32_t GetMaxLayerCount() const override;
    // Itself while the main set holds the humanoid records of a resolving humanoid rig and
    // the solver is there to retarget them.
    BatchedHumanoid* AsHumanoid() override;
    void SetWritePending(bool pending) override { writePending = pending ? 1 : 0; }
    // The whole hierarchy: a humanoid's rig pose to the skeleton's transforms (root node
    // skipped), then the bound transform curves but the controller's own transform. Optimised:
    // the rig pose through its global matrices to the exposed transforms.
    void WriteBackJob() override;
    // The tree of the entity's transform.
    const void* GetTargetTree() override;
    // The tree of the active entity that the last write-back wrote, collectable without
    // property writes.
    WrittenTree GetWrittenTree() override;
    void CollectChangesJob() override;
    // The property writes, then the tree's changes: those the job collected, else a flush.
    void EndFrame(float graphDelta, float unscaledDelta) override;

    // BatchedHumanoid: the humanoid steps of the write stage.
    void SetIKFlags(bool firstPass, bool enabled) override;
    // A controller node of more than layer layers whose layer has its IK pass switched on.
    bool LayerHasIKPass(uint32_t layer) const override;
    // The layer IK message to the entity's components when one takes it, then the layer IK
    // behaviours behind the callback guard; IsInIKCallback meanwhile.
    void RunLayerIKCallback(uint32_t layer) override;
    // The evaluated humanoid pose onto the humanoid skeleton, without the base pose when the
    // input asks for none or no controller node has more than one layer.
    void RetargetJob() override;
    // When IK is on: the goals solved and the skeleton placed into the rig pose.
    void IKJob() override;

    // The transform the skeleton is bound below: the one of the entity's hierarchy that
    // matches the rig's skeleton best (by paths with the whole hierarchy, by node names when
    // optimised), else the entity's own.
    Transform* GetBindingRoot() const;

protected:
    uint8_t hasRootMotionOverride = 0;
    uint8_t visible = 0;
    int32_t cullingMode = 0;
    int32_t updateMode = 0;
    uint32_t flags = 0;
    ObjectRef humanoidRig;
    ObjectRef controllerAsset;
    uint8_t applyRootMotion = 0;
    uint8_t keepBlendedVelocity = 0;
    float speed = 1.0f;
    uint8_t warningsEnabled = 1;
    uint8_t fireEvents = 1;
    uint8_t hasStateBehaviours = 0;
    int32_t recorderMode = 0;
    float pendingDelta = 0.0f;
    float playbackTime = 0.0f;
    ControllerRecorder recorder;
    JobFence bindJobs;
    uint8_t bindingOption = 1;
    uint8_t transformHierarchy = 1;

private:
    // Root motion on: asked for, a humanoid rig or a rig with a root node.
    bool WantsRootMotion() const;
    // The recorder replays: the root is not moved by the evaluation.
    bool InRecorderMode() const;
    // The evaluation's root-motion steps (animation_controller_root_motion.cpp), in job order.
    void ResetRootMotion();
    void CloseRootMotion();
    void UpdateTargetMatching();
    void IntegrateRoot();
    // rotation: the root's before this frame's motion, the frame the motion was made in, so
    // that a body moved by deltaPosition lands where the built-in move puts the root.
    void DeriveWorldMotion(const Quaternionf& rotation);
    // The part's transform relative to the root as the pose holds it (the snap of a completed
    // match).
    TrsTransform PosedPartTransform(int32_t bodyPart) const;
    // Layer 0's current state carries the match's state hash.
    bool IsMatchStateCurrent() const;
    // The bound root curves to the transform: scale always, position and rotation unless the
    // root moves by its motion.
    void WriteRootCurves(Transform& transform, bool rootMoves);
    // The workspace's humanoid pose and one of its goals; null when not humanoid or for a
    // goal index outside 0-3.
    HumanoidPose* GetHumanPose() const;
    HumanoidGoal* GetGoal(int32_t goal) const;
    // The human bone's node of the humanoid skeleton; -1 when not humanoid or not mapped.
    int32_t HumanBoneToHumanNode(int32_t humanBone) const;
    // The renderer list rebuilt from the transform's subtree and the visibility from it.
    void RebuildRendererList();
    // Each renderer of the subtree, parents first, listed with a listener.
    void CollectRenderers(Transform& transform);
    void ClearRenderers();
    // ---- Animated property blocks (animation_controller_property_blocks.cpp) -----------------
    // The renderers whose property-block values the bindings drive, added to the list.
    void CollectPropertyRenderers();
    // Each listed renderer's property block released, then the list emptied.
    void ReleasePropertyBlocks();
    // The renderer's id swapped with the last one and dropped.
    void RemoveRenderer(const NativeObject* renderer);
    // The output must evaluate and has not been written.
    void MarkForceEvaluate();
    // The first controller node, or every one, while the output is valid and has some; null
    // otherwise.
    ControllerGraphNode* FirstControllerNode();
    const DynamicArray<ControllerGraphNode*>* ReadyControllerNodes();
    // The graph node has not had the speed yet; PushSpeed gives it.
    bool SpeedPending() const;
    void PushSpeed();
    void BindHumanoid();
    void BuildBindings();
    void BuildGraph();
    void CollectClips();
    void FillEvaluationConstant();
    void ReleaseGraphNode();
    // The node's handle becomes the output, or the output none for null.
    void SetOutputNode(AnimGraphNode* node);
    static void OnChangeMessage(NativeObject* receiver, int32_t messageId, MessageData* data);
    static void OnTransformChanged(NativeObject* receiver, int32_t messageId, MessageData* data);
    // Sends what CollectChangesJob kept; false when nothing waited.
    bool SendCollectedChanges();
    // The end frame's recording step: a frame of delta while recording forwards.
    void RecordFrame(float delta);
    // The run state's byte that holds it from evaluating unless forced.
    void SetRunStateHeld(bool held);

    EvaluationConstant evaluationConstant;
    ControllerEvaluationSet mainSet;
    // The records of SampleClip, apart from the main set's.
    ControllerEvaluationSet samplingSet;
    // Links into the user lists of the controller asset and the clips.
    LinkList assetUsers;
    LinkSlot humanoidLink;
    DynamicArray<ControllerGraphNode*> controllerNodes{MemoryLabel::Label25};
    DynamicArray<AnimationClip*> clips{MemoryLabel::Label68};
    ControllerGraphNode* graphNode = nullptr;
    Handle output;
    // The animation events the last evaluation collected, fired and emptied by its stage.
    ClipEventRequestList events;
    // Set for every controller the write stage writes; the write-back clears it.
    uint8_t writePending = 0;
    // Set by the evaluate job when a controller node is in its first evaluation, so the main
    // thread ends first frames only then.
    uint8_t firstFramePending = 0;
    // The speed last given to which graph node: the main thread's frame steps touch the node
    // only when one of them changed.
    const ControllerGraphNode* speedNode = nullptr;
    float speedPushed = 0.0f;
    // The renderers below the transform, each with one listener of this controller.
    DynamicArray<int32_t> rendererIds{MemoryLabel::Label68};
    DynamicArray<int32_t> propertyRendererIds{MemoryLabel::Label68};
    // The last evaluation's root motion in world space, and the target matching.
    Vector3f deltaPosition{0.0f, 0.0f, 0.0f};
    Quaternionf deltaRotation = Quaternionf::Identity();
    Vector3f velocity{0.0f, 0.0f, 0.0f};
    Vector3f angularVelocity{0.0f, 0.0f, 0.0f};
    Vector3f pivotPosition{0.0f, 0.0f, 0.0f};
    Vector3f targetPosition{0.0f, 0.0f, 0.0f};
    Quaternionf targetRotation = Quaternionf::Identity();
    TargetMatchState match;
    // The tree the last write-back wrote into (null: none, or an inactive owner).
    const TransformHierarchy* writtenTree = nullptr;
    // The changed messages CollectChangesJob kept for the end frame, and the transform whose
    // subtree they come from (null when nothing waits).
    DynamicArray<TransformChangedNotice> collectedChanges{MemoryLabel::Label68};
    Transform* collectedRoot = nullptr;
};
