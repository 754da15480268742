#pragma once
// NavAgent (persistent id 195, base EnabledComponent): lets an entity walk over the
// navigation mesh. While its entity is active and it is enabled, the agent is registered
// with the navigation manager; while the world plays and a mesh lies near its foot point, it
// is also an agent of the manager's crowd (crowdHandle not -1). Every frame the manager
// writes the crowd's position and a yaw-only rotation back into the transform
// (UpdateTransformFromCrowd, from jobs), and a move of the transform by anyone else warps the
// simulated agent (the transform-changed handler).
//
// Settings clamp silently (CheckConsistency) and reach the crowd at once when the agent is
// in it. The foot point is the transform's local point (0, -baseOffset, 0) in world space.
//
// Stored form, unversioned, in every transfer context, after the EnabledComponent fields:
// radius, speed, acceleration, avoidancePriority (int32), angularSpeed, stoppingDistance,
// autoTraverseOffMeshLinks, autoBraking, autoRepath (one byte each), alignment to 4, height,
// baseOffset, areaMask (uint32), obstacleAvoidanceType (int32). The handles, the cached yaw,
// the remembered link and the update flags are not stored.
//
// Threads: main thread, except UpdateTransformFromCrowd (see there).

#include <cstdint>
#include <limits>

#include "math/vector3.h"
#include "modules/navigation/crowd.h"
#include "modules/navigation/nav_query_results.h"
#include "modules/navigation/nav_types.h"
#include "objects/enabled_component.h"
#include "objects/object_ref.h"

class Transform;

class NavAgent : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 195;

    // Constants the behaviour leaves open.
    static constexpr float DefaultAgentRadius = 0.5f;
    static constexpr float DefaultAgentHeight = 2.0f;
    static constexpr float DefaultAgentSpeed = 3.5f;
    static constexpr float DefaultAgentAngularSpeed = 120.0f;  // degrees per second
    static constexpr float DefaultAgentAcceleration = 8.0f;
    static constexpr float MaxAgentSpeed = 1.0e4f;
    static constexpr float MinAgentDimension = 1.0e-3f;
    static constexpr float MinTurningSpeedSquared = 1.0e-4f;
    static constexpr int32_t DefaultAvoidanceType = 4;
    static constexpr int32_t DefaultAvoidancePriority = 50;
    static constexpr int32_t MaxAvoidancePriority = 99;
    static constexpr float Unset = std::numeric_limits<float>::infinity();
    // The change mask of the write-back, and the bits of updateFlags.
    static constexpr uint32_t PositionWritten = 1;
    static constexpr uint32_t RotationWritten = 2;
    static constexpr uint8_t UpdatePositionFlag = 1;
    static constexpr uint8_t UpdateRotationFlag = 2;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    // The class Initialise callback: the transform-changed handler.
    static void InitializeClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    NavAgent(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}
    // An agent destroyed without being deactivated first (a teardown that frees objects
    // directly) still leaves the crowd and the registry, which would otherwise point at it.
    ~NavAgent() override;

    // ---- Object callbacks ----
    void OnLoaded(LoadMode mode) override;
    // Every default of the settings, the remembered link included; the handles stay, and the
    // crowd keeps the old parameters until the next setting or load.
    void Reset() override;
    void AfterReset() override { FitToRendererBounds(); }
    void CheckConsistency();
    void FitToRendererBounds();

    // ---- Manager and crowd ----
    void AddToManager() override;
    void RemoveFromManager() override;
    bool AddToCrowd();
    void AddToCrowdIfAbsent();
    void RemoveFromCrowd();
    void UpdateCrowdParameters();
    NavAgentParams BuildParams();
    void SetManagerIndex(int32_t index) { managerIndex = index; }
    int32_t GetManagerIndex() const { return managerIndex; }
    int32_t GetCrowdHandle() const { return crowdHandle; }
    bool IsOnNavMesh() const { return crowdHandle != -1; }

    // ---- Frame ----
    // The write-back from the crowd: position (bit 0) and yaw (bit 1) without notification;
    // answers the change mask and the transform. Runs on job threads, one agent per call: it
    // reads the crowd and writes only this agent's transform and cached yaw.
    uint32_t UpdateTransformFromCrowd(float deltaTime, Transform*& outTransform);
    void OnTransformChanged(uint32_t changeMask);
    // The off-mesh link the agent is crossing (0 out of the crowd), and its replacement after
    // the link's component rebuilt it.
    NavPolyRef GetCurrentOffMeshLinkRef() const;
    void SetCurrentOffMeshLinkRef(NavPolyRef ref);

    // ---- Requests (nav_agent_requests.cpp) ----
    // Those that need the crowd report one error out of it and answer their default; the
    // queries marked quiet answer their default without a report.
    bool SetDestination(const Vector3f& position);
    Vector3f GetDestination() const;  // quiet: three +infinities out of the crowd
    bool SetPath(const NavPath& path);
    void CopyPath(NavPath& path) const;  // quiet
    int32_t CalculatePath(const Vector3f& target, NavPath& path) const;
    void ResetPath();
    void Stop();
    void Resume();
    bool HasPath() const;        // quiet
    bool IsPathPending() const;  // quiet
    bool IsPathStale() const;    // quiet
    NavPathStatus GetPathStatus() const;  // quiet
    float GetRemainingDistance() const;
    uint32_t GetCurrentAreaMask() const;  // quiet
    Vector3f GetNextPosition() const;     // quiet
    void SetNextPosition(const Vector3f& position);  // quiet
    void Move(const Vector3f& offset);
    Vector3f GetSteeringTarget() const;    // quiet
    Vector3f GetPathEndPosition() const;   // quiet
    Vector3f GetVelocity() const;          // quiet
    void SetVelocity(const Vector3f& velocity);  // quiet
    Vector3f GetDesiredVelocity() const;   // quiet
    bool IsOnOffMeshLink() const;          // quiet
    OffMeshLinkData GetCurrentOffMeshLinkData() const;  // quiet
    OffMeshLinkData GetNextOffMeshLinkData() const;     // quiet
    void CompleteOffMeshLink();
    void ActivateCurrentOffMeshLink(bool activated);  // quiet
    bool Raycast(const Vector3f& target, NavHit& hit) const;
    bool FindClosestEdge(NavHit& hit) const;
    bool SampleAlongPath(uint32_t areaMask, float maxDistance, NavHit& hit) const;
    void SetAreaCost(uint32_t area, float cost);
    float GetAreaCost(uint32_t area) const;

    // ---- Settings ----
    float GetRadius() const { return radius; }
    float GetHeight() const { return height; }
    float GetBaseOffset() const { return baseOffset; }
    float GetSpeed() const { return speed; }
    float GetAngularSpeed() const { return angularSpeed; }
    float GetAcceleration() const { return acceleration; }
    float GetStoppingDistance() const { return stoppingDistance; }
    int32_t GetAvoidancePriority() const { return avoidancePriority; }
    int32_t GetObstacleAvoidanceType() const { return obstacleAvoidanceType; }
    uint32_t GetAreaMask() const { return areaMask; }
    bool GetAutoTraverseOffMeshLinks() const { return autoTraverseOffMeshLinks != 0; }
    bool GetAutoBraking() const { return autoBraking != 0; }
    bool GetAutoRepath() const { return autoRepath != 0; }
    bool GetUpdatePosition() const { return (updateFlags & UpdatePositionFlag) != 0; }
    bool GetUpdateRotation() const { return (updateFlags & UpdateRotationFlag) != 0; }
    float GetCachedYaw() const { return cachedYaw; }

    void SetRadius(float value);
    void SetHeight(float value);
    void SetSpeed(float value);
    void SetAngularSpeed(float value);
    void SetAcceleration(float value);
    void SetStoppingDistance(float value);
    void SetAvoidancePriority(int32_t value);
    void SetObstacleAvoidanceType(int32_t value);
    void SetAreaMask(uint32_t value);
    void SetAutoTraverseOffMeshLinks(bool value);
    void SetAutoBraking(bool value);
    void SetAutoRepath(bool value);
    void SetBaseOffset(float value);
    void SetUpdatePosition(bool value);
    void SetUpdateRotation(bool value);
    // Leaves the crowd, moves the transform and joins again; whether it is in the crowd now.
    bool Warp(const Vector3f& position);

    // ---- Stored fields ----------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
        visitor.Float("radius", radius);
        visitor.Float("speed", speed);
        visitor.Float("acceleration", acceleration);
        visitor.Int32("avoidancePriority", avoidancePriority);
        visitor.Float("angularSpeed", angularSpeed);
        visitor.Float("stoppingDistance", stoppingDistance);
        visitor.Bool("autoTraverseOffMeshLinks", autoTraverseOffMeshLinks);
        visitor.Bool("autoBraking", autoBraking);
        visitor.Bool("autoRepath", autoRepath);
        visitor.Align();
        visitor.Float("height", height);
        visitor.Float("baseOffset", baseOffset);
        visitor.UInt32("areaMask", areaMask);
        visitor.Int32("obstacleAvoidanceType", obstacleAvoidanceType);
    }

