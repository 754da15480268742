#pragma once
// Crowd: moves every navigation agent over one NavMesh. It owns one CrowdAgent record per agent
// slot (corridor, boundary, parameters, neighbours, corners, kinematics and move request), one
// CrowdObstacle per dynamic obstacle, the per-agent filters, the five avoidance quality sets,
// the one-slot PathQueue, the ProximityGrid of the neighbour search, the set of off-mesh links
// being crossed, and, per job index, a NavMeshQuery and an ObstacleAvoidanceQuery. Handles are
// slot indices; -1 is none.
//
// Memory: everything goes through the navigation allocation functions. A failed growth
// answers false and keeps the previous arrays; an array NavRealloc already moved stays
// recorded at its new place while the capacity stays the old one.
//
// Threads: every public operation runs on the main thread, outside Update. Update runs nine
// phases; the job phases split the active agents into ranges over the main job queue (the
// larger ranges last), each job writing only its own agents, its own queries and its own
// avoidance scratch. Where a phase reads other agents' position, velocity, desired velocity,
// radius, height, priority or neighbours, it reads a copy taken before the phase's jobs
// started, so results do not depend on the job count. The occupied-link set, the request
// list, the path queue and the grid are touched only on the main thread.

#include <cstdint>

#include "math/vector3.h"
#include "modules/navigation/crowd_tuning.h"
#include "modules/navigation/height_mesh_query.h"
#include "modules/navigation/local_boundary.h"
#include "modules/navigation/nav_mesh.h"
#include "modules/navigation/nav_mesh_query.h"
#include "modules/navigation/nav_types.h"
#include "modules/navigation/obstacle_avoidance.h"
#include "modules/navigation/path_corridor.h"
#include "modules/navigation/path_queue.h"
#include "modules/navigation/proximity_grid.h"

enum class MoveRequestState : uint8_t { None = 0, Requesting = 1, WaitingForPath = 2 };
enum class CrowdAgentState : uint8_t { Idle = 0, Walking = 1, OnOffMeshLink = 2, WaitingForLink = 3 };

namespace CrowdAgentFlags {
constexpr uint8_t Active = 0x01;
constexpr uint8_t Braking = 0x02;
constexpr uint8_t PathPending = 0x04;
constexpr uint8_t Stopped = 0x08;
constexpr uint8_t HasDestination = 0x10;
constexpr uint8_t NeedsRequest = 0x20;
}  // namespace CrowdAgentFlags

namespace CrowdUpdateFlags {
constexpr uint8_t ObstacleAvoidance = 1;
constexpr uint8_t AutoTraverseOffMeshLinks = 2;
constexpr uint8_t AutoBraking = 4;
constexpr uint8_t AutoRepath = 8;
}  // namespace CrowdUpdateFlags

enum class CrowdObstacleShape : int32_t { Free = 0, Capsule = 1, Box = 2 };

// The block the agent component fills; copied whole.
struct NavAgentParams {
    float radius = 0.0f;
    float height = 0.0f;
    float maxAcceleration = 0.0f;
    float maxSpeed = 0.0f;
    float stoppingDistance = 0.0f;
    uint32_t areaMask = 0xFFFFFFFFu;
    uint8_t priority = 0;  // higher is more important
    uint8_t updateFlags = 0;
    uint8_t obstacleAvoidanceType = 0;  // index of the avoidance quality set, 0..4
};

struct CrowdNeighbour {
    int index = 0;  // below the active agent count an agent's place in the active list, else an obstacle
    float timeToContact = 0.0f;
};

struct CrowdAgent {
    static constexpr int MaxNeighbours = 8;
    static constexpr int MaxCorners = 4;

    PathCorridor corridor;
    LocalBoundary boundary;
    NavAgentParams params;
    CrowdNeighbour neighbours[MaxNeighbours];
    int neighbourCount = 0;  // while the slot is free: the next free slot
    NavPolyRef cornerPolys[MaxCorners] = {};
    Vector3f cornerPoints[MaxCorners];
    uint8_t cornerFlags[MaxCorners] = {};
    int cornerCount = 0;
    Vector3f position;
    Vector3f displacement;
    Vector3f desiredVelocity;
    Vector3f velocity;
    Vector3f newVelocity;
    Vector3f previousPosition;  // after an update: the observed velocity
    float remainingDistance = CrowdTuning::RemainingDistanceNotComputed;
    float topologyTimer = 0.0f;
    float desiredSpeed = 0.0f;
    Vector3f requestedDestination;
    Vector3f requestPoint;
    NavPolyRef destinationPoly = 0;
    MoveRequestState moveRequestState = MoveRequestState::None;
    CrowdAgentState agentState = CrowdAgentState::Idle;
    uint8_t flags = 0;
};

struct CrowdOffMeshState {
    Vector3f startPosition;
    Vector3f linkStart;
    Vector3f linkEnd;
    NavPolyRef linkRef = 0;
    float travelled = 0.0f;
    float length = 0.0f;
};

