// The window functions of the GUI cases on Mono: one counts its calls and keeps the id it was
// called with, one throws.
using System;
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
}
