// A small user assembly for the tests of the Mono adapter. Line numbers are checked by the tests:
// keep the throw of Fail on line 12 and the call of CallNativeWhere on line 54.
using System;
using System.Runtime.CompilerServices;

namespace EngineTests
{
    public static class Calls
    {
        public static void Fail(string message)
        {
            throw new InvalidOperationException(message);
        }

        public static int Add(int a, int b) { return a + b; }

        public static string Echo(string text) { return text; }

        public static int Sum(int[] values)
        {
            int sum = 0;
            foreach (int value in values)
                sum += value;
            return sum;
        }

        public static string Join(object[] items)
        {
            return string.Join(",", Array.ConvertAll(items, item => item == null ? "null" : item.ToString()));
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int NativeElement(int index);

        // The native call's exception, caught here: its message, or "none" when it returned.
        public static string CatchNative(int index)
        {
            try {
                NativeElement(index);
                return "none";
            } catch (IndexOutOfRangeException exception) {
                return exception.Message;
            }
        }

        public static bool IsBound(Engine.Core.EngineObject value) { return value; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void NativeWhere();

        [MethodImpl(MethodImplOptions.NoInlining)]
        public static void CallNativeWhere()
        {
            NativeWhere();
        }
    }

    public class Refusing
    {
        public Refusing() { throw new ArgumentException("refused in the constructor"); }
    }

    public class Shape
    {
        public virtual string Name() { return "shape"; }
    }

    public class Circle : Shape
    {
        public override string Name() { return "circle"; }
    }

    public class Bound : Engine.Core.EngineObject
    {
        public int extra;
    }
}

namespace EngineTests
{
    // Parameterless instance methods returning nothing, the shape the adapter calls directly.
    public class Tally
    {
        public int count;
        public virtual void Step() { count += 1; }
        public void Refuse() { throw new InvalidOperationException("tally refused at " + count); }
        public int Count() { return count; }
        public virtual bool Few() { return count < 2; }
        public bool RefuseAnswer() { throw new InvalidOperationException("tally refused an answer at " + count); }
        public Tally Self() { return this; }
        public string Label() { return "tally at " + count; }
        public object Nothing() { return null; }
    }

    public class DoubleTally : Tally
    {
        public override void Step() { count += 2; }
        public override bool Few() { return count < 4; }
    }

    // A value type holding a reference, as the engine's hit records do.
    public struct Labelled
    {
        public int number;
        public string label;
    }

    public static class LabelledCalls
    {
        public static string Join(Labelled[] items)
        {
            return string.Join(",", Array.ConvertAll(items, item => item.number + ":" + (item.label ?? "null")));
        }
    }
}
