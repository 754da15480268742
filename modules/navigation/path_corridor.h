#pragma once
// PathCorridor: an agent's polygon path over one NavMesh, from the polygon it stands on to the
// polygon of its target, with its position on the mesh and the target point. The crowd
// shortens it from the front as the agent moves, merges shortcuts into it and reads the next
// corners from it.
//
// The path buffer is owned (NavAlloc, NavRealloc, NavFree), grows to multiples of the growth
// step and never shrinks until Release. Invariant: length <= capacity. When the buffer cannot
// grow, SetCorridor keeps the old one and the first capacity references; the merges never
// write past the capacity, not even when the kept part of the list alone is longer.
//
// A corridor is stale when its stamp is 0 or differs from the mesh's changeCounter.
//
// Threads: a corridor belongs to one agent; its operations use the query they are given,
// which serves one thread at a time.

#include <cstdint>

#include "math/vector3.h"
#include "modules/navigation/nav_mesh.h"
#include "modules/navigation/nav_mesh_query.h"
#include "modules/navigation/nav_types.h"

namespace PathCorridorTuning {
// Squared horizontal distance (world units squared) under which a corner counts as reached.
constexpr float CornerReachedSqr = 1.0e-4f;
// The raycast fraction beyond which a visibility shortcut counts as reaching its target.
constexpr float VisibilityHitThreshold = 0.99f;
constexpr int MaxVisited = 16;
constexpr int MaxRaycastPolys = 32;
constexpr int TopologyIterations = 8;
constexpr int MaxTopologyResult = 8;
}  // namespace PathCorridorTuning

class PathCorridor {
public:
    static constexpr uint8_t FlagValid = 1;
    static constexpr uint8_t FlagPartial = 2;

    // Forgets everything without freeing (fresh slots).
    void Clear();
    // False when the first step of references cannot be allocated.
    bool Init(const NavMesh* mesh, int step);
    void Release();

    void Reset(NavPolyRef ref, const Vector3f& point);
    void ResetInvalid();
    void SnapToTarget();
    void SetValid(bool valid);
    void SetStale(bool stale);
    bool IsStale() const;

    void SetCorridor(const Vector3f& target, const NavMeshQuery& query, const NavPolyRef* path, int count,
                     bool partial);
    bool TryRetarget(NavPolyRef ref, const Vector3f& point);

    void MovePosition(const Vector3f& point, NavMeshQuery& query, const NavQueryFilter& filter);
    NavStatus FindCorners(Vector3f* cornerPoints, uint8_t* cornerFlags, NavPolyRef* cornerPolys, int* outCount,
                          int maxCorners, const NavMeshQuery& query) const;
    void OptimizePathVisibility(const Vector3f& next, const NavMeshQuery& query, const NavQueryFilter& filter);
    bool OptimizePathTopology(NavMeshQuery& query, const NavQueryFilter& filter);
    bool MoveOverOffMeshLink(NavPolyRef linkRef, Vector3f* outStart, Vector3f* outEnd, const NavMeshQuery& query);

    const Vector3f& Position() const { return position; }
    const Vector3f& Target() const { return target; }
    const NavPolyRef* Path() const { return path; }
    int Length() const { return length; }
    int Capacity() const { return capacity; }
    uint8_t Flags() const { return flags; }
    bool IsValid() const { return (flags & FlagValid) != 0; }
    NavPolyRef FirstPoly() const { return length > 0 ? path[0] : 0; }
    NavPolyRef LastPoly() const { return length > 0 ? path[length - 1] : 0; }

private:
    int32_t CurrentCounter() const { return mesh != nullptr ? mesh->GetChangeCounter() : 0; }

    Vector3f position;
    Vector3f target;
    const NavMesh* mesh = nullptr;
    NavPolyRef* path = nullptr;
    int length = 0;
    int capacity = 0;
    int step = 0;
    uint8_t flags = 0;
    int32_t stamp = 0;
};

// Both answer the new length and write at most capacity references into path.
int MergeCorridorStartMoved(NavPolyRef* path, int length, int capacity, const NavPolyRef* visited, int visitedCount);
int MergeCorridorStartShortcut(NavPolyRef* path, int length, int capacity, const NavPolyRef* list, int listCount);
