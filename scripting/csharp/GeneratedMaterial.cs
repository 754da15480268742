// Generated materials: materials whose textures the generator computes from named inputs. The
// inputs are read and set by name (or label); a frozen material has released its generator
// data, and every call that would change it raises InvalidOperationException, while reading
// calls keep working. Each input can be described (its texts, type, range and option names). A
// generated texture's pixels read back at its size.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public sealed class GeneratedMaterial : Material
    {
        GeneratedMaterial() : base((Shader)null) { }

        public int cacheLevel { get { return GetCacheLevel(); } }
        public int animationUpdateRate { get { return GetAnimationUpdateRate(); } set { SetAnimationUpdateRate(value); } }
        public bool isProcessing { get { return IsProcessing(); } }
        public bool isCachedDataAvailable { get { return IsCachedDataAvailable(); } }
        public bool isLoadTimeGenerated { get { return GetLoadTimeGenerated() != 0; } set { SetLoadTimeGenerated(value); } }
        public string preset { get { return GetPreset(); } set { SetPreset(value); } }
        public bool isReadable { get { return GetIsReadable(); } set { SetIsReadable(value); } }
        public bool isFrozen { get { return GetIsFrozen(); } }
        public int loadingBehavior { get { return GetLoadingBehavior(); } }
        public EngineObject sourcePackage { get { return GetSourcePackage(); } }
        public static int processingUsage { get { return GetProcessingUsage(); } set { SetProcessingUsage(value); } }

        public ColorRGBAf GetGeneratedColor(string name) { ColorRGBAf value; GetColor(name, out value); return value; }
        public void SetGeneratedColor(string name, ColorRGBAf value) { SetColor(name, ref value); }
        public Vector4f GetGeneratedVector(string name) { Vector4f value; GetVector(name, out value); return value; }
        public void SetGeneratedVector(string name, Vector4f value) { SetVector(name, ref value); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool HasProperty(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetBoolean(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsPropertyVisible(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetBoolean(string name, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public new extern float GetFloat(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public new extern void SetFloat(string name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetColor(string name, out ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColor(string name, ref ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVector(string name, out Vector4f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVector(string name, ref Vector4f value);
        // -1 for a name no input has, or a value none of its entries lists.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetEnum(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetEnum(string name, int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern EngineObject GetTexture(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTexture(string name, EngineObject texture);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsPropertyCached(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void CacheProperty(string name, bool cached);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ClearCache();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetCacheLevel();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int SetCacheSize(int size);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetAnimationUpdateRate();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAnimationUpdateRate(int rate);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RebuildTextures();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RebuildTexturesImmediately();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsProcessing();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsCachedDataAvailable();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLoadTimeGenerated(bool generated);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetLoadTimeGenerated();
        [MethodImpl(MethodImplOptions.InternalCall)] extern string GetPreset();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetPreset(string preset);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern EngineObject GetGeneratedTexture(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern EngineObject[] GetGeneratedTextures();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetIsReadable();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetIsReadable(bool readable);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void FreezeAndReleaseSourceData();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetIsFrozen();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetLoadingBehavior();
        [MethodImpl(MethodImplOptions.InternalCall)] extern EngineObject GetSourcePackage();
        // The material's two state words: the first is 0 or 1; the second is 4.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetFirstStateIsZeroOrOne();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetSecondStateIsFour();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern GeneratedPropertyDescription[] GetPropertyDescriptions();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void StopRebuilds();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetProcessingUsage();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int SetProcessingUsage(int usage);
    }

    // One input of a generated material as the engine describes it; filled by the engine field by
    // field.
    public sealed class GeneratedPropertyDescription
    {
        public string name;
        public string label;
        public string group;
        public int type;
        public bool hasRange;
        public float minimum;
        public float maximum;
        public float step;
        public string[] enumOptions;
        public string[] componentLabels;
    }

    public sealed class GeneratedTexture : EngineObject
    {
        GeneratedTexture() { }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern ColorRGBA32[] GetPixels32();
    }
}
