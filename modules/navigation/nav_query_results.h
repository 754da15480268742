#pragma once
// The records the navigation manager's queries fill: the point-query hit, the computed path
// and the mesh export. NavHit's layout is shared with the script side, so its fields keep
// this order and these widths, as do OffMeshLinkData's.

#include <cstdint>
#include <limits>

#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"
#include "math/vector3.h"
#include "modules/navigation/nav_types.h"

struct NavHit {
    Vector3f position;
    Vector3f normal;
    float distance = 0.0f;
    uint32_t mask = 0;  // the flags of the polygon concerned
    int32_t hit = 0;    // 1 when the query found what it was asked for

    // Position +infinity in every coordinate, normal zero, distance +infinity, mask and hit 0.
    void SetEmpty()
    {
        constexpr float infinity = std::numeric_limits<float>::infinity();
        position = Vector3f(infinity, infinity, infinity);
        normal = Vector3f(0.0f, 0.0f, 0.0f);
        distance = infinity;
        mask = 0;
        hit = 0;
    }
};
static_assert(sizeof(NavHit) == 36, "the script side reads the hit record as nine 4-byte words");

// An off-mesh link on an agent's way, as scripts receive it; all zeros when there is none.
struct OffMeshLinkData {
    int32_t valid = 0;
    int32_t activated = 0;  // the link's area flags in the mesh are not 0
    int32_t ownerInstanceId = 0;
    int32_t linkType = 0;
    Vector3f startPosition;
    Vector3f endPosition;
};
static_assert(sizeof(OffMeshLinkData) == 40, "the script side reads the link record as ten 4-byte words");

enum class NavPathStatus : int32_t { Complete = 0, Partial = 1, Invalid = 2 };

struct NavPath {
    static constexpr uint32_t CapacityStep = 32;

    int32_t stamp = 0;  // the mesh's change counter when the path was computed
    NavPathStatus status = NavPathStatus::Invalid;
    DynamicArray<NavPolyRef> polygons{Label68};
    Vector3f source;
    Vector3f target;

    // Grows the capacity to the smallest multiple of CapacityStep that holds n; never shrinks.
    bool ReservePolygons(uint32_t n)
    {
        if (n <= polygons.Capacity())
            return true;
        const uint32_t rounded = (n + CapacityStep - 1) / CapacityStep * CapacityStep;
        return polygons.Reserve(rounded);
    }
    bool SetPolygonCount(uint32_t n) { return ReservePolygons(n) && polygons.Resize(n); }
};

struct NavTriangulation {
    DynamicArray<int32_t> areas{Label68};    // one per triangle
    DynamicArray<int32_t> indices{Label68};  // three per triangle, into vertices
    DynamicArray<Vector3f> vertices{Label68};
};
