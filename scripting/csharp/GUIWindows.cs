// The script side of the immediate-mode GUI's windows on the current display: declaring a window or
// the one modal window with the function that fills it, dragging it by a region of its own, focus,
// front-to-back order, moving, and the windows' rects.
using System;
using System.Runtime.CompilerServices;
using Engine.Core;

namespace Engine.GUI
{
    // Fills a window's contents; called with the window's id once per event while it is declared.
    public delegate void WindowFunction(int id);

    public static class GUIWindows
    {
        public static Rectf Window(int id, Rectf rect, WindowFunction function, GUIContent title, GUIStyle style,
                                   object passThrough, bool forceRect)
        {
            Rectf r;
            DoWindowNative(id, ref rect, function, title, style, passThrough, forceRect, out r);
            return r;
        }
        public static Rectf ModalWindow(int id, Rectf rect, WindowFunction function, GUIContent title, GUIStyle style,
                                        object passThrough)
        {
            Rectf r;
            DoModalWindowNative(id, ref rect, function, title, style, passThrough, out r);
            return r;
        }
        public static void DragWindow(Rectf rect) { DragWindowNative(ref rect); }
        public static Rectf GetWindowRect(int id) { Rectf r; GetWindowRectNative(id, out r); return r; }
        public static void MoveWindow(int id, Rectf rect) { MoveWindowNative(id, ref rect); }
        public static Rectf boundingRect { get { Rectf r; GetBoundingRectNative(out r); return r; } }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BringWindowToFront(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BringWindowToBack(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FocusWindow(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UnfocusWindow();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BeginWindows();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void EndWindows();

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DoWindowNative(int id, ref Rectf rect, WindowFunction function, GUIContent title, GUIStyle style, object passThrough, bool forceRect, out Rectf value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DoModalWindowNative(int id, ref Rectf rect, WindowFunction function, GUIContent title, GUIStyle style, object passThrough, out Rectf value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DragWindowNative(ref Rectf rect);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetWindowRectNative(int id, out Rectf value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void MoveWindowNative(int id, ref Rectf rect);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetBoundingRectNative(out Rectf value);
    }

    // The engine's road into a window's contents: the GUI module calls this with the window's
    // declaration in every event the window takes part in. An exception of the function goes back
    // to the module, which offers it to the GUI's exception handling and logs it when unhandled.
    internal static class GUIWindowCall
    {
        internal static void CallWindowFunction(WindowFunction function, int id, object passThrough, int forceRect,
                                                float width, float height, GUIStyle style)
        {
            if (function != null)
                function(id);
        }
    }
}