struct CrowdObstacle {
    Vector3f position;
    Vector3f velocity;
    Vector3f size;  // capsule: radius, half height, radius; box: half sizes along its axes
    Vector3f boundsExtents;
    Vector3f axisX;
    Vector3f axisY;
    Vector3f axisZ;
    CrowdObstacleShape kind = CrowdObstacleShape::Free;
    int nextFree = 0;
};

class Crowd {
public:
    static constexpr int AvoidanceSetCount = 5;
    static constexpr int MaxJobs = 16;
    static constexpr int JobQueryNodes = 500;
    static constexpr int CrowdQueryNodes = 512;
    static constexpr int PathGrowthStep = 32;
    static constexpr int AgentsPerJob = 50;
    static constexpr int GridEntriesPerSlot = 8;
    static constexpr int MaxNeighbourIds = 64;

    Crowd();
    ~Crowd();
    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;

    // ---- Lifetime ----
    bool Init(int capacity);
    bool BindNavMesh(const NavMesh* mesh, const HeightMeshQuery* heightMeshQuery, float searchSize, int maxNodes);
    void Purge();

    // ---- Agents ----
    bool AddAgent(int& handle, const Vector3f& position, const NavAgentParams& params);
    void RemoveAgent(int& handle);
    void UpdateAgentParameters(int handle, const NavAgentParams& params);
    CrowdAgent& GetAgentCorridor(int handle);
    const CrowdAgent& GetAgent(int handle) const;
    CrowdOffMeshState& GetAgentOffMeshState(int handle);
    NavQueryFilter& GetAgentFilter(int handle);
    void SetAgentOffMeshLinkRef(int handle, NavPolyRef ref);
    void SetAgentStopped(int handle, bool stopped);
    void SetAgentVelocity(int handle, const Vector3f& velocity);
    Vector3f GetAgentDestination(int handle) const;
    Vector3f GetAgentSteeringTarget(int handle) const;
    float GetAgentRemainingDistance(int handle) const;
    float ComputeRemainingDistance(int handle) const;
    bool HasPath(int handle) const;
    bool RequestMoveTarget(int handle, const Vector3f& position);
    void ResetPath(int handle);
    void SetAgentPath(int handle, const Vector3f& start, const Vector3f& end, const NavPolyRef* path, int count,
                      bool partial);
    bool MoveAgent(int handle, const Vector3f& position);
    void WarpAgentPosition(int handle, const Vector3f& position);
    void CompleteOffMeshLink(int handle, bool moveToEnd);

    // ---- Filters and avoidance sets ----
    void SetAreaCost(int area, float cost);
    void SetAgentAreaCost(int handle, int area, float cost);
    void SetAgentAreaCosts(int handle, const float* costs, int n);
    AvoidanceParams& GetAvoidanceParams(int index);
    void SetAvoidanceParams(int index, const AvoidanceParams& params);

    // ---- Obstacles ----
    bool AddObstacle(int& handle);
    void RemoveObstacle(int& handle);
    void SetObstacleMotion(int handle, const Vector3f& position, const Vector3f& velocity);
    void SetObstacleCapsule(int handle, const Vector3f& size, const Vector3f& axisX, const Vector3f& axisY,
                            const Vector3f& axisZ);
    void SetObstacleBox(int handle, const Vector3f& size, const Vector3f& axisX, const Vector3f& axisY,
                        const Vector3f& axisZ);
    const CrowdObstacle& GetObstacle(int handle) const { return obstacles[handle]; }

    // ---- Frame ----
    void Update(float dt);

    // ---- Settings the manager hands over ----
    void SetHorizon(float value) { horizon = value; }
    float GetHorizon() const { return horizon; }
    void SetPathIterationBudget(int value) { pathIterationBudget = value; }

    // ---- Inspection ----
    int GetAgentCapacity() const { return agentCapacity; }
    int GetFreeAgentHead() const { return freeAgentHead; }
    // The slot after a free slot on the free list.
    int GetNextFreeAgent(int slot) const { return agents[slot].neighbourCount; }
    int GetObstacleCapacity() const { return obstacleCapacity; }
    int GetActiveAgentCount() const { return activeAgentCount; }
    const int* GetActiveAgents() const { return activeAgents; }
    int GetRequestCount() const { return requestCount; }
    const int* GetRequestList() const { return requestList; }
    uint32_t GetCurrentPathHandle() const { return currentPathHandle; }
    const PathQueue& GetPathQueue() const { return pathQueue; }
    const ProximityGrid* GetGrid() const { return grid; }
    const Vector3f& GetSearchExtents() const { return searchExtents; }
    bool IsLinkOccupied(NavPolyRef ref) const;
    const NavQueryFilter& GetDefaultFilter() const { return defaultFilter; }

    // The number of jobs for this many active agents and main-queue workers.
    static int JobCount(int activeAgents, int workers);
    // Splits count agents into jobs ranges, in order; sizes differ by at most one, the larger
    // ranges last.
    static void SplitJobRanges(int count, int jobs, int* begins, int* sizes);

