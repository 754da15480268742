// The sorting layers renderers draw by, as the project lists them.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public static class SortingLayer
    {
        // Every layer's id, in draw order.
        public static int[] layerIds { get { return GetSortingLayerIds(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern int[] GetSortingLayerIds();
        // The layer's place relative to the default layer; 0 for a name no layer has.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetLayerValueFromName(string name);
        // 0 (the default layer) for "" and for a name no layer has.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetLayerIdFromName(string name);
        // The default layer's name for 0, "<unknown layer>" for an id no layer has.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetLayerNameFromId(int id);
    }
}