private:
    Transform* GetTransform() const;
    Vector3f FootPoint(Transform& transform) const;
    Crowd* GetCrowd() const;
    void UpdateRotation(Transform& transform, float deltaTime);
    void SettingChanged();
    // True in the crowd; otherwise one error naming the request.
    bool RequireCrowd() const;
    // The transform position whose local point (0, offset, 0) lands on the world point.
    Vector3f PositionForFootAt(Transform& transform, const Vector3f& world, float offset) const;
    void FollowSimulatedPosition();
    OffMeshLinkData DescribeLink(NavPolyRef ref) const;

    float radius = DefaultAgentRadius;
    float height = DefaultAgentHeight;
    float baseOffset = 0.0f;
    float speed = DefaultAgentSpeed;
    float angularSpeed = DefaultAgentAngularSpeed;
    float cachedYaw = Unset;
    float acceleration = DefaultAgentAcceleration;
    float stoppingDistance = 0.0f;
    int32_t crowdHandle = -1;
    ObjectRef linkOwnerRef;
    NavPolyRef rememberedLinkRef = 0;
    int32_t managerIndex = -1;
    int32_t obstacleAvoidanceType = DefaultAvoidanceType;
    uint32_t areaMask = 0xFFFFFFFFu;
    int32_t avoidancePriority = DefaultAvoidancePriority;
    uint8_t autoTraverseOffMeshLinks = 1;
    uint8_t autoBraking = 1;
    uint8_t autoRepath = 1;
    uint8_t updateFlags = UpdatePositionFlag | UpdateRotationFlag;
};
