// The user assembly of the script field cases on Mono: classes whose serializable fields the
// engine writes and reads, each able to fill itself with known values and to describe every
// field it holds as one text, so that two objects compare field by field in one string.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Runtime.CompilerServices;
using System.Text;
using Engine.Core;

namespace EngineTests.Fields
{
    public enum Mood { Calm = 0, Eager = 3, Wild = 70000 }

    public enum Tiny : byte { Low = 1, High = 200 }

    [Serializable]
    public struct Inner
    {
        public short level;
        public float ratio;
    }

    // A struct inside a struct: its fields lie two object headers before their boxed offsets.
    [Serializable]
    public struct Pair
    {
        public int first;
        public Inner inner;
        public byte last;
    }

    [Serializable]
    public class Leaf
    {
        public string title;
        public long stamp;
        public Component owner;
    }

    static class Text
    {
        public static string Of(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        public static string Of(double value) { return value.ToString("R", CultureInfo.InvariantCulture); }
        public static string Of(string value) { return value == null ? "null" : "'" + value + "'"; }
        public static string Of(Inner value) { return "{" + value.level + " " + Of(value.ratio) + "}"; }
        public static string Of(Pair value) { return "{" + value.first + " " + Of(value.inner) + " " + value.last + "}"; }
        public static string Of(Leaf value)
        {
            return value == null ? "null" : "{" + Of(value.title) + " " + value.stamp + " " + Of((object)value.owner) + "}";
        }
        public static string Of(Vector3f value) { return "(" + Of(value.x) + " " + Of(value.y) + " " + Of(value.z) + ")"; }
        public static string Of(ColorRGBA32 value) { return "(" + value.r + " " + value.g + " " + value.b + " " + value.a + ")"; }
        public static string Of(ColorRGBAf value)
        {
            return "(" + Of(value.r) + " " + Of(value.g) + " " + Of(value.b) + " " + Of(value.a) + ")";
        }
        public static string Of(Keyframe key)
        {
            return Of(key.time) + ":" + Of(key.value) + "/" + Of(key.inSlope) + "/" + Of(key.outSlope);
        }
        public static string Of(AnimationCurve curve)
        {
            if (curve == null)
                return "null";
            var keys = new Keyframe[curve.length];
            for (int i = 0; i < keys.Length; ++i)
                keys[i] = curve[i];
            return "{" + List(keys, Of) + " " + curve.preWrapMode + " " + curve.postWrapMode + "}";
        }
        public static string Of(Gradient gradient)
        {
            if (gradient == null)
                return "null";
            return "{" + List(gradient.colorKeys, k => Of(k.color) + "@" + Of(k.time)) + " " +
                   List(gradient.alphaKeys, k => Of(k.alpha) + "@" + Of(k.time)) + "}";
        }
        public static string Of(EdgeInsets insets)
        {
            return insets == null ? "null" : "{" + insets.left + " " + insets.right + " " + insets.top + " " + insets.bottom + "}";
        }

        public static AnimationCurve MakeCurve(float scale)
        {
            var curve = new AnimationCurve();
            curve.AddKey(new Keyframe(0, scale, 0.5f, -0.5f));
            curve.AddKey(2, 3 * scale);
            curve.preWrapMode = CurveWrapMode.PingPong;
            curve.postWrapMode = CurveWrapMode.Clamp;
            return curve;
        }

        public static Gradient MakeGradient()
        {
            var gradient = new Gradient();
            gradient.colorKeys = new[] {
                new GradientColorKey(new ColorRGBAf(1, 0, 0, 1), 0), new GradientColorKey(new ColorRGBAf(0, 0.5f, 1, 1), 0.25f),
                new GradientColorKey(new ColorRGBAf(0, 1, 0, 1), 1) };
            gradient.alphaKeys = new[] { new GradientAlphaKey(1, 0), new GradientAlphaKey(0.2f, 1) };
            return gradient;
        }

        public static string Of(object value)
        {
            return ReferenceEquals(value, null) ? "null" : "#" + RuntimeHelpers.GetHashCode(value);
        }

        public static string List<T>(IList<T> values, Func<T, string> each)
        {
            if (values == null)
                return "null";
            var text = new StringBuilder("[");
            for (int i = 0; i < values.Count; ++i)
                text.Append(i == 0 ? "" : ",").Append(each(values[i]));
            return text.Append("]").ToString();
        }
    }

