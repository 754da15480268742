#pragma once
// NavMeshManager: the navigation module's run-time state, one per process (GetNavMeshManager).
// It owns the one tiled NavMesh into which the tiles of every loaded NavMeshData are merged,
// the query and height query over it, and the Crowd that moves the agents. Each added asset
// is a data instance under a fresh surfaceId; scenes pair with the assets they bring, so an
// asset brought by several scenes is loaded once and stays while any of them pairs it. The
// registries of enabled agents, obstacles and off-mesh link components live here too; the
// frame hooks (NavigationUpdate and NavigationLateUpdate) update the link components, drive
// the crowd, write the agents back and hand the obstacles to the crowd.
//
// States: without mesh (nothing loaded, the last instance removed, or an initialisation that
// failed) and with mesh; mesh, query and heightQuery are all set or all null, and the
// instance table is empty whenever the mesh is null. The crowd and the carving are made
// once, with the first mesh, and live until the manager goes. The carving's jobs read the
// instance table: every change of it completes the carving's batch first.
//
// Memory: the manager object and the mesh side use label 73 (the navigation allocation hooks
// that the construction installs), the registries and instance arrays label 68, temporaries
// label 1.
//
// Threads: main thread only. The agents' write-back jobs run on the main job queue inside
// UpdateAgents; each owns a disjoint range of agents and reads the crowd, which does not
// change meanwhile.

#include <cstdint>
#include <functional>
#include <map>

#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"
#include "math/vector3.h"
#include "modules/navigation/nav_query_results.h"
#include "modules/navigation/nav_types.h"

class Crowd;
class NavCarving;
class Entity;
class HeightMeshQuery;
class NavAgent;
class NavMesh;
class NavMeshData;
class NavMeshQuery;
class NavObstacle;
class OffMeshLink;
class Transform;

// A tile added for a data instance, by its grid cell.
struct NavTileCell {
    int32_t x = 0;
    int32_t y = 0;
};

// What one added data asset put into the mesh.
struct NavDataInstance {
    NavMeshData* data = nullptr;
    DynamicArray<NavTileCell> cells{Label68};
    DynamicArray<NavPolyRef> links{Label68};
};

// Which scene brought which data.
struct NavScenePairing {
    int32_t sceneHandle = 0;
    NavMeshData* data = nullptr;
};

// The world bounds of one source tile blob, with its cell and surface.
struct NavTileBounds {
    Vector3f min;
    Vector3f max;
    int32_t x = 0;
    int32_t y = 0;
    int32_t surfaceId = 0;
};

// A registered obstacle with its handles in the carving and in the crowd (-1 for none).
struct NavObstacleEntry {
    NavObstacle* obstacle = nullptr;
    int32_t carveHandle = -1;
    int32_t crowdHandle = -1;
};

// An agent crossing a link that a component made: the agent's registry index and the
// component's instance id.
struct NavAgentOnLink {
    int32_t agentIndex = 0;
    int32_t ownerInstanceId = 0;
};

// One range of the agents' write-back: the agents, their output slots and the frame's delta.
struct NavAgentJobRange {
    NavAgent* const* agents = nullptr;
    Transform** transforms = nullptr;
    uint32_t* changeMasks = nullptr;
    int32_t count = 0;
    float deltaTime = 0.0f;
};

class NavMeshManager {
public:
    // Constants the behaviour leaves open.
    static constexpr float DefaultAvoidanceHorizon = 2.0f;  // seconds
    static constexpr int32_t DefaultPathIterationBudget = 100;
    // How far two assets' build parameters may differ and still share the mesh.
    static constexpr float ParamsTolerance = 1.0e-3f;
    // The crowd's largest agent radius, and the height query's reach, from the build
    // parameters.
    static constexpr float CrowdRadiusFactor = 4.0f;
    static constexpr float HeightReachFactor = 1.1f;
    static constexpr int32_t QueryNodes = 4096;
    static constexpr int32_t CrowdInitialCapacity = 4;
    static constexpr int32_t SlicedPathIterations = 65535;
    static constexpr int32_t MaxAgentJobs = 16;
    static constexpr int32_t AgentsPerJob = 10;

    // The singleton's life: made at the module's initialisation, gone at its clean-up.
    static void CreateInstance();
    static void DestroyInstance();

    NavMeshManager();
    ~NavMeshManager();
    NavMeshManager(const NavMeshManager&) = delete;
    NavMeshManager& operator=(const NavMeshManager&) = delete;

