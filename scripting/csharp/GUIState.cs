// The script side of the current display's immediate-mode GUI state, and of the platform text and
// rate the GUI's text fields use. The platform text is the engine's own in-process text: what
// these calls last set, never a desktop clipboard.
using System;
using System.Runtime.CompilerServices;
using Engine.Core;

namespace Engine.GUI
{
    public static class GUIState
    {
        public static ColorRGBAf color { get { ColorRGBAf c; GetColor(out c); return c; } set { SetColor(ref value); } }
        public static ColorRGBAf backgroundColor { get { ColorRGBAf c; GetBackgroundColor(out c); return c; } set { SetBackgroundColor(ref value); } }
        public static ColorRGBAf contentColor { get { ColorRGBAf c; GetContentColor(out c); return c; } set { SetContentColor(ref value); } }
        public static extern bool changed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int depth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // The mouse tooltip when there is one, else the keyboard tooltip; null when neither.
        public static extern string tooltip { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string mouseTooltip { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Both the mouse and the keyboard tooltip become the text.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetTooltip(string text);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetMouseTooltipForStyle(object style, string text);

        public static extern float scale { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int nestingCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool mouseUsed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool hasModalWindow { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetControlID(int hint, int focusType);
        public static int GetControlID(int hint, int focusType, Rectf rect) { return GetControlIDWithRect(hint, focusType, ref rect); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPermanentControlID();
        public static extern int hotControl { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ClearHotControl();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsHotControl(int id);
        public static extern int keyboardControl { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetNextControlName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetNameOfFocusedControl();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FocusControl(string name);

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetColor(out ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetColor(ref ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetBackgroundColor(out ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetBackgroundColor(ref ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetContentColor(out ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetContentColor(ref ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetControlIDWithRect(int hint, int focusType, ref Rectf rect);
    }

    public static class GUIPlatform
    {
        // Flashes a second of a text cursor; 0 when the platform gives no rate.
        public static extern float rate { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string text { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
