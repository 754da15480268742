// Coroutines as scripts write them: compiler-made iterators that trace each step they take.
using System;
using System.Collections;
using System.Runtime.InteropServices;
using System.Text;
using Engine.Core;

namespace EngineTests.Coroutines
{
    public static class Trace
    {
        static readonly StringBuilder log = new StringBuilder();

        public static void Add(string step)
        {
            if (log.Length > 0)
                log.Append(' ');
            log.Append(step);
        }

        // The steps since the last take, separated by spaces.
        public static string Take()
        {
            string text = log.ToString();
            log.Length = 0;
            return text;
        }
    }

    // A hand-written enumerator whose current value raises.
    public sealed class FailingCurrent : IEnumerator
    {
        public bool MoveNext() { Trace.Add("moved"); return true; }
        public object Current { get { throw new InvalidOperationException("current fails"); } }
        public void Reset() { }
    }

    // Stands in for the web module's request operation class.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class TestWebRequest : YieldInstruction
    {
        internal IntPtr nativePointer;

        public TestWebRequest(IntPtr request) { nativePointer = request; }
    }

    public static class Scripts
    {
        // Steps name0 .. name(steps-1), yielding null after each, then nameEnd.
        public static IEnumerator Ticker(string name, int steps)
        {
            for (int i = 0; i < steps; ++i) {
                Trace.Add(name + i);
                yield return null;
            }
            Trace.Add(name + "End");
        }

        public static IEnumerator Forever(string name)
        {
            for (int i = 0; ; ++i) {
                Trace.Add(name + i);
                yield return null;
            }
        }

        static IEnumerator Quick()
        {
            Trace.Add("quick");
            yield break;
        }

        public static IEnumerator OuterOfQuick()
        {
            Trace.Add("outer0");
            yield return Quick();
            Trace.Add("outer1");
        }

        // Yields a nested enumerator that steps the given number of times first.
        public static IEnumerator OuterOf(int nestedSteps)
        {
            Trace.Add("outer0");
            yield return Ticker("in", nestedSteps);
            Trace.Add("outer1");
        }

        // Traces before and after one yield of the value.
        public static IEnumerator YieldOnce(string name, object value)
        {
            Trace.Add(name + "Before");
            yield return value;
            Trace.Add(name + "After");
        }

        public static IEnumerator ThrowAfterOneStep()
        {
            Trace.Add("thrower0");
            yield return null;
            throw new InvalidOperationException("step fails");
        }

        public static object Seconds(float seconds) { return new WaitSeconds(seconds); }
        public static object FixedStep() { return new WaitForFixedStep(); }
        public static object EndOfFrame() { return new WaitForEndOfFrame(); }
        public static object WebRequest(IntPtr request) { return new TestWebRequest(request); }
        public static object NotAnEnumerator() { return new object(); }
        public static IEnumerator CurrentFails() { return new FailingCurrent(); }
    }

    // A behaviour whose start method and one more method are coroutines.
    public class CoroutineScript : ScriptBehaviour
    {
        IEnumerator Start()
        {
            Trace.Add("start0");
            yield return null;
            Trace.Add("start1");
        }

        IEnumerator Count(int steps)
        {
            for (int i = 0; i < steps; ++i) {
                Trace.Add("count" + i);
                yield return null;
            }
        }

        // An engine message handler that returns an enumerator.
        IEnumerator OnTransformChildrenChanged()
        {
            Trace.Add("message0");
            yield return null;
            Trace.Add("message1");
        }

        void Plain()
        {
            Trace.Add("plain");
        }

        public static object Boxed(int value) { return value; }
    }

    public static class Collector
    {
        // A full collection with every finaliser it makes due run, twice so that objects a
        // finaliser kept alive go too.
        public static void CollectAndWait()
        {
            for (int i = 0; i < 2; ++i) {
                GC.Collect();
                GC.WaitForPendingFinalizers();
            }
        }
    }
}
