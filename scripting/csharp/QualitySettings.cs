// The quality levels: which one is current, and the settings of the current one. Setters clamp
// as the engine does (for example three shadow cascades become two).
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public static class QualitySettings
    {
        public static int currentLevel { get { return GetCurrentLevel(); } }
        public static string[] names { get { return GetLevelNames(); } }
        public static int pixelLightCount { get { return GetLightLimit(); } set { SetLightLimit(value); } }
        public static int shadowCascades { get { return GetShadowCascadeCount(); } set { SetShadowCascadeCount(value); } }
        public static float shadowDistance { get { return GetShadowDistance(); } set { SetShadowDistance(value); } }
        public static Vector3f shadowCascade4Split
        {
            get { Vector3f value; GetShadowSplits4(out value); return value; }
            set { SetShadowSplits4(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetCurrentLevel();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetLevel(int index, bool applyExpensiveChanges);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetLevelWithExpensiveChanges(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void IncreaseLevel(bool applyExpensiveChanges);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DecreaseLevel(bool applyExpensiveChanges);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string[] GetLevelNames();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetLightLimit();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetLightLimit(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetShadowMode();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetShadowMode(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetShadowResolution();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetShadowResolution(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetShadowProjection();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetShadowProjection(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetShadowCascadeCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetShadowCascadeCount(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetShadowDistance();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetShadowDistance(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetShadowNearOffset();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetShadowNearOffset(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetShadowSplit2();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetShadowSplit2(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetShadowSplits4(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetShadowSplits4(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetSkinWeightCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetSkinWeightCount(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetTextureMipLimit();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetTextureMipLimit(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetAnisotropicMode();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetAnisotropicMode(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetAntiAliasingSamples();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetAntiAliasingSamples(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetSyncInterval();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetSyncInterval(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetCameraSwitchA();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetCameraSwitchA(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetShaderFeatureGate();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetShaderFeatureGate(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetReflectionProbeSwitch();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetReflectionProbeSwitch(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetCameraSwitchB();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetCameraSwitchB(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetLodBias();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetLodBias(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetMaximumLodLevel();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetMaximumLodLevel(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetParticleBudget();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetParticleBudget(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetUploadTimeSlice();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetUploadTimeSlice(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetUploadBufferSize();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetUploadBufferSize(int value);
    }
}
