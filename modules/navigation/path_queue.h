#pragma once
// PathQueue: runs the crowd's long path searches a budget of iterations per update. It holds
// one request at a time in its single slot and owns the NavMeshQuery whose sliced A* search
// it drives. A finished result waits in the slot until it is fetched, cleared, or freed by
// the third update after it finished.
//
// Handles are unsigned 32-bit; 0 is never given out and means "refused" or "none", and the
// handle after 0xFFFFFFFF is 1.
//
// The slot's filter is handed to the search by address, so the queue must not move while a
// search runs (the crowd embeds it).
//
// Threads: main thread only.

#include <cstdint>

#include "math/vector3.h"
#include "modules/navigation/nav_mesh.h"
#include "modules/navigation/nav_mesh_query.h"
#include "modules/navigation/nav_types.h"

struct PathQueueRequest {
    uint32_t handle = 0;  // 0: the slot is free
    Vector3f startPos;
    Vector3f endPos;
    NavPolyRef startRef = 0;
    NavPolyRef endRef = 0;
    NavPolyRef* path = nullptr;  // owned: NavAlloc, NavRealloc, NavFree
    int pathLength = 0;
    int pathCapacity = 0;
    NavStatus status = 0;  // 0: not started
    int keepAlive = 0;     // updates seen since the request finished
    int32_t meshStamp = 0;  // the mesh's changeCounter when the search started; 0 is stale
    NavQueryFilter filter;
};

class PathQueue {
public:
    static constexpr int KeepAliveUpdates = 2;  // a result unfetched past this many updates goes

    PathQueue() = default;
    ~PathQueue() { Destroy(); }
    PathQueue(const PathQueue&) = delete;
    PathQueue& operator=(const PathQueue&) = delete;

    // Replaces the query and the slot's buffer; false when either cannot be made.
    bool Init(int step, int maxNodes, const NavMesh* mesh);
    void Destroy();

    uint32_t Request(NavPolyRef startRef, NavPolyRef endRef, const Vector3f& startPos, const Vector3f& endPos,
                     const NavQueryFilter& filter);
    void Update(int maxIterations, int* outIterationsUsed);
    NavStatus GetRequestStatus(uint32_t handle) const;
    int GetPathSize(uint32_t handle) const;
    NavStatus GetPathResult(uint32_t handle, NavPolyRef* outPath, int* outCount, Vector3f* outEndPos,
                            int32_t* outStamp, int maxPath);
    void InvalidateRequest(uint32_t handle);
    void Clear();

    const PathQueueRequest& Slot() const { return slot; }
    uint32_t NextHandle() const { return nextHandle; }
    // For tests of the wrap: the next handle to give out (0 is taken as 1).
    void SetNextHandle(uint32_t handle) { nextHandle = handle == 0 ? 1 : handle; }
    NavMeshQuery* Query() const { return query; }

private:
    PathQueueRequest slot;
    uint32_t nextHandle = 1;
    int step = 0;
    NavMeshQuery* query = nullptr;
};
