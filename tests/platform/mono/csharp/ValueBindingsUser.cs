// The random, maths, curve and level-of-detail calls as scripts make them; each case answers a
// text the test compares, or the exception kinds and messages it raised.
using System;
using System.Reflection;
using Engine.Core;

namespace EngineTests.ValueBindings
{
    public static class ValueCases
    {
        static string Words(RandomState s) { return s.x + "," + s.y + "," + s.z + "," + s.w; }

        // The seed's words, three draws' newest words, the seed after a draw, and a refused zero state.
        public static string RandomSequence()
        {
            Engine.Core.Random.seed = 0;
            string text = Words(Engine.Core.Random.state);
            for (int i = 0; i < 3; ++i) {
                Engine.Core.Random.Range(0, 1);
                text += "|" + Engine.Core.Random.state.w;
            }
            text += "|" + Engine.Core.Random.seed;
            RandomState before = Engine.Core.Random.state;
            Engine.Core.Random.state = new RandomState();
            text += "|" + (Words(Engine.Core.Random.state) == Words(before) ? "kept" : "replaced");
            Engine.Core.Random.seed = 42;
            float t = Engine.Core.Random.value;
            Engine.Core.Random.seed = 42;
            text += "|" + (Engine.Core.Random.Range(0.0f, 1.0f) == 1.0f - t ? "mirrored" : "not mirrored");
            Quaternionf q = Engine.Core.Random.rotationUniform;
            return text + "|" + (q.w >= 0 ? "w>=0" : "w<0");
        }

        static string Bits(float f) { return BitConverter.ToInt32(BitConverter.GetBytes(f), 0).ToString("x"); }

        public static string MathsRecords()
        {
            Matrix4x4f singular = new Matrix4x4f();
            singular.e00 = 1; singular.e01 = 1; singular.e10 = 1; singular.e11 = 1;
            Matrix4x4f inverse = Engine.Core.Maths.Inverse(singular);
            Matrix4x4f ignored;
            string text = (inverse.e00 == 0 && inverse.e11 == 0 && inverse.e33 == 0 ? "zeros" : "not zeros") + "," +
                          Engine.Core.Maths.Invert(singular, out ignored);
            Matrix4x4f scale = Matrix4x4f.Identity;
            scale.e00 = 4;
            text += "," + Engine.Core.Maths.Inverse(scale).e00 + "," + Engine.Core.Maths.Determinant(scale);
            Quaternionf q = Engine.Core.Maths.Inverse(new Quaternionf(0, 1, 0, 0));
            text += "|" + Bits(q.x) + "," + Bits(q.y) + "," + Bits(q.z) + "," + Bits(q.w);
            Quaternionf look = QuaternionMaths.LookRotation(new Vector3f(0, 0, 0), new Vector3f(0, 1, 0));
            text += "|" + look.x + "," + look.y + "," + look.z + "," + look.w;
            float angle;
            Vector3f axis;
            QuaternionMaths.ToAngleAxis(Quaternionf.Identity, out angle, out axis);
            text += "|" + angle + "," + axis.x + "," + axis.y + "," + axis.z;
            return text + "|" + Engine.Core.Maths.ClosestPowerOfTwo(6) + "," + QuaternionMaths.IsPowerOfTwo(0);
        }

        static string Times(Keyframe[] keys)
        {
            string text = keys.Length + ":";
            foreach (Keyframe key in keys)
                text += " " + key.time;
            return text;
        }

        static string Raised(Action call)
        {
            try {
                call();
                return "none";
            } catch (Exception e) {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        public static string CurveKeys()
        {
            AnimationCurve curve = new AnimationCurve(new Keyframe(3, 3), new Keyframe(1, 1), new Keyframe(2, float.NaN),
                                                      new Keyframe(2, 2));
            string text = Times(curve.keys) + "|" + Times(new AnimationCurve().keys);
            text += "|" + curve.AddKey(new Keyframe(1, 9)) + "," + curve.length;
            curve.preWrapMode = (CurveWrapMode)1;
            text += "|" + (int)curve.preWrapMode;
            // A curve whose record was released, as after its finaliser ran.
            AnimationCurve cleared = new AnimationCurve();
            FieldInfo pointer = typeof(AnimationCurve).GetField("nativePointer", BindingFlags.NonPublic | BindingFlags.Instance);
            IntPtr record = (IntPtr)pointer.GetValue(cleared);
            pointer.SetValue(cleared, IntPtr.Zero);
            MethodInfo destroy = typeof(AnimationCurve).GetMethod("Destroy", BindingFlags.NonPublic | BindingFlags.Static);
            destroy.Invoke(null, new object[] { record });
            destroy.Invoke(null, new object[] { IntPtr.Zero });
            text += "|" + Raised(() => cleared.RemoveKey(-1));
            text += "|" + Raised(() => cleared.RemoveKey(0));
            return text + "|" + Raised(() => curve.RemoveKey(5)) + "|" + curve.length;
        }

        // The levels a group reads back after setting three, the middle one with a null renderer.
        public static string LodLevels(LODGroup group, Renderer renderer)
        {
            group.SetLods(new LOD[] {
                new LOD(1.5f, new Renderer[] { renderer }),
                new LOD(0.3f, new Renderer[] { null, renderer }),
                new LOD(0.1f, null),
            });
            string text = "";
            foreach (LOD level in group.GetLods()) {
                text += level.screenRelativeTransitionHeight + ":";
                foreach (Renderer r in level.renderers)
                    text += ReferenceEquals(r, null) ? "null " : (ReferenceEquals(r, renderer) ? "same " : "other ");
                text += "|";
            }
            return text + Raised(() => LODGroup.crossFadeAnimationDuration = 0);
        }
    }
}