    // One field of every kind the engine stores.
    public class Everything
    {
        public Mood mood;
        public Tiny tiny;
        public bool flag;
        public char letter;
        public sbyte small;
        public short half;
        public ushort unsignedHalf;
        public int whole;
        public uint unsignedWhole;
        public long wide;
        public ulong unsignedWide;
        public float ratio;
        public double precise;
        public string text;
        public List<int> numbers;
        public Pair pair;
        public Leaf leaf;
        public Component target;
        public int[] ints;
        public byte[] bytes;
        public bool[] flags;
        public string[] words;
        public List<Leaf> leaves;
        public Pair[] pairs;
        public Component[] targets;
        public Vector3f position;
        public Vector3f[] points;
        public List<ColorRGBA32> tints;
        public AnimationCurve curve;
        public Gradient gradient;
        public EdgeInsets insets;
        public AnimationCurve[] curves;

        public void Fill(Component other)
        {
            mood = Mood.Wild;
            tiny = Tiny.High;
            flag = true;
            letter = 'Q';
            small = -7;
            half = -1234;
            unsignedHalf = 60000;
            whole = -123456789;
            unsignedWhole = 4000000000;
            wide = -1234567890123456789;
            unsignedWide = 18000000000000000000;
            ratio = 0.1f;
            precise = Math.PI;
            text = "héllo";
            numbers = new List<int>(8) { 4, 5, 6 };
            pair = new Pair { first = 11, inner = new Inner { level = -3, ratio = 2.5f }, last = 250 };
            leaf = new Leaf { title = "leaf", stamp = 1L << 40, owner = other };
            target = other;
            ints = new[] { 1, -2, 3 };
            bytes = new byte[] { 1, 2, 3, 4, 5 };
            flags = new[] { true, false, true };
            words = new[] { "a", "", "three" };
            leaves = new List<Leaf> { new Leaf { title = "first", stamp = 1 }, new Leaf { title = "second", stamp = 2, owner = other } };
            pairs = new[] { new Pair { first = 1, last = 2 }, new Pair { first = 3, inner = new Inner { level = 4 } } };
            targets = new[] { other, null, other };
            position = new Vector3f(1, -2, 3.5f);
            points = new[] { new Vector3f(0, 1, 2), new Vector3f(-1, -2, -3) };
            tints = new List<ColorRGBA32> { new ColorRGBA32(1, 2, 3, 4), new ColorRGBA32(250, 0, 128, 255) };
            curve = Text.MakeCurve(1);
            gradient = Text.MakeGradient();
            insets = new EdgeInsets(1, -2, 3, 40);
            curves = new[] { Text.MakeCurve(2), Text.MakeCurve(-4) };
        }

        public string Describe()
        {
            return "mood=" + mood + " tiny=" + tiny + " flag=" + flag + " letter=" + (int)letter + " small=" + small +
                   " half=" + half + " unsignedHalf=" + unsignedHalf + " whole=" + whole +
                   " unsignedWhole=" + unsignedWhole + " wide=" + wide + " unsignedWide=" + unsignedWide +
                   " ratio=" + Text.Of(ratio) + " precise=" + Text.Of(precise) + " text=" + Text.Of(text) +
                   " numbers=" + Text.List(numbers, v => v.ToString()) + " pair=" + Text.Of(pair) +
                   " leaf=" + Text.Of(leaf) + " target=" + Text.Of((object)target) +
                   " ints=" + Text.List(ints, v => v.ToString()) + " bytes=" + Text.List(bytes, v => v.ToString()) +
                   " flags=" + Text.List(flags, v => v.ToString()) + " words=" + Text.List(words, Text.Of) +
                   " leaves=" + Text.List(leaves, Text.Of) + " pairs=" + Text.List(pairs, Text.Of) +
                   " targets=" + Text.List(targets, v => Text.Of((object)v)) + " position=" + Text.Of(position) +
                   " points=" + Text.List(points, Text.Of) + " tints=" + Text.List(tints, Text.Of) +
                   " curve=" + Text.Of(curve) + " gradient=" + Text.Of(gradient) + " insets=" + Text.Of(insets) +
                   " curves=" + Text.List(curves, Text.Of);
        }
    }

    // The class of the byte-swapped fixture.
    public class Small
    {
        public int count;
        public short level;
        public bool on;
        public float ratio;
        public double weight;
        public string name;
        public short[] shorts;
        public byte[] raw;
        public Inner inner;
        public Vector3f position;
        public ColorRGBA32 tint;
        public LayerMask mask;
        public AnimationCurve curve;
        public List<int> list;
        public Leaf leaf;
        public string[] words;
        public Gradient gradient;
        public Pair[] pairs;
        public List<Leaf> leaves;

