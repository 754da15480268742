// The records particle scripts pass whole: a curve setting, a colour setting, one particle, the
// values of an emission and one collision of a particle. The engine reads and writes them in
// place and checks their layouts against its own when this assembly loads, so a field is never
// added, removed or reordered here without the engine's record changing with it.
using System.Runtime.InteropServices;

namespace Engine.Core
{
    // A numeric particle setting: a constant (mode 0), a curve times the multiplier (1), a random
    // value between two curves (2) or between two constants (3).
    [StructLayout(LayoutKind.Sequential)]
    public struct MinMaxCurve
    {
        public int mode;
        public float scalar;
        public AnimationCurve minCurve;
        public AnimationCurve maxCurve;
        public float minConstant;
        public float maxConstant;

        public MinMaxCurve(float constant)
        {
            mode = 0; scalar = 1; minCurve = null; maxCurve = null; minConstant = 0; maxConstant = constant;
        }

        public MinMaxCurve(float multiplier, AnimationCurve curve)
        {
            mode = 1; scalar = multiplier; minCurve = null; maxCurve = curve; minConstant = 0; maxConstant = 0;
        }

        public MinMaxCurve(float multiplier, AnimationCurve min, AnimationCurve max)
        {
            mode = 2; scalar = multiplier; minCurve = min; maxCurve = max; minConstant = 0; maxConstant = 0;
        }

        public MinMaxCurve(float min, float max)
        {
            mode = 3; scalar = 1; minCurve = null; maxCurve = null; minConstant = min; maxConstant = max;
        }

        public float constant { get { return maxConstant; } set { maxConstant = value; } }
        public AnimationCurve curve { get { return maxCurve; } set { maxCurve = value; } }
    }

    // A colour particle setting: one colour (mode 0), a gradient (1), a random blend of two
    // colours (2) or of two gradients (3), or a random colour of the gradient (4).
    [StructLayout(LayoutKind.Sequential)]
    public struct MinMaxGradient
    {
        public int mode;
        public Gradient minGradient;
        public Gradient maxGradient;
        public ColorRGBAf minColor;
        public ColorRGBAf maxColor;

        public MinMaxGradient(ColorRGBAf color)
        {
            mode = 0; minGradient = null; maxGradient = null; minColor = color; maxColor = color;
        }

        public MinMaxGradient(Gradient gradient)
        {
            mode = 1; minGradient = null; maxGradient = gradient; minColor = new ColorRGBAf(1, 1, 1, 1); maxColor = minColor;
        }

        public MinMaxGradient(ColorRGBAf min, ColorRGBAf max)
        {
            mode = 2; minGradient = null; maxGradient = null; minColor = min; maxColor = max;
        }

        public MinMaxGradient(Gradient min, Gradient max)
        {
            mode = 3; minGradient = min; maxGradient = max; minColor = new ColorRGBAf(1, 1, 1, 1); maxColor = minColor;
        }

        public ColorRGBAf color { get { return maxColor; } set { maxColor = value; } }
        public Gradient gradient { get { return maxGradient; } set { maxGradient = value; } }
    }

    // One particle as the engine copies it out and back: thirty 32-bit words.
    [StructLayout(LayoutKind.Sequential)]
    public struct Particle
    {
        public Vector3f position;
        public Vector3f velocity;
        public Vector3f animatedVelocity;
        public Vector3f emitterVelocity;
        public Vector3f axisOfRotation;
        public Vector3f rotation3D;
        public Vector3f angularVelocity3D;
        public Vector3f startSize3D;
        public ColorRGBA32 startColor;
        public uint randomSeed;
        public float remainingLifetime;
        public float startLifetime;
        public float subEmitterValue0;
        public float subEmitterValue1;

        // The size of every axis, read as x.
        public float startSize
        {
            get { return startSize3D.x; }
            set { startSize3D = new Vector3f(value, value, value); }
        }
    }

    // The values of an emission: a particle, and one flag per group of its values that the
    // script supplies (the others come from the system's settings). With positionSupplied the
    // shape module still places the particle when shapeAppliedToPosition is set.
    [StructLayout(LayoutKind.Sequential)]
    public struct ParticleEmitParams
    {
        public Particle particle;
        public bool positionSupplied;
        public bool velocitySupplied;
        public bool axisOfRotationSupplied;
        public bool rotationSupplied;
        public bool angularVelocitySupplied;
        public bool startSizeSupplied;
        public bool startColorSupplied;
        public bool randomSeedSupplied;
        public bool startLifetimeSupplied;
        public bool shapeAppliedToPosition;

        public Vector3f position { get { return particle.position; } set { particle.position = value; positionSupplied = true; } }
        public Vector3f velocity { get { return particle.velocity; } set { particle.velocity = value; velocitySupplied = true; } }
        public float startSize
        {
            get { return particle.startSize3D.x; }
            set { particle.startSize = value; startSizeSupplied = true; }
        }
        public ColorRGBA32 startColor { get { return particle.startColor; } set { particle.startColor = value; startColorSupplied = true; } }
        public float startLifetime
        {
            get { return particle.startLifetime; }
            set { particle.startLifetime = value; particle.remainingLifetime = value; startLifetimeSupplied = true; }
        }
        public uint randomSeed { get { return particle.randomSeed; } set { particle.randomSeed = value; randomSeedSupplied = true; } }
    }

    // One collision of a particle with a collider, which ParticleSystem.ColliderFromInstanceId
    // turns into the collider while it exists.
    [StructLayout(LayoutKind.Sequential)]
    public struct ParticleCollisionEvent
    {
        public Vector3f intersection;
        public Vector3f normal;
        public Vector3f velocity;
        public int colliderInstanceId;
    }
}
