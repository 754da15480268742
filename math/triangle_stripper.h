#pragma once
// TriangleStripper: turns an indexed triangle list into one triangle strip. Adjacency comes
// from sorting edges; strips grow greedily from the least-connected triangles, each keeping
// the winding of the input; separate strips are joined by repeated vertices.
//
// Order of use: Init, Compute, read the result (accept it only with a strip count of 1), then
// Release (the destructor releases too). Failures (no memory, a non-manifold edge, more
// triangles than a neighbour link can name) answer false and report nothing. Memory:
// LabelNewDelete.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/chunked_array.h"
#include "math/strip_adjacency.h"

struct StripResult {
    uint32_t stripCount = 0;
    const uint32_t* stripLengths = nullptr;   // stripCount lengths, in vertices
    const uint32_t* stripVertices = nullptr;  // all strips back to back
};

class TriangleStripper {
public:
    TriangleStripper() = default;
    TriangleStripper(const TriangleStripper&) = delete;
    TriangleStripper& operator=(const TriangleStripper&) = delete;
    ~TriangleStripper() { Release(); }

    // Releases any previous state and builds the adjacency of input.
    bool Init(const StripInput& input);
    // Builds the strips and joins them: afterwards result holds one strip.
    bool Compute(StripResult& result);
    // The strips the last Compute built before joining them: callers that want one strip only
    // when the triangles chain without link vertices accept a count of 1.
    uint32_t BuiltStripCount() const { return stripLengths.Count(); }
    void Release();

private:
    // Grows the best of the three strips through triangle start, appends it to the strip
    // arrays and answers its triangle count (0 when memory ran out).
    uint32_t BestStrip(uint32_t start);
    uint32_t TrackStrip(uint32_t triangle, uint32_t oldest, uint32_t middle, uint32_t parity, uint32_t* vertices,
                        uint32_t* stripTriangles, uint32_t stamp);
    bool IsUsed(uint32_t triangle, uint32_t stamp) const { return usedFlags[triangle] != 0 || stamps[triangle] == stamp; }
    bool JoinStrips(StripResult& result);

    StripAdjacency adjacency;
    uint8_t* usedFlags = nullptr;
    // Scratch of the strip candidates: a triangle belongs to candidate s while stamps[t] == s.
    uint32_t* stamps = nullptr;
    uint32_t* candidateVertices[3] = {};
    uint32_t* candidateTriangles[3] = {};
    uint32_t nextStamp = 0;
    ChunkedArray stripLengths;
    ChunkedArray stripVertices;
    uint32_t totalLength = 0;
    ChunkedArray joinedStrip;
};

// The renderers' use of the builder: indexCount / 3 triangles (the last one or two indices of
// a count that is not a multiple of 3 are ignored) become one strip in stripOut (which keeps
// its label). False, with stripOut empty, for an index count below 3 or when the builder fails.
bool BuildTriangleStrip(const uint32_t* indices, uint32_t indexCount, DynamicArray<uint32_t>& stripOut);
