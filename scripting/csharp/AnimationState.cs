// One state of the legacy animation component: a clip playing with its own time, speed,
// weight, layer and mixing transforms. The component makes and removes its states; once it
// removed one, every call on the script's object raises NullReferenceException.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core.Animation
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed class AnimationState
    {
        // The engine's state, at the offset of EngineObject's native pointer; zero once gone.
        internal IntPtr nativePointer;

        AnimationState() { }

        public bool enabled { get { return GetEnabledInternal(); } set { SetEnabledInternal(value); } }
        public float weight { get { return GetWeightInternal(); } }
        public int wrapMode { set { SetWrapModeInternal(value); } }
        public float time { get { return GetTimeInternal(); } set { SetTimeInternal(value); } }
        public float normalizedTime { get { return GetNormalizedTimeInternal(); } set { SetNormalizedTimeInternal(value); } }
        public float speed { get { return GetSpeedInternal(); } set { SetSpeedInternal(value); } }
        public float normalizedSpeed { get { return GetNormalizedSpeedInternal(); } set { SetNormalizedSpeedInternal(value); } }
        public float length { get { return GetLengthInternal(); } }
        public int layer { get { return GetLayerInternal(); } set { SetLayerInternal(value); } }
        public AnimationClip clip { get { return GetClipInternal(); } }
        public string name { get { return GetNameInternal(); } set { SetNameInternal(value); } }
        public int blendMode { get { return GetBlendModeInternal(); } set { SetBlendModeInternal(value); } }
        public void AddMixingTransform(Transform mix, bool recursive = true) { AddMixingTransformInternal(mix, recursive); }
        // A transform that is not mixed is reported, not raised.
        public void RemoveMixingTransform(Transform mix) { RemoveMixingTransformInternal(mix); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetEnabledInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetEnabledInternal(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetWeightInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetWrapModeInternal(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetTimeInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTimeInternal(float seconds);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetNormalizedTimeInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetNormalizedTimeInternal(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetSpeedInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSpeedInternal(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetNormalizedSpeedInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetNormalizedSpeedInternal(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetLengthInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetLayerInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLayerInternal(int layer);
        [MethodImpl(MethodImplOptions.InternalCall)] extern AnimationClip GetClipInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AddMixingTransformInternal(Transform mix, bool recursive);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RemoveMixingTransformInternal(Transform mix);
        [MethodImpl(MethodImplOptions.InternalCall)] extern string GetNameInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetNameInternal(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetBlendModeInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBlendModeInternal(int mode);
    }
}