    // ---- Scenes and data ----
    void AddSceneData(int32_t sceneHandle, NavMeshData* data);
    void RemoveSceneData(int32_t sceneHandle);
    // The new surfaceId, 0 when nothing was added.
    int32_t LoadData(NavMeshData& data);
    void RemoveData(const NavMeshData& data);
    void RemoveInstance(int32_t surfaceId);
    void Reset();

    // ---- Agents ----
    void RegisterAgent(NavAgent& agent);
    void UnregisterAgent(int32_t& managerIndex);

    // ---- Obstacles and off-mesh link components ----
    // Each warns (the entity as context) when the entity also has a registered agent.
    void RegisterObstacle(NavObstacle& obstacle);
    void UnregisterObstacle(int32_t& managerIndex);
    void RegisterOffMeshLink(OffMeshLink& link);
    void UnregisterOffMeshLink(int32_t& managerIndex);
    int32_t GetObstacleCount() const { return static_cast<int32_t>(obstacles.Size()); }
    const NavObstacleEntry& GetObstacleEntry(int32_t index) const { return obstacles[static_cast<uint32_t>(index)]; }
    int32_t GetOffMeshLinkCount() const { return static_cast<int32_t>(offMeshLinks.Size()); }
    OffMeshLink* GetOffMeshLink(int32_t index) const { return offMeshLinks[static_cast<uint32_t>(index)]; }

    // ---- Off-mesh link services: 0 or false without a mesh or for a stale reference ----
    // Width the mesh's agent radius, no cost override, link type 0.
    NavPolyRef AddOffMeshLink(const Vector3f& start, const Vector3f& end, int32_t owner, bool biDirectional,
                              uint8_t area);
    // Switches an active link off (flags 0) or an inactive one on (1 << area).
    void SetOffMeshLinkActivated(NavPolyRef ref, bool activated);
    void SetOffMeshLinkCost(NavPolyRef ref, float cost);
    void RemoveOffMeshLink(NavPolyRef ref);
    bool GetOffMeshLinkEnds(NavPolyRef ref, Vector3f& start, Vector3f& end, float& width) const;
    bool IsOffMeshLinkOccupied(NavPolyRef ref) const;

    // ---- Settings ----
    void SetAvoidanceHorizon(float value);
    void SetPathIterationBudget(int32_t value);
    float GetAvoidanceHorizon() const { return avoidanceHorizon; }
    int32_t GetPathIterationBudget() const { return pathIterationBudget; }
    void SetAreaCost(int32_t area, float cost);

    // ---- Carving services: what the tile rebuilds read and replace ----
    void CollectTileBounds(DynamicArray<NavTileBounds>& out) const;
    // The asset's tile blob at (x, y) of the instance; null when there is none.
    const DynamicArray<uint8_t>* FindSourceTile(int32_t surfaceId, int32_t x, int32_t y) const;
    void RestoreSourceTile(int32_t surfaceId, int32_t x, int32_t y);
    void RemoveTileAt(int32_t surfaceId, int32_t x, int32_t y);
    // Takes the bytes (allocated with NavAlloc): the mesh frees them with the tile, or they
    // are freed at once when the add fails.
    void AddCarvedTile(uint8_t* data, int32_t size, int32_t surfaceId);
    // The instance id of the data of the n-th instance in ascending surfaceId; 0 past the end.
    int32_t GetDataInstanceId(int32_t n) const;
    int32_t GetInstanceCount() const { return static_cast<int32_t>(instances.size()); }

    // ---- Queries (main thread) ----
    bool Raycast(NavHit& hit, const Vector3f& source, const Vector3f& target, const NavQueryFilter& filter) const;
    bool FindClosestEdge(NavHit& hit, const Vector3f& position, const NavQueryFilter& filter) const;
    bool SamplePosition(NavHit& hit, const Vector3f& position, const NavQueryFilter& filter, float maxDistance) const;
    int32_t CalculatePath(NavPath& path, const Vector3f& source, const Vector3f& target,
                          const NavQueryFilter& filter) const;
    int32_t CalculatePathCorners(Vector3f* corners, int32_t capacity, const NavPath& path) const;
    void CalculateTriangulation(NavTriangulation& out) const;

