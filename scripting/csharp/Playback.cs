// The script side of playback graphs: the handle value through which scripts hold a playback
// node, the base class of nodes implemented in script, and the calls on a component that plays
// a graph. A handle is a {record, version} pair the engine checks on every call; once its node
// is destroyed every copy raises InvalidOperationException.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core.Playback
{
    // What the frame methods of a script node receive: 32 bytes, laid out as the engine writes
    // them.
    [StructLayout(LayoutKind.Explicit, Size = 32)]
    public struct FrameInfo
    {
        [FieldOffset(0)] public uint frameId;
        [FieldOffset(8)] public double time;
        [FieldOffset(16)] public double previousTime;
        [FieldOffset(24)] public float timeScale;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct PlaybackHandle
    {
        internal IntPtr record;
        internal int version;

        public static PlaybackHandle Null { get { return new PlaybackHandle(); } }

        public bool IsValid() { return IsValidInternal(ref this); }
        public bool CanChangeInputs() { return CanChangeInputsInternal(ref this); }
        public bool CanSetWeights() { return CanSetWeightsInternal(ref this); }
        public bool CanDestroy() { return CanDestroyInternal(ref this); }
        public int playState { get { return GetPlayStateInternal(ref this); } set { SetPlayStateInternal(ref this, value); } }
        public double time { get { return GetTimeInternal(ref this); } set { SetTimeInternal(ref this, value); } }
        public double value { get { return GetValueInternal(ref this); } set { SetValueInternal(ref this, value); } }
        public int inputCount { get { return GetInputCountInternal(ref this); } }
        public int outputCount { get { return GetOutputCountInternal(ref this); } }

        public PlaybackHandle GetInput(int index)
        {
            PlaybackHandle input;
            GetInputInternal(ref this, index, out input);
            return input;
        }
        public PlaybackHandle GetOutput(int index)
        {
            PlaybackHandle output;
            GetOutputInternal(ref this, index, out output);
            return output;
        }
        public float GetInputWeight(int index) { return GetInputWeightInternal(ref this, index); }
        public void SetInputWeight(int index, float weight) { SetInputWeightAtInternal(ref this, index, weight); }
        public void SetInputWeight(PlaybackHandle input, float weight) { SetInputWeightOfInternal(ref this, ref input, weight); }
        public void Destroy() { DestroyInternal(ref this); }
        public void Disconnect(int index) { DisconnectInternal(ref this, index); }
        public void SetDestroyWhenDisconnected(bool on) { SetDestroyWhenDisconnectedInternal(ref this, on); }
        public object GetObject() { return GetObjectInternal(record, version); }

        // Source's output port to target's input slot (-1 appends); a null source fills only
        // the target's slot.
        public static bool Connect(PlaybackHandle source, int sourceOutput, PlaybackHandle target, int targetInput)
        {
            return ConnectInternal(ref source, ref target, sourceOutput, targetInput);
        }
        public static PlaybackHandle CreateGeneric()
        {
            PlaybackHandle handle;
            CreateGenericInternal(out handle);
            return handle;
        }
        // A node implemented by a new object of the type (a ScriptPlayable subclass).
        public static ScriptPlayable Create(Type type)
        {
            PlaybackHandle handle;
            return (ScriptPlayable)CreateInternal(type, out handle);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsValidInternal(ref PlaybackHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CanChangeInputsInternal(ref PlaybackHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CanSetWeightsInternal(ref PlaybackHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CanDestroyInternal(ref PlaybackHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetPlayStateInternal(ref PlaybackHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPlayStateInternal(ref PlaybackHandle handle, int state);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern double GetTimeInternal(ref PlaybackHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetTimeInternal(ref PlaybackHandle handle, double seconds);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern double GetValueInternal(ref PlaybackHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetValueInternal(ref PlaybackHandle handle, double value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetInputWeightAtInternal(ref PlaybackHandle handle, int index, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetInputWeightOfInternal(ref PlaybackHandle handle, ref PlaybackHandle input, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern object GetObjectAsInternal(Type type, IntPtr record, int version);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern object GetObjectInternal(IntPtr record, int version);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DestroyInternal(ref PlaybackHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool ConnectInternal(ref PlaybackHandle source, ref PlaybackHandle target, int sourceOutput, int targetInput);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DisconnectInternal(ref PlaybackHandle handle, int index);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDestroyWhenDisconnectedInternal(ref PlaybackHandle handle, bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern object CreateInternal(Type type, out PlaybackHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetInputCountInternal(ref PlaybackHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetOutputCountInternal(ref PlaybackHandle handle);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetInputInternal(ref PlaybackHandle handle, int index, out PlaybackHandle input);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetOutputInternal(ref PlaybackHandle handle, int index, out PlaybackHandle output);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetInputWeightInternal(ref PlaybackHandle handle, int index);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CreateGenericInternal(out PlaybackHandle handle);
    }

    // The base of playback nodes implemented in script. The engine writes the node's handle into
    // the first two fields, which must stay first; a subclass overrides any of the five methods,
    // and the engine calls only those a subclass defines.
    public class ScriptPlayable
    {
        // Written by the engine only.
#pragma warning disable 0649
        IntPtr handleRecord;
        int handleVersion;
#pragma warning restore 0649

        public PlaybackHandle handle
        {
            get
            {
                PlaybackHandle value = new PlaybackHandle();
                value.record = handleRecord;
                value.version = handleVersion;
                return value;
            }
        }

        public virtual void PrepareFrame(ref FrameInfo info) {}
        public virtual void ProcessFrame(ref FrameInfo info, object userObject) {}
        public virtual void OnSetTime(float seconds) {}
        public virtual void OnSetPlayState(int state) {}
        public virtual void OnDestroy() {}
    }

    // The calls on a component that plays a graph: its graph reads the node given, and the mode
    // is the graph's time mode (0 and 1 scaled, 2 unscaled, 3 manual).
    public class GraphPlayer : Engine.Core.Component
    {
        public int SetPlaybackNode(PlaybackHandle node) { return SetPlaybackNodeInternal(ref node); }
        public PlaybackHandle GetPlaybackNode()
        {
            PlaybackHandle node;
            GetPlaybackNodeInternal(out node);
            return node;
        }
        public double time { get { return GetTimeInternal(); } set { SetTimeInternal(value); } }
        public int mode { get { return GetModeInternal(); } set { SetModeInternal(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern int SetPlaybackNodeInternal(ref PlaybackHandle node);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetPlaybackNodeInternal(out PlaybackHandle node);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTimeInternal(double seconds);
        [MethodImpl(MethodImplOptions.InternalCall)] extern double GetTimeInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetModeInternal(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetModeInternal();
    }
}

namespace Engine.Core.Animation
{
    // The class the engine reports for a playback node implemented natively, which has no
    // script object of its own.
    public sealed class NativePlaybackNode { }
}
