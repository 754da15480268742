// The script side of 3D physics: the settings and scene queries of the module and the hit
// record the engine fills. The record's layout is the engine's: point, normal, triangle index,
// distance, the barycentric coordinates, then the hit collider.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

#pragma warning disable 0649 // the engine writes the records' fields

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
        public Collider collider;

        // The texture coordinate of the collider's surface at the hit (channel 0 or 1).
        public Vector2f textureCoord { get { return Physics.HitTextureCoord(this, 0); } }
        public Vector2f textureCoord2 { get { return Physics.HitTextureCoord(this, 1); } }
        public Rigidbody rigidbody { get { return collider != null ? collider.attachedRigidbody : null; } }
    }

    // How a query treats triggers: the physics settings' choice, never, or always.
    public enum QueryTriggerInteraction
    {
        UseGlobal = 0,
        Ignore = 1,
        Collide = 2,
    }

    // A direction too short to normalise finds nothing; any other counts as its unit vector.
    // The forms into an array fill its first elements and answer how many; the others keep their
    // contents.
    public static class Physics
    {
        public const int AllLayers = -1;
        const QueryTriggerInteraction Global = QueryTriggerInteraction.UseGlobal;
        const float Infinity = float.PositiveInfinity;

        public static Vector3f gravity
        {
            get { Vector3f value; GetGravity(out value); return value; }
            set { SetGravity(ref value); }
        }
        public static float defaultContactOffset { get { return GetDefaultContactOffset(); } set { SetDefaultContactOffset(value); } }
        public static float bounceThreshold { get { return GetBounceThreshold(); } set { SetBounceThreshold(value); } }
        // Kept for older scripts: reads 0 and takes nothing.
        public static float minPenetrationForPenalty { get { return GetInertSetting(); } set { SetInertSetting(value); } }
        public static int solverIterationCount { get { return GetSolverIterationCount(); } set { SetSolverIterationCount(value); } }
        public static int solverVelocityIterationCount { get { return GetSolverVelocityIterationCount(); } set { SetSolverVelocityIterationCount(value); } }
        public static float sleepThreshold { get { return GetSleepThreshold(); } set { SetSleepThreshold(value); } }
        public static bool queriesHitTriggers { get { return GetQueriesHitTriggers(); } set { SetQueriesHitTriggers(value); } }
        public static bool queriesHitBackfaces { get { return GetQueriesHitBackfaces(); } set { SetQueriesHitBackfaces(value); } }

        // ---- Rays ----
        public static bool Raycast(Vector3f origin, Vector3f direction, float maxDistance)
        {
            return RaycastTest(ref origin, ref direction, maxDistance, AllLayers, Global);
        }
        public static bool Raycast(Vector3f origin, Vector3f direction, float maxDistance, int layerMask, QueryTriggerInteraction triggers)
        {
            return RaycastTest(ref origin, ref direction, maxDistance, layerMask, triggers);
        }
        public static bool Raycast(Vector3f origin, Vector3f direction, out RaycastHit hit, float maxDistance)
        {
            return Raycast(origin, direction, out hit, maxDistance, AllLayers, Global);
        }
        public static bool Raycast(Vector3f origin, Vector3f direction, out RaycastHit hit, float maxDistance, int layerMask,
                                   QueryTriggerInteraction triggers)
        {
            RaycastHit local = new RaycastHit();
            bool found = Raycast(ref origin, ref direction, ref local, maxDistance, layerMask, triggers);
            hit = local;
            return found;
        }
        public static bool Raycast(Ray ray, out RaycastHit hit, float maxDistance)
        {
            return Raycast(ray.origin, ray.direction, out hit, maxDistance, AllLayers, Global);
        }
        public static RaycastHit[] RaycastAll(Vector3f origin, Vector3f direction, float maxDistance)
        {
            return RaycastAll(ref origin, ref direction, maxDistance, AllLayers, Global);
        }
        public static RaycastHit[] RaycastAll(Vector3f origin, Vector3f direction, float maxDistance, int layerMask,
                                              QueryTriggerInteraction triggers)
        {
            return RaycastAll(ref origin, ref direction, maxDistance, layerMask, triggers);
        }
        public static int RaycastNonAlloc(Vector3f origin, Vector3f direction, RaycastHit[] results, float maxDistance)
        {
            return RaycastNonAlloc(ref origin, ref direction, results, maxDistance, AllLayers, Global);
        }
        public static int RaycastNonAlloc(Vector3f origin, Vector3f direction, RaycastHit[] results, float maxDistance,
                                          int layerMask, QueryTriggerInteraction triggers)
        {
            return RaycastNonAlloc(ref origin, ref direction, results, maxDistance, layerMask, triggers);
        }

        // ---- Box casts ----
        public static bool BoxCast(Vector3f center, Vector3f halfExtents, Vector3f direction, out RaycastHit hit,
                                   Quaternionf orientation, float maxDistance, int layerMask, QueryTriggerInteraction triggers)
        {
            RaycastHit local = new RaycastHit();
            bool found = BoxCast(ref center, ref halfExtents, ref orientation, ref direction, ref local, maxDistance, layerMask, triggers);
            hit = local;
            return found;
        }
        public static bool BoxCast(Vector3f center, Vector3f halfExtents, Vector3f direction, out RaycastHit hit)
        {
            return BoxCast(center, halfExtents, direction, out hit, Quaternionf.Identity, Infinity, AllLayers, Global);
        }
        public static RaycastHit[] BoxCastAll(Vector3f center, Vector3f halfExtents, Vector3f direction, Quaternionf orientation,
                                              float maxDistance, int layerMask, QueryTriggerInteraction triggers)
        {
            return BoxCastAll(ref center, ref halfExtents, ref direction, ref orientation, maxDistance, layerMask, triggers);
        }
        public static int BoxCastNonAlloc(Vector3f center, Vector3f halfExtents, Vector3f direction, RaycastHit[] results,
                                          Quaternionf orientation, float maxDistance, int layerMask, QueryTriggerInteraction triggers)
        {
            return BoxCastNonAlloc(ref center, ref halfExtents, ref direction, results, ref orientation, maxDistance, layerMask, triggers);
        }

        // ---- Capsule casts ----
        public static bool CapsuleCast(Vector3f point1, Vector3f point2, float radius, Vector3f direction, out RaycastHit hit,
                                       float maxDistance, int layerMask, QueryTriggerInteraction triggers)
        {
            RaycastHit local = new RaycastHit();
            bool found = CapsuleCast(ref point1, ref point2, radius, ref direction, ref local, maxDistance, layerMask, triggers);
            hit = local;
            return found;
        }
        public static RaycastHit[] CapsuleCastAll(Vector3f point1, Vector3f point2, float radius, Vector3f direction,
                                                  float maxDistance, int layerMask, QueryTriggerInteraction triggers)
        {
            return CapsuleCastAll(ref point1, ref point2, radius, ref direction, maxDistance, layerMask, triggers);
        }
        public static int CapsuleCastNonAlloc(Vector3f point1, Vector3f point2, float radius, Vector3f direction,
                                              RaycastHit[] results, float maxDistance, int layerMask, QueryTriggerInteraction triggers)
        {
            return CapsuleCastNonAlloc(ref point1, ref point2, radius, ref direction, results, maxDistance, layerMask, triggers);
        }

        // ---- Checks and overlaps ----
        public static bool CheckSphere(Vector3f center, float radius, int layerMask = AllLayers, QueryTriggerInteraction triggers = Global)
        {
            return CheckSphere(ref center, radius, layerMask, triggers);
        }
        public static bool CheckCapsule(Vector3f start, Vector3f end, float radius, int layerMask = AllLayers, QueryTriggerInteraction triggers = Global)
        {
            return CheckCapsule(ref start, ref end, radius, layerMask, triggers);
        }
        public static bool CheckBox(Vector3f center, Vector3f halfExtents, Quaternionf orientation, int layerMask = AllLayers,
                                    QueryTriggerInteraction triggers = Global)
        {
            return CheckBox(ref center, ref halfExtents, ref orientation, layerMask, triggers);
        }
        public static Collider[] OverlapSphere(Vector3f center, float radius, int layerMask = AllLayers, QueryTriggerInteraction triggers = Global)
        {
            return OverlapSphere(ref center, radius, layerMask, triggers);
        }
        public static Collider[] OverlapBox(Vector3f center, Vector3f halfExtents, Quaternionf orientation, int layerMask = AllLayers,
                                            QueryTriggerInteraction triggers = Global)
        {
            return OverlapBox(ref center, ref halfExtents, ref orientation, layerMask, triggers);
        }
        public static Collider[] OverlapCapsule(Vector3f point0, Vector3f point1, float radius, int layerMask = AllLayers,
                                                QueryTriggerInteraction triggers = Global)
        {
            return OverlapCapsule(ref point0, ref point1, radius, layerMask, triggers);
        }
        public static int OverlapSphereNonAlloc(Vector3f center, float radius, Collider[] results, int layerMask = AllLayers,
                                                QueryTriggerInteraction triggers = Global)
        {
            return OverlapSphereNonAlloc(ref center, radius, results, layerMask, triggers);
        }
        public static int OverlapBoxNonAlloc(Vector3f center, Vector3f halfExtents, Collider[] results, Quaternionf orientation,
                                             int layerMask = AllLayers, QueryTriggerInteraction triggers = Global)
        {
            return OverlapBoxNonAlloc(ref center, ref halfExtents, results, ref orientation, layerMask, triggers);
        }
        public static int OverlapCapsuleNonAlloc(Vector3f point0, Vector3f point1, float radius, Collider[] results,
                                                 int layerMask = AllLayers, QueryTriggerInteraction triggers = Global)
        {
            return OverlapCapsuleNonAlloc(ref point0, ref point1, radius, results, layerMask, triggers);
        }

        // The texture coordinate of a hit: the collider's surface at the hit's point.
        internal static Vector2f HitTextureCoord(RaycastHit hit, int channel)
        {
            Vector2f result;
            GetHitTextureCoord(out result, hit.collider, ref hit.barycentricCoordinate, ref hit.point, hit.triangleIndex, channel);
            return result;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetGravity(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGravity(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetDefaultContactOffset();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDefaultContactOffset(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetBounceThreshold();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetBounceThreshold(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetInertSetting();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetInertSetting(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetSolverIterationCount();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSolverIterationCount(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetSolverVelocityIterationCount();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSolverVelocityIterationCount(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetSleepThreshold();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSleepThreshold(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetQueriesHitTriggers();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetQueriesHitTriggers(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetQueriesHitBackfaces();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetQueriesHitBackfaces(bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetIgnoreLayerCollision(int layer1, int layer2);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void IgnoreCollision(Collider collider1, Collider collider2, bool ignore);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetHitTextureCoord(out Vector2f result, Collider collider, ref Vector2f barycentric, ref Vector3f point, int triangle, int channel);

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool RaycastTest(ref Vector3f origin, ref Vector3f direction, float maxDistance, int layerMask, QueryTriggerInteraction triggers);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool Raycast(ref Vector3f origin, ref Vector3f direction, ref RaycastHit hit, float maxDistance, int layerMask, QueryTriggerInteraction triggers);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern RaycastHit[] RaycastAll(ref Vector3f origin, ref Vector3f direction, float maxDistance, int layerMask, QueryTriggerInteraction triggers);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int RaycastNonAlloc(ref Vector3f origin, ref Vector3f direction, RaycastHit[] results, float maxDistance, int layerMask, QueryTriggerInteraction triggers);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool BoxCast(ref Vector3f center, ref Vector3f halfExtents, ref Quaternionf orientation, ref Vector3f direction, ref RaycastHit hit, float maxDistance, int layerMask, QueryTriggerInteraction triggers);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern RaycastHit[] BoxCastAll(ref Vector3f center, ref Vector3f halfExtents, ref Vector3f direction, ref Quaternionf orientation, float maxDistance, int layerMask, QueryTriggerInteraction triggers);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int BoxCastNonAlloc(ref Vector3f center, ref Vector3f halfExtents, ref Vector3f direction, RaycastHit[] results, ref Quaternionf orientation, float maxDistance, int layerMask, QueryTriggerInteraction triggers);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CapsuleCast(ref Vector3f point1, ref Vector3f point2, float radius, ref Vector3f direction, ref RaycastHit hit, float maxDistance, int layerMask, QueryTriggerInteraction triggers);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern RaycastHit[] CapsuleCastAll(ref Vector3f point1, ref Vector3f point2, float radius, ref Vector3f direction, float maxDistance, int layerMask, QueryTriggerInteraction triggers);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int CapsuleCastNonAlloc(ref Vector3f point1, ref Vector3f point2, float radius, ref Vector3f direction, RaycastHit[] results, float maxDistance, int layerMask, QueryTriggerInteraction triggers);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CheckSphere(ref Vector3f center, float radius, int layerMask, QueryTriggerInteraction triggers);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CheckCapsule(ref Vector3f start, ref Vector3f end, float radius, int layerMask, QueryTriggerInteraction triggers);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool CheckBox(ref Vector3f center, ref Vector3f halfExtents, ref Quaternionf orientation, int layerMask, QueryTriggerInteraction triggers);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider[] OverlapSphere(ref Vector3f center, float radius, int layerMask, QueryTriggerInteraction triggers);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider[] OverlapBox(ref Vector3f center, ref Vector3f halfExtents, ref Quaternionf orientation, int layerMask, QueryTriggerInteraction triggers);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider[] OverlapCapsule(ref Vector3f point0, ref Vector3f point1, float radius, int layerMask, QueryTriggerInteraction triggers);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int OverlapSphereNonAlloc(ref Vector3f center, float radius, Collider[] results, int layerMask, QueryTriggerInteraction triggers);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int OverlapBoxNonAlloc(ref Vector3f center, ref Vector3f halfExtents, Collider[] results, ref Quaternionf orientation, int layerMask, QueryTriggerInteraction triggers);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int OverlapCapsuleNonAlloc(ref Vector3f point0, ref Vector3f point1, float radius, Collider[] results, int layerMask, QueryTriggerInteraction triggers);
    }
}