        public void Fill(Component other)
        {
            count = 0x01020304;
            level = -2;
            on = true;
            ratio = 1.5f;
            weight = -0.25;
            name = "abc";
            shorts = new short[] { 0x0102, -1, 7 };
            raw = new byte[] { 9, 8 };
            inner = new Inner { level = 0x0A0B, ratio = -3.0f };
            position = new Vector3f(0.5f, -8, 1e10f);
            tint = new ColorRGBA32(1, 2, 3, 4);
            mask = new LayerMask(0x00010203);
            curve = new AnimationCurve();
            curve.AddKey(new Keyframe(1, -1, 0.25f, 4));
            list = new List<int> { 5, -6 };
            leaf = new Leaf { title = "t", stamp = 0x0102030405060708, owner = other };
            words = new[] { "hi", "" };
            gradient = new Gradient();
            pairs = new[] { new Pair { first = 1, inner = new Inner { level = 2, ratio = 3 }, last = 4 },
                            new Pair { first = -1, inner = new Inner { level = -2, ratio = -3 }, last = 255 } };
            leaves = new List<Leaf> { new Leaf { title = "u", stamp = -1 } };
        }

        public string Describe()
        {
            return "count=" + count + " level=" + level + " on=" + on + " ratio=" + Text.Of(ratio) +
                   " weight=" + Text.Of(weight) + " name=" + Text.Of(name) +
                   " shorts=" + Text.List(shorts, v => v.ToString()) + " raw=" + Text.List(raw, v => v.ToString()) +
                   " inner=" + Text.Of(inner) + " position=" + Text.Of(position) + " tint=" + Text.Of(tint) +
                   " mask=" + mask.bits + " curve=" + Text.Of(curve) + " list=" + Text.List(list, v => v.ToString()) +
                   " leaf=" + Text.Of(leaf) + " words=" + Text.List(words, Text.Of) + " gradient=" + Text.Of(gradient) +
                   " pairs=" + Text.List(pairs, Text.Of) + " leaves=" + Text.List(leaves, Text.Of);
        }
    }

    // The by-name pair: StoredShape is what an older version wrote; ReadShape renamed oldSpeed to
    // speed (a registered alias), added extra, which the stored tree lacks, and widened two
    // fields of 16-bit integers to 32 bits.
    public class StoredShape
    {
        public int count;
        public float oldSpeed;
        public string label;
        public Pair pair;
        public List<int> numbers;
        public short widened;
        public short[] values;
        public Vector3f position;
        public AnimationCurve curve;

        public void Fill()
        {
            position = new Vector3f(1, 2, 3);
            curve = Text.MakeCurve(1);
            count = 12;
            widened = -300;
            values = new short[] { -1, 2, 32767 };
            oldSpeed = 2.5f;
            label = "kept";
            pair = new Pair { first = 5, inner = new Inner { level = -6, ratio = 0.5f }, last = 9 };
            numbers = new List<int> { 7, 8 };
        }
    }

    public class ReadShape
    {
        public int count;
        public float speed;
        public int extra = 7;
        public string label;
        public Pair pair;
        public List<int> numbers;
        public int widened;
        public int[] values;
        public Vector3f position;
        public AnimationCurve curve;

        public string Describe()
        {
            return "count=" + count + " speed=" + Text.Of(speed) + " extra=" + extra + " label=" + Text.Of(label) +
                   " pair=" + Text.Of(pair) + " numbers=" + Text.List(numbers, v => v.ToString()) +
                   " widened=" + widened + " values=" + Text.List(values, v => v.ToString()) +
                   " position=" + Text.Of(position) + " curve=" + Text.Of(curve);
        }
    }

    // The class whose field tree and bytes the tests compare with a native class of the same
    // fields.
    public class Mirror
    {
        public int count;
        public bool flag;
        public char letter;
        public short half;
        public float ratio;
        public string label;
        public Inner inner;
        public Component target;
        public int[] ints;
        public List<int> list;
        public string[] words;
        public Vector3f position;
        public LayerMask mask;
        public Vector3f[] points;
        public AnimationCurve curve;
        public Gradient gradient;

        public void Fill(Component other)
        {
            count = -5;
            flag = true;
            letter = 'A';
            half = 300;
            ratio = 0.75f;
            label = "mirror";
            inner = new Inner { level = 2, ratio = -1.25f };
            target = other;
            ints = new[] { 1, 2, 3 };
            list = new List<int> { 10, 20, 30, 40 };
            words = new[] { "x", "", "yz" };
            position = new Vector3f(1, 2, 3);
            mask = new LayerMask(0x80000001);
            points = new[] { new Vector3f(4, 5, 6) };
            curve = Text.MakeCurve(1);
            gradient = Text.MakeGradient();
        }
    }
}
