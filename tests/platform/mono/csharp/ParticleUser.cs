// The particle calls as a script reaches them: the internal calls the core assembly declares,
// and whole curves written and read back through the component's curve calls.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Text;
using Engine.Core;

namespace EngineTests.Particles
{
    public static class ParticleBindingCases
    {
        // "Namespace.Class::Member" of every native call of the core assembly, one a line.
        public static string InternalCalls()
        {
            StringBuilder text = new StringBuilder();
            BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance |
                               BindingFlags.Static | BindingFlags.DeclaredOnly;
            foreach (Type type in typeof(EngineObject).Assembly.GetTypes()) {
                foreach (MethodInfo method in type.GetMethods(all)) {
                    if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                        text.Append(type.FullName.Replace('+', '/')).Append("::").Append(method.Name).Append('\n');
                }
            }
            return text.ToString();
        }

        static string Text(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

        // The component's curve calls are the module structs' own: a script reaches them as those do.
        static MinMaxCurve CurveCall(string name, ParticleSystem system, MinMaxCurve curve)
        {
            MethodInfo method = typeof(ParticleSystem).GetMethod(name, BindingFlags.NonPublic | BindingFlags.Static);
            object[] arguments = { system, curve };
            method.Invoke(null, arguments);
            return (MinMaxCurve)arguments[1];
        }

        static string Describe(MinMaxCurve curve)
        {
            string text = curve.mode + " " + Text(curve.scalar) + " " + Text(curve.minConstant) + " " + Text(curve.maxConstant);
            foreach (AnimationCurve part in new[] { curve.minCurve, curve.maxCurve }) {
                if (part == null) {
                    text += " null";
                    continue;
                }
                text += " [";
                foreach (Keyframe key in part.keys)
                    text += Text(key.time) + ":" + Text(key.value) + ";";
                text += "]";
            }
            return text;
        }

        // Two constants (1, 5) into the start lifetime, a curve without its curve into the rate
        // over time, and a two-curves write, each read back into a record holding markers.
        public static string CurveRoundTrips(ParticleSystem system)
        {
            MinMaxCurve marker = new MinMaxCurve(-1, -1);
            marker.scalar = -1;
            CurveCall("SetInitialStartLifetimeCurve", system, new MinMaxCurve(1, 5));
            string text = Describe(CurveCall("GetInitialStartLifetimeCurve", system, marker));
            CurveCall("SetEmissionRateOverTimeCurve", system, new MinMaxCurve(2.5f, null));
            text += " | " + Describe(CurveCall("GetEmissionRateOverTimeCurve", system, marker));
            AnimationCurve ramp = new AnimationCurve(new Keyframe(0, 0), new Keyframe(1, 2));
            CurveCall("SetForceXCurve", system, new MinMaxCurve(3, ramp, ramp));
            MinMaxCurve read = CurveCall("GetForceXCurve", system, marker);
            text += " | " + Describe(read) + " " + (read.maxCurve != ramp && read.minCurve != read.maxCurve);
            return text;
        }

        static string Describe(ColorRGBAf colour)
        {
            return Text(colour.r) + "," + Text(colour.g) + "," + Text(colour.b) + "," + Text(colour.a);
        }

        // Two colours (one out of range each way) and then a gradient written into the colour
        // over lifetime and read back: the colours clamped to bytes, the gradient a new object
        // with the keys written, the colours read with it left as the caller had them.
        public static string GradientRoundTrips(ParticleSystem system)
        {
            ParticleColorOverLifetimeModule colour = system.colorOverLifetime;
            colour.color = new MinMaxGradient(new ColorRGBAf(-0.5f, 0.2f, 1, 7), new ColorRGBAf(0, 0.5f, 1, 1));
            MinMaxGradient read = colour.color;
            string text = read.mode + " " + Describe(read.minColor) + " " + Describe(read.maxColor) + " " + (read.maxGradient == null);
            Gradient gradient = new Gradient();
            gradient.SetKeys(new[] { new GradientColorKey(new ColorRGBAf(1, 0, 0, 1), 0), new GradientColorKey(new ColorRGBAf(0, 1, 0, 1), 0.5f),
                                     new GradientColorKey(new ColorRGBAf(0, 0, 1, 1), 1) },
                             new[] { new GradientAlphaKey(1, 0), new GradientAlphaKey(0, 1) });
            colour.color = new MinMaxGradient(gradient);
            read = colour.color;
            text += " | " + read.mode + " " + (read.maxGradient != gradient) + " " + read.maxGradient.colorKeys.Length + " " +
                    Describe(read.maxGradient.Evaluate(0.5f));
            return text;
        }

        // A null component: the curve calls raise the null-reference exception with the message.
        public static string NullComponent()
        {
            try {
                CurveCall("GetForceXCurve", null, new MinMaxCurve(0));
                return "no exception";
            } catch (TargetInvocationException wrapped) {
                return wrapped.InnerException.GetType().Name + ": " + wrapped.InnerException.Message;
            }
        }
    
        static string Raise(Action action)
        {
            try {
                action();
                return "none";
            } catch (Exception exception) {
                return exception.GetType().Name + ": " + exception.Message;
            }
        }

        // The largest count a script can ask for is cut to the maximum particle count.
        public static string EmitTheLargestCount(ParticleSystem system)
        {
            system.maxParticles = 30;
            ParticleEmitParams parameters = new ParticleEmitParams();
            parameters.startLifetime = 5;
            parameters.startSize = 0.5f;
            system.Emit(parameters, int.MaxValue);
            int afterLargest = system.particleCount;
            system.Emit(parameters, 0);
            system.Emit(parameters, -7);
            return afterLargest + " " + system.particleCount;
        }

        // Particles into arrays of their own length, custom data through lists the engine grows,
        // and the refusals of a stream outside 0 and 1 and of a null list.
        public static string ParticlesArraysAndLists(ParticleSystem system)
        {
            Particle[] particles = new Particle[10];
            for (int i = 0; i < 4; ++i) {
                particles[i].position = new Vector3f(i, 0, 0);
                particles[i].startLifetime = 5;
                particles[i].remainingLifetime = 9;
                particles[i].startSize = 1;
            }
            system.SetParticles(particles, 4);
            Particle[] two = new Particle[2];
            string text = system.particleCount + " " + system.GetParticles(new Particle[10]) + " " + system.GetParticles(two) +
                          " " + Text(two[1].position.x) + " " + Text(two[1].remainingLifetime);
            List<Vector4f> data = new List<Vector4f> { new Vector4f(1, 2, 3, 4) };
            system.SetCustomParticleData(data, 1);
            List<Vector4f> read = new List<Vector4f>();
            text += " | " + system.GetCustomParticleData(read, 1) + " " + read.Count + " " + Text(read[0].w) + " " + Text(read[3].x);
            text += " | " + Raise(() => system.GetCustomParticleData(read, 2));
            text += " | " + Raise(() => system.GetCustomParticleData(null, 0));
            List<ParticleCollisionEvent> events = new List<ParticleCollisionEvent> { new ParticleCollisionEvent() };
            text += " | " + system.GetCollisionEvents(system, events) + " " + events.Count + " " + system.collisionEventCount;
            text += " | " + Raise(() => system.GetCollisionEvents(system, (List<ParticleCollisionEvent>)null));
            text += " | " + Raise(() => system.SetTriggerParticles(ParticleSystem.TriggerEventType.Enter, new List<Particle>(), -1, 1));
            return text;
        }
    }
}

namespace EngineTests.Particles
{
    // A script that builds a particle scene on its first update (a cone shape, a colour gradient,
    // a collision plane with events, a burst, play and 50 particles emitted with values) and on
    // its 31st reads what 30 frames made of it into journal: the particle count, the bits of the
    // sum of the heights, the plane's events and all events, and the first particle's colour.
    public class ParticleSceneDriver : ScriptBehaviour
    {
        static string journal = "";
        static ParticleSystem target;
        static Transform plane;
        int frame;

