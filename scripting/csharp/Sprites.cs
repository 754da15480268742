// Sprites as scripts see them: a region of a texture drawn as a quad or a tight mesh, and the
// renderer that draws one with a colour and flips. A sprite's rectangle must fit its texture and
// its pixels per unit be above 0, or construction raises an argument exception.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public sealed class Sprite : EngineObject
    {
        Sprite() { }

        // Null for a null texture. Mesh type 0 is the full rectangle, 1 the tight mesh.
        public static Sprite Create(Texture2D texture, Rectf rect, Vector2f pivot, float pixelsPerUnit = 100.0f,
                                    uint extrude = 0, int meshType = 1, Vector4f border = new Vector4f())
        {
            return Create(texture, ref rect, ref pivot, pixelsPerUnit, extrude, meshType, ref border);
        }

        public AABB bounds { get { AABB value; GetBounds(out value); return value; } }
        public Rectf rect { get { Rectf value; GetRect(out value); return value; } }
        public float pixelsPerUnit { get { return GetPixelsPerUnit(); } }
        public bool packed { get { return IsPacked(); } }
        // In pixels from the rectangle's corner.
        public Vector2f pivot { get { Vector2f value; GetPivot(out value); return value; } }
        // Left, bottom, right, top.
        public Vector4f border { get { Vector4f value; GetBorder(out value); return value; } }
        public Vector2f borderSize { get { Vector2f value; GetBorderSize(out value); return value; } }
        public Vector4f outerUV { get { Vector4f value; GetOuterUV(out value); return value; } }
        public Vector4f innerUV { get { Vector4f value; GetInnerUV(out value); return value; } }
        public Vector4f padding { get { Vector4f value; GetPadding(out value); return value; } }
        public Vector2f[] vertices { get { return GetVertices(); } }
        public ushort[] triangles { get { return GetTriangles(); } }
        public Vector2f[] uv { get { return GetUV(); } }
        public Texture2D texture { get { return GetTexture(); } }
        public Texture2D associatedAlphaSplitTexture { get { return GetSecondTexture(); } }

        // Only a tight sprite's geometry can be replaced; false, with a report, otherwise.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool OverrideGeometry(Vector2f[] vertices, ushort[] triangles);

        [MethodImpl(MethodImplOptions.InternalCall)] static extern Sprite Create(Texture2D texture, ref Rectf rect, ref Vector2f pivot, float pixelsPerUnit, uint extrude, int meshType, ref Vector4f border);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetBounds(out AABB value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetRect(out Rectf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetPixelsPerUnit();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsPacked();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetPivot(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetBorder(out Vector4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetBorderSize(out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetOuterUV(out Vector4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetInnerUV(out Vector4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetPadding(out Vector4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Vector2f[] GetVertices();
        [MethodImpl(MethodImplOptions.InternalCall)] extern ushort[] GetTriangles();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Vector2f[] GetUV();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Texture2D GetTexture();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Texture2D GetSecondTexture();
    }

    public sealed class SpriteRenderer : Renderer
    {
        public Sprite sprite { get { return GetSprite(); } set { SetSprite(value); } }
        public ColorRGBAf color { get { ColorRGBAf value; GetColor(out value); return value; } set { SetColor(ref value); } }
        public bool flipX { get { return GetFlipX(); } set { SetFlipX(value); } }
        public bool flipY { get { return GetFlipY(); } set { SetFlipY(value); } }
        // In the renderer's own space.
        public AABB spriteBounds { get { AABB value; GetBounds(out value); return value; } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern int SetSprite(Sprite sprite);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Sprite GetSprite();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetColor(out ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColor(ref ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetFlipX();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFlipX(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetFlipY();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFlipY(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetBounds(out AABB value);
    }
}
