// The script half of the immediate-mode GUI's calls into scripts. The engine tells it which
// display's event comes next (it becomes GUIEvent.current), asks it once per behaviour which
// displays the behaviour's GUI method draws on, brackets every GUI method with a begin and an
// end, and offers it any exception a GUI method or a window function threw.
using System;
using System.Reflection;
using Engine.Core;

namespace Engine.GUI
{
    // Names the displays (0 to 7) that a behaviour's GUI method draws on. A method without it
    // draws on display 0 only; a number outside 0..7 names no display.
    [AttributeUsage(AttributeTargets.Method, Inherited = true, AllowMultiple = false)]
    public sealed class GUIDisplaysAttribute : Attribute
    {
        public GUIDisplaysAttribute(params int[] displays)
        {
            foreach (int display in displays)
                if (display >= 0 && display < GUIUtility.DisplayCount)
                    mask |= 1 << display;
        }
        public int mask { get; private set; }
    }

    // Leaves the GUI method at once: the engine takes it as handled, logs nothing, and the event
    // counts as used when a control used it before.
    public sealed class ExitGUIException : Exception
    {
        public ExitGUIException() : base("The GUI method left its event early") {}
    }

    public static class GUIUtility
    {
        internal const int DisplayCount = 8;
        const int DisplayZeroOnly = 1;

        struct Caller
        {
            public int instanceId;
            public bool usesLayout;
        }

        // One event object per display, read and written in place by that display's GUI state.
        static readonly GUIEvent[] displayEvents = new GUIEvent[DisplayCount];
        // The GUI methods under way, outermost first; the engine's nesting count bounds it, so a
        // call that ended in an exception leaves nothing behind.
        static Caller[] callers = new Caller[4];
        static int callerCount;

        // The behaviour whose GUI method runs (its instance id), and whether that behaviour takes
        // part in the layout pass; 0 and false outside every GUI method.
        public static int callerInstanceId { get { return callerCount > 0 ? callers[callerCount - 1].instanceId : 0; } }
        public static bool callerUsesLayout { get { return callerCount > 0 && callers[callerCount - 1].usesLayout; } }

        public static void ExitGUI() { throw new ExitGUIException(); }

        // Before a display's GUI state takes a new event: that state reads this display's event
        // object from now on, and the engine copies the new event into it.
        internal static void TakeEvent(int display)
        {
            if (display < 0 || display >= DisplayCount) {
                GUIEvent.current = null;
                return;
            }
            GUIEvent current = displayEvents[display];
            if (current == null)
                displayEvents[display] = current = new GUIEvent(display);
            current.displayIndex = display;
            GUIEvent.MakeCurrent(current);
            GUIEvent.current = current;
        }

        // The displays the behaviour's method of that name draws on, from its GUIDisplays
        // attribute; the most derived declaration of the name counts.
        internal static int GetDisplayMask(object behaviour, string methodName)
        {
            if (behaviour == null || methodName == null)
                return DisplayZeroOnly;
            const BindingFlags declared = BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic |
                                          BindingFlags.DeclaredOnly;
            for (Type type = behaviour.GetType(); type != null; type = type.BaseType) {
                MethodInfo method = type.GetMethod(methodName, declared, null, Type.EmptyTypes, null);
                if (method == null)
                    continue;
                var displays = (GUIDisplaysAttribute)Attribute.GetCustomAttribute(method, typeof(GUIDisplaysAttribute));
                return displays != null ? displays.mask : DisplayZeroOnly;
            }
            return DisplayZeroOnly;
        }

        // True for the GUI's own early exit, however deeply it was wrapped; every other exception
        // is the engine's to log. Callers above the engine's nesting are gone either way.
        internal static bool HandleGUIException(Exception exception)
        {
            callerCount = Math.Max(0, Math.Min(callerCount, GUIState.nestingCount - 1));
            for (Exception e = exception; e != null; e = e.InnerException)
                if (e is ExitGUIException)
                    return true;
            return false;
        }

        // Around one behaviour's GUI method; the engine's GUI call has begun and counts it.
        // The second integer is the engine's and carries nothing the script side keeps.
        internal static void BeginGUI(int second, int instanceId, int layoutMode)
        {
            callerCount = Math.Max(0, Math.Min(callerCount, GUIState.nestingCount - 1));
            if (callerCount == callers.Length)
                Array.Resize(ref callers, callers.Length * 2);
            callers[callerCount].instanceId = instanceId;
            callers[callerCount].usesLayout = layoutMode != 0;
            ++callerCount;
        }

        internal static void EndGUI(int layoutMode)
        {
            callerCount = Math.Max(0, Math.Min(callerCount, GUIState.nestingCount) - 1);
        }
    }
}
