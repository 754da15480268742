// Script log lines into the engine's log, with their kinds. A context object is named in the
// line only when the call comes from the main thread.
using System;
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public static class Debug
    {
        // The kinds LogFromScript takes; any other kind logs as an assert.
        const int ErrorKind = 0;
        const int AssertKind = 1;
        const int WarningKind = 2;
        const int LogKind = 3;

        public static void Log(object message) { LogFromScript(LogKind, TextOf(message), null); }
        public static void Log(object message, EngineObject context) { LogFromScript(LogKind, TextOf(message), context); }
        public static void LogWarning(object message) { LogFromScript(WarningKind, TextOf(message), null); }
        public static void LogWarning(object message, EngineObject context) { LogFromScript(WarningKind, TextOf(message), context); }
        public static void LogError(object message) { LogFromScript(ErrorKind, TextOf(message), null); }
        public static void LogError(object message, EngineObject context) { LogFromScript(ErrorKind, TextOf(message), context); }
        public static void LogAssertion(object message) { LogFromScript(AssertKind, TextOf(message), null); }
        public static void LogException(Exception exception) { LogException(exception, null); }

        static string TextOf(object message) { return message != null ? message.ToString() : "Null"; }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LogFromScript(int kind, string message, EngineObject context);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LogException(Exception exception, EngineObject context);
    }
}
