// The script side of fonts and text: fonts, the text mesh and the screen text components, and a
// script's own text generator with the records it hands back. The records' layouts are the
// engine's: a character information is 52 bytes, a character and a line record 12, a vertex 60.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

#pragma warning disable 0649 // the engine writes the records' fields

namespace Engine.Core
{
    [StructLayout(LayoutKind.Sequential)]
    public struct CharacterInfo
    {
        public int index;
        public Rectf uv;
        public Rectf vert;
        public float advance;
        public int size;
        public int style;
        [MarshalAs(UnmanagedType.U1)] public bool flipped;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct TextCharacterRecord
    {
        public Vector2f cursorPosition;
        public float advance;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct TextLineRecord
    {
        public int firstCharacter;
        public int height;
        public float top;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct UIMeshVertex
    {
        public Vector3f position;
        public Vector3f normal;
        public ColorRGBA32 color;
        public Vector2f uv0;
        public Vector2f uv1;
        public Vector4f tangent;
    }

    // What a script's generator lays out with; flags are whole words.
    [StructLayout(LayoutKind.Sequential)]
    public struct TextGenerationSettings
    {
        public Font font;
        public ColorRGBAf color;
        public int fontSize;
        public float scaleFactor;
        public float lineSpacing;
        public int fontStyle;
        public int richText;
        public int bestFit;
        public int minimumSize;
        public int maximumSize;
        public int verticalOverflow;
        public int horizontalOverflow;
        public int updateBounds;
        public int anchor;
        public Vector2f extents;
        public Vector2f pivot;
        public int generateOutOfBounds;
        public int alignByGeometry;
    }

    public class Font : EngineObject
    {
        public Font(string name) { Create(name); }
        Font(string[] names, int size) { CreateDynamicFontFromNames(names, size); }
        public static Font CreateDynamic(string[] names, int size) { return new Font(names, size); }
        public static string[] installedFontNames { get { return GetInstalledFontNames(); } }
        public string[] fontNames { get { return GetFontNames(); } set { SetFontNames(value); } }
        public EngineObject material { get { return GetMaterial(); } set { SetMaterial(value); } }
        public bool dynamic { get { return GetDynamic(); } }
        public int ascent { get { return GetAscent(); } }
        public int lineHeight { get { return GetLineHeight(); } }
        public CharacterInfo[] characterInfo { get { return GetCharacters(); } set { SetCharacters(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Create(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void CreateDynamicFontFromNames(string[] names, int size);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string[] GetInstalledFontNames();
        [MethodImpl(MethodImplOptions.InternalCall)] extern string[] GetFontNames();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFontNames(string[] names);
        [MethodImpl(MethodImplOptions.InternalCall)] extern EngineObject GetMaterial();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMaterial(EngineObject material);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetDynamic();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetAscent();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetLineHeight();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool HasCharacter(int code);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RequestCharacters(string text, int size, int style);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetCharacterInfo(int code, out CharacterInfo info, int size, int style);
        [MethodImpl(MethodImplOptions.InternalCall)] extern CharacterInfo[] GetCharacters();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCharacters(CharacterInfo[] infos);
    }

    public class MeshText : Component
    {
        public string text { get { return GetText(); } set { SetText(value); } }
        public Font font { get { return GetFont(); } set { SetFont(value); } }
        public int alignment { get { return GetAlignment(); } set { SetAlignment(value); } }
        public int anchor { get { return GetAnchor(); } set { SetAnchor(value); } }
        public float characterSize { get { return GetCharacterSize(); } set { SetCharacterSize(value); } }
        public bool richText { get { return GetRichText(); } set { SetRichText(value); } }
        public ColorRGBAf color { get { ColorRGBAf c; GetColor(out c); return c; } set { SetColor(ref value); } }
        public int fontSize { set { SetFontSize(value); } }
        public int fontStyle { set { SetFontStyle(value); } }
        public float offsetZ { set { SetOffsetZ(value); } }
        public float lineSpacing { set { SetLineSpacing(value); } }
        public float tabSize { set { SetTabSize(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern string GetText();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetText(string value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Font GetFont();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFont(Font value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetAlignment();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAlignment(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetAnchor();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAnchor(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetCharacterSize();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCharacterSize(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetRichText();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRichText(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetColor(out ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColor(ref ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFontSize(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFontStyle(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetOffsetZ(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLineSpacing(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTabSize(float value);
    }

    public class ScreenText : Behaviour
    {
        public string text { get { return GetText(); } set { SetText(value); } }
        public Font font { get { return GetFont(); } set { SetFont(value); } }
        public Vector2f pixelOffset { get { Vector2f v; GetPixelOffset(out v); return v; } set { SetPixelOffset(ref value); } }
        public int alignment { get { return GetAlignment(); } set { SetAlignment(value); } }
        public int anchor { get { return GetAnchor(); } set { SetAnchor(value); } }
        public bool richText { get { return GetRichText(); } set { SetRichText(value); } }
        public ColorRGBAf color { get { ColorRGBAf c; GetColor(out c); return c; } set { SetColor(ref value); } }
        public float lineSpacing { set { SetLineSpacing(value); } }
        public int fontSize { set { SetFontSize(value); } }
        public int fontStyle { set { SetFontStyle(value); } }
        public EngineObject material { get { return GetMaterial(); } set { SetMaterial(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern string GetText();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetText(string value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Font GetFont();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFont(Font value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetPixelOffset(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetPixelOffset(ref Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetAlignment();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAlignment(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetAnchor();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAnchor(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetRichText();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRichText(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetColor(out ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColor(ref ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLineSpacing(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFontSize(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFontStyle(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern EngineObject GetMaterial();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMaterial(EngineObject value);
    }

    // A script's own text generator: no cache, best fit, overflow modes and a pivot.
    public sealed class TextGenerator : IDisposable
    {
        // The native generator record; the engine writes it.
        internal IntPtr nativeRecord;

        public TextGenerator() { Initialise(); }
        ~TextGenerator() { ReleaseRecord(); }
        public void Dispose() { ReleaseRecord(); GC.SuppressFinalize(this); }

        public bool Populate(string text, TextGenerationSettings settings, out int errorFlags)
        {
            return PopulateRecord(text, ref settings, out errorFlags);
        }
        public Rectf rectExtents { get { Rectf r; GetRectExtents(out r); return r; } }
        public int vertexCount { get { return GetVertexCount(); } }
        public int characterCount { get { return GetCharacterCount(); } }
        public int lineCount { get { return GetLineCount(); } }
        public int fontSizeUsedForBestFit { get { return GetFontSizeUsed(); } }
        public UIMeshVertex[] verts { get { return GetVerticesArray(); } }
        public TextCharacterRecord[] characters { get { return GetCharactersArray(); } }
        public TextLineRecord[] lines { get { return GetLinesArray(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Initialise();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ReleaseRecord();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool PopulateRecord(string text, ref TextGenerationSettings settings, out int errorFlags);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetRectExtents(out Rectf extents);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetVertexCount();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetCharacterCount();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetLineCount();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetFontSizeUsed();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void GetVertices(List<UIMeshVertex> vertices);
        [MethodImpl(MethodImplOptions.InternalCall)] extern UIMeshVertex[] GetVerticesArray();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void GetCharacters(List<TextCharacterRecord> characters);
        [MethodImpl(MethodImplOptions.InternalCall)] extern TextCharacterRecord[] GetCharactersArray();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void GetLines(List<TextLineRecord> lines);
        [MethodImpl(MethodImplOptions.InternalCall)] extern TextLineRecord[] GetLinesArray();
    }
}
