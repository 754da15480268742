// The window functions of the GUI cases on Mono: one counts its calls and keeps the id it was
// called with, one throws; a GUI method that declares a window holding a label and a button
// whose handler flips a flag; GUI methods that see the current event and their caller and leave
// early or throw; and GUI methods on chosen displays.
using System;
using Engine.Core;
using Engine.GUI;

namespace EngineTests.GUI
{
    public static class GUICases
    {
        static int calls;
        static int lastId;

        public static WindowFunction Counting()
        {
            return id => { ++calls; lastId = id; };
        }
        public static WindowFunction Throwing()
        {
            return id => { throw new InvalidOperationException("window " + id + " broke"); };
        }
        public static string Seen() { return calls + " " + lastId; }
    }

    public static class GUIMenu
    {
        static GUIStyle style;
        static bool flipped;
        static int contents;

        static void Contents(int id)
        {
            ++contents;
            GUIDraw.Label(new Rectf(10, 24, 180, 20), new GUIContent("A label"), style);
            if (GUIDraw.Button(new Rectf(10, 48, 80, 22), new GUIContent("Button"), style))
                flipped = !flipped;
        }

        public static void OnGUI()
        {
            if (style == null)
                style = new GUIStyle();
            GUIWindows.Window(1, new Rectf(20, 16, 200, 170), Contents, new GUIContent("Window"), style, null, false);
        }
        public static string Seen() { return contents + " " + flipped; }
    }

    // The GUI method of these objects reports the caller and the current event it sees, then
    // ends as its mode says.
    public class GUICaller
    {
        public const int Plain = 0, UseAndExit = 1, Exit = 2, Throw = 3;
        static string seen = "";
        int mode;

        public static GUICaller Make(int mode) { return new GUICaller { mode = mode }; }
        public static string Seen() { string s = seen; seen = ""; return s; }
        // The caller outside every GUI method.
        public static string Outside() { return GUIUtility.callerInstanceId + " " + GUIUtility.callerUsesLayout; }
        public static string CurrentEvent()
        {
            GUIEvent e = GUIEvent.current;
            return e == null ? "none" : e.rawType + " " + e.displayIndex + " " + e.mousePosition.x;
        }
        public static void UseCurrentEvent() { GUIEvent.current.Use(); }

        void OnGUI()
        {
            seen += GUIUtility.callerInstanceId + " " + GUIUtility.callerUsesLayout + " " + CurrentEvent();
            if (mode == UseAndExit)
                GUIEvent.current.Use();
            if (mode == UseAndExit || mode == Exit)
                GUIUtility.ExitGUI();
            if (mode == Throw)
                throw new InvalidOperationException("the GUI method broke");
            seen += " ended";
        }
    }

    public class NoDisplays {}
    public class DefaultDisplay { void OnGUI() {} }
    public class SecondAndFourthDisplays { [GUIDisplays(1, 3)] void OnGUI() {} }
    public class InheritedDisplays : SecondAndFourthDisplays {}
    public class OutOfRangeDisplays : SecondAndFourthDisplays { [GUIDisplays(-1, 8, 7)] void OnGUI() {} }

    public static class GUIDisplayCases
    {
        public static object Make(string name)
        {
            switch (name) {
                case "none": return new NoDisplays();
                case "default": return new DefaultDisplay();
                case "second and fourth": return new SecondAndFourthDisplays();
                case "inherited": return new InheritedDisplays();
                case "out of range": return new OutOfRangeDisplays();
            }
            return null;
        }
    }

    public static class GUIBuiltinCases
    {
        // Both built-in object calls without the built-in resource, and an index past the table.
        public static string Calls()
        {
            string seen = (GUIDraw.GetBuiltinObject() == null) + " " + (GUIDraw.GetBuiltinObjectAt(0) == null);
            try {
                GUIDraw.GetBuiltinObjectAt(1);
                seen += " answered";
            } catch (IndexOutOfRangeException) {
                seen += " out of range";
            }
            return seen;
        }
    }
}
