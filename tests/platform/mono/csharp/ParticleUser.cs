// The particle calls as a script reaches them: the internal calls the core assembly declares,
// and whole curves written and read back through the component's curve calls.
using System;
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
    }
}
