// The settings of a particle system that decide how it plays and how its particles start, as
// scripts see them: the main settings, the start values, the emission (rates and bursts) and
// the shape. Each module is a small struct over its particle system; every property reads or
// writes one stored setting at once, unchecked (the checks of a load run on the next load
// only). A curve's scalar property multiplies the whole curve: in the two-constants form it
// rescales both constants. Reads through a destroyed system give 0, false or a zero vector;
// writes and colour reads raise the null-reference exception. The native calls are statics of
// the component, the system first, so that a null system reaches them.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Engine.Core
{
    public partial class ParticleSystem
    {
        public ParticleMainModule main { get { return new ParticleMainModule(this); } }
        public ParticleInitialModule initial { get { return new ParticleInitialModule(this); } }
        public ParticleEmissionModule emission { get { return new ParticleEmissionModule(this); } }
        public ParticleShapeModule shape { get { return new ParticleShapeModule(this); } }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetMainStartDelayScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetMainStartDelayScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetMainDuration(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetMainDuration(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetMainSimulationSpeed(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetMainSimulationSpeed(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetMainLooping(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetMainLooping(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetMainPrewarm(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetMainPrewarm(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetMainPlayOnStart(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetMainPlayOnStart(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetMainSimulationSpace(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetMainSimulationSpace(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetMainScalingMode(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetMainScalingMode(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetMainCustomSimulationSpace(ParticleSystem system, Transform value);

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetInitialEnabled(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInitialEnabled(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetInitialStartLifetimeScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInitialStartLifetimeScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetInitialStartSpeedScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInitialStartSpeedScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetInitialStartColor(ParticleSystem system, ref MinMaxGradient value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInitialStartColor(ParticleSystem system, ref MinMaxGradient value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetInitialStartSizePerAxis(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInitialStartSizePerAxis(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetInitialStartSizeXScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInitialStartSizeXScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetInitialStartSizeYScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInitialStartSizeYScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetInitialStartSizeZScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInitialStartSizeZScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetInitialStartRotationPerAxis(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInitialStartRotationPerAxis(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetInitialStartRotationXScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInitialStartRotationXScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetInitialStartRotationYScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInitialStartRotationYScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetInitialStartRotationZScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInitialStartRotationZScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetInitialRotationFlipFraction(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInitialRotationFlipFraction(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetInitialGravityModifierScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInitialGravityModifierScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetInitialMaxParticles(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInitialMaxParticles(ParticleSystem system, int value);

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetEmissionEnabled(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetEmissionEnabled(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetEmissionRateOverTimeScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetEmissionRateOverTimeScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetEmissionRateOverDistanceScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetEmissionRateOverDistanceScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetEmissionBurstCount(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetEmissionBursts(ParticleSystem system, ParticleBurst[] bursts, int count);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetEmissionBursts(ParticleSystem system, ParticleBurst[] bursts);

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetShapeEnabled(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetShapeEnabled(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetShapeType(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetShapeType(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetShapeRadius(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetShapeRadius(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetShapeAngle(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetShapeAngle(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetShapeLength(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetShapeLength(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetShapeBoxSize(ParticleSystem system, out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetShapeBoxSize(ParticleSystem system, ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetShapeArc(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetShapeArc(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetShapeMeshMode(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetShapeMeshMode(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetShapeMesh(ParticleSystem system, Mesh value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetShapeMeshRenderer(ParticleSystem system, MeshRenderer value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetShapeSkinnedMeshRenderer(ParticleSystem system, SkinnedMeshRenderer value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetShapeSubmeshIndex(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetShapeSubmeshIndex(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetShapeNormalOffset(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetShapeNormalOffset(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetShapeMeshScale(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetShapeMeshScale(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetShapeRandomizeDirection(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetShapeRandomizeDirection(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetShapeSpherizeDirection(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetShapeSpherizeDirection(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetShapeAlignToDirection(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetShapeAlignToDirection(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetShapeUseSingleSubmesh(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetShapeUseSingleSubmesh(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetShapeUseMeshColors(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetShapeUseMeshColors(ParticleSystem system, bool value);
    }

    // One burst of the emission: at `time` seconds into the cycle, a count between the two.
    [StructLayout(LayoutKind.Sequential)]
    public struct ParticleBurst
    {
        public float time;
        public ushort minCount;
        public ushort maxCount;

        public ParticleBurst(float time, ushort count) { this.time = time; minCount = count; maxCount = count; }
        public ParticleBurst(float time, ushort minCount, ushort maxCount) { this.time = time; this.minCount = minCount; this.maxCount = maxCount; }
    }

    public partial struct ParticleMainModule
    {
        internal ParticleSystem system;
        internal ParticleMainModule(ParticleSystem system) { this.system = system; }

        public MinMaxCurve startDelay
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetMainStartDelayCurve(system, ref value); return value; }
            set { ParticleSystem.SetMainStartDelayCurve(system, ref value); }
        }
        public float startDelayScalar { get { return ParticleSystem.GetMainStartDelayScalar(system); } set { ParticleSystem.SetMainStartDelayScalar(system, value); } }
        public float duration { get { return ParticleSystem.GetMainDuration(system); } set { ParticleSystem.SetMainDuration(system, value); } }
        public float simulationSpeed { get { return ParticleSystem.GetMainSimulationSpeed(system); } set { ParticleSystem.SetMainSimulationSpeed(system, value); } }
        public bool looping { get { return ParticleSystem.GetMainLooping(system); } set { ParticleSystem.SetMainLooping(system, value); } }
        public bool prewarm { get { return ParticleSystem.GetMainPrewarm(system); } set { ParticleSystem.SetMainPrewarm(system, value); } }
        // Changes every system of the connected group: its particle system parents and the
        // children that carry one.
        public bool playOnStart { get { return ParticleSystem.GetMainPlayOnStart(system); } set { ParticleSystem.SetMainPlayOnStart(system, value); } }
        // 0 local, 1 world, 2 the custom simulation space's transform.
        public int simulationSpace { get { return ParticleSystem.GetMainSimulationSpace(system); } set { ParticleSystem.SetMainSimulationSpace(system, value); } }
        // 0 hierarchy, 1 local, 2 shape only.
        public int scalingMode { get { return ParticleSystem.GetMainScalingMode(system); } set { ParticleSystem.SetMainScalingMode(system, value); } }
        public Transform customSimulationSpace
        {
            get { return ParticleSystem.GetCustomSimulationSpace(system) as Transform; }
            set { ParticleSystem.SetMainCustomSimulationSpace(system, value); }
        }
    }

    public partial struct ParticleInitialModule
    {
        internal ParticleSystem system;
        internal ParticleInitialModule(ParticleSystem system) { this.system = system; }

        public bool enabled { get { return ParticleSystem.GetInitialEnabled(system); } set { ParticleSystem.SetInitialEnabled(system, value); } }
        public MinMaxCurve startLifetime
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetInitialStartLifetimeCurve(system, ref value); return value; }
            set { ParticleSystem.SetInitialStartLifetimeCurve(system, ref value); }
        }
        public float startLifetimeScalar { get { return ParticleSystem.GetInitialStartLifetimeScalar(system); } set { ParticleSystem.SetInitialStartLifetimeScalar(system, value); } }
        public MinMaxCurve startSpeed
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetInitialStartSpeedCurve(system, ref value); return value; }
            set { ParticleSystem.SetInitialStartSpeedCurve(system, ref value); }
        }
        public float startSpeedScalar { get { return ParticleSystem.GetInitialStartSpeedScalar(system); } set { ParticleSystem.SetInitialStartSpeedScalar(system, value); } }
        public MinMaxGradient startColor
        {
            get { MinMaxGradient value = new MinMaxGradient(); ParticleSystem.GetInitialStartColor(system, ref value); return value; }
            set { ParticleSystem.SetInitialStartColor(system, ref value); }
        }
        public bool startSizePerAxis { get { return ParticleSystem.GetInitialStartSizePerAxis(system); } set { ParticleSystem.SetInitialStartSizePerAxis(system, value); } }
        public MinMaxCurve startSizeX
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetInitialStartSizeXCurve(system, ref value); return value; }
            set { ParticleSystem.SetInitialStartSizeXCurve(system, ref value); }
        }
        public float startSizeXScalar { get { return ParticleSystem.GetInitialStartSizeXScalar(system); } set { ParticleSystem.SetInitialStartSizeXScalar(system, value); } }
        public MinMaxCurve startSizeY
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetInitialStartSizeYCurve(system, ref value); return value; }
            set { ParticleSystem.SetInitialStartSizeYCurve(system, ref value); }
        }
        public float startSizeYScalar { get { return ParticleSystem.GetInitialStartSizeYScalar(system); } set { ParticleSystem.SetInitialStartSizeYScalar(system, value); } }
        public MinMaxCurve startSizeZ
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetInitialStartSizeZCurve(system, ref value); return value; }
            set { ParticleSystem.SetInitialStartSizeZCurve(system, ref value); }
        }
        public float startSizeZScalar { get { return ParticleSystem.GetInitialStartSizeZScalar(system); } set { ParticleSystem.SetInitialStartSizeZScalar(system, value); } }
        public bool startRotationPerAxis { get { return ParticleSystem.GetInitialStartRotationPerAxis(system); } set { ParticleSystem.SetInitialStartRotationPerAxis(system, value); } }
        public MinMaxCurve startRotationX
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetInitialStartRotationXCurve(system, ref value); return value; }
            set { ParticleSystem.SetInitialStartRotationXCurve(system, ref value); }
        }
        public float startRotationXScalar { get { return ParticleSystem.GetInitialStartRotationXScalar(system); } set { ParticleSystem.SetInitialStartRotationXScalar(system, value); } }
        public MinMaxCurve startRotationY
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetInitialStartRotationYCurve(system, ref value); return value; }
            set { ParticleSystem.SetInitialStartRotationYCurve(system, ref value); }
        }
        public float startRotationYScalar { get { return ParticleSystem.GetInitialStartRotationYScalar(system); } set { ParticleSystem.SetInitialStartRotationYScalar(system, value); } }
        public MinMaxCurve startRotationZ
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetInitialStartRotationZCurve(system, ref value); return value; }
            set { ParticleSystem.SetInitialStartRotationZCurve(system, ref value); }
        }
        public float startRotationZScalar { get { return ParticleSystem.GetInitialStartRotationZScalar(system); } set { ParticleSystem.SetInitialStartRotationZScalar(system, value); } }
        // The share of particles whose start rotation turns the other way, 0 to 1.
        public float rotationFlipFraction { get { return ParticleSystem.GetInitialRotationFlipFraction(system); } set { ParticleSystem.SetInitialRotationFlipFraction(system, value); } }
        public MinMaxCurve gravityModifier
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetInitialGravityModifierCurve(system, ref value); return value; }
            set { ParticleSystem.SetInitialGravityModifierCurve(system, ref value); }
        }
        public float gravityModifierScalar { get { return ParticleSystem.GetInitialGravityModifierScalar(system); } set { ParticleSystem.SetInitialGravityModifierScalar(system, value); } }
        public int maxParticles { get { return ParticleSystem.GetInitialMaxParticles(system); } set { ParticleSystem.SetInitialMaxParticles(system, value); } }
    }

    public partial struct ParticleEmissionModule
    {
        internal ParticleSystem system;
        internal ParticleEmissionModule(ParticleSystem system) { this.system = system; }

        public bool enabled { get { return ParticleSystem.GetEmissionEnabled(system); } set { ParticleSystem.SetEmissionEnabled(system, value); } }
        public MinMaxCurve rateOverTime
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetEmissionRateOverTimeCurve(system, ref value); return value; }
            set { ParticleSystem.SetEmissionRateOverTimeCurve(system, ref value); }
        }
        public float rateOverTimeScalar { get { return ParticleSystem.GetEmissionRateOverTimeScalar(system); } set { ParticleSystem.SetEmissionRateOverTimeScalar(system, value); } }
        public MinMaxCurve rateOverDistance
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetEmissionRateOverDistanceCurve(system, ref value); return value; }
            set { ParticleSystem.SetEmissionRateOverDistanceCurve(system, ref value); }
        }
        public float rateOverDistanceScalar { get { return ParticleSystem.GetEmissionRateOverDistanceScalar(system); } set { ParticleSystem.SetEmissionRateOverDistanceScalar(system, value); } }
        public int burstCount { get { return ParticleSystem.GetEmissionBurstCount(system); } }
        // A system keeps at most this many bursts.
        public const int MaxBursts = 4;
        // The first min(count, MaxBursts) bursts replace as many stored ones (a negative count
        // or one past the array takes the whole array); the stored ones after them stay.
        // Through a destroyed system nothing happens.
        public void SetBursts(ParticleBurst[] bursts) { ParticleSystem.SetEmissionBursts(system, bursts, -1); }
        public void SetBursts(ParticleBurst[] bursts, int count) { ParticleSystem.SetEmissionBursts(system, bursts, count); }
        // Fills as many bursts as both the array and the system hold; answers how many.
        public int GetBursts(ParticleBurst[] bursts) { return ParticleSystem.GetEmissionBursts(system, bursts); }
    }

    public partial struct ParticleShapeModule
    {
        internal ParticleSystem system;
        internal ParticleShapeModule(ParticleSystem system) { this.system = system; }

        public bool enabled { get { return ParticleSystem.GetShapeEnabled(system); } set { ParticleSystem.SetShapeEnabled(system, value); } }
        // 0 sphere, 1 sphere surface, 2 hemisphere, 3 its surface, 4 cone base, 5 box, 6 mesh,
        // 7 cone base rim, 8 cone volume, 9 its rim, 10 disc, 11 disc rim, 12 line,
        // 13 mesh renderer, 14 skinned mesh renderer, 15 box surface, 16 box edges.
        public int type { get { return ParticleSystem.GetShapeType(system); } set { ParticleSystem.SetShapeType(system, value); } }
        public float radius { get { return ParticleSystem.GetShapeRadius(system); } set { ParticleSystem.SetShapeRadius(system, value); } }
        // Degrees.
        public float angle { get { return ParticleSystem.GetShapeAngle(system); } set { ParticleSystem.SetShapeAngle(system, value); } }
        public float length { get { return ParticleSystem.GetShapeLength(system); } set { ParticleSystem.SetShapeLength(system, value); } }
        public Vector3f boxSize
        {
            get { Vector3f value; ParticleSystem.GetShapeBoxSize(system, out value); return value; }
            set { ParticleSystem.SetShapeBoxSize(system, ref value); }
        }
        // Degrees.
        public float arc { get { return ParticleSystem.GetShapeArc(system); } set { ParticleSystem.SetShapeArc(system, value); } }
        // 0 vertices, 1 edges, 2 triangles.
        public int meshMode { get { return ParticleSystem.GetShapeMeshMode(system); } set { ParticleSystem.SetShapeMeshMode(system, value); } }
        public Mesh mesh
        {
            get { return ParticleSystem.GetShapeMesh(system) as Mesh; }
            set { ParticleSystem.SetShapeMesh(system, value); }
        }
        public MeshRenderer meshRenderer
        {
            get { return ParticleSystem.GetShapeMeshRenderer(system) as MeshRenderer; }
            set { ParticleSystem.SetShapeMeshRenderer(system, value); }
        }
        public SkinnedMeshRenderer skinnedMeshRenderer
        {
            get { return ParticleSystem.GetShapeSkinnedMeshRenderer(system) as SkinnedMeshRenderer; }
            set { ParticleSystem.SetShapeSkinnedMeshRenderer(system, value); }
        }
        public int submeshIndex { get { return ParticleSystem.GetShapeSubmeshIndex(system); } set { ParticleSystem.SetShapeSubmeshIndex(system, value); } }
        public float normalOffset { get { return ParticleSystem.GetShapeNormalOffset(system); } set { ParticleSystem.SetShapeNormalOffset(system, value); } }
        public float meshScale { get { return ParticleSystem.GetShapeMeshScale(system); } set { ParticleSystem.SetShapeMeshScale(system, value); } }
        // 0 to 1 (stored as given): how far the start direction turns towards a random one,
        // and towards the direction from the centre.
        public float randomizeDirection { get { return ParticleSystem.GetShapeRandomizeDirection(system); } set { ParticleSystem.SetShapeRandomizeDirection(system, value); } }
        public float spherizeDirection { get { return ParticleSystem.GetShapeSpherizeDirection(system); } set { ParticleSystem.SetShapeSpherizeDirection(system, value); } }
        public bool alignToDirection { get { return ParticleSystem.GetShapeAlignToDirection(system); } set { ParticleSystem.SetShapeAlignToDirection(system, value); } }
        public bool useSingleSubmesh { get { return ParticleSystem.GetShapeUseSingleSubmesh(system); } set { ParticleSystem.SetShapeUseSingleSubmesh(system, value); } }
        public bool useMeshColors { get { return ParticleSystem.GetShapeUseMeshColors(system); } set { ParticleSystem.SetShapeUseMeshColors(system, value); } }
    }
}
