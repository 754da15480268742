// A controller's assets and rig, its speed and modes, a script's own update of it, and its
// settings. Without a rig the rig queries answer false, a scale of 1 and lengths of 0.
using System.Runtime.CompilerServices;

namespace Engine.Core.Animation
{
    public partial class AnimationController
    {
        public bool hasValidRig { get { return HasValidRigInternal(); } }
        public bool isHuman { get { return IsHumanoidRigInternal(); } }
        public bool hasRootMotionNode { get { return RigHasRootNodeInternal(); } }
        public float humanScale { get { return GetHumanScaleInternal(); } }
        public float leftFootBottomHeight { get { return GetSideBoneLengthInternal(1); } }
        public float rightFootBottomHeight { get { return GetSideBoneLengthInternal(0); } }
        public Engine.Core.EngineObject controllerAsset
        {
            get { return GetControllerAssetInternal(); }
            set { SetControllerAssetInternal(value); }
        }
        public RigAsset rig { get { return GetRigInternal(); } set { SetRigInternal(value); } }
        // Null when the rig does not map the bone or nothing is bound to it.
        public Engine.Core.Transform GetBoneTransform(int humanBone) { return GetHumanBoneTransformInternal(humanBone); }
        public Engine.Core.Transform bindingRoot { get { return GetBindingRootInternal(); } }
        public bool IsControlled(Engine.Core.Transform transform) { return IsTransformControlledInternal(transform); }

        // Outside the recorder modes a speed of 0 or below is stored as 0.
        public float speed { get { return GetSpeedInternal(); } set { SetSpeedInternal(value); } }
        // 0 normal, 1 with the fixed step, 2 in unscaled time.
        public int updateMode { get { return GetUpdateModeInternal(); } set { SetUpdateModeInternal(value); } }
        // 0 always animate, 1 cull the write-back, 2 cull completely.
        public int cullingMode { get { return GetCullingModeInternal(); } set { SetCullingModeInternal(value); } }
        public void Update(float deltaTime) { ManualUpdateInternal(deltaTime); }
        public void Rebind() { RebindInternal(); }
        public bool isInIKCallback { get { return IsInIKCallbackInternal(); } }
        public bool logWarnings { get { return GetWarningsEnabledInternal(); } set { SetWarningsEnabledInternal(value); } }
        public bool fireEvents { get { return GetFireEventsInternal(); } set { SetFireEventsInternal(value); } }
        public int bindingOption { get { return GetBindingOptionInternal(); } set { SetBindingOptionInternal(value); } }
        public bool hasTransformHierarchy { get { return GetTransformHierarchyInternal(); } }
        public string statistics { get { return GetStatisticsTextInternal(); } }
        // Whether the controller asset plays the clip; false without an asset or a clip.
        public bool UsesClip(AnimationClip clip) { return UsesClipInternal(clip); }
        // 0 off, 1 playing back, 2 recording.
        public int recorderMode { get { return GetRecorderModeInternal(); } }
        // Records the frames that follow into a ring of frameCount frames (0: unbounded);
        // refused while playing back.
        public void StartRecording(int frameCount) { StartRecordingInternal(frameCount); }
        public void StopRecording() { StopRecordingInternal(); }
        // Refused while recording.
        public void StartPlayback() { StartPlaybackInternal(); }
        public void StopPlayback() { StopPlaybackInternal(); }
        // The last time asked for while playing back; set only while playing back.
        public float playbackTime { get { return GetPlaybackTimeInternal(); } set { SetPlaybackTimeInternal(value); } }
        public float recorderStartTime { get { return GetRecorderStartTimeInternal(); } }
        public float recorderStopTime { get { return GetRecorderStopTimeInternal(); } }
        public bool stabilizeFeet { get { return GetHumanoidOptionInternal(); } set { SetHumanoidOptionInternal(value); } }
        public float feetPivotActive { get { return GetHumanoidWeightInternal(); } set { SetHumanoidWeightInternal(value); } }
        public bool layersAffectMassCenter { get { return GetNoBasePoseInternal(); } set { SetNoBasePoseInternal(value); } }

        // The skeleton's transforms of the entity's character given up, but those at the exposed
        // paths below it; and made again at the rig's default pose. Only for an entity whose
        // controller has a valid rig, and only when the hierarchy is not already so.
        public static void OptimizeTransformHierarchy(Engine.Core.Entity entity, string[] exposedTransforms)
        {
            OptimizeHierarchyInternal(entity, exposedTransforms);
        }
        public static void DeoptimizeTransformHierarchy(Engine.Core.Entity entity) { DeoptimizeHierarchyInternal(entity); }

        // The calls of a component that plays a graph (GraphPlayer): the controller then plays the
        // first animation node reached from the node instead of its own graph, and gives up its
        // controller asset.
        public int SetPlaybackNode(Engine.Core.Playback.PlaybackHandle node) { return SetPlaybackNodeInternal(ref node); }
        public Engine.Core.Playback.PlaybackHandle GetPlaybackNode()
        {
            Engine.Core.Playback.PlaybackHandle node;
            GetPlaybackNodeInternal(out node);
            return node;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void OptimizeHierarchyInternal(Engine.Core.Entity entity, string[] exposedTransforms);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DeoptimizeHierarchyInternal(Engine.Core.Entity entity);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool HasValidRigInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsHumanoidRigInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool RigHasRootNodeInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetHumanScaleInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetSideBoneLengthInternal(int side);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Engine.Core.EngineObject GetControllerAssetInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetControllerAssetInternal(Engine.Core.EngineObject asset);
        [MethodImpl(MethodImplOptions.InternalCall)] extern RigAsset GetRigInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRigInternal(RigAsset rig);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Engine.Core.Transform GetHumanBoneTransformInternal(int humanBone);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Engine.Core.Transform GetBindingRootInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsTransformControlledInternal(Engine.Core.Transform transform);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetSpeedInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSpeedInternal(float speed);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetUpdateModeInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUpdateModeInternal(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetCullingModeInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCullingModeInternal(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ManualUpdateInternal(float deltaTime);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RebindInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsInIKCallbackInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetWarningsEnabledInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetWarningsEnabledInternal(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetFireEventsInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFireEventsInternal(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetBindingOptionInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBindingOptionInternal(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetTransformHierarchyInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern string GetStatisticsTextInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool UsesClipInternal(AnimationClip clip);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetRecorderModeInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void StartRecordingInternal(int frameCount);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void StopRecordingInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void StartPlaybackInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void StopPlaybackInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetPlaybackTimeInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetPlaybackTimeInternal(float time);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetRecorderStartTimeInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetRecorderStopTimeInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetNoBasePoseInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetNoBasePoseInternal(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetHumanoidOptionInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetHumanoidOptionInternal(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetHumanoidWeightInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetHumanoidWeightInternal(float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int SetPlaybackNodeInternal(ref Engine.Core.Playback.PlaybackHandle node);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetPlaybackNodeInternal(out Engine.Core.Playback.PlaybackHandle node);
    }
}
