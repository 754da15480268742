// The window functions of the GUI cases on Mono: one counts its calls and keeps the id it was
// called with, one throws; and a GUI method that declares a window holding a label and a button
// whose handler flips a flag.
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
}
