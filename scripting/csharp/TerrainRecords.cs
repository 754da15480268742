// The records scripts exchange with terrain data: a placed tree (the engine's own 40-byte record,
// copied in place, so a field is never added, removed or reordered here), and the prototype
// records of trees, details and splat layers, which the engine reads and fills field by field.
using System.Runtime.InteropServices;

#pragma warning disable 0649 // the engine fills the records' fields

namespace Engine.Core
{
    // One tree on a terrain. The position is normalised to the terrain's size, each axis 0 to 1.
    [StructLayout(LayoutKind.Sequential)]
    public struct TreeInstance
    {
        public Vector3f position;
        public float widthScale;
        public float heightScale;
        // About the vertical axis, in radians.
        public float rotation;
        public ColorRGBA32 color;
        public ColorRGBA32 lightmapColor;
        public int prototypeIndex;
        // The tree renderer's own scratch value.
        internal float temporaryDistance;
    }

    // A kind of tree: the object every instance is drawn from, and how far wind bends it.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class TreePrototype
    {
        public Entity prefab;
        public float bendFactor;
    }

    public enum DetailRenderMode
    {
        GrassBillboard = 0,
        VertexLit = 1,
        Grass = 2,
    }

    // A kind of detail object: a mesh of its prototype object, or a quad of its texture.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class DetailPrototype
    {
        public Entity prototype;
        public Texture2D prototypeTexture;
        public float minWidth = 1.0f;
        public float maxWidth = 2.0f;
        public float minHeight = 1.0f;
        public float maxHeight = 2.0f;
        public float noiseSpread = 0.1f;
        public float bendFactor = 1.0f;
        public ColorRGBAf healthyColor = new ColorRGBAf(0.263f, 0.976f, 0.165f, 1.0f);
        public ColorRGBAf dryColor = new ColorRGBAf(0.804f, 0.737f, 0.102f, 1.0f);
        public float lightmapFactor = 1.0f;
        public DetailRenderMode renderMode = DetailRenderMode.Grass;
        public bool usePrototypeMesh;
    }

    // One painted layer of a terrain's surface.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class SplatPrototype
    {
        public Texture2D texture;
        public Texture2D normalMap;
        public Vector2f tileSize = new Vector2f(15.0f, 15.0f);
        public Vector2f tileOffset;
        // Specular colour (r, g, b) and metallic (w) of the layer.
        public Vector4f specularMetallic;
        public float smoothness;
    }
}
