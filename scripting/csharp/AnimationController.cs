// The component that plays a controller asset on its entity's hierarchy, as scripts ask it about
// its layers and states and request states of it; and the clip a script samples onto an entity.
// Without a playing controller the queries give 0 layers, index -1, the empty name, zeroed
// information and false, and requests do nothing.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core.Animation
{
    // A layer's running transition: its three identifiers, its progress, whether it left from
    // any state (1) and its event flags.
    [StructLayout(LayoutKind.Sequential)]
    public struct AnimationTransitionInformation
    {
        public int hashA, hashB, hashC;
        public float normalizedTime;
        public int anyState;
        public int eventFlags;
    }

    public partial class AnimationController : Engine.Core.Behaviour
    {
        public int layerCount { get { return GetLayerCountInternal(); } }
        public string GetLayerName(int layer) { return GetLayerNameInternal(layer); }
        public int GetLayerIndex(string layerName) { return GetLayerIndexInternal(layerName); }
        public float GetLayerWeight(int layer) { return GetLayerWeightInternal(layer); }
        public void SetLayerWeight(int layer, float weight) { SetLayerWeightInternal(layer, weight); }

        public AnimationStateInformation GetCurrentStateInformation(int layer) { return StateInformation(layer, 0); }
        public AnimationStateInformation GetNextStateInformation(int layer) { return StateInformation(layer, 1); }
        public AnimationTransitionInformation GetTransitionInformation(int layer)
        {
            AnimationTransitionInformation info;
            GetTransitionInformationInternal(layer, out info);
            return info;
        }
        public bool IsInTransition(int layer) { return IsInTransitionInternal(layer); }
        public int GetCurrentClipInformationCount(int layer) { return GetClipInformationCountInternal(layer, false); }
        public int GetNextClipInformationCount(int layer) { return GetClipInformationCountInternal(layer, true); }
        public AnimationClipInformation[] GetCurrentClipInformation(int layer) { return GetClipInformationInternal(layer, false); }
        public AnimationClipInformation[] GetNextClipInformation(int layer) { return GetClipInformationInternal(layer, true); }
        // The list's array is kept when it is long enough; answers the count written.
        public int GetCurrentClipInformation(int layer, List<AnimationClipInformation> clips)
        {
            return GetClipInformationIntoListInternal(layer, false, clips);
        }
        public int GetNextClipInformation(int layer, List<AnimationClipInformation> clips)
        {
            return GetClipInformationIntoListInternal(layer, true, clips);
        }
        public bool HasState(int layer, int stateId) { return HasStateInternal(layer, stateId); }

        // Layer -1 picks the layer by the state; a time of negative infinity asks for no offset.
        public void Play(int stateId, int layer = -1, float normalizedTime = float.NegativeInfinity)
        {
            PlayNormalizedInternal(stateId, layer, normalizedTime);
        }
        public void PlayInFixedTime(int stateId, int layer = -1, float fixedTime = float.NegativeInfinity)
        {
            PlayFixedInternal(stateId, layer, fixedTime);
        }
        public void CrossFade(int stateId, float normalizedDuration, int layer = -1,
                              float normalizedTime = float.NegativeInfinity)
        {
            CrossFadeNormalizedInternal(stateId, normalizedDuration, layer, normalizedTime);
        }
        public void CrossFadeInFixedTime(int stateId, float fixedDuration, int layer = -1,
                                         float fixedTime = float.NegativeInfinity)
        {
            CrossFadeFixedInternal(stateId, fixedDuration, layer, fixedTime);
        }

        // The name the controller asset gives an id; empty when it has none.
        public string ResolveHash(int id) { return ResolveHashInternal(id); }

        // The first state-machine behaviour of the type (or derived) of this controller, or null.
        public T GetBehaviour<T>() where T : StateMachineBehaviour { return (T)GetBehaviourInternal(typeof(T)); }
        public T[] GetBehaviours<T>() where T : StateMachineBehaviour { return (T[])GetBehavioursInternal(typeof(T)); }

        AnimationStateInformation StateInformation(int layer, int which)
        {
            AnimationStateInformation info;
            GetStateInformationInternal(layer, which, out info);
            return info;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetLayerCountInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern string GetLayerNameInternal(int layer);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetLayerIndexInternal(string layerName);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetLayerWeightInternal(int layer);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLayerWeightInternal(int layer, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetStateInformationInternal(int layer, int which, out AnimationStateInformation info);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetTransitionInformationInternal(int layer, out AnimationTransitionInformation info);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsInTransitionInternal(int layer);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetClipInformationCountInternal(int layer, bool next);
        [MethodImpl(MethodImplOptions.InternalCall)] extern AnimationClipInformation[] GetClipInformationInternal(int layer, bool next);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetClipInformationIntoListInternal(int layer, bool next, List<AnimationClipInformation> clips);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool HasStateInternal(int layer, int stateId);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void PlayNormalizedInternal(int stateId, int layer, float normalizedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void PlayFixedInternal(int stateId, int layer, float fixedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void CrossFadeNormalizedInternal(int stateId, float duration, int layer, float normalizedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void CrossFadeFixedInternal(int stateId, float duration, int layer, float fixedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] extern string ResolveHashInternal(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] extern StateMachineBehaviour GetBehaviourInternal(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Array GetBehavioursInternal(Type type);
    }

    public sealed class AnimationClip : Engine.Core.EngineObject
    {
        // An empty clip of the engine's own, made by the script.
        public AnimationClip() { ConstructInternal(); }
        // The clip at time (wrapped by the clip's wrap mode) onto the entity's hierarchy.
        public void SampleAnimation(Engine.Core.Entity entity, float time) { SampleAnimationInternal(entity, time); }
        public float startTime { get { return GetStartTimeInternal(); } }
        public float length { get { return GetStopTimeInternal(); } }
        // A rate below the clip's minimum is reported and ignored.
        public float frameRate { set { SetFrameRateInternal(value); } }
        public void ClearCurves() { ClearCurvesInternal(); }
        // Removes the rotation curves only; the other curves and the events stay.
        public void RemoveRotationCurves() { RemoveCurvesInternal(); }
        // The persistent id of the clip's native class.
        public int nativeClassId { get { return GetNativeClassIdInternal(); } }
        public Engine.Core.AABB localBounds
        {
            get { Engine.Core.AABB b; GetBoundsInternal(out b); return b; }
            set { SetBoundsInternal(ref value); }
        }
        // Played only by the legacy animation component.
        public bool legacy { get { return GetLegacyInternal(); } set { SetLegacyInternal(value); } }
        // The curve of the property of the component of that type at the path below the animated
        // entity; a null curve removes it. A null type raises ArgumentNullException.
        public void SetCurve(string relativePath, Type type, string propertyName, Engine.Core.AnimationCurve curve)
        {
            SetCurveInternal(relativePath, type, propertyName, curve);
        }
        // The events in time order; a copy each read. Setting from an array with a null element
        // raises NullReferenceException naming its index, and changes nothing.
        public AnimationEvent[] events { get { return GetEventsInternal(); } set { SetEventsInternal(value); } }
        public void AddEvent(AnimationEvent evt) { AddEventInternal(evt); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void SampleAnimationInternal(Engine.Core.Entity entity, float time);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetStartTimeInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetStopTimeInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFrameRateInternal(float rate);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ConstructInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ClearCurvesInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RemoveCurvesInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetNativeClassIdInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetBoundsInternal(out Engine.Core.AABB bounds);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBoundsInternal(ref Engine.Core.AABB bounds);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetLegacyInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLegacyInternal(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern AnimationEvent[] GetEventsInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetEventsInternal(AnimationEvent[] events);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AddEventInternal(AnimationEvent evt);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCurveInternal(string relativePath, Type type, string propertyName, Engine.Core.AnimationCurve curve);
    }
}
