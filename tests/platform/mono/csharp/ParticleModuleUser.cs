// The module structs of the particle system as a script uses them: settings written and read
// back, whole curves beside their scalars, the bursts, and a destroyed system.
using System;
using System.Globalization;
using System.Text;
using Engine.Core;

namespace EngineTests.Particles
{
    public static class ParticleModuleCases
    {
        static string Text(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        static string Constants(MinMaxCurve curve)
        {
            return curve.mode + " " + Text(curve.minConstant) + " " + Text(curve.maxConstant);
        }

        // The main settings, the start values with their curves and the shape.
        public static string StartSettings(ParticleSystem system)
        {
            StringBuilder text = new StringBuilder();
            ParticleMainModule main = system.main;
            main.duration = 3;
            main.simulationSpeed = -1;
            main.looping = false;
            main.simulationSpace = 7;
            text.Append(Text(main.duration)).Append(' ').Append(Text(main.simulationSpeed)).Append(' ')
                .Append(main.looping).Append(' ').Append(main.simulationSpace);

            // A two-constants write keeps the larger constant as the scalar; a scalar write
            // scales both constants.
            ParticleInitialModule initial = system.initial;
            initial.startLifetime = new MinMaxCurve(2, 4);
            text.Append(" | ").Append(Text(initial.startLifetimeScalar));
            initial.startLifetimeScalar = 3;
            text.Append(' ').Append(Constants(initial.startLifetime));
            initial.startColor = new MinMaxGradient(new ColorRGBAf(1, 0.5f, 0, 1));
            ColorRGBAf color = initial.startColor.color;
            text.Append(" | ").Append(Text(color.r)).Append(' ').Append(Text(color.g));

            ParticleShapeModule shape = system.shape;
            shape.type = 99;
            shape.boxSize = new Vector3f(1, 2, 3);
            Vector3f box = shape.boxSize;
            text.Append(" | ").Append(shape.type).Append(' ').Append(Text(box.x)).Append(' ').Append(Text(box.z));

            // References read back as the objects written; none reads as null.
            Transform space = system.entity.transform;
            main.customSimulationSpace = space;
            text.Append(" | ").Append(main.customSimulationSpace == space);
            main.customSimulationSpace = null;
            shape.mesh = null;
            text.Append(' ').Append(main.customSimulationSpace == null).Append(' ').Append(shape.mesh == null);
            return text.ToString();
        }

        // Six bursts written with the whole array, then read into two.
        public static string Bursts(ParticleSystem system)
        {
            ParticleBurst[] written = new ParticleBurst[6];
            for (int i = 0; i < written.Length; ++i)
                written[i] = new ParticleBurst(i + 0.5f, (ushort)(10 + i), (ushort)(20 + i));
            written[0].minCount = 65535;
            ParticleEmissionModule emission = system.emission;
            emission.SetBursts(written);
            ParticleBurst[] read = new ParticleBurst[2];
            int count = emission.GetBursts(read);
            return emission.burstCount + " " + count + " " + Text(read[1].time) + " " + read[0].minCount + " " + read[1].maxCount;
        }

        // Values the modules do not know are stored as given.
        public static string MotionAndLook(ParticleSystem system)
        {
            ParticleNoiseModule noise = system.noise;
            noise.quality = 3;
            noise.damping = false;
            ParticleRotationOverLifetimeModule rotation = system.rotationOverLifetime;
            rotation.separateAxes = true;
            ParticleColorBySpeedModule colorBySpeed = system.colorBySpeed;
            colorBySpeed.speedRange = new Vector2f(5, -1);
            ParticleVelocityLimitModule limit = system.velocityLimit;
            limit.limitMagnitudeScalar = 2;
            return noise.quality + " " + noise.damping + " " + rotation.separateAxes + " " + Text(colorBySpeed.speedRange.x) +
                   " " + Text(colorBySpeed.speedRange.y) + " " + Text(limit.limitMagnitudeScalar);
        }

        static string Raised(Action action)
        {
            try {
                action();
                return "none";
            } catch (Exception exception) {
                return exception.GetType().Name + ": " + exception.Message;
            }
        }

        // Through a destroyed system: reads give nothing, writes and colour reads raise, the
        // bursts are left alone.
        public static string DestroyedSystem(ParticleSystem system)
        {
            string text = system.main.duration + " " + system.shape.enabled + " " + system.shape.boxSize.y;
            text += " | " + Raised(() => { ParticleShapeModule shape = system.shape; shape.radius = 2; });
            text += " | " + Raised(() => { MinMaxGradient color = system.colorOverLifetime.color; });
            text += " | " + Raised(() => system.emission.SetBursts(new ParticleBurst[1]));
            return text;
        }
    }
}
