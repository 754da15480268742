// The modules that change how living particles look over their lifetime or by their speed, as
// scripts see them: colour, size and rotation. Each module is a small struct over its particle
// system; every property reads or writes one stored setting at once, unchecked (a speed range
// is neither ordered nor checked). A curve's scalar property multiplies the whole curve. Reads
// through a destroyed system give 0, false or a zero vector; writes and colour reads raise the
// null-reference exception.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public partial class ParticleSystem
    {
        public ParticleColorOverLifetimeModule colorOverLifetime { get { return new ParticleColorOverLifetimeModule(this); } }
        public ParticleColorBySpeedModule colorBySpeed { get { return new ParticleColorBySpeedModule(this); } }
        public ParticleSizeOverLifetimeModule sizeOverLifetime { get { return new ParticleSizeOverLifetimeModule(this); } }
        public ParticleSizeBySpeedModule sizeBySpeed { get { return new ParticleSizeBySpeedModule(this); } }
        public ParticleRotationOverLifetimeModule rotationOverLifetime { get { return new ParticleRotationOverLifetimeModule(this); } }
        public ParticleRotationBySpeedModule rotationBySpeed { get { return new ParticleRotationBySpeedModule(this); } }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetColorOverLifetimeEnabled(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetColorOverLifetimeEnabled(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetColorOverLifetimeColor(ParticleSystem system, ref MinMaxGradient value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetColorOverLifetimeColor(ParticleSystem system, ref MinMaxGradient value);

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetColorBySpeedEnabled(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetColorBySpeedEnabled(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetColorBySpeedColor(ParticleSystem system, ref MinMaxGradient value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetColorBySpeedColor(ParticleSystem system, ref MinMaxGradient value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetColorBySpeedSpeedRange(ParticleSystem system, out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetColorBySpeedSpeedRange(ParticleSystem system, ref Vector2f value);

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetSizeOverLifetimeEnabled(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetSizeOverLifetimeEnabled(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetSizeOverLifetimeSizeXScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetSizeOverLifetimeSizeXScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetSizeOverLifetimeSizeYScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetSizeOverLifetimeSizeYScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetSizeOverLifetimeSizeZScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetSizeOverLifetimeSizeZScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetSizeOverLifetimeSeparateAxes(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetSizeOverLifetimeSeparateAxes(ParticleSystem system, bool value);

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetSizeBySpeedEnabled(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetSizeBySpeedEnabled(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetSizeBySpeedSizeXScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetSizeBySpeedSizeXScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetSizeBySpeedSizeYScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetSizeBySpeedSizeYScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetSizeBySpeedSizeZScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetSizeBySpeedSizeZScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetSizeBySpeedSeparateAxes(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetSizeBySpeedSeparateAxes(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetSizeBySpeedSpeedRange(ParticleSystem system, out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetSizeBySpeedSpeedRange(ParticleSystem system, ref Vector2f value);

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetRotationOverLifetimeEnabled(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetRotationOverLifetimeEnabled(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetRotationOverLifetimeAngularVelocityXScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetRotationOverLifetimeAngularVelocityXScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetRotationOverLifetimeAngularVelocityYScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetRotationOverLifetimeAngularVelocityYScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetRotationOverLifetimeAngularVelocityZScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetRotationOverLifetimeAngularVelocityZScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetRotationOverLifetimeSeparateAxes(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetRotationOverLifetimeSeparateAxes(ParticleSystem system, bool value);

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetRotationBySpeedEnabled(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetRotationBySpeedEnabled(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetRotationBySpeedAngularVelocityXScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetRotationBySpeedAngularVelocityXScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetRotationBySpeedAngularVelocityYScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetRotationBySpeedAngularVelocityYScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetRotationBySpeedAngularVelocityZScalar(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetRotationBySpeedAngularVelocityZScalar(ParticleSystem system, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool GetRotationBySpeedSeparateAxes(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetRotationBySpeedSeparateAxes(ParticleSystem system, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetRotationBySpeedSpeedRange(ParticleSystem system, out Vector2f value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetRotationBySpeedSpeedRange(ParticleSystem system, ref Vector2f value);
    }

    public partial struct ParticleColorOverLifetimeModule
    {
        internal ParticleSystem system;
        internal ParticleColorOverLifetimeModule(ParticleSystem system) { this.system = system; }

        public bool enabled { get { return ParticleSystem.GetColorOverLifetimeEnabled(system); } set { ParticleSystem.SetColorOverLifetimeEnabled(system, value); } }
        public MinMaxGradient color
        {
            get { MinMaxGradient value = new MinMaxGradient(); ParticleSystem.GetColorOverLifetimeColor(system, ref value); return value; }
            set { ParticleSystem.SetColorOverLifetimeColor(system, ref value); }
        }
    }

    public partial struct ParticleColorBySpeedModule
    {
        internal ParticleSystem system;
        internal ParticleColorBySpeedModule(ParticleSystem system) { this.system = system; }

        public bool enabled { get { return ParticleSystem.GetColorBySpeedEnabled(system); } set { ParticleSystem.SetColorBySpeedEnabled(system, value); } }
        public MinMaxGradient color
        {
            get { MinMaxGradient value = new MinMaxGradient(); ParticleSystem.GetColorBySpeedColor(system, ref value); return value; }
            set { ParticleSystem.SetColorBySpeedColor(system, ref value); }
        }
        // The speeds (lower, upper) that map onto the curves from 0 to 1.
        public Vector2f speedRange
        {
            get { Vector2f value; ParticleSystem.GetColorBySpeedSpeedRange(system, out value); return value; }
            set { ParticleSystem.SetColorBySpeedSpeedRange(system, ref value); }
        }
    }

    public partial struct ParticleSizeOverLifetimeModule
    {
        internal ParticleSystem system;
        internal ParticleSizeOverLifetimeModule(ParticleSystem system) { this.system = system; }

        public bool enabled { get { return ParticleSystem.GetSizeOverLifetimeEnabled(system); } set { ParticleSystem.SetSizeOverLifetimeEnabled(system, value); } }
        public MinMaxCurve sizeX
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetSizeOverLifetimeXCurve(system, ref value); return value; }
            set { ParticleSystem.SetSizeOverLifetimeXCurve(system, ref value); }
        }
        public float sizeXScalar { get { return ParticleSystem.GetSizeOverLifetimeSizeXScalar(system); } set { ParticleSystem.SetSizeOverLifetimeSizeXScalar(system, value); } }
        public MinMaxCurve sizeY
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetSizeOverLifetimeYCurve(system, ref value); return value; }
            set { ParticleSystem.SetSizeOverLifetimeYCurve(system, ref value); }
        }
        public float sizeYScalar { get { return ParticleSystem.GetSizeOverLifetimeSizeYScalar(system); } set { ParticleSystem.SetSizeOverLifetimeSizeYScalar(system, value); } }
        public MinMaxCurve sizeZ
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetSizeOverLifetimeZCurve(system, ref value); return value; }
            set { ParticleSystem.SetSizeOverLifetimeZCurve(system, ref value); }
        }
        public float sizeZScalar { get { return ParticleSystem.GetSizeOverLifetimeSizeZScalar(system); } set { ParticleSystem.SetSizeOverLifetimeSizeZScalar(system, value); } }
        public bool separateAxes { get { return ParticleSystem.GetSizeOverLifetimeSeparateAxes(system); } set { ParticleSystem.SetSizeOverLifetimeSeparateAxes(system, value); } }
    }

    public partial struct ParticleSizeBySpeedModule
    {
        internal ParticleSystem system;
        internal ParticleSizeBySpeedModule(ParticleSystem system) { this.system = system; }

        public bool enabled { get { return ParticleSystem.GetSizeBySpeedEnabled(system); } set { ParticleSystem.SetSizeBySpeedEnabled(system, value); } }
        public MinMaxCurve sizeX
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetSizeBySpeedXCurve(system, ref value); return value; }
            set { ParticleSystem.SetSizeBySpeedXCurve(system, ref value); }
        }
        public float sizeXScalar { get { return ParticleSystem.GetSizeBySpeedSizeXScalar(system); } set { ParticleSystem.SetSizeBySpeedSizeXScalar(system, value); } }
        public MinMaxCurve sizeY
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetSizeBySpeedYCurve(system, ref value); return value; }
            set { ParticleSystem.SetSizeBySpeedYCurve(system, ref value); }
        }
        public float sizeYScalar { get { return ParticleSystem.GetSizeBySpeedSizeYScalar(system); } set { ParticleSystem.SetSizeBySpeedSizeYScalar(system, value); } }
        public MinMaxCurve sizeZ
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetSizeBySpeedZCurve(system, ref value); return value; }
            set { ParticleSystem.SetSizeBySpeedZCurve(system, ref value); }
        }
        public float sizeZScalar { get { return ParticleSystem.GetSizeBySpeedSizeZScalar(system); } set { ParticleSystem.SetSizeBySpeedSizeZScalar(system, value); } }
        public bool separateAxes { get { return ParticleSystem.GetSizeBySpeedSeparateAxes(system); } set { ParticleSystem.SetSizeBySpeedSeparateAxes(system, value); } }
        // The speeds (lower, upper) that map onto the curves from 0 to 1.
        public Vector2f speedRange
        {
            get { Vector2f value; ParticleSystem.GetSizeBySpeedSpeedRange(system, out value); return value; }
            set { ParticleSystem.SetSizeBySpeedSpeedRange(system, ref value); }
        }
    }

    public partial struct ParticleRotationOverLifetimeModule
    {
        internal ParticleSystem system;
        internal ParticleRotationOverLifetimeModule(ParticleSystem system) { this.system = system; }

        public bool enabled { get { return ParticleSystem.GetRotationOverLifetimeEnabled(system); } set { ParticleSystem.SetRotationOverLifetimeEnabled(system, value); } }
        public MinMaxCurve angularVelocityX
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetRotationOverLifetimeXCurve(system, ref value); return value; }
            set { ParticleSystem.SetRotationOverLifetimeXCurve(system, ref value); }
        }
        public float angularVelocityXScalar { get { return ParticleSystem.GetRotationOverLifetimeAngularVelocityXScalar(system); } set { ParticleSystem.SetRotationOverLifetimeAngularVelocityXScalar(system, value); } }
        public MinMaxCurve angularVelocityY
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetRotationOverLifetimeYCurve(system, ref value); return value; }
            set { ParticleSystem.SetRotationOverLifetimeYCurve(system, ref value); }
        }
        public float angularVelocityYScalar { get { return ParticleSystem.GetRotationOverLifetimeAngularVelocityYScalar(system); } set { ParticleSystem.SetRotationOverLifetimeAngularVelocityYScalar(system, value); } }
        public MinMaxCurve angularVelocityZ
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetRotationOverLifetimeZCurve(system, ref value); return value; }
            set { ParticleSystem.SetRotationOverLifetimeZCurve(system, ref value); }
        }
        public float angularVelocityZScalar { get { return ParticleSystem.GetRotationOverLifetimeAngularVelocityZScalar(system); } set { ParticleSystem.SetRotationOverLifetimeAngularVelocityZScalar(system, value); } }
        public bool separateAxes { get { return ParticleSystem.GetRotationOverLifetimeSeparateAxes(system); } set { ParticleSystem.SetRotationOverLifetimeSeparateAxes(system, value); } }
    }

    public partial struct ParticleRotationBySpeedModule
    {
        internal ParticleSystem system;
        internal ParticleRotationBySpeedModule(ParticleSystem system) { this.system = system; }

        public bool enabled { get { return ParticleSystem.GetRotationBySpeedEnabled(system); } set { ParticleSystem.SetRotationBySpeedEnabled(system, value); } }
        public MinMaxCurve angularVelocityX
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetRotationBySpeedXCurve(system, ref value); return value; }
            set { ParticleSystem.SetRotationBySpeedXCurve(system, ref value); }
        }
        public float angularVelocityXScalar { get { return ParticleSystem.GetRotationBySpeedAngularVelocityXScalar(system); } set { ParticleSystem.SetRotationBySpeedAngularVelocityXScalar(system, value); } }
        public MinMaxCurve angularVelocityY
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetRotationBySpeedYCurve(system, ref value); return value; }
            set { ParticleSystem.SetRotationBySpeedYCurve(system, ref value); }
        }
        public float angularVelocityYScalar { get { return ParticleSystem.GetRotationBySpeedAngularVelocityYScalar(system); } set { ParticleSystem.SetRotationBySpeedAngularVelocityYScalar(system, value); } }
        public MinMaxCurve angularVelocityZ
        {
            get { MinMaxCurve value = new MinMaxCurve(); ParticleSystem.GetRotationBySpeedZCurve(system, ref value); return value; }
            set { ParticleSystem.SetRotationBySpeedZCurve(system, ref value); }
        }
        public float angularVelocityZScalar { get { return ParticleSystem.GetRotationBySpeedAngularVelocityZScalar(system); } set { ParticleSystem.SetRotationBySpeedAngularVelocityZScalar(system, value); } }
        public bool separateAxes { get { return ParticleSystem.GetRotationBySpeedSeparateAxes(system); } set { ParticleSystem.SetRotationBySpeedSeparateAxes(system, value); } }
        // The speeds (lower, upper) that map onto the curves from 0 to 1.
        public Vector2f speedRange
        {
            get { Vector2f value; ParticleSystem.GetRotationBySpeedSpeedRange(system, out value); return value; }
            set { ParticleSystem.SetRotationBySpeedSpeedRange(system, ref value); }
        }
    }
}
