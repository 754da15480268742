// Card (billboard) assets: a camera-facing quad of a width, a height and a bottom, an outline
// of vertices and indices, one image rectangle per view around the vertical axis, and the
// material holding the images. Writing a list copies its first Count elements; reading into a
// list reuses its array when it is long enough. A billboard renderer draws one asset.
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public sealed class BillboardAsset : EngineObject
    {
        public BillboardAsset() { Construct(); }

        public float width { get { return GetWidth(); } set { SetWidth(value); } }
        public float height { get { return GetHeight(); } set { SetHeight(value); } }
        public float bottom { get { return GetBottom(); } set { SetBottom(value); } }
        public int imageCount { get { return GetImageCount(); } }
        public int vertexCount { get { return GetVertexCount(); } }
        public Material material { set { SetMaterial(value); } }

        public void GetImageTexCoords(List<Vector4f> imageTexCoords) { GetImageTexCoordsInto(imageTexCoords); }
        public void GetVertices(List<Vector2f> vertices) { GetVerticesInto(vertices); }
        public void GetIndices(List<ushort> indices) { GetIndicesInto(indices); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Construct();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetWidth();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetHeight();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetBottom();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetWidth(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetHeight(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBottom(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetImageCount();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetVertexCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Vector4f[] GetImageTexCoords();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetImageTexCoordsInto(List<Vector4f> imageTexCoords);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetImageTexCoords(List<Vector4f> imageTexCoords);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Vector2f[] GetVertices();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetVerticesInto(List<Vector2f> vertices);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetVertices(List<Vector2f> vertices);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern ushort[] GetIndices();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetIndicesInto(List<ushort> indices);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetIndices(List<ushort> indices);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int SetMaterial(Material material);
        // The properties the asset is drawn with for the camera, into the block (cleared first).
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void MakeMaterialProperties(MaterialPropertyBlock block, EngineObject camera);
    }

    public sealed class BillboardRenderer : Renderer
    {
        public BillboardAsset billboard { get { return GetBillboard(); } set { SetBillboard(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern BillboardAsset GetBillboard();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int SetBillboard(BillboardAsset asset);
    }
}
