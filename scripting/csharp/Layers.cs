// Conversions between the 32 layers and their names, for layer masks.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public static class Layers
    {
        // The layer's name; "" for an unnamed layer and, with an error in the log, for an index
        // outside 0 to 31.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string LayerToName(int layer);

        // The layer of that exact name; -1 when none has it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int NameToLayer(string name);
    }
}
