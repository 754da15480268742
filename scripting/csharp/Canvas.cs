// The script side of canvases: the canvas, the canvas group and the canvas renderer components,
// and the static calls that split a list of UI vertices into channel lists and build one back.
// Getters of a canvas read through its root where the root's setting rules (render mode, scale,
// sorting); a destroyed component raises NullReferenceException from every call.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public enum UICanvasRenderMode
    {
        ScreenSpaceOverlay = 0,
        ScreenSpaceCamera = 1,
        WorldSpace = 2,
    }

    public sealed class UICanvas : Behaviour
    {
        // Runs in every camera's render step before the canvases are rebuilt.
        public static event Action willUpdateCanvases;

        static void OnWillUpdateCanvases()
        {
            Action handler = willUpdateCanvases;
            if (handler != null)
                handler();
        }

        public extern UICanvasRenderMode renderMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isRootCanvas { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float scaleFactor { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float referencePixelsPerUnit { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool pixelPerfect { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool overridePixelPerfect { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float planeDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // The place among the root canvases, in draw order.
        public extern int renderOrder { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool overrideSorting { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int sortingOrder { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int targetDisplay { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // The grid cell as a share of the canvas's larger side; the int form truncates it.
        public extern float normalizedSortingGridSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int sortingGridSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int sortingLayerID { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int cachedSortingLayerValue { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern string sortingLayerName { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern UICanvas rootCanvas { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public EngineObject worldCamera { get { return GetWorldCamera(); } set { SetWorldCamera(value); } }
        // x, y, width, height in pixels of what the canvas draws into.
        public Rectf pixelRect { get { Rectf rect; GetPixelRect(out rect); return rect; } }

        public static EngineObject GetDefaultMaterial() { return GetDefaultCanvasMaterial(); }
        public static EngineObject GetDefaultTextMaterial() { return GetDefaultCanvasTextMaterial(); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetWorldCamera(EngineObject camera);
        [MethodImpl(MethodImplOptions.InternalCall)] extern EngineObject GetWorldCamera();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetPixelRect(out Rectf rect);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern EngineObject GetDefaultCanvasMaterial();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern EngineObject GetDefaultCanvasTextMaterial();
    }

    public sealed class UICanvasGroup : Behaviour
    {
        // Clamped to [0, 1]; multiplies the alpha of everything below the group.
        public extern float alpha { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool interactable { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool blocksRaycasts { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool ignoreParentGroups { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    public sealed class UICanvasRenderer : Component
    {
        public ColorRGBAf color { get { ColorRGBAf value; GetColor(out value); return value; } set { SetColor(ref value); } }
        public float alpha { get { return GetAlpha(); } set { SetAlpha(value); } }
        public extern bool hasRectClipping { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool hasPopInstruction { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int materialCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int popMaterialCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool cull { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // The renderer's place in its canvas's list and in the canvas's draw order; -1 detached.
        public extern int relativeDepth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int absoluteDepth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // The renderer or its canvas moved since the canvas last synced it.
        public extern bool hasMoved { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public void EnableRectClipping(Rectf rect) { EnableRectClipping(ref rect); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetColor(out ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColor(ref ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetAlpha();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAlpha(float alpha);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void EnableRectClipping(ref Rectf rect);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void DisableRectClipping();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMaterial(EngineObject material, int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern EngineObject GetMaterial(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPopMaterial(EngineObject material, int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern EngineObject GetPopMaterial(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTexture(EngineObject texture);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetAlphaTexture(EngineObject texture);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMesh(EngineObject mesh);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Clear();
    }

    // A list's count must lie within its array; every index must lie inside every channel list.
    public static class UIVertexLists
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SplitVertices(List<UIMeshVertex> vertices, List<Vector3f> positions, List<ColorRGBA32> colors,
                                                List<Vector2f> uv0S, List<Vector2f> uv1S, List<Vector3f> normals, List<Vector4f> tangents);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void BuildVertices(List<UIMeshVertex> vertices, List<Vector3f> positions, List<ColorRGBA32> colors,
                                                List<Vector2f> uv0S, List<Vector2f> uv1S, List<Vector3f> normals, List<Vector4f> tangents,
                                                List<int> indices);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SequentialIndices(List<UIMeshVertex> vertices, List<int> indices);
    }
}
