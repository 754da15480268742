// The user assembly of the core value types and native-backed classes on Mono: each value type
// made with distinct values, for the engine to compare with its own record byte for byte, and
// the native-backed objects made and changed the way scripts do it.
using System;
using Engine.Core;

namespace EngineTests.CoreTypes
{
    public static class ValueTypeSamples
    {
        // Boxed values; the cases compare each with the engine record of the same values.
        public static object MakeVector2f() { return new Vector2f(1, 2); }
        public static object MakeVector3f() { return new Vector3f(1, 2, 3); }
        public static object MakeVector4f() { return new Vector4f(1, 2, 3, 4); }
        public static object MakeQuaternionf() { return new Quaternionf(1, 2, 3, 4); }
        public static object MakeRectf() { return new Rectf(1, 2, 3, 4); }
        public static object MakeAABB() { return new AABB(new Vector3f(1, 2, 3), new Vector3f(4, 5, 6)); }
        public static object MakeColorRGBAf() { return new ColorRGBAf(1, 2, 3, 4); }
        public static object MakeColorRGBA32() { return new ColorRGBA32(1, 2, 3, 4); }
        public static object MakeLayerMask() { return new LayerMask(0x80000001u); }

        // Element (row, column) holds row * 10 + column.
        public static object MakeMatrix4x4f()
        {
            Matrix4x4f m = new Matrix4x4f();
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    m[row, column] = row * 10 + column;
            return m;
        }
    }

    public static class NativeBackedCalls
    {
        public static AnimationCurve MakeCurve()
        {
            AnimationCurve curve = new AnimationCurve();
            curve.AddKey(new Keyframe(0, 1, 0.5f, -0.5f));
            curve.AddKey(2, 3);
            curve.AddKey(1, 2);
            curve.preWrapMode = CurveWrapMode.PingPong;
            curve.postWrapMode = CurveWrapMode.Repeat;
            return curve;
        }

        // The keys and wrap modes as scripts read them back.
        public static string DescribeCurve(AnimationCurve curve)
        {
            string text = curve.length + ":";
            for (int i = 0; i < curve.length; ++i)
                text += " " + curve[i].time + "=" + curve[i].value;
            return text + " " + curve.preWrapMode + "/" + curve.postWrapMode;
        }

        // The second key of the same time is refused.
        public static int AddKeyTwice()
        {
            AnimationCurve curve = new AnimationCurve();
            curve.AddKey(1, 1);
            return curve.AddKey(1, 5);
        }

        public static Gradient MakeGradient()
        {
            Gradient gradient = new Gradient();
            gradient.colorKeys = new GradientColorKey[] {
                new GradientColorKey(new ColorRGBAf(0, 0, 1, 1), 1),
                new GradientColorKey(new ColorRGBAf(1, 0, 0, 1), 0),
                new GradientColorKey(new ColorRGBAf(0, 1, 0, 1), 0.5f),
            };
            gradient.alphaKeys = new GradientAlphaKey[] { new GradientAlphaKey(1, 0), new GradientAlphaKey(0, 1) };
            return gradient;
        }

        // The keys as scripts read them back, the colours and alphas in whole bytes and the times
        // in the engine's 1/65535 steps.
        public static string DescribeGradient(Gradient gradient)
        {
            string text = "";
            foreach (GradientColorKey key in gradient.colorKeys)
                text += (int)(key.color.r * 255 + 0.5f) + "," + (int)(key.color.g * 255 + 0.5f) + "," +
                        (int)(key.color.b * 255 + 0.5f) + "@" + Steps(key.time) + " ";
            text += "|";
            foreach (GradientAlphaKey key in gradient.alphaKeys)
                text += " " + (int)(key.alpha * 255 + 0.5f) + "@" + Steps(key.time);
            return text;
        }

        private static int Steps(float time) { return (int)(time * 65535 + 0.5f); }

        public static EdgeInsets MakeInsets() { return new EdgeInsets(1, -2, 3, 4); }

        public static string DescribeInsets(EdgeInsets insets)
        {
            return insets.left + " " + insets.right + " " + insets.top + " " + insets.bottom;
        }

        // The exception a bad call raises, by its class name, with its message.
        public static string BadCalls()
        {
            string text = "";
            try { Keyframe key = new AnimationCurve()[0]; text += key.time; }
            catch (Exception e) { text += e.GetType().Name + ": " + e.Message + "\n"; }
            try { new Gradient().colorKeys = null; }
            catch (Exception e) { text += e.GetType().Name + "\n"; }
            try { new Gradient().alphaKeys = new GradientAlphaKey[0]; text += "empty alpha keys taken\n"; }
            catch (Exception e) { text += e.GetType().Name + ": " + e.Message + "\n"; }
            return text;
        }

        // Objects nothing holds; the finalisers free their records.
        public static void MakeGarbage(int count)
        {
            for (int i = 0; i < count; ++i) {
                new AnimationCurve().AddKey(i, i);
                new Gradient();
                new EdgeInsets(i, i, i, i);
            }
        }

        public static void CollectAll()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
    }
}
