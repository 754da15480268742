// The script side of 3D physics: the ray queries of the module and the hit record the engine
// fills. The record's layout is the engine's: point, normal, triangle index, distance, the
// barycentric coordinates, then the hit collider.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

#pragma warning disable 0649 // the engine writes the record's fields

namespace Engine.Core
{
    [StructLayout(LayoutKind.Sequential)]
    public struct RaycastHit
    {
        public Vector3f point;
        public Vector3f normal;
        // The source mesh's triangle on mesh colliders, -1 on every other shape.
        public int triangleIndex;
        public float distance;
        public Vector2f barycentricCoordinate;
        // The collider's wrapper; its own calls come with the collider's bindings.
        public Component collider;
    }

    // How a query treats triggers: the physics settings' choice, never, or always.
    public enum QueryTriggerInteraction
    {
        UseGlobal = 0,
        Ignore = 1,
        Collide = 2,
    }

    public static class Physics
    {
        public const int AllLayers = -1;

        // A direction too short to normalise finds nothing; any other counts as its unit vector.
        public static bool Raycast(Vector3f origin, Vector3f direction, float maxDistance)
        {
            return RaycastTest(ref origin, ref direction, maxDistance, AllLayers, QueryTriggerInteraction.UseGlobal);
        }
        public static bool Raycast(Vector3f origin, Vector3f direction, out RaycastHit hit, float maxDistance)
        {
            return Raycast(origin, direction, out hit, maxDistance, AllLayers, QueryTriggerInteraction.UseGlobal);
        }
        public static bool Raycast(Vector3f origin, Vector3f direction, out RaycastHit hit, float maxDistance, int layerMask,
                                   QueryTriggerInteraction triggers)
        {
            RaycastHit local = new RaycastHit();
            bool found = Raycast(ref origin, ref direction, ref local, maxDistance, layerMask, triggers);
            hit = local;
            return found;
        }
        public static RaycastHit[] RaycastAll(Vector3f origin, Vector3f direction, float maxDistance)
        {
            return RaycastAll(ref origin, ref direction, maxDistance, AllLayers, QueryTriggerInteraction.UseGlobal);
        }
        public static RaycastHit[] RaycastAll(Vector3f origin, Vector3f direction, float maxDistance, int layerMask,
                                              QueryTriggerInteraction triggers)
        {
            return RaycastAll(ref origin, ref direction, maxDistance, layerMask, triggers);
        }
        // Fills the first elements of results and answers how many; the others keep their contents.
        public static int RaycastNonAlloc(Vector3f origin, Vector3f direction, RaycastHit[] results, float maxDistance)
        {
            return RaycastNonAlloc(ref origin, ref direction, results, maxDistance, AllLayers, QueryTriggerInteraction.UseGlobal);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool RaycastTest(ref Vector3f origin, ref Vector3f direction, float maxDistance, int layerMask, QueryTriggerInteraction triggers);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Raycast(ref Vector3f origin, ref Vector3f direction, ref RaycastHit hit, float maxDistance, int layerMask, QueryTriggerInteraction triggers);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern RaycastHit[] RaycastAll(ref Vector3f origin, ref Vector3f direction, float maxDistance, int layerMask, QueryTriggerInteraction triggers);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int RaycastNonAlloc(ref Vector3f origin, ref Vector3f direction, RaycastHit[] results, float maxDistance, int layerMask, QueryTriggerInteraction triggers);
    }
}
