// Animation nodes of playback graphs, each a value that holds the node's handle: made by the
// static Create of its kind, connected and destroyed through the handle (PlaybackHandle). Every
// call tests the handle first: once the node is destroyed every copy raises
// InvalidOperationException, and a handle of a node of another kind raises ArgumentException.
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using Engine.Core.Animation;

namespace Engine.Core.Playback
{
    // What every animation node value has: its handle.
    public interface AnimationPlaybackNode
    {
        PlaybackHandle GetHandle();
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct MixerPlaybackNode : AnimationPlaybackNode
    {
        internal PlaybackHandle handle;

        public PlaybackHandle GetHandle() { return handle; }
        public static MixerPlaybackNode Create()
        {
            MixerPlaybackNode node;
            CreateMixerNodeInternal(out node.handle);
            return node;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CreateMixerNodeInternal(out PlaybackHandle handle);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct LayerMixerPlaybackNode : AnimationPlaybackNode
    {
        internal PlaybackHandle handle;

        public PlaybackHandle GetHandle() { return handle; }
        public static LayerMixerPlaybackNode Create()
        {
            LayerMixerPlaybackNode node;
            CreateLayerMixerNodeInternal(out node.handle);
            return node;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CreateLayerMixerNodeInternal(out PlaybackHandle handle);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct ClipPlaybackNode : AnimationPlaybackNode
    {
        internal PlaybackHandle handle;

        public PlaybackHandle GetHandle() { return handle; }
        public static ClipPlaybackNode Create(AnimationClip clip)
        {
            ClipPlaybackNode node;
            CreateClipNodeInternal(clip, out node.handle);
            return node;
        }
        public AnimationClip clip { get { return GetClipInternal(ref handle); } }
        public float speed { get { return GetClipSpeedInternal(ref handle); } set { SetClipSpeedInternal(ref handle, value); } }
        public bool propagateTime { get { return GetPropagatedFlagInternal(ref handle); } set { SetPropagatedFlagInternal(ref handle, value); } }
        public bool applyFootIK { get { return GetMotionOptionInternal(ref handle); } set { SetMotionOptionInternal(ref handle, value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CreateClipNodeInternal(AnimationClip clip, out PlaybackHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AnimationClip GetClipInternal(ref PlaybackHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetClipSpeedInternal(ref PlaybackHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetClipSpeedInternal(ref PlaybackHandle handle, float speed);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetPropagatedFlagInternal(ref PlaybackHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPropagatedFlagInternal(ref PlaybackHandle handle, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetMotionOptionInternal(ref PlaybackHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMotionOptionInternal(ref PlaybackHandle handle, bool value);
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct MotionOffsetPlaybackNode : AnimationPlaybackNode
    {
        internal PlaybackHandle handle;

        public PlaybackHandle GetHandle() { return handle; }
        public static MotionOffsetPlaybackNode Create()
        {
            MotionOffsetPlaybackNode node;
            CreateMotionOffsetNodeInternal(out node.handle);
            return node;
        }
        public Vector3f position
        {
            get { Vector3f v; GetPositionOffsetInternal(ref handle, out v); return v; }
            set { SetPositionOffsetInternal(ref handle, ref value); }
        }
        // Reads back normalised.
        public Quaternionf rotation
        {
            get { Quaternionf q; GetRotationOffsetInternal(ref handle, out q); return q; }
            set { SetRotationOffsetInternal(ref handle, ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CreateMotionOffsetNodeInternal(out PlaybackHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetPositionOffsetInternal(ref PlaybackHandle handle, out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPositionOffsetInternal(ref PlaybackHandle handle, ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetRotationOffsetInternal(ref PlaybackHandle handle, out Quaternionf value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRotationOffsetInternal(ref PlaybackHandle handle, ref Quaternionf value);
    }

    public partial struct ControllerPlaybackNode : AnimationPlaybackNode
    {
        public static ControllerPlaybackNode Create(Engine.Core.EngineObject controllerAsset)
        {
            ControllerPlaybackNode node;
            CreateControllerNodeInternal(controllerAsset, out node.handle);
            return node;
        }
        public Engine.Core.EngineObject controllerAsset { get { return GetControllerAssetInternal(ref handle); } }
        // 0 while the node plays no controller.
        public int layerCount { get { return GetLayerCountInternal(ref handle); } }
        public float GetLayerWeight(int layer) { return GetLayerWeightInternal(ref handle, layer); }
        public void SetLayerWeight(int layer, float weight) { SetLayerWeightInternal(ref handle, layer, weight); }
        public bool IsInTransition(int layer) { return IsInTransitionInternal(ref handle, layer); }
        public bool HasState(int layer, int stateId) { return HasStateInternal(ref handle, layer, stateId); }
        public void Play(int stateId, int layer = -1, float normalizedTime = float.NegativeInfinity)
        {
            PlayNormalizedInternal(ref handle, stateId, layer, normalizedTime);
        }
        public void PlayInFixedTime(int stateId, int layer = -1, float fixedTime = float.NegativeInfinity)
        {
            PlayFixedInternal(ref handle, stateId, layer, fixedTime);
        }
        public void CrossFade(int stateId, float normalizedDuration, int layer = -1, float normalizedTime = float.NegativeInfinity)
        {
            CrossFadeNormalizedInternal(ref handle, stateId, normalizedDuration, layer, normalizedTime);
        }
        public void CrossFadeInFixedTime(int stateId, float fixedDuration, int layer = -1, float fixedTime = float.NegativeInfinity)
        {
            CrossFadeFixedInternal(ref handle, stateId, fixedDuration, layer, fixedTime);
        }
        public AnimationStateInformation GetCurrentStateInformation(int layer)
        {
            AnimationStateInformation info;
            GetStateInformationInternal(ref handle, layer, 0, out info);
            return info;
        }
        public AnimationStateInformation GetNextStateInformation(int layer)
        {
            AnimationStateInformation info;
            GetStateInformationInternal(ref handle, layer, 1, out info);
            return info;
        }
        public AnimationTransitionInformation GetTransitionInformation(int layer)
        {
            AnimationTransitionInformation info;
            GetTransitionInformationInternal(ref handle, layer, out info);
            return info;
        }
        public string GetLayerName(int layer) { return GetLayerNameInternal(ref handle, layer); }
        // -1 without a layer of that name (its first 127 bytes count).
        public int GetLayerIndex(string layerName) { return GetLayerIndexInternal(ref handle, layerName); }
        public AnimationClipInformation[] GetCurrentClipInformation(int layer) { return GetClipInformationInternal(ref handle, layer, false); }
        public AnimationClipInformation[] GetNextClipInformation(int layer) { return GetClipInformationInternal(ref handle, layer, true); }
        public int GetCurrentClipInformation(int layer, List<AnimationClipInformation> clips)
        {
            return GetClipInformationIntoListInternal(ref handle, layer, false, clips);
        }
        public int GetNextClipInformation(int layer, List<AnimationClipInformation> clips)
        {
            return GetClipInformationIntoListInternal(ref handle, layer, true, clips);
        }
        public string ResolveHash(int id) { return ResolveHashInternal(ref handle, id); }
        public int parameterCount { get { return GetParameterCountInternal(ref handle); } }
        public AnimationParameter[] parameters { get { return GetParametersInternal(ref handle); } }
        public void SetFloat(string name, float value) { SetFloatByNameInternal(ref handle, name, value); }
        public void SetFloat(int id, float value) { SetFloatByIdInternal(ref handle, id, value); }
        public float GetFloat(string name) { return GetFloatByNameInternal(ref handle, name); }
        public float GetFloat(int id) { return GetFloatByIdInternal(ref handle, id); }
        public void SetInteger(string name, int value) { SetIntegerByNameInternal(ref handle, name, value); }
        public void SetInteger(int id, int value) { SetIntegerByIdInternal(ref handle, id, value); }
        public int GetInteger(string name) { return GetIntegerByNameInternal(ref handle, name); }
        public int GetInteger(int id) { return GetIntegerByIdInternal(ref handle, id); }
        public void SetBool(string name, bool value) { SetBoolByNameInternal(ref handle, name, value); }
        public void SetBool(int id, bool value) { SetBoolByIdInternal(ref handle, id, value); }
        public bool GetBool(string name) { return GetBoolByNameInternal(ref handle, name); }
        public bool GetBool(int id) { return GetBoolByIdInternal(ref handle, id); }
        public void SetTrigger(string name) { SetTriggerByNameInternal(ref handle, name); }
        public void SetTrigger(int id) { SetTriggerByIdInternal(ref handle, id); }
        public void ResetTrigger(string name) { ResetTriggerByNameInternal(ref handle, name); }
        public void ResetTrigger(int id) { ResetTriggerByIdInternal(ref handle, id); }
        public bool IsParameterControlledByCurve(string name) { return IsCurveDrivenByNameInternal(ref handle, name); }
        public bool IsParameterControlledByCurve(int id) { return IsCurveDrivenByIdInternal(ref handle, id); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CreateControllerNodeInternal(Engine.Core.EngineObject asset, out PlaybackHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Engine.Core.EngineObject GetControllerAssetInternal(ref PlaybackHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetLayerCountInternal(ref PlaybackHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetLayerWeightInternal(ref PlaybackHandle handle, int layer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLayerWeightInternal(ref PlaybackHandle handle, int layer, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsInTransitionInternal(ref PlaybackHandle handle, int layer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool HasStateInternal(ref PlaybackHandle handle, int layer, int stateId);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void PlayNormalizedInternal(ref PlaybackHandle handle, int stateId, int layer, float normalizedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void PlayFixedInternal(ref PlaybackHandle handle, int stateId, int layer, float fixedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CrossFadeNormalizedInternal(ref PlaybackHandle handle, int stateId, float duration, int layer, float normalizedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CrossFadeFixedInternal(ref PlaybackHandle handle, int stateId, float duration, int layer, float fixedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetStateInformationInternal(ref PlaybackHandle handle, int layer, int which, out AnimationStateInformation info);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetTransitionInformationInternal(ref PlaybackHandle handle, int layer, out AnimationTransitionInformation info);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetLayerNameInternal(ref PlaybackHandle handle, int layer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetLayerIndexInternal(ref PlaybackHandle handle, string layerName);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AnimationClipInformation[] GetClipInformationInternal(ref PlaybackHandle handle, int layer, bool next);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetClipInformationIntoListInternal(ref PlaybackHandle handle, int layer, bool next, List<AnimationClipInformation> clips);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string ResolveHashInternal(ref PlaybackHandle handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetParameterCountInternal(ref PlaybackHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AnimationParameter[] GetParametersInternal(ref PlaybackHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetFloatByNameInternal(ref PlaybackHandle handle, string name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetFloatByIdInternal(ref PlaybackHandle handle, int id, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetFloatByNameInternal(ref PlaybackHandle handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetFloatByIdInternal(ref PlaybackHandle handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetIntegerByNameInternal(ref PlaybackHandle handle, string name, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetIntegerByIdInternal(ref PlaybackHandle handle, int id, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetIntegerByNameInternal(ref PlaybackHandle handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetIntegerByIdInternal(ref PlaybackHandle handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetBoolByNameInternal(ref PlaybackHandle handle, string name, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetBoolByIdInternal(ref PlaybackHandle handle, int id, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetBoolByNameInternal(ref PlaybackHandle handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetBoolByIdInternal(ref PlaybackHandle handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetTriggerByNameInternal(ref PlaybackHandle handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetTriggerByIdInternal(ref PlaybackHandle handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void ResetTriggerByNameInternal(ref PlaybackHandle handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void ResetTriggerByIdInternal(ref PlaybackHandle handle, int id);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsCurveDrivenByNameInternal(ref PlaybackHandle handle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsCurveDrivenByIdInternal(ref PlaybackHandle handle, int id);
    }
}
