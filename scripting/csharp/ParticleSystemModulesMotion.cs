// The modules that move living particles, as scripts see them: velocity over the lifetime, the
// speed limit, the emitter's inherited velocity, force over the lifetime, the scene's force
// sources and the noise field. Each module is a small struct over its particle system; every
// property reads or writes one stored setting at once, unchecked (the checks of a load run on
// the next load only). A curve's scalar property multiplies the whole curve. Reads through a
// destroyed system give 0 or false; writes raise the null-reference exception.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public partial class ParticleSystem
    {
        public ParticleVelocityOverLifetimeModule velocityOverLifetime { get { return new ParticleVelocityOverLifetimeModule(this); } }
        public ParticleVelocityLimitModule velocityLimit { get { return new ParticleVelocityLimitModule(this); } }
        public ParticleInheritVelocityModule inheritVelocity { get { return new ParticleInheritVelocityModule(this); } }
        public ParticleForceOverLifetimeModule forceOverLifetime { get { return new ParticleForceOverLifetimeModule(this); } }
        public ParticleExternalForcesModule externalForces { get { return new ParticleExternalForcesModule(this); } }
        public ParticleNoiseModule noise { get { return new ParticleNoiseModule(this); } }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetVelocityOverLifetimeEnabled(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetVelocityOverLifetimeEnabled(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetVelocityOverLifetimeVelocityXScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetVelocityOverLifetimeVelocityXScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetVelocityOverLifetimeVelocityYScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetVelocityOverLifetimeVelocityYScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetVelocityOverLifetimeVelocityZScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetVelocityOverLifetimeVelocityZScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetVelocityOverLifetimeInWorldSpace(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetVelocityOverLifetimeInWorldSpace(ParticleSystem system, bool value);

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetVelocityLimitEnabled(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetVelocityLimitEnabled(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetVelocityLimitLimitXScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetVelocityLimitLimitXScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetVelocityLimitLimitYScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetVelocityLimitLimitYScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetVelocityLimitLimitZScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetVelocityLimitLimitZScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetVelocityLimitLimitMagnitudeScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetVelocityLimitLimitMagnitudeScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetVelocityLimitDampen(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetVelocityLimitDampen(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetVelocityLimitSeparateAxes(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetVelocityLimitSeparateAxes(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetVelocityLimitInWorldSpace(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetVelocityLimitInWorldSpace(ParticleSystem system, bool value);

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetInheritVelocityEnabled(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInheritVelocityEnabled(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetInheritVelocityMode(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInheritVelocityMode(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetInheritVelocityFactorScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInheritVelocityFactorScalar(ParticleSystem system, float value);

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetForceOverLifetimeEnabled(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetForceOverLifetimeEnabled(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetForceOverLifetimeForceXScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetForceOverLifetimeForceXScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetForceOverLifetimeForceYScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetForceOverLifetimeForceYScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetForceOverLifetimeForceZScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetForceOverLifetimeForceZScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetForceOverLifetimeInWorldSpace(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetForceOverLifetimeInWorldSpace(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetForceOverLifetimeRandomizePerStep(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetForceOverLifetimeRandomizePerStep(ParticleSystem system, bool value);

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetExternalForcesEnabled(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetExternalForcesEnabled(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetExternalForcesMultiplier(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetExternalForcesMultiplier(ParticleSystem system, float value);

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetNoiseEnabled(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetNoiseEnabled(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetNoiseSeparateAxes(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetNoiseSeparateAxes(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetNoiseStrengthXScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetNoiseStrengthXScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetNoiseStrengthYScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetNoiseStrengthYScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetNoiseStrengthZScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetNoiseStrengthZScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetNoiseFrequency(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetNoiseFrequency(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetNoiseDamping(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetNoiseDamping(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetNoiseOctaveCount(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetNoiseOctaveCount(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetNoiseOctaveMultiplier(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetNoiseOctaveMultiplier(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetNoiseOctaveScale(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetNoiseOctaveScale(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetNoiseQuality(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetNoiseQuality(ParticleSystem system, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetNoiseScrollSpeedScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetNoiseScrollSpeedScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetNoiseRemapEnabled(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetNoiseRemapEnabled(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetNoiseRemapXScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetNoiseRemapXScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetNoiseRemapYScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetNoiseRemapYScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetNoiseRemapZScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetNoiseRemapZScalar(ParticleSystem system, float value);
    }

    public partial struct ParticleVelocityOverLifetimeModule
    {
        internal ParticleSystem system;
        internal ParticleVelocityOverLifetimeModule(ParticleSystem system) { this.system = system; }

        public bool enabled { get { return ParticleSystem.GetVelocityOverLifetimeEnabled(system); } set { ParticleSystem.SetVelocityOverLifetimeEnabled(system, value); } }
        public MinMaxCurve velocityX
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetVelocityOverLifetimeXCurve(system, ref value); return value; }
            set { ParticleSystem.SetVelocityOverLifetimeXCurve(system, ref value); }
        }
        public float velocityXScalar { get { return ParticleSystem.GetVelocityOverLifetimeVelocityXScalar(system); } set { ParticleSystem.SetVelocityOverLifetimeVelocityXScalar(system, value); } }
        public MinMaxCurve velocityY
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetVelocityOverLifetimeYCurve(system, ref value); return value; }
            set { ParticleSystem.SetVelocityOverLifetimeYCurve(system, ref value); }
        }
        public float velocityYScalar { get { return ParticleSystem.GetVelocityOverLifetimeVelocityYScalar(system); } set { ParticleSystem.SetVelocityOverLifetimeVelocityYScalar(system, value); } }
        public MinMaxCurve velocityZ
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetVelocityOverLifetimeZCurve(system, ref value); return value; }
            set { ParticleSystem.SetVelocityOverLifetimeZCurve(system, ref value); }
        }
        public float velocityZScalar { get { return ParticleSystem.GetVelocityOverLifetimeVelocityZScalar(system); } set { ParticleSystem.SetVelocityOverLifetimeVelocityZScalar(system, value); } }
        public bool inWorldSpace { get { return ParticleSystem.GetVelocityOverLifetimeInWorldSpace(system); } set { ParticleSystem.SetVelocityOverLifetimeInWorldSpace(system, value); } }
    }

    public partial struct ParticleVelocityLimitModule
    {
        internal ParticleSystem system;
        internal ParticleVelocityLimitModule(ParticleSystem system) { this.system = system; }

        public bool enabled { get { return ParticleSystem.GetVelocityLimitEnabled(system); } set { ParticleSystem.SetVelocityLimitEnabled(system, value); } }
        public MinMaxCurve limitX
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetLimitVelocityXCurve(system, ref value); return value; }
            set { ParticleSystem.SetLimitVelocityXCurve(system, ref value); }
        }
        public float limitXScalar { get { return ParticleSystem.GetVelocityLimitLimitXScalar(system); } set { ParticleSystem.SetVelocityLimitLimitXScalar(system, value); } }
        public MinMaxCurve limitY
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetLimitVelocityYCurve(system, ref value); return value; }
            set { ParticleSystem.SetLimitVelocityYCurve(system, ref value); }
        }
        public float limitYScalar { get { return ParticleSystem.GetVelocityLimitLimitYScalar(system); } set { ParticleSystem.SetVelocityLimitLimitYScalar(system, value); } }
        public MinMaxCurve limitZ
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetLimitVelocityZCurve(system, ref value); return value; }
            set { ParticleSystem.SetLimitVelocityZCurve(system, ref value); }
        }
        public float limitZScalar { get { return ParticleSystem.GetVelocityLimitLimitZScalar(system); } set { ParticleSystem.SetVelocityLimitLimitZScalar(system, value); } }
        public MinMaxCurve limitMagnitude
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetLimitVelocityMagnitudeCurve(system, ref value); return value; }
            set { ParticleSystem.SetLimitVelocityMagnitudeCurve(system, ref value); }
        }
        public float limitMagnitudeScalar { get { return ParticleSystem.GetVelocityLimitLimitMagnitudeScalar(system); } set { ParticleSystem.SetVelocityLimitLimitMagnitudeScalar(system, value); } }
        // The share of the excess speed taken off each step, 0 to 1.
        public float dampen { get { return ParticleSystem.GetVelocityLimitDampen(system); } set { ParticleSystem.SetVelocityLimitDampen(system, value); } }
        // Per-axis limits when set, else the magnitude limit.
        public bool separateAxes { get { return ParticleSystem.GetVelocityLimitSeparateAxes(system); } set { ParticleSystem.SetVelocityLimitSeparateAxes(system, value); } }
        public bool inWorldSpace { get { return ParticleSystem.GetVelocityLimitInWorldSpace(system); } set { ParticleSystem.SetVelocityLimitInWorldSpace(system, value); } }
    }

    public partial struct ParticleInheritVelocityModule
    {
        internal ParticleSystem system;
        internal ParticleInheritVelocityModule(ParticleSystem system) { this.system = system; }

        public bool enabled { get { return ParticleSystem.GetInheritVelocityEnabled(system); } set { ParticleSystem.SetInheritVelocityEnabled(system, value); } }
        // 0 the emitter's velocity at birth only, 1 its current velocity every step.
        public int mode { get { return ParticleSystem.GetInheritVelocityMode(system); } set { ParticleSystem.SetInheritVelocityMode(system, value); } }
        public MinMaxCurve factor
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetInheritVelocityFactorCurve(system, ref value); return value; }
            set { ParticleSystem.SetInheritVelocityFactorCurve(system, ref value); }
        }
        public float factorScalar { get { return ParticleSystem.GetInheritVelocityFactorScalar(system); } set { ParticleSystem.SetInheritVelocityFactorScalar(system, value); } }
    }

    public partial struct ParticleForceOverLifetimeModule
    {
        internal ParticleSystem system;
        internal ParticleForceOverLifetimeModule(ParticleSystem system) { this.system = system; }

        public bool enabled { get { return ParticleSystem.GetForceOverLifetimeEnabled(system); } set { ParticleSystem.SetForceOverLifetimeEnabled(system, value); } }
        public MinMaxCurve forceX
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetForceXCurve(system, ref value); return value; }
            set { ParticleSystem.SetForceXCurve(system, ref value); }
        }
        public float forceXScalar { get { return ParticleSystem.GetForceOverLifetimeForceXScalar(system); } set { ParticleSystem.SetForceOverLifetimeForceXScalar(system, value); } }
        public MinMaxCurve forceY
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetForceYCurve(system, ref value); return value; }
            set { ParticleSystem.SetForceYCurve(system, ref value); }
        }
        public float forceYScalar { get { return ParticleSystem.GetForceOverLifetimeForceYScalar(system); } set { ParticleSystem.SetForceOverLifetimeForceYScalar(system, value); } }
        public MinMaxCurve forceZ
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetForceZCurve(system, ref value); return value; }
            set { ParticleSystem.SetForceZCurve(system, ref value); }
        }
        public float forceZScalar { get { return ParticleSystem.GetForceOverLifetimeForceZScalar(system); } set { ParticleSystem.SetForceOverLifetimeForceZScalar(system, value); } }
        public bool inWorldSpace { get { return ParticleSystem.GetForceOverLifetimeInWorldSpace(system); } set { ParticleSystem.SetForceOverLifetimeInWorldSpace(system, value); } }
        // A new random force between the curves every step rather than one per particle.
        public bool randomizePerStep { get { return ParticleSystem.GetForceOverLifetimeRandomizePerStep(system); } set { ParticleSystem.SetForceOverLifetimeRandomizePerStep(system, value); } }
    }

    public partial struct ParticleExternalForcesModule
    {
        internal ParticleSystem system;
        internal ParticleExternalForcesModule(ParticleSystem system) { this.system = system; }

        public bool enabled { get { return ParticleSystem.GetExternalForcesEnabled(system); } set { ParticleSystem.SetExternalForcesEnabled(system, value); } }
        public float multiplier { get { return ParticleSystem.GetExternalForcesMultiplier(system); } set { ParticleSystem.SetExternalForcesMultiplier(system, value); } }
    }

    public partial struct ParticleNoiseModule
    {
        internal ParticleSystem system;
        internal ParticleNoiseModule(ParticleSystem system) { this.system = system; }

        public bool enabled { get { return ParticleSystem.GetNoiseEnabled(system); } set { ParticleSystem.SetNoiseEnabled(system, value); } }
        public bool separateAxes { get { return ParticleSystem.GetNoiseSeparateAxes(system); } set { ParticleSystem.SetNoiseSeparateAxes(system, value); } }
        public MinMaxCurve strengthX
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetNoiseStrengthXCurve(system, ref value); return value; }
            set { ParticleSystem.SetNoiseStrengthXCurve(system, ref value); }
        }
        public float strengthXScalar { get { return ParticleSystem.GetNoiseStrengthXScalar(system); } set { ParticleSystem.SetNoiseStrengthXScalar(system, value); } }
        public MinMaxCurve strengthY
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetNoiseStrengthYCurve(system, ref value); return value; }
            set { ParticleSystem.SetNoiseStrengthYCurve(system, ref value); }
        }
        public float strengthYScalar { get { return ParticleSystem.GetNoiseStrengthYScalar(system); } set { ParticleSystem.SetNoiseStrengthYScalar(system, value); } }
        public MinMaxCurve strengthZ
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetNoiseStrengthZCurve(system, ref value); return value; }
            set { ParticleSystem.SetNoiseStrengthZCurve(system, ref value); }
        }
        public float strengthZScalar { get { return ParticleSystem.GetNoiseStrengthZScalar(system); } set { ParticleSystem.SetNoiseStrengthZScalar(system, value); } }
        public float frequency { get { return ParticleSystem.GetNoiseFrequency(system); } set { ParticleSystem.SetNoiseFrequency(system, value); } }
        // The strength falls with the frequency.
        public bool damping { get { return ParticleSystem.GetNoiseDamping(system) != 0; } set { ParticleSystem.SetNoiseDamping(system, value); } }
        public int octaveCount { get { return ParticleSystem.GetNoiseOctaveCount(system); } set { ParticleSystem.SetNoiseOctaveCount(system, value); } }
        public float octaveMultiplier { get { return ParticleSystem.GetNoiseOctaveMultiplier(system); } set { ParticleSystem.SetNoiseOctaveMultiplier(system, value); } }
        public float octaveScale { get { return ParticleSystem.GetNoiseOctaveScale(system); } set { ParticleSystem.SetNoiseOctaveScale(system, value); } }
        // 0 low (1D), 1 medium (2D), 2 high (3D); other values are stored, and the noise step
        // refuses them.
        public int quality { get { return ParticleSystem.GetNoiseQuality(system); } set { ParticleSystem.SetNoiseQuality(system, value); } }
        public MinMaxCurve scrollSpeed
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetNoiseScrollSpeedCurve(system, ref value); return value; }
            set { ParticleSystem.SetNoiseScrollSpeedCurve(system, ref value); }
        }
        public float scrollSpeedScalar { get { return ParticleSystem.GetNoiseScrollSpeedScalar(system); } set { ParticleSystem.SetNoiseScrollSpeedScalar(system, value); } }
        public bool remapEnabled { get { return ParticleSystem.GetNoiseRemapEnabled(system); } set { ParticleSystem.SetNoiseRemapEnabled(system, value); } }
        public MinMaxCurve remapX
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetNoiseRemapXCurve(system, ref value); return value; }
            set { ParticleSystem.SetNoiseRemapXCurve(system, ref value); }
        }
        public float remapXScalar { get { return ParticleSystem.GetNoiseRemapXScalar(system); } set { ParticleSystem.SetNoiseRemapXScalar(system, value); } }
        public MinMaxCurve remapY
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetNoiseRemapYCurve(system, ref value); return value; }
            set { ParticleSystem.SetNoiseRemapYCurve(system, ref value); }
        }
        public float remapYScalar { get { return ParticleSystem.GetNoiseRemapYScalar(system); } set { ParticleSystem.SetNoiseRemapYScalar(system, value); } }
        public MinMaxCurve remapZ
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetNoiseRemapZCurve(system, ref value); return value; }
            set { ParticleSystem.SetNoiseRemapZCurve(system, ref value); }
        }
        public float remapZScalar { get { return ParticleSystem.GetNoiseRemapZScalar(system); } set { ParticleSystem.SetNoiseRemapZScalar(system, value); } }
    }
}
