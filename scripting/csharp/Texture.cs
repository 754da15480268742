// Textures as scripts hold them: the engine's texture objects under the class of their kind,
// made by the calls that return them (an archive's assets, a material's textures) or by the
// constructors here. Reading or writing the pixels of a texture that does not keep them raises
// the engine's exception; a mip level outside the chain is reported and the call does nothing.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core
{
    public class Texture : EngineObject
    {
        protected Texture() { }

        public static int masterTextureLimit { get { return GetMasterTextureLimit(); } set { SetMasterTextureLimit(value); } }
        public static int anisotropicFiltering { get { return GetAnisotropicFiltering(); } set { SetAnisotropicFiltering(value); } }
        public static Texture2D defaultTexture { get { return GetDefaultTexture(); } }
        public static Texture2D secondDefaultTexture { get { return GetSecondDefaultTexture(); } }

        public int width { get { return GetWidth(); } }
        public int height { get { return GetHeight(); } }
        public int mipmapCount { get { return GetMipMapCount(); } }
        public int format { get { return GetFormat(); } }
        public int filterMode { get { return GetFilterMode(); } set { SetFilterMode(value); } }
        public int anisoLevel { set { SetAnisoLevel(value); } }
        public int wrapMode { set { SetWrapMode(value); } }
        public float mipMapBias { set { SetMipMapBias(value); } }
        public Vector2f texelSize { get { float w, h; GetTexelSize(out w, out h); return new Vector2f(w, h); } }

        // -1 stands for the engine's own limits (9 and 16).
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetGlobalAnisotropicFilteringLimits(int minimum, int maximum);
        // The device's name of the texture (an OpenGL texture name), never a memory address.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern IntPtr GetNativeTexturePtr();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern IntPtr GetNativeTexturePtrInto(out IntPtr value);
        // Draws from a texture made outside the engine on the same device from here on: the
        // name it adopted, or zero (with an error report) when the device refuses the name.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern IntPtr UpdateExternalTexture(IntPtr nativeTexture);

        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMasterTextureLimit();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMasterTextureLimit(int limit);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetAnisotropicFiltering();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAnisotropicFiltering(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Texture2D GetDefaultTexture();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Texture2D GetSecondDefaultTexture();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetWidth();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetHeight();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetMipMapCount();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetFormat();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetFilterMode();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFilterMode(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAnisoLevel(int level);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetWrapMode(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMipMapBias(float bias);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetTexelSize(out float width, out float height);
    }

    public sealed class Texture2D : Texture
    {
        Texture2D() { }
        public Texture2D(int width, int height) { Create(width, height, 5, true, false, IntPtr.Zero); }
        public Texture2D(int width, int height, int format, bool mipmap) { Create(width, height, format, mipmap, false, IntPtr.Zero); }
        public Texture2D(int width, int height, int format, bool mipmap, bool linear) { Create(width, height, format, mipmap, linear, IntPtr.Zero); }

        public ColorRGBAf GetPixel(int x, int y) { ColorRGBAf value; GetPixel(x, y, out value); return value; }
        public ColorRGBAf GetPixelBilinear(float u, float v) { ColorRGBAf value; GetPixelBilinear(u, v, out value); return value; }
        public void SetPixels32(ColorRGBA32[] colors) { SetAllPixels32(colors, 0); }
        public void SetPixels32(ColorRGBA32[] colors, int miplevel) { SetAllPixels32(colors, miplevel); }
        public ColorRGBA32[] GetPixels32() { return GetPixels32(0); }
        public bool LoadImage(byte[] data) { return LoadImage(data, false); }
        public byte[] EncodeToJPG() { return EncodeToJPG(75); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPixels32(int x, int y, int blockWidth, int blockHeight, ColorRGBA32[] colors, int miplevel);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern ColorRGBA32[] GetPixels32(int miplevel);
        // False, with the texture unchanged, for bytes that are no PNG or JPEG image.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool LoadImage(byte[] data, bool markNonReadable);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool Resize(int width, int height, int format, bool mipmap);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Compress(bool highQuality);
        // One rectangle per texture; an unreadable texture is reported and left out.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Rectf[] PackTextures(Texture2D[] textures, int padding, int maximumAtlasSize, bool makeNoLongerReadable);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern byte[] EncodeToPNG();
        // The rectangle of the active render target, from its bottom-left corner, into the pixels at
        // the destination.
        public void ReadPixels(Rectf source, int destX, int destY, bool recalculateMipMaps) { ReadPixels(ref source, destX, destY, recalculateMipMaps); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ReadPixels(ref Rectf source, int destX, int destY, bool recalculateMipMaps);
        // The quality is held to 0..100.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern byte[] EncodeToJPG(int quality);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Create(int width, int height, int format, bool mipmap, bool linear, IntPtr nativeTexture);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetPixel(int x, int y, out ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetPixelBilinear(float u, float v, out ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAllPixels32(ColorRGBA32[] colors, int miplevel);
    }

    public sealed class Cubemap : Texture
    {
        Cubemap() { }
        public Cubemap(int size, int format, bool mipmap) { Create(size, format, mipmap); }

        public ColorRGBAf GetPixel(int face, int x, int y) { ColorRGBAf value; GetPixel(face, x, y, out value); return value; }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern ColorRGBAf[] GetPixels(int face, int miplevel);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPixels(ColorRGBAf[] colors, int face, int miplevel);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SmoothEdges(int smoothRegionWidthInPixels);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Create(int size, int format, bool mipmap);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetPixel(int face, int x, int y, out ColorRGBAf value);
    }

    public sealed class Texture3D : Texture
    {
        Texture3D() { }
        public Texture3D(int width, int height, int depth, int format, bool mipmap) { Create(width, height, depth, format, mipmap); }

        public int depth { get { return GetDepth(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern ColorRGBAf[] GetPixels(int miplevel);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern ColorRGBA32[] GetPixels32(int miplevel);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Create(int width, int height, int depth, int format, bool mipmap);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetDepth();
    }

    public sealed class Texture2DArray : Texture
    {
        Texture2DArray() { }
        public Texture2DArray(int width, int height, int depth, int format, bool mipmap, bool linear) { Create(width, height, depth, format, mipmap, linear); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern ColorRGBAf[] GetPixels(int arrayElement, int miplevel);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern ColorRGBA32[] GetPixels32(int arrayElement, int miplevel);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Create(int width, int height, int depth, int format, bool mipmap, bool linear);
    }

    public sealed class CubemapArray : Texture
    {
        CubemapArray() { }
        public CubemapArray(int faceSize, int cubemapCount, int format, bool mipmap, bool linear) { Create(faceSize, cubemapCount, format, mipmap, linear); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern ColorRGBAf[] GetPixels(int face, int arrayElement, int miplevel);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern ColorRGBA32[] GetPixels32(int face, int arrayElement, int miplevel);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Create(int faceSize, int cubemapCount, int format, bool mipmap, bool linear);
    }

    public sealed class SparseTexture : Texture
    {
        SparseTexture() { }
        // Sides from 1 to 16384; the engine's exception otherwise.
        public SparseTexture(int width, int height, int format, int mipCount, bool linear) { Create(width, height, format, mipCount, linear); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void UpdateTile(int tileX, int tileY, int miplevel, ColorRGBA32[] data);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void UpdateTileRaw(int tileX, int tileY, int miplevel, byte[] data);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void UnloadTile(int tileX, int tileY, int miplevel);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Create(int width, int height, int format, int mipCount, bool linear);
    }

    public sealed class RenderTexture : Texture
    {
        RenderTexture() { }
        public RenderTexture(int width, int height, int depth) : this(width, height, depth, 0) { }
        public RenderTexture(int width, int height, int depth, int format)
        {
            CreateFromScript();
            SetWidth(width);
            SetHeight(height);
            SetDepthFormat(depth <= 0 ? 0 : depth <= 16 ? 1 : 2);
            SetColorFormat(format);
        }

        // A pooled texture: depth bits 0, 16 or 24 and more; null for anti-aliasing other than 1, 2, 4 or 8.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern RenderTexture GetTemporary(int width, int height, int depthBuffer, int format, int readWrite, int antiAliasing);
        public static RenderTexture GetTemporary(int width, int height) { return GetTemporary(width, height, 0, 7, 0, 1); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ReleaseTemporary(RenderTexture temporary);
        // Null stands for the screen.
        public static RenderTexture active { get { return GetActive(); } set { SetActive(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool SupportsStencil(RenderTexture texture);

        // Every setter is refused with a report once the texture's surfaces exist.
        public new int width { get { return GetWidth(); } set { SetWidth(value); } }
        public new int height { get { return GetHeight(); } set { SetHeight(value); } }
        public int depth { get { return GetDepth(); } set { SetDepthFormat(value <= 0 ? 0 : value <= 16 ? 1 : 2); } }
        public new int format { get { return GetColorFormat(); } set { SetColorFormat(value); } }
        public bool sRGB { get { return GetSRGB(); } set { SetSRGB(value); } }
        public bool isPowerOfTwo { get { return IsPowerOfTwo(); } }
        public bool useMipMap { get { return GetUseMipMap(); } set { SetUseMipMap(value); } }
        public bool autoGenerateMips { get { return GetAutoGenerateMips(); } set { SetAutoGenerateMips(value); } }
        public int dimension { get { return GetDimension(); } set { SetDimension(value); } }
        public bool isCubemap { get { return GetIsCubemap(); } set { SetIsCubemap(value); } }
        public bool isVolume { get { return GetIsVolume(); } set { SetIsVolume(value); } }
        public int volumeDepth { get { return GetVolumeDepth(); } set { SetVolumeDepth(value); } }
        public int antiAliasing { get { return GetAntiAliasing(); } set { SetAntiAliasing(value); } }
        public bool enableRandomWrite { get { return GetEnableRandomWrite(); } set { SetEnableRandomWrite(value); } }
        // Asking for a buffer makes the texture's surfaces.
        public RenderBuffer colorBuffer { get { RenderBuffer value; GetColorBuffer(this, out value); return value; } }
        public RenderBuffer depthBuffer { get { RenderBuffer value; GetDepthBuffer(this, out value); return value; } }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool Create();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Release();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsCreated();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void DiscardContents(bool color, bool depth);
        public void DiscardContents() { DiscardAllContents(); }
        // The contents are kept on purpose when the texture is next drawn into.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void MarkRestoreExpected();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void GenerateMips();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetGlobalShaderProperty(string propertyName);

        [MethodImpl(MethodImplOptions.InternalCall)] static extern RenderTexture GetActive();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetActive(RenderTexture texture);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetColorBuffer(RenderTexture texture, out RenderBuffer value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetDepthBuffer(RenderTexture texture, out RenderBuffer value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void CreateFromScript();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetWidth();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetWidth(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetHeight();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetHeight(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetSRGB();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSRGB(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetDepth();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDepthFormat(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetColorFormat();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColorFormat(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsPowerOfTwo();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUseMipMap();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUseMipMap(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetAutoGenerateMips();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAutoGenerateMips(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetDimension();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDimension(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetIsCubemap();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetIsCubemap(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetIsVolume();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetIsVolume(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetVolumeDepth();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVolumeDepth(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetAntiAliasing();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAntiAliasing(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetEnableRandomWrite();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetEnableRandomWrite(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void DiscardAllContents();
    }
}
