// The lights, the scene's lighting settings, the baked light probes and the light probe volumes
// as scripts see them. A component or asset whose native object is gone raises
// NullReferenceException from every instance call.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core
{
    public enum LightType { Spot = 0, Directional = 1, Point = 2, Area = 3 }
    public enum LightShadows { None = 0, Hard = 1, Soft = 2 }
    public enum LightRenderMode { Auto = 0, ForcePixel = 1, ForceVertex = 2 }
    public enum LightmapsMode { NonDirectional = 0, CombinedDirectional = 1, SeparateDirectional = 2 }

    // The render events of a light that command buffers attach to.
    public enum LightEvent { BeforeShadowMap = 0, AfterShadowMap = 1, BeforeScreenspaceMask = 2, AfterScreenspaceMask = 3 }

    public class Light : Behaviour
    {
        public LightType type { get { return (LightType)GetLightType(); } set { SetLightType((int)value); } }
        public ColorRGBAf color
        {
            get { ColorRGBAf value; GetColor(out value); return value; }
            set { SetColor(ref value); }
        }
        public float intensity { get { return GetIntensity(); } set { SetIntensity(value); } }
        public float bounceIntensity { set { SetAuxiliaryScale(value); } }
        public LightShadows shadows { get { return (LightShadows)GetShadowType(); } set { SetShadowType((int)value); } }
        public float shadowStrength { get { return GetShadowStrength(); } set { SetShadowStrength(value); } }
        public int shadowResolution { get { return GetShadowResolution(); } set { SetShadowResolution(value); } }
        public int shadowCustomResolution { get { return GetCustomShadowResolution(); } set { SetCustomShadowResolution(value); } }
        public float shadowBias { get { return GetShadowBias(); } set { SetShadowBias(value); } }
        public float shadowNormalBias { get { return GetShadowNormalBias(); } set { SetShadowNormalBias(value); } }
        public float shadowNearPlane { get { return GetShadowNearPlane(); } set { SetShadowNearPlane(value); } }
        public float range { get { return GetRange(); } set { SetRange(value); } }
        public float spotAngle { get { return GetSpotAngle(); } set { SetSpotAngle(value); } }
        public float cookieSize { get { return GetCookieSize(); } set { SetCookieSize(value); } }
        public EngineObject cookie { get { return GetCookie(); } set { SetCookie(value); } }
        public EngineObject flare { get { return GetFlare(); } set { SetFlare(value); } }
        public LightRenderMode renderMode { get { return (LightRenderMode)GetRenderMode(); } set { SetRenderMode((int)value); } }
        public bool alreadyLightmapped { get { return GetHasBakeResult(); } set { SetHasBakeResult(value); } }
        public int bakedIndex { get { return GetBakeResultIndex(); } set { SetBakeResultIndex(value); } }
        public int cullingMask { get { return GetCullingMask(); } set { SetCullingMask(value); } }
        public int commandBufferCount { get { return GetCommandBufferCount(); } }
        public static float fixedValue { get { return GetFixedValue(); } }
        public static float unitValue { get { return GetUnitValue(); } }

        public void AddCommandBuffer(LightEvent evt, CommandBuffer buffer) { AddCommandBuffer((int)evt, buffer); }
        public void RemoveCommandBuffer(LightEvent evt, CommandBuffer buffer) { RemoveCommandBuffer((int)evt, buffer); }
        public void RemoveCommandBuffers(LightEvent evt) { RemoveCommandBuffers((int)evt); }
        public CommandBuffer[] GetCommandBuffers(LightEvent evt) { return GetCommandBuffers((int)evt); }
        public static Light[] GetLights(LightType type, int layer) { return GetLights((int)type, layer); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetLightType();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetLightType(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetColor(out ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColor(ref ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetIntensity();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetIntensity(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAuxiliaryScale(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetShadowType();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetShadowType(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetShadowStrength();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetShadowStrength(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetShadowResolution();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetShadowResolution(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetCustomShadowResolution();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCustomShadowResolution(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetShadowBias();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetShadowBias(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetShadowNormalBias();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetShadowNormalBias(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetShadowNearPlane();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetShadowNearPlane(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetRange();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRange(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetSpotAngle();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSpotAngle(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetCookieSize();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCookieSize(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern EngineObject GetCookie();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCookie(EngineObject texture);
        [MethodImpl(MethodImplOptions.InternalCall)] extern EngineObject GetFlare();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFlare(EngineObject flare);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetRenderMode();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRenderMode(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetHasBakeResult();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetHasBakeResult(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetBakeResultIndex();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBakeResultIndex(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetCullingMask();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCullingMask(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AddCommandBuffer(int evt, CommandBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RemoveCommandBuffer(int evt, CommandBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RemoveCommandBuffers(int evt);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RemoveAllCommandBuffers();
        [MethodImpl(MethodImplOptions.InternalCall)] extern CommandBuffer[] GetCommandBuffers(int evt);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetCommandBufferCount();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Light[] GetLights(int type, int layer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetFixedValue();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetUnitValue();
    }

    // The probe lighting at a point: nine coefficients for each of red, green and blue, in the
    // engine's memory order (coefficient-major by channel).
    [StructLayout(LayoutKind.Sequential)]
    public partial struct SphericalHarmonicsL2
    {
        public float c0;
        public float c1;
        public float c2;
        public float c3;
        public float c4;
        public float c5;
        public float c6;
        public float c7;
        public float c8;
        public float c9;
        public float c10;
        public float c11;
        public float c12;
        public float c13;
        public float c14;
        public float c15;
        public float c16;
        public float c17;
        public float c18;
        public float c19;
        public float c20;
        public float c21;
        public float c22;
        public float c23;
        public float c24;
        public float c25;
        public float c26;

        public float this[int index]
        {
            get { switch (index) { case 0: return c0; case 1: return c1; case 2: return c2; case 3: return c3; case 4: return c4; case 5: return c5; case 6: return c6; case 7: return c7; case 8: return c8; case 9: return c9; case 10: return c10; case 11: return c11; case 12: return c12; case 13: return c13; case 14: return c14; case 15: return c15; case 16: return c16; case 17: return c17; case 18: return c18; case 19: return c19; case 20: return c20; case 21: return c21; case 22: return c22; case 23: return c23; case 24: return c24; case 25: return c25; case 26: return c26; default: throw new IndexOutOfRangeException(); } }
            set { switch (index) { case 0: c0 = value; break; case 1: c1 = value; break; case 2: c2 = value; break; case 3: c3 = value; break; case 4: c4 = value; break; case 5: c5 = value; break; case 6: c6 = value; break; case 7: c7 = value; break; case 8: c8 = value; break; case 9: c9 = value; break; case 10: c10 = value; break; case 11: c11 = value; break; case 12: c12 = value; break; case 13: c13 = value; break; case 14: c14 = value; break; case 15: c15 = value; break; case 16: c16 = value; break; case 17: c17 = value; break; case 18: c18 = value; break; case 19: c19 = value; break; case 20: c20 = value; break; case 21: c21 = value; break; case 22: c22 = value; break; case 23: c23 = value; break; case 24: c24 = value; break; case 25: c25 = value; break; case 26: c26 = value; break; default: throw new IndexOutOfRangeException(); } }
        }
    }

    // One baked lightmap: its colour texture and its auxiliary (directional) texture.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class LightmapData
    {
        public EngineObject color;
        public EngineObject auxiliary;
    }

    // The lighting settings of the active scene.
    public static class LightingSettings
    {
        public static LightmapsMode lightmapsMode { get { return (LightmapsMode)GetLightmapsMode(); } set { SetLightmapsMode((int)value); } }
        public static LightProbes lightProbes { get { return GetLightProbes(); } set { SetLightProbes(value); } }
        public static LightmapData[] lightmaps { get { return GetLightmaps(); } set { SetLightmaps(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetLightmapsMode();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLightmapsMode(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern LightProbes GetLightProbes();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLightProbes(LightProbes value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern LightmapData[] GetLightmaps();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLightmaps(LightmapData[] value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Reset();
    }

    // The baked light probes of a scene.
    public sealed class LightProbes : EngineObject
    {
        public Vector3f[] positions { get { return GetPositions(); } }
        public SphericalHarmonicsL2[] bakedProbes { get { return GetCoefficients(); } set { SetCoefficients(value); } }
        public int count { get { return GetCount(); } }

        // The scene's probe lighting at the position; the ambient probe in a scene without probes.
        public static void GetInterpolatedProbe(Vector3f position, Component renderer, out SphericalHarmonicsL2 probe)
        {
            GetInterpolatedProbe(ref position, renderer, out probe);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern Vector3f[] GetPositions();
        [MethodImpl(MethodImplOptions.InternalCall)] extern SphericalHarmonicsL2[] GetCoefficients();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCoefficients(SphericalHarmonicsL2[] value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetCount();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetInterpolatedProbe(ref Vector3f position, Component renderer, out SphericalHarmonicsL2 probe);
    }

    public static class ProbeVolumes
    {
        public static bool isSupported { get { return IsSupported(); } }
        public static Vector3f[] emptyPositions { get { return GetEmptyPositions(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsSupported();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Vector3f[] GetEmptyPositions();
    }

    // Per-pixel probe lighting over a box: the probes sampled on a grid into a 3D texture.
    public sealed class LightProbeVolume : Behaviour
    {
        public AABB worldBounds { get { AABB value; GetWorldBounds(out value); return value; } }
        public Vector3f boxSize { set { SetBoxSize(ref value); } }
        public Vector3f boxOrigin { set { SetBoxOrigin(ref value); } }
        public int boundingMode { set { SetBoundingMode(value); } }
        public int resolutionMode { set { SetResolutionMode(value); } }
        public int refreshMode { set { SetRefreshMode(value); } }
        public int probePositionMode { set { SetProbePositionMode(value); } }
        public int resolutionX { set { SetResolutionX(value); } }
        public int resolutionY { set { SetResolutionY(value); } }
        public int resolutionZ { set { SetResolutionZ(value); } }
        public float probeDensity { get { return GetProbeDensity(); } set { SetProbeDensity(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetWorldBounds(out AABB value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBoxSize(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBoxOrigin(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBoundingMode(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetResolutionMode(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRefreshMode(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetProbePositionMode(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetResolutionX(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetResolutionY(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetResolutionZ(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetProbeDensity();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetProbeDensity(float value);
        // Resamples the volume at the next update, changed or not.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Update();
    }
}
