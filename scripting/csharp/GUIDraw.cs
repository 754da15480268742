// The script side of the immediate-mode GUI's controls and drawing on the current display: a
// control's content (text, tooltip, image), the label, button and toggle, a style's drawing forms,
// cursor queries and sizes, the default font, the GUI's materials and its built-in object. Styles are passed as style
// objects: a released style raises NullReferenceException before anything is drawn.
using System;
using System.Runtime.CompilerServices;
using Engine.Core;

namespace Engine.GUI
{
    public class GUIContent
    {
        public string text = "";
        public string tooltip = "";
        public EngineObject image;

        public GUIContent() { }
        public GUIContent(string text) { this.text = text; }
        public GUIContent(string text, string tooltip) { this.text = text; this.tooltip = tooltip; }
    }

    public static class GUIDraw
    {
        public static void Label(Rectf rect, GUIContent content, GUIStyle style) { DoLabel(ref rect, content, style); }
        public static bool Button(Rectf rect, GUIContent content, GUIStyle style) { return DoButton(ref rect, content, style); }
        public static bool Toggle(Rectf rect, int id, bool value, GUIContent content, GUIStyle style)
        {
            return DoToggle(ref rect, id, value, content, style);
        }
        public static void Draw(GUIStyle style, Rectf rect, GUIContent content, bool hover, bool active, bool on, bool focus)
        {
            DrawNative(style, ref rect, content, hover, active, on, focus);
        }
        public static void DrawForControl(GUIStyle style, Rectf rect, GUIContent content, int id, bool on)
        {
            DrawForControlNative(style, ref rect, content, id, on);
        }
        public static void DrawPrefixLabel(GUIStyle style, Rectf rect, GUIContent content, int id, bool on)
        {
            DrawPrefixLabelNative(style, ref rect, content, id, on);
        }
        public static void DrawCursor(GUIStyle style, Rectf rect, GUIContent content, int index, ColorRGBAf colour)
        {
            DrawCursorNative(style, ref rect, content, index, ref colour);
        }
        public static void DrawWithTextSelection(GUIStyle style, Rectf rect, GUIContent content, bool hover, bool active,
                                                 bool on, bool focus, bool underline, int cursor, int selection,
                                                 ColorRGBAf cursorColour, ColorRGBAf selectionColour)
        {
            DrawWithTextSelectionNative(style, ref rect, content, hover, active, on, focus, underline, cursor, selection,
                                        ref cursorColour, ref selectionColour);
        }
        public static Vector2f GetCursorPixelPosition(GUIStyle style, Rectf rect, GUIContent content, int index)
        {
            Vector2f p;
            GetCursorPixelPositionNative(style, ref rect, content, index, out p);
            return p;
        }
        public static int GetCursorStringIndex(GUIStyle style, Rectf rect, GUIContent content, Vector2f point)
        {
            return GetCursorStringIndexNative(style, ref rect, content, ref point);
        }
        public static Vector2f CalcSize(GUIStyle style, GUIContent content) { Vector2f s; CalcSizeNative(style, content, out s); return s; }
        public static Vector2f CalcSizeWithConstraints(GUIStyle style, GUIContent content, Vector2f limits)
        {
            Vector2f s;
            CalcSizeWithConstraintsNative(style, content, ref limits, out s);
            return s;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float CalcHeight(GUIStyle style, GUIContent content, float width);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CalcMinMaxWidth(GUIStyle style, GUIContent content, out float minimum, out float maximum);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetLineHeight(GUIStyle style);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int CountCharactersThatFit(GUIStyle style, string text, float width);
        // Only a font becomes the default; anything else clears it.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetDefaultFont(EngineObject font);
        // The size every image takes beside its text; (0, 0) lets images keep their own.
        public static Vector2f iconSize { set { SetIconSizeNative(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetIconSizeNative(ref Vector2f size);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern EngineObject GetTextureMaterial();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern EngineObject GetScriptTextureMaterial();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void EnsureClipTexture();
        // The GUI's built-in object, the same object on every call; null while the engine's
        // built-in resources lack it. Index 0 is the only one; another raises IndexOutOfRangeException.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern EngineObject GetBuiltinObject();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern EngineObject GetBuiltinObjectAt(int index);

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DoLabel(ref Rectf rect, GUIContent content, GUIStyle style);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool DoButton(ref Rectf rect, GUIContent content, GUIStyle style);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool DoToggle(ref Rectf rect, int id, bool value, GUIContent content, GUIStyle style);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DrawNative(GUIStyle style, ref Rectf rect, GUIContent content, bool hover, bool active, bool on, bool focus);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DrawForControlNative(GUIStyle style, ref Rectf rect, GUIContent content, int id, bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DrawPrefixLabelNative(GUIStyle style, ref Rectf rect, GUIContent content, int id, bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DrawCursorNative(GUIStyle style, ref Rectf rect, GUIContent content, int index, ref ColorRGBAf colour);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DrawWithTextSelectionNative(GUIStyle style, ref Rectf rect, GUIContent content, bool hover, bool active, bool on, bool focus, bool underline, int cursor, int selection, ref ColorRGBAf cursorColour, ref ColorRGBAf selectionColour);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetCursorPixelPositionNative(GUIStyle style, ref Rectf rect, GUIContent content, int index, out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetCursorStringIndexNative(GUIStyle style, ref Rectf rect, GUIContent content, ref Vector2f point);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CalcSizeNative(GUIStyle style, GUIContent content, out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CalcSizeWithConstraintsNative(GUIStyle style, GUIContent content, ref Vector2f limits, out Vector2f value);
    }
}