    // ---- Frame ----
    static void UpdateHook();
    static void LateUpdateHook();
    // Hook 49: completes the carving's batch, then the links and the agents.
    void Update();
    // Hook 54: the obstacles' pass, then the carving's pass and its jobs, completed at once
    // while the play flag is clear and at the next Update otherwise.
    void LateUpdate();
    // With the time manager's frame delta.
    void UpdateAgents();
    // Nothing for a delta of 0 or without agents; else the crowd's update, the write-back
    // jobs and then the notifications, in registry order.
    void UpdateAgents(float deltaTime);
    // The write-back alone, over the crowd as it stands: the ranges, their jobs (on the main
    // thread, in order, without workers) and the notifications.
    void WriteBackAgents(float deltaTime);
    // Fills the first jobCount static ranges over the registered agents, in registry order;
    // range k takes floor(remaining agents / remaining ranges), so the later ranges hold the
    // remainder.
    void SplitAgentJobs(int32_t jobCount, float deltaTime, Transform** transforms, uint32_t* changeMasks);
    static void AgentJob(void* ranges, uint32_t index);
    static const NavAgentJobRange* GetAgentJobRanges();
    // min(agents / AgentsPerJob + 1, MaxAgentJobs).
    static int32_t AgentJobCount(int32_t agentCount);
    // The frame's link steps: who crosses a component's link, the components' updates (the
    // playing form while the play flag is set, a rebuild of every link otherwise), and the
    // new references handed to the crossing agents.
    void CollectAgentsOnLinks(DynamicArray<NavAgentOnLink>& out) const;
    void UpdateOffMeshLinks();
    void NotifyAgentsOnLinks(const DynamicArray<NavAgentOnLink>& onLinks);
    // Every registered obstacle's movement tracking, then its place: in the carving while it
    // carves at rest, in the crowd while it moves or does not carve.
    void UpdateObstacles();
    void UpdateObstacles(float deltaTime);

    // ---- State ----
    const NavMeshParams& GetParams() const { return params; }
    const Vector3f& GetQueryExtents() const { return queryExtents; }
    NavMesh* GetMesh() const { return mesh; }
    NavMeshQuery* GetQuery() const { return query; }
    HeightMeshQuery* GetHeightQuery() const { return heightQuery; }
    Crowd* GetCrowd() const { return crowd; }
    NavCarving* GetCarving() const { return carving; }
    int32_t GetAgentCount() const { return static_cast<int32_t>(agents.Size()); }
    NavAgent* GetAgent(int32_t index) const { return agents[static_cast<uint32_t>(index)]; }
    const DynamicArray<NavScenePairing>& GetPairings() const { return *pairings; }
    bool HasInstance(int32_t surfaceId) const { return instances.count(surfaceId) != 0; }
    const NavDataInstance* FindInstance(int32_t surfaceId) const;

    // The first four parameters each within ParamsTolerance; cellSize is not compared.
    static bool ParamsMatch(const NavMeshParams& a, const NavMeshParams& b);

private:
    using InstanceTable = std::map<int32_t, NavDataInstance, std::less<int32_t>,
                                   StlAllocator<std::pair<const int32_t, NavDataInstance>, Label73>>;

    void InitializeNavMesh(NavMeshData& data);
    bool CreateCrowd(float maxRadius);
    // Makes the carving once; false when its memory cannot be had.
    bool CreateCarving();
    void CompleteCarving();
    void PlaceObstacleInCarving(NavObstacleEntry& entry);
    int32_t AddDataInstance(NavMeshData& data);
    void AddDataLinks(NavMeshData& data, int32_t surfaceId, NavDataInstance& instance);
    // Removes every tile and link that stands under surfaceId: the clean-up of a data
    // instance that failed midway, whose tiles no instance records.
    void RemoveSurfaceTiles(int32_t surfaceId, NavDataInstance& partial);
    void NotifyNavMeshRemoved();
    // Warns when the entity has both a registered agent and a registered obstacle.
    static void WarnAgentAndObstacle(const Entity* entity);
    void PlaceObstacleInCrowd(NavObstacleEntry& entry);
    void ReportInitFailure(const char* reason);
    void DestroyMeshObjects();
    bool HasPairing(const NavMeshData& data) const;
    // The nearest polygon with the manager's query extents; false with ref 0 when none.
    bool FindNearest(const Vector3f& position, const NavQueryFilter& filter, NavPolyRef& ref, Vector3f& point) const;

    NavMeshParams params;
    Vector3f queryExtents;
    float avoidanceHorizon = DefaultAvoidanceHorizon;
    int32_t pathIterationBudget = DefaultPathIterationBudget;
    DynamicArray<NavAgent*> agents{Label68};
    DynamicArray<NavObstacleEntry> obstacles{Label68};
    DynamicArray<OffMeshLink*> offMeshLinks{Label68};
    Crowd* crowd = nullptr;
    NavCarving* carving = nullptr;
    NavMesh* mesh = nullptr;
    NavMeshQuery* query = nullptr;
    HeightMeshQuery* heightQuery = nullptr;
    int32_t nextSurfaceId = 0;
    InstanceTable instances;
    DynamicArray<NavScenePairing>* pairings = nullptr;
};

// The singleton; null outside the module's life.
NavMeshManager* GetNavMeshManager();
