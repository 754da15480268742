// The navigation components as scripts see them: the agent that walks the navigation mesh,
// the obstacle that agents avoid and that carves the mesh at rest, and the off-mesh link
// between two transforms. A component whose native object is gone raises
// NullReferenceException from every call.
using System;
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public class NavAgent : Behaviour
    {
        public float radius { get { return GetRadius(); } set { SetRadius(value); } }
        public float height { get { return GetHeight(); } set { SetHeight(value); } }
        public float baseOffset { get { return GetBaseOffset(); } set { SetBaseOffset(value); } }
        public float speed { get { return GetSpeed(); } set { SetSpeed(value); } }
        public float angularSpeed { get { return GetAngularSpeed(); } set { SetAngularSpeed(value); } }
        public float acceleration { get { return GetAcceleration(); } set { SetAcceleration(value); } }
        public float stoppingDistance { get { return GetStoppingDistance(); } set { SetStoppingDistance(value); } }
        public int avoidancePriority { get { return GetAvoidancePriority(); } set { SetAvoidancePriority(value); } }
        public int obstacleAvoidanceType { get { return GetObstacleAvoidanceType(); } set { SetObstacleAvoidanceType(value); } }
        public int areaMask { get { return GetAreaMask(); } set { SetAreaMask(value); } }
        public int currentAreaMask { get { return GetCurrentAreaMask(); } }
        public bool autoTraverseOffMeshLinks { get { return GetAutoTraverseOffMeshLinks(); } set { SetAutoTraverseOffMeshLinks(value); } }
        public bool autoBraking { get { return GetAutoBraking(); } set { SetAutoBraking(value); } }
        public bool autoRepath { get { return GetAutoRepath(); } set { SetAutoRepath(value); } }
        public bool updatePosition { get { return GetUpdatePosition(); } set { SetUpdatePosition(value); } }
        public bool updateRotation { get { return GetUpdateRotation(); } set { SetUpdateRotation(value); } }
        public bool isOnNavMesh { get { return IsOnNavMesh(); } }
        public bool isStopped { get { return IsStopped(); } set { SetStopped(value); } }
        public bool isOnOffMeshLink { get { return IsOnOffMeshLink(); } }
        public bool hasPath { get { return HasPath(); } }
        public bool pathPending { get { return IsPathPending(); } }
        public bool isPathStale { get { return IsPathStale(); } }
        public NavPathStatus pathStatus { get { return (NavPathStatus)GetPathStatus(); } }
        public float remainingDistance { get { return GetRemainingDistance(); } }

        public Vector3f destination
        {
            get { Vector3f value; GetDestination(out value); return value; }
            set { SetDestination(ref value); }
        }
        public Vector3f velocity
        {
            get { Vector3f value; GetVelocity(out value); return value; }
            set { SetVelocity(ref value); }
        }
        public Vector3f nextPosition
        {
            get { Vector3f value; GetNextPosition(out value); return value; }
            set { SetNextPosition(ref value); }
        }
        public Vector3f desiredVelocity { get { Vector3f value; GetDesiredVelocity(out value); return value; } }
        public Vector3f steeringTarget { get { Vector3f value; GetSteeringTarget(out value); return value; } }
        public Vector3f pathEndPosition { get { Vector3f value; GetPathEndPosition(out value); return value; } }

        public OffMeshLinkData currentOffMeshLinkData { get { OffMeshLinkData data; GetCurrentOffMeshLinkData(out data); return data; } }
        public OffMeshLinkData nextOffMeshLinkData { get { OffMeshLinkData data; GetNextOffMeshLinkData(out data); return data; } }
        public OffMeshLink currentOffMeshLink { get { return GetCurrentOffMeshLinkOwner(); } }
        public OffMeshLink nextOffMeshLink { get { return GetNextOffMeshLinkOwner(); } }

        public bool SetDestination(Vector3f target) { return SetDestination(ref target); }
        public bool Warp(Vector3f position) { return Warp(ref position); }
        public void Move(Vector3f offset) { Move(ref offset); }
        public bool Raycast(Vector3f target, out NavHit hit) { return Raycast(ref target, out hit); }
        public bool CalculatePath(Vector3f target, NavPath path) { return CalculatePath(ref target, path); }
        // The corners of the current path into the array, at most its length; how many were written.
        public int GetPathCorners(Vector3f[] results) { return GetPathCornersNonAlloc(results); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetRadius();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRadius(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetHeight();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetHeight(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetBaseOffset();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBaseOffset(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetSpeed();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSpeed(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetAngularSpeed();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAngularSpeed(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetAcceleration();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAcceleration(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetStoppingDistance();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetStoppingDistance(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetAvoidancePriority();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAvoidancePriority(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetObstacleAvoidanceType();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetObstacleAvoidanceType(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetAreaMask();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAreaMask(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetCurrentAreaMask();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetAutoTraverseOffMeshLinks();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAutoTraverseOffMeshLinks(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetAutoBraking();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAutoBraking(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetAutoRepath();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAutoRepath(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUpdatePosition();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUpdatePosition(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetUpdateRotation();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUpdateRotation(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsOnNavMesh();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetDestination(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool SetDestination(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVelocity(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVelocity(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetDesiredVelocity(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetNextPosition(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetNextPosition(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetSteeringTarget(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetPathEndPosition(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetRemainingDistance();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsOnOffMeshLink();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ActivateCurrentOffMeshLink(bool activated);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetCurrentOffMeshLinkData(out OffMeshLinkData data);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetNextOffMeshLinkData(out OffMeshLinkData data);
        [MethodImpl(MethodImplOptions.InternalCall)] extern OffMeshLink GetCurrentOffMeshLinkOwner();
        [MethodImpl(MethodImplOptions.InternalCall)] extern OffMeshLink GetNextOffMeshLinkOwner();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void CompleteOffMeshLink();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool HasPath();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsPathPending();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsPathStale();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetPathStatus();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool Warp(ref Vector3f position);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Move(ref Vector3f offset);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Stop();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Resume();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsStopped();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetStopped(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ResetPath();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool SetPath(NavPath path);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void CopyPathTo(NavPath path);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetPathCornersNonAlloc(Vector3f[] results);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool FindClosestEdge(out NavHit hit);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool Raycast(ref Vector3f target, out NavHit hit);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool CalculatePath(ref Vector3f target, NavPath path);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool SamplePathPosition(int areaMask, float maxDistance, out NavHit hit);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetAreaCost(int area, float cost);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetAreaCost(int area);
    }

    public enum NavObstacleShape
    {
        Capsule = 0,
        Box = 1,
    }

    public class NavObstacle : Behaviour
    {
        public float radius { get { return GetRadius(); } set { SetRadius(value); } }
        public float height { get { return GetHeight(); } set { SetHeight(value); } }
        public bool carving { get { return GetCarving(); } set { SetCarving(value); } }
        public bool carveOnlyStationary { get { return GetCarveOnlyStationary(); } set { SetCarveOnlyStationary(value); } }
        public float carvingMoveThreshold { get { return GetCarvingMoveThreshold(); } set { SetCarvingMoveThreshold(value); } }
        public float carvingTimeToStationary { get { return GetCarvingTimeToStationary(); } set { SetCarvingTimeToStationary(value); } }
        public NavObstacleShape shape { get { return (NavObstacleShape)GetShape(); } set { SetShape((int)value); } }
        public Vector3f velocity
        {
            get { Vector3f value; GetVelocity(out value); return value; }
            set { SetVelocity(ref value); }
        }
        public Vector3f center
        {
            get { Vector3f value; GetCenter(out value); return value; }
            set { SetCenter(ref value); }
        }
        // A box's full size; the component keeps half of it.
        public Vector3f size
        {
            get { Vector3f value; GetSize(out value); return value; }
            set { SetSize(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetRadius();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRadius(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetHeight();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetHeight(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVelocity(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVelocity(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetCarving();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCarving(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetCarveOnlyStationary();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCarveOnlyStationary(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetCarvingMoveThreshold();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCarvingMoveThreshold(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetCarvingTimeToStationary();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCarvingTimeToStationary(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetShape();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetShape(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetCenter(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCenter(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetSize(out Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSize(ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void FitToRendererBounds();
    }

    public class OffMeshLink : Behaviour
    {
        public bool activated { get { return GetActivated(); } set { SetActivated(value); } }
        public bool occupied { get { return GetOccupied(); } }
        // Negative: the area's cost applies.
        public float costOverride { get { return GetCostOverride(); } set { SetCostOverride(value); } }
        public bool biDirectional { get { return GetBiDirectional(); } set { SetBiDirectional(value); } }
        public int area { get { return GetArea(); } set { SetArea(value); } }
        public bool autoUpdatePositions { get { return GetAutoUpdatePositions(); } set { SetAutoUpdatePositions(value); } }
        public float endpointTolerance { get { return GetEndpointTolerance(); } }
        public bool isBuilt { get { return IsLinkBuilt(); } }
        public Transform startTransform { get { return GetStartTransform(); } set { SetStartTransform(value); } }
        public Transform endTransform { get { return GetEndTransform(); } set { SetEndTransform(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void UpdatePositions();
        // The link component of the instance id, or null for any other object.
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern OffMeshLink LinkFromOwner(int ownerInstanceId);

        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetActivated();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetActivated(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetOccupied();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetCostOverride();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCostOverride(float value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetBiDirectional();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBiDirectional(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetArea();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetArea(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetAutoUpdatePositions();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAutoUpdatePositions(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetEndpointTolerance();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsLinkBuilt();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Transform GetStartTransform();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetStartTransform(Transform value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Transform GetEndTransform();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetEndTransform(Transform value);
    }
}
