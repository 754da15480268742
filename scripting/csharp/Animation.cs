// The legacy animation component: clips played as named states, cross-faded, blended and
// queued by name. A name that has no state is reported, not raised.
using System.Runtime.CompilerServices;

namespace Engine.Core.Animation
{
    public sealed class Animation : Engine.Core.Behaviour
    {
        // The frame bounds that mean the whole clip.
        public const int WholeClipFirstFrame = int.MinValue;
        public const int WholeClipLastFrame = int.MaxValue;

        public AnimationClip clip { get { return GetDefaultClipInternal(); } set { SetDefaultClipInternal(value); } }
        // Every state takes the same wrap mode.
        public int wrapMode { get { return GetWrapModeInternal(); } set { SetWrapModeInternal(value); } }
        public void Stop() { StopAllInternal(); }
        public void Stop(string name) { StopByNameInternal(name); }
        public void Rewind() { RewindAllInternal(); }
        public void Rewind(string name) { RewindByNameInternal(name); }
        public bool isPlaying { get { return IsAnyPlayingInternal(); } }
        public bool IsPlaying(string name) { return IsPlayingInternal(name); }
        public bool Play(int mode = 0) { return PlayDefaultInternal(mode); }
        public bool Play(string name, int mode = 0) { return PlayByNameInternal(name, mode); }
        public void CrossFade(string name, float fadeLength = 0.3f, int mode = 0) { CrossFadeInternal(name, fadeLength, mode); }
        public void Blend(string name, float targetWeight = 1.0f, float fadeLength = 0.3f) { BlendInternal(name, targetWeight, fadeLength); }
        public void AddClip(AnimationClip clip, string newName) { AddClipInternal(clip, newName, WholeClipFirstFrame, WholeClipLastFrame, false); }
        public void AddClip(AnimationClip clip, string newName, int firstFrame, int lastFrame, bool addLoopFrame = false)
        {
            AddClipInternal(clip, newName, firstFrame, lastFrame, addLoopFrame);
        }
        public void RemoveClip(AnimationClip clip) { RemoveClipInternal(clip); }
        public void RemoveClip(string name) { RemoveStateInternal(name); }
        // The states, built from the clips first when there are none.
        public int stateCount { get { return GetStateCountInternal(); } }
        // The states as they are: 0 until a call that needs them builds them from the clips.
        public int builtStateCount { get { return GetBuiltStateCountInternal(); } }
        // Builds the states when there are none, hands the changes made to them (a new layer)
        // to the component's next update, and answers the state count.
        public int RefreshStates() { return RefreshStatesInternal(); }
        // The state of the name, or null.
        public AnimationState this[string name] { get { return GetStateInternal(name); } }
        // An index outside the states raises.
        public AnimationState GetState(int index) { return GetStateAtInternal(index); }
        // The state that will play (a queued copy while others complete); null for an unknown name.
        public AnimationState CrossFadeQueued(string name, float fadeLength = 0.3f, int queue = 0, int mode = 0)
        {
            return CrossFadeQueuedInternal(name, fadeLength, queue, mode);
        }
        public AnimationState PlayQueued(string name, int queue = 0, int mode = 0) { return PlayQueuedInternal(name, queue, mode); }
        public bool animateInFixedStep { get { return GetAnimateInFixedStepInternal(); } set { SetAnimateInFixedStepInternal(value); } }
        // 0 always animate, 1 only while a renderer below is seen (2 and 3 are kept as 1).
        public int cullingType { get { return GetCullingTypeInternal(); } set { SetCullingTypeInternal(value); } }
        // Whether the culling type is 1: the component animates only while a renderer below is seen.
        public bool cullsWhileUnseen { get { return GetCullsWhileUnseenInternal(); } }
        // Whether the default clip plays when the component starts.
        public bool playAutomatically { set { SetPlayOnStartInternal(value); } }
        // The same empty box at the origin for every component.
        public Engine.Core.AABB localBounds { get { Engine.Core.AABB b; GetLocalBoundsInternal(out b); return b; } }
        // Whether the clip of the instance id is one the component made (AddClip under another
        // name or with a frame range) and destroys with itself.
        public bool HasCreatedClip(int clipInstanceId) { return HasCreatedClipInternal(clipInstanceId); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDefaultClipInternal(AnimationClip clip);
        [MethodImpl(MethodImplOptions.InternalCall)] extern AnimationClip GetDefaultClipInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetWrapModeInternal(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetWrapModeInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void StopAllInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void StopByNameInternal(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RewindAllInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RewindByNameInternal(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsAnyPlayingInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsPlayingInternal(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool PlayByNameInternal(string name, int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool PlayDefaultInternal(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void CrossFadeInternal(string name, float fadeLength, int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void BlendInternal(string name, float targetWeight, float fadeLength);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AddClipInternal(AnimationClip clip, string name, int firstFrame, int lastFrame, bool addLoopFrame);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RemoveClipInternal(AnimationClip clip);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RemoveStateInternal(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetBuiltStateCountInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetStateCountInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int RefreshStatesInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern AnimationState GetStateInternal(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern AnimationState GetStateAtInternal(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] extern AnimationState CrossFadeQueuedInternal(string name, float fadeLength, int queue, int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern AnimationState PlayQueuedInternal(string name, int queue, int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetAnimateInFixedStepInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAnimateInFixedStepInternal(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetCullingTypeInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCullingTypeInternal(int type);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetCullsWhileUnseenInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetPlayOnStartInternal(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLocalBoundsInternal(out Engine.Core.AABB bounds);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool HasCreatedClipInternal(int clipInstanceId);
    }
}