        public static void SetTarget(ParticleSystem system, Transform collisionPlane)
        {
            target = system;
            plane = collisionPlane;
        }

        public static string Journal() { return journal; }

        void Update()
        {
            ++frame;
            if (frame == 1)
                Build(target);
            else if (frame == 31)
                journal = Read(target);
        }

        static void Build(ParticleSystem system)
        {
            system.randomSeed = 1234;
            system.maxParticles = 200;
            system.startLifetime = 10;
            system.startSpeed = 3;
            system.gravityModifier = 1;
            ParticleShapeModule shape = system.shape;
            shape.enabled = true;
            shape.type = 4;
            shape.angle = 25;
            shape.radius = 0.5f;
            Gradient gradient = new Gradient();
            gradient.SetKeys(new[] { new GradientColorKey(new ColorRGBAf(1, 0, 0, 1), 0), new GradientColorKey(new ColorRGBAf(0, 0, 1, 1), 1) },
                             new[] { new GradientAlphaKey(1, 0), new GradientAlphaKey(0.5f, 1) });
            ParticleColorOverLifetimeModule colour = system.colorOverLifetime;
            colour.enabled = true;
            colour.color = new MinMaxGradient(gradient);
            ParticleCollisionModule collision = system.collision;
            collision.enabled = true;
            collision.type = 0;
            collision.SetPlane(0, plane);
            collision.sendCollisionEvents = true;
            system.emission.SetBursts(new[] { new ParticleBurst(0, 5) });
            system.Play();
            ParticleEmitParams parameters = new ParticleEmitParams();
            parameters.startSize = 0.25f;
            parameters.startLifetime = 8;
            system.Emit(parameters, 50);
        }

        static string Read(ParticleSystem system)
        {
            Particle[] particles = new Particle[system.particleCount];
            int count = system.GetParticles(particles);
            float heights = 0;
            for (int i = 0; i < count; ++i)
                heights += particles[i].position.y;
            List<ParticleCollisionEvent> events = new List<ParticleCollisionEvent>();
            int onPlane = system.GetCollisionEvents(plane, events);
            ColorRGBA32 colour = count > 0 ? system.GetCurrentColor(ref particles[0]) : new ColorRGBA32();
            return count + " " + BitConverter.ToInt32(BitConverter.GetBytes(heights), 0) + " " + onPlane + " " + events.Count +
                   " " + colour.r + "," + colour.g + "," + colour.b + "," + colour.a;
        }
    }
}

