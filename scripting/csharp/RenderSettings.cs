// The render settings of the active scene: fog, ambient light, the ambient probe, halos and
// flares, the default reflection, the sky and the sun. Without a loaded scene's settings the
// getters answer the defaults and the setters do nothing.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public enum FogMode { Linear = 1, Exponential = 2, ExponentialSquared = 3 }
    public enum AmbientMode { Skybox = 0, Trilight = 1, Flat = 3, Custom = 4 }
    public enum DefaultReflectionMode { Skybox = 0, Custom = 1 }

    public static class RenderSettings
    {
        public static bool fog { get { return GetFogEnabled(); } set { SetFogEnabled(value); } }
        public static FogMode fogMode { get { return (FogMode)GetFogMode(); } set { SetFogMode((int)value); } }
        public static ColorRGBAf fogColor
        {
            get { ColorRGBAf value; GetFogColor(out value); return value; }
            set { SetFogColor(ref value); }
        }
        // Not clamped here: the next consistency check of the settings keeps it within 0 to 1.
        public static float fogDensity { get { return GetFogDensity(); } set { SetFogDensity(value); } }
        public static float fogStartDistance { get { return GetLinearFogStart(); } set { SetLinearFogStart(value); } }
        public static float fogEndDistance { get { return GetLinearFogEnd(); } set { SetLinearFogEnd(value); } }

        public static AmbientMode ambientMode { get { return (AmbientMode)GetAmbientMode(); } set { SetAmbientMode((int)value); } }
        // The flat colour, and the sky colour of the three-colour mode.
        public static ColorRGBAf ambientSkyColor
        {
            get { ColorRGBAf value; GetAmbientPrimaryColor(out value); return value; }
            set { SetAmbientPrimaryColor(ref value); }
        }
        public static ColorRGBAf ambientEquatorColor
        {
            get { ColorRGBAf value; GetAmbientSecondaryColor(out value); return value; }
            set { SetAmbientSecondaryColor(ref value); }
        }
        public static ColorRGBAf ambientGroundColor
        {
            get { ColorRGBAf value; GetAmbientTertiaryColor(out value); return value; }
            set { SetAmbientTertiaryColor(ref value); }
        }
        public static float ambientIntensity { get { return GetAmbientIntensity(); } set { SetAmbientIntensity(value); } }
        // A probe within a small tolerance of the stored one changes nothing.
        public static SphericalHarmonicsL2 ambientProbe
        {
            get { SphericalHarmonicsL2 value; GetAmbientProbe(out value); return value; }
            set { SetAmbientProbe(ref value); }
        }

        public static float haloStrength { get { return GetHaloStrength(); } set { SetHaloStrength(value); } }
        public static float flareStrength { get { return GetFlareStrength(); } set { SetFlareStrength(value); } }
        public static float flareFadeSpeed { get { return GetFlareFadeSpeed(); } set { SetFlareFadeSpeed(value); } }

        public static float reflectionIntensity { get { return GetReflectionIntensity(); } set { SetReflectionIntensity(value); } }
        // Kept within 1 to 5.
        public static int reflectionBounces { get { return GetReflectionPassCount(); } set { SetReflectionPassCount(value); } }
        public static DefaultReflectionMode defaultReflectionMode
        {
            get { return (DefaultReflectionMode)GetDefaultReflectionMode(); }
            set { SetDefaultReflectionMode((int)value); }
        }
        // At least 2.
        public static int defaultReflectionResolution { get { return GetDefaultReflectionSize(); } set { SetDefaultReflectionSize(value); } }
        public static EngineObject customReflection { get { return GetCustomReflection(); } set { SetCustomReflection(value); } }

        public static Material skybox { get { return GetSkybox(); } set { SetSkybox(value); } }
        // The light set as the sun; without one, the brightest directional light, or null.
        public static Light sun { get { return GetSun(); } set { SetSun(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetFogEnabled();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetFogEnabled(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetFogMode();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetFogMode(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetFogColor(out ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetFogColor(ref ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetFogDensity();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetFogDensity(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetLinearFogStart();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLinearFogStart(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetLinearFogEnd();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLinearFogEnd(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetAmbientMode();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAmbientMode(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetAmbientPrimaryColor(out ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAmbientPrimaryColor(ref ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetAmbientSecondaryColor(out ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAmbientSecondaryColor(ref ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetAmbientTertiaryColor(out ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAmbientTertiaryColor(ref ColorRGBAf value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetAmbientIntensity();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAmbientIntensity(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetAmbientProbe(out SphericalHarmonicsL2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetAmbientProbe(ref SphericalHarmonicsL2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetReflectionIntensity();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetReflectionIntensity(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetReflectionPassCount();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetReflectionPassCount(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetHaloStrength();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetHaloStrength(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetFlareStrength();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetFlareStrength(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetFlareFadeSpeed();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetFlareFadeSpeed(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Light GetSun();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSun(Light light);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetDefaultReflectionMode();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDefaultReflectionMode(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetDefaultReflectionSize();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDefaultReflectionSize(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern EngineObject GetCustomReflection();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetCustomReflection(EngineObject texture);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Material GetSkybox();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSkybox(Material material);
        // The defaults, applied as when the settings load.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Reset();
        // The settings as an engine object; null without a loaded scene's settings.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern EngineObject GetSettingsObject();
    }
}