    // The agent's remaining path along its corners: the 3D length through them when the last
    // is the path end, else infinity; with none, the distance to the target of a one-polygon
    // corridor, else infinity.
    static float PathLengthAlongCorners(const Vector3f& position, const CrowdAgent& agent);

    // Values of another agent as they stood when the phase began.
    struct AgentSnapshot {
        Vector3f position;
        Vector3f velocity;
        Vector3f desiredVelocity;
        float radius = 0.0f;
        float height = 0.0f;
        uint8_t priority = 0;
        int slot = 0;
        int neighbourCount = 0;
        int neighbours[CrowdAgent::MaxNeighbours] = {};
    };

private:
    struct JobRange {
        int begin = 0;
        int count = 0;
    };
    enum class Phase { Validity, Neighbours, Steering, Planning, Corridors, ObservedVelocity };
    struct PhaseJob {
        Crowd* crowd = nullptr;
        Phase phase = Phase::Validity;
        float dt = 0.0f;
    };

    bool GrowAgents(int n);
    bool GrowObstacles(int n);
    void RecreateGrid();
    void SetObstacleShape(int handle, CrowdObstacleShape kind, const Vector3f& size, const Vector3f& axisX,
                          const Vector3f& axisY, const Vector3f& axisZ);
    void ReleaseJobScratch();
    void SubmitMoveRequest(int slot, NavPolyRef ref, const Vector3f& point);
    void ProcessMoveRequests();
    void RemoveRequestAt(int index);
    void MarkLinkOccupied(NavPolyRef ref);
    void ReleaseLink(NavPolyRef ref);
    void CollectActiveAgents();
    void CollectActiveObstacles();
    void MarkAreaChange(int slot);
    void ResetAndInvalidate(int slot, NavPolyRef ref);
    void TakeSnapshot();

    void RunUpdatePhases(float dt);
    void RunJobPhase(Phase phase, float dt);
    static void RunPhaseJob(void* userData, uint32_t index);
    void RunPhaseRange(Phase phase, float dt, int job);

    // The phases; ranges are positions in the active list.
    void CheckPathValidity(int begin, int end, NavMeshQuery& query);
    void TriggerReplans(int begin, int end);
    void UpdateMainPhase(float dt);
    void UpdateTopologyOptimisation(float dt);
    void RebuildProximityGrid();
    void FindNeighbours(int begin, int end);
    void UpdateNeighboursAndBoundaries(int begin, int end, NavMeshQuery& query);
    void FindCornersAndOptimise(int begin, int end, NavMeshQuery& query);
    void ComputeSteering(int begin, int end, float dt);
    void PlanVelocities(int begin, int end, ObstacleAvoidanceQuery& avoidance);
    void Integrate(int begin, int end, float dt);
    void ResolveCollisions();
    void MoveCorridors(int begin, int end, NavMeshQuery& query);
    void SnapHeights(int begin, int end);
    void TriggerOffMeshLinks(float dt);
    void AnimateOffMeshLinks(float dt);
    void ComputeObservedVelocities(int begin, int end, float dt);
    void ResetForRepath(CrowdAgent& agent, NavPolyRef ref);

    int agentCapacity = 0;
    int freeAgentHead = 0;
    NavQueryFilter defaultFilter;
    CrowdAgent* agents = nullptr;
    CrowdOffMeshState* offMeshStates = nullptr;
    NavQueryFilter* agentFilters = nullptr;
    PathQueue pathQueue;
    AvoidanceParams avoidanceSets[AvoidanceSetCount];
    ProximityGrid* grid = nullptr;
    NavPolyRef* pathBuffer = nullptr;
    int pathBufferCapacity = 0;
    // The occupied-link set: sorted, at most one link per agent slot.
    NavPolyRef* occupiedLinks = nullptr;
    int occupiedLinkCount = 0;
    int* activeAgents = nullptr;
    int activeAgentCount = 0;
    int* activeObstacles = nullptr;
    int activeObstacleCount = 0;
    int obstacleCapacity = 0;
    int freeObstacleHead = 0;
    CrowdObstacle* obstacles = nullptr;
    Vector3f searchExtents;
    float horizon = CrowdTuning::DefaultHorizon;
    int pathIterationBudget = 100;
    uint32_t currentPathHandle = 0;
    int* requestList = nullptr;
    int requestCount = 0;
    NavMeshQuery* crowdQuery = nullptr;
    const HeightMeshQuery* heightMeshQuery = nullptr;
    const NavMesh* mesh = nullptr;
    // Per job index; kept with the crowd that binds them, so two crowds never share them.
    NavMeshQuery* jobQueries[MaxJobs] = {};
    ObstacleAvoidanceQuery* avoidanceQueries[MaxJobs] = {};
    AgentSnapshot* snapshot = nullptr;  // one per agent slot, indexed by active-list position
    JobRange ranges[MaxJobs];
    int jobCount = 0;
};
