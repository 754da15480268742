/*
 * Turns a triangle list into linked triangles in two stages. Init copies the indices and writes
 * three edge records per triangle; BuildLinks then sorts the records so that equal edges lie side
 * by side, and Link joins the two triangles of each edge found twice. The edge records are freed
 * before Init returns, and a failure in either stage ends in Release, so a caller is left with a
 * whole adjacency or an empty one.
 */
#include "math/strip_adjacency.h"

#include "math/radix_sorter.h"
#include "math/strip_memory.h"

// The lowest matching edge number wins, which matters when a vertex repeats: in triangle (5, 5, 8)
// the edge {5, 8} is 1, not 2.
int32_t StripAdjacency::FindEdge(const StripAdjacencyTriangle& triangle, uint32_t v0, uint32_t v1)
{
    const uint32_t a = triangle.vertices[0];
    const uint32_t b = triangle.vertices[1];
    const uint32_t c = triangle.vertices[2];
    if ((a == v0 && b == v1) || (a == v1 && b == v0))
        return 0;
    if ((a == v0 && c == v1) || (a == v1 && c == v0))
        return 1;
    if ((b == v0 && c == v1) || (b == v1 && c == v0))
        return 2;
    return -1;
}

void StripAdjacency::Release()
{
    StripMemory::Free(triangles);
    StripMemory::Free(edges);
    triangleCount = 0;
}

bool StripAdjacency::Init(const StripInput& input)
{
    Release();
    if (input.triangleCount == 0 || input.triangleCount > MaxTriangleCount ||
        (input.indices16 == nullptr && input.indices32 == nullptr))
        return false;
    triangles = StripMemory::Allocate<StripAdjacencyTriangle>(input.triangleCount);
    edges = StripMemory::Allocate<StripAdjacencyEdge>(size_t(input.triangleCount) * 3);
    if (triangles == nullptr || edges == nullptr) {
        Release();
        return false;
    }
    triangleCount = input.triangleCount;
    for (uint32_t t = 0; t < triangleCount; ++t) {
        const size_t first = size_t(t) * 3;
        if (input.indices16 != nullptr)
            AddTriangle(t, input.indices16[first], input.indices16[first + 1], input.indices16[first + 2]);
        else
            AddTriangle(t, input.indices32[first], input.indices32[first + 1], input.indices32[first + 2]);
    }
    const bool linked = BuildLinks();
    StripMemory::Free(edges);
    if (!linked)
        Release();
    return linked;
}

void StripAdjacency::AddTriangle(uint32_t index, uint32_t a, uint32_t b, uint32_t c)
{
    // Link writes only shared edges, so a border edge keeps the NoNeighbour set here.
    triangles[index] = {{a, b, c}, {NoNeighbour, NoNeighbour, NoNeighbour}};
    const uint32_t pairs[3][2] = {{a, b}, {a, c}, {b, c}};
    for (uint32_t e = 0; e < 3; ++e) {
        const uint32_t v0 = pairs[e][0];
        const uint32_t v1 = pairs[e][1];
        // Smaller index first, so two triangles running an edge in opposite directions write equal
        // refs: 7-3 and 3-7 both become (3, 7).
        edges[size_t(index) * 3 + e] = {v0 < v1 ? v0 : v1, v0 < v1 ? v1 : v0, index};
    }
}

bool StripAdjacency::Link(uint32_t first, uint32_t second, uint32_t ref0, uint32_t ref1)
{
    const int32_t firstEdge = FindEdge(triangles[first], ref0, ref1);
    const int32_t secondEdge = FindEdge(triangles[second], ref0, ref1);
    if (firstEdge < 0 || secondEdge < 0)
        return false;
    // Each side stores the other's edge number: neighbour 5 met at its edge 2 gives 5 | (2 << 30)
    // = 0x80000005. Edge numbers end at 2, so no link can equal NoNeighbour, whose top two bits
    // are 3.
    triangles[first].links[firstEdge] = second | (uint32_t(secondEdge) << 30);
    triangles[second].links[secondEdge] = first | (uint32_t(firstEdge) << 30);
    return true;
}

bool StripAdjacency::BuildLinks()
{
    // Cannot overflow, as Init caps the triangle count: 3 * 0x3FFFFFFF = 0xBFFFFFFD.
    const uint32_t edgeCount = triangleCount * 3;
    uint32_t* keys = StripMemory::Allocate<uint32_t>(edgeCount);
    if (keys == nullptr)
        return false;
    // Chained stable sorts: by triangle, then ref0, then ref1 gives (ref1, ref0, triangle).
    RadixSorter sorter;
    bool sorted = true;
    for (int pass = 0; pass < 3 && sorted; ++pass) {
        for (uint32_t i = 0; i < edgeCount; ++i)
            keys[i] = pass == 0 ? edges[i].triangle : pass == 1 ? edges[i].ref0 : edges[i].ref1;
        sorted = sorter.Sort(keys, edgeCount, true);
    }
    StripMemory::Free(keys);
    if (!sorted)
        return false;

    const uint32_t* order = sorter.Ranks();
    uint32_t i = 0;
    // Each turn takes one run of equal edges: a run of 1 is a border, a run of 2 becomes a link.
    while (i < edgeCount) {
        const StripAdjacencyEdge& group = edges[order[i]];
        uint32_t end = i + 1;
        while (end < edgeCount && edges[order[end]].ref0 == group.ref0 && edges[order[end]].ref1 == group.ref1)
            ++end;
        if (end - i > 2)
            return false;  // three triangles on one edge
        if (end - i == 2 && !Link(group.triangle, edges[order[i + 1]].triangle, group.ref0, group.ref1))
            return false;
        i = end;
    }
    return true;
}
