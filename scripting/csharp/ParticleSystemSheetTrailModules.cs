// The texture-sheet, light and trail settings of a particle system, read and changed one value
// at a time. Each module is a small struct over its system: copying it copies only the
// reference, and every property goes straight to the engine's module.
//
// A system that was destroyed reads as zero or false (a gradient read raises
// NullReferenceException); writing to it raises NullReferenceException. Nothing is validated
// when written: out-of-range values stay as given until the system's data is next loaded.
using System;
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public partial class ParticleSystem
    {
        public ParticleTextureSheetModule textureSheetAnimation { get { return new ParticleTextureSheetModule(this); } }
        public ParticleLightsModule lights { get { return new ParticleLightsModule(this); } }
        public ParticleTrailsModule trails { get { return new ParticleTrailsModule(this); } }

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static bool GetTextureSheetEnabled(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTextureSheetEnabled(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static int GetTextureSheetTilesX(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTextureSheetTilesX(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static int GetTextureSheetTilesY(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTextureSheetTilesY(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static int GetTextureSheetAnimationMode(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTextureSheetAnimationMode(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static bool GetTextureSheetRandomRow(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTextureSheetRandomRow(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static float GetTextureSheetFrameOverTimeScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTextureSheetFrameOverTimeScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static float GetTextureSheetStartFrameScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTextureSheetStartFrameScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static int GetTextureSheetCycleCount(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTextureSheetCycleCount(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static int GetTextureSheetRowIndex(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTextureSheetRowIndex(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static int GetTextureSheetUvChannelMask(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTextureSheetUvChannelMask(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static float GetTextureSheetFlipU(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTextureSheetFlipU(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static float GetTextureSheetFlipV(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTextureSheetFlipV(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static bool GetLightsEnabled(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetLightsEnabled(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static float GetLightsRatio(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetLightsRatio(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static bool GetLightsRandomDistribution(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetLightsRandomDistribution(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetLightsLight(ParticleSystem system, Light value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static bool GetLightsUseParticleColor(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetLightsUseParticleColor(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static bool GetLightsSizeAffectsRange(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetLightsSizeAffectsRange(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static bool GetLightsAlphaAffectsIntensity(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetLightsAlphaAffectsIntensity(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static float GetLightsRangeScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetLightsRangeScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static float GetLightsIntensityScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetLightsIntensityScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static int GetLightsMaxLights(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetLightsMaxLights(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static bool GetTrailsEnabled(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTrailsEnabled(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static float GetTrailsRatio(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTrailsRatio(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static float GetTrailsLifetimeScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTrailsLifetimeScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static float GetTrailsMinVertexDistance(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTrailsMinVertexDistance(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static int GetTrailsTextureMode(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTrailsTextureMode(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static bool GetTrailsInWorldSpace(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTrailsInWorldSpace(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static bool GetTrailsDieWithParticles(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTrailsDieWithParticles(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static bool GetTrailsSizeAffectsWidth(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTrailsSizeAffectsWidth(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static bool GetTrailsSizeAffectsLifetime(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTrailsSizeAffectsLifetime(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static bool GetTrailsInheritParticleColor(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTrailsInheritParticleColor(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void GetTrailsColorOverLifetimeGradient(ParticleSystem system, ref MinMaxGradient value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTrailsColorOverLifetimeGradient(ParticleSystem system, ref MinMaxGradient value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static float GetTrailsWidthOverTrailScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTrailsWidthOverTrailScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void GetTrailsColorOverTrailGradient(ParticleSystem system, ref MinMaxGradient value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern static void SetTrailsColorOverTrailGradient(ParticleSystem system, ref MinMaxGradient value);
    }

    // Flip-book animation over a texture of tilesX columns by tilesY rows.
    public struct ParticleTextureSheetModule
    {
        readonly ParticleSystem system;

        internal ParticleTextureSheetModule(ParticleSystem system) { this.system = system; }

        public bool enabled { get { return ParticleSystem.GetTextureSheetEnabled(system); } set { ParticleSystem.SetTextureSheetEnabled(system, value); } }
        public int numTilesX { get { return ParticleSystem.GetTextureSheetTilesX(system); } set { ParticleSystem.SetTextureSheetTilesX(system, value); } }
        public int numTilesY { get { return ParticleSystem.GetTextureSheetTilesY(system); } set { ParticleSystem.SetTextureSheetTilesY(system, value); } }
        // 0 the whole sheet, 1 a single row.
        public int animation { get { return ParticleSystem.GetTextureSheetAnimationMode(system); } set { ParticleSystem.SetTextureSheetAnimationMode(system, value); } }
        public bool useRandomRow { get { return ParticleSystem.GetTextureSheetRandomRow(system); } set { ParticleSystem.SetTextureSheetRandomRow(system, value); } }
        public MinMaxCurve frameOverTime
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetTextureSheetFrameOverTimeCurve(system, ref value); return value; }
            set { ParticleSystem.SetTextureSheetFrameOverTimeCurve(system, ref value); }
        }
        public MinMaxCurve startFrame
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetTextureSheetStartFrameCurve(system, ref value); return value; }
            set { ParticleSystem.SetTextureSheetStartFrameCurve(system, ref value); }
        }
        public float frameOverTimeScalar { get { return ParticleSystem.GetTextureSheetFrameOverTimeScalar(system); } set { ParticleSystem.SetTextureSheetFrameOverTimeScalar(system, value); } }
        public float startFrameScalar { get { return ParticleSystem.GetTextureSheetStartFrameScalar(system); } set { ParticleSystem.SetTextureSheetStartFrameScalar(system, value); } }
        // Kept as a float: a count beyond 2^24 reads back as the nearest float's whole part.
        public int cycleCount { get { return ParticleSystem.GetTextureSheetCycleCount(system); } set { ParticleSystem.SetTextureSheetCycleCount(system, value); } }
        public int rowIndex { get { return ParticleSystem.GetTextureSheetRowIndex(system); } set { ParticleSystem.SetTextureSheetRowIndex(system, value); } }
        // The texture-coordinate sets the sheet applies to, one bit a set.
        public int uvChannelMask { get { return ParticleSystem.GetTextureSheetUvChannelMask(system); } set { ParticleSystem.SetTextureSheetUvChannelMask(system, value); } }
        public float flipU { get { return ParticleSystem.GetTextureSheetFlipU(system); } set { ParticleSystem.SetTextureSheetFlipU(system, value); } }
        public float flipV { get { return ParticleSystem.GetTextureSheetFlipV(system); } set { ParticleSystem.SetTextureSheetFlipV(system, value); } }
    }

    // Copies of a template light placed at a share of the particles.
    public struct ParticleLightsModule
    {
        readonly ParticleSystem system;

        internal ParticleLightsModule(ParticleSystem system) { this.system = system; }

        public bool enabled { get { return ParticleSystem.GetLightsEnabled(system); } set { ParticleSystem.SetLightsEnabled(system, value); } }
        // The share of new particles that get a light; kept as given until the next load.
        public float ratio { get { return ParticleSystem.GetLightsRatio(system); } set { ParticleSystem.SetLightsRatio(system, value); } }
        public bool useRandomDistribution { get { return ParticleSystem.GetLightsRandomDistribution(system); } set { ParticleSystem.SetLightsRandomDistribution(system, value); } }
        public Light light { set { ParticleSystem.SetLightsLight(system, value); } }
        public bool useParticleColor { get { return ParticleSystem.GetLightsUseParticleColor(system); } set { ParticleSystem.SetLightsUseParticleColor(system, value); } }
        public bool sizeAffectsRange { get { return ParticleSystem.GetLightsSizeAffectsRange(system); } set { ParticleSystem.SetLightsSizeAffectsRange(system, value); } }
        public bool alphaAffectsIntensity { get { return ParticleSystem.GetLightsAlphaAffectsIntensity(system); } set { ParticleSystem.SetLightsAlphaAffectsIntensity(system, value); } }
        public MinMaxCurve range
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetLightsRangeCurve(system, ref value); return value; }
            set { ParticleSystem.SetLightsRangeCurve(system, ref value); }
        }
        public MinMaxCurve intensity
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetLightsIntensityCurve(system, ref value); return value; }
            set { ParticleSystem.SetLightsIntensityCurve(system, ref value); }
        }
        public float rangeScalar { get { return ParticleSystem.GetLightsRangeScalar(system); } set { ParticleSystem.SetLightsRangeScalar(system, value); } }
        public float intensityScalar { get { return ParticleSystem.GetLightsIntensityScalar(system); } set { ParticleSystem.SetLightsIntensityScalar(system, value); } }
        public int maxLights { get { return ParticleSystem.GetLightsMaxLights(system); } set { ParticleSystem.SetLightsMaxLights(system, value); } }
    }

    // Trails of recorded points behind a share of the particles.
    public struct ParticleTrailsModule
    {
        readonly ParticleSystem system;

        internal ParticleTrailsModule(ParticleSystem system) { this.system = system; }

        public bool enabled { get { return ParticleSystem.GetTrailsEnabled(system); } set { ParticleSystem.SetTrailsEnabled(system, value); } }
        public float ratio { get { return ParticleSystem.GetTrailsRatio(system); } set { ParticleSystem.SetTrailsRatio(system, value); } }
        public MinMaxCurve lifetime
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetTrailsLifetimeCurve(system, ref value); return value; }
            set { ParticleSystem.SetTrailsLifetimeCurve(system, ref value); }
        }
        public float lifetimeScalar { get { return ParticleSystem.GetTrailsLifetimeScalar(system); } set { ParticleSystem.SetTrailsLifetimeScalar(system, value); } }
        public float minVertexDistance { get { return ParticleSystem.GetTrailsMinVertexDistance(system); } set { ParticleSystem.SetTrailsMinVertexDistance(system, value); } }
        // 0 stretch, 1 tile, 2 distribute per segment, 3 repeat per segment. The engine takes the
        // mode as a float and keeps its whole part (toward zero).
        public int textureMode { get { return ParticleSystem.GetTrailsTextureMode(system); } set { ParticleSystem.SetTrailsTextureMode(system, value); } }
        public bool worldSpace { get { return ParticleSystem.GetTrailsInWorldSpace(system); } set { ParticleSystem.SetTrailsInWorldSpace(system, value); } }
        public bool dieWithParticles { get { return ParticleSystem.GetTrailsDieWithParticles(system); } set { ParticleSystem.SetTrailsDieWithParticles(system, value); } }
        public bool sizeAffectsWidth { get { return ParticleSystem.GetTrailsSizeAffectsWidth(system); } set { ParticleSystem.SetTrailsSizeAffectsWidth(system, value); } }
        public bool sizeAffectsLifetime { get { return ParticleSystem.GetTrailsSizeAffectsLifetime(system); } set { ParticleSystem.SetTrailsSizeAffectsLifetime(system, value); } }
        public bool inheritParticleColor { get { return ParticleSystem.GetTrailsInheritParticleColor(system); } set { ParticleSystem.SetTrailsInheritParticleColor(system, value); } }
        public MinMaxGradient colorOverLifetime
        {
            get { MinMaxGradient value = new MinMaxGradient(); ParticleSystem.GetTrailsColorOverLifetimeGradient(system, ref value); return value; }
            set { ParticleSystem.SetTrailsColorOverLifetimeGradient(system, ref value); }
        }
        public MinMaxCurve widthOverTrail
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetTrailsWidthOverTrailCurve(system, ref value); return value; }
            set { ParticleSystem.SetTrailsWidthOverTrailCurve(system, ref value); }
        }
        public float widthOverTrailScalar { get { return ParticleSystem.GetTrailsWidthOverTrailScalar(system); } set { ParticleSystem.SetTrailsWidthOverTrailScalar(system, value); } }
        public MinMaxGradient colorOverTrail
        {
            get { MinMaxGradient value = new MinMaxGradient(); ParticleSystem.GetTrailsColorOverTrailGradient(system, ref value); return value; }
            set { ParticleSystem.SetTrailsColorOverTrailGradient(system, ref value); }
        }
    }
}
