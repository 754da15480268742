// The user assembly of the script bridge's end-to-end cases on Mono. The cases check the file and
// line of a trace frame: keep the call of ElementAt in Uncaught on line 20.
using System;
using System.Runtime.CompilerServices;
using Engine.Core;

namespace EngineTests.Bridge
{
    // The wrapper of the native test object; its elements live on the native side.
    public class Probe : EngineObject
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int ElementAt(int index);
    }

    public static class BridgeCalls
    {
        public static int Uncaught(Probe probe, int index)
        {
            return probe.ElementAt(index);
        }

        // The native call's message when it raised, else its answer.
        public static string Caught(Probe probe, int index)
        {
            try {
                return probe.ElementAt(index).ToString();
            } catch (IndexOutOfRangeException exception) {
                return exception.Message;
            }
        }

        public static bool IsBound(EngineObject value) { return value; }

        // ---- deferred results ----
        public static string received = "";

        public static Action<string, int, string> NewListener()
        {
            return (first, value, second) => { received = first + "|" + value + "|" + second; };
        }

        public static string Received() { return received; }

        // ---- texts ----
        // The text twice and its length in UTF-16 units, as script code sees them.
        public static string Twice(string text) { return text + text; }

        public static int UnitCount(string text) { return text.Length; }

        // ---- tags ----
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int TagIndex(string tag);

        // The engine exception's message when the lookup raised, else the index.
        public static string CatchTag(string tag)
        {
            try {
                return TagIndex(tag).ToString();
            } catch (EngineException exception) {
                return exception.Message;
            }
        }
    }
}
