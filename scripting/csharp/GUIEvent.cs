// The script side of the immediate-mode GUI's input events: an event object over a native event
// record the engine owns for it, and the static calls on the event queue, the current display and
// the input manager's per-frame GUI flag. A released event raises NullReferenceException from
// every call; an event of a display outside 0..7 raises IndexOutOfRangeException where a
// display's GUI state is chosen by it.
using System;
using System.Runtime.CompilerServices;
using Engine.Core;

namespace Engine.GUI
{
    public sealed class GUIEvent : IDisposable
    {
        // The native event record; the engine writes it.
        internal IntPtr nativeRecord;

        public GUIEvent() { InitNative(0); }
        public GUIEvent(int displayIndex) { InitNative(displayIndex); }
        public GUIEvent(GUIEvent other) { CopyNative(other); }
        ~GUIEvent() { ReleaseNative(); }
        public void Dispose() { ReleaseNative(); GC.SuppressFinalize(this); }

        // The type as stored, and as the current display's filters let the GUI see it.
        public extern int rawType { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int type { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetTypeForControl(int controlId);

        public Vector2f mousePosition { get { Vector2f v; GetPointerPosition(out v); return v; } set { SetPointerPosition(ref value); } }
        public Vector2f delta { get { Vector2f v; GetDelta(out v); return v; } set { SetDelta(ref value); } }
        public extern int button { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int modifiers { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float pressure { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int clickCount { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int keyCode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int character { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int displayIndex { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern string commandName { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // Marks the event used: no later control sees it.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Use();
        // Takes the oldest queued event into this one; false when the queue is empty.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool PopEvent();

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetEventCount();
        // The event the GUI is running through the current GUI method; null before the first.
        public static GUIEvent current { get; internal set; }
        // The display's GUI state reads this event in place from now on.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void MakeCurrent(GUIEvent current);
        public static extern bool inputGUIFlag { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetLastInputTime();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetDisplayFlag(int value);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitNative(int displayIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ReleaseNative();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void CopyNative(GUIEvent source);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetPointerPosition(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetPointerPosition(ref Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetDelta(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDelta(ref Vector2f value);
    }
}
