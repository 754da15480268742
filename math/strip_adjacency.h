#pragma once
// StripAdjacency: the triangles of an indexed mesh with, per edge, a link to the triangle
// across it, found by sorting edges (three chained radix sorts and one walk, no pairwise
// comparison of triangles).
//
// Edge 0 of a triangle is a-b, edge 1 a-c, edge 2 b-c (unordered). A link is NoNeighbour or
// the neighbour's triangle index (bits 0-29) with the number of the shared edge in the
// neighbour (bits 30-31); so at most MaxTriangleCount triangles. An edge shared by three or
// more triangles (a non-manifold mesh) makes the build fail. Memory: LabelNewDelete.

#include <cstdint>

struct StripAdjacencyTriangle {
    uint32_t vertices[3];  // a, b, c
    uint32_t links[3];     // one per edge
};

struct StripAdjacencyEdge {
    uint32_t ref0;  // the smaller vertex index
    uint32_t ref1;  // the larger
    uint32_t triangle;
};

// The mesh handed to the builder: three indices per triangle, 16-bit ones when given,
// otherwise 32-bit ones.
struct StripInput {
    uint32_t triangleCount = 0;
    const uint32_t* indices32 = nullptr;
    const uint16_t* indices16 = nullptr;
};

class StripAdjacency {
public:
    static constexpr uint32_t NoNeighbour = 0xFFFFFFFFu;
    static constexpr uint32_t TriangleMask = 0x3FFFFFFFu;
    static constexpr uint32_t MaxTriangleCount = TriangleMask;

    StripAdjacency() = default;
    StripAdjacency(const StripAdjacency&) = delete;
    StripAdjacency& operator=(const StripAdjacency&) = delete;
    ~StripAdjacency() { Release(); }

    // Stores the triangles and builds the links. False, with nothing kept, for no triangles,
    // more than MaxTriangleCount, missing indices, a non-manifold edge or no memory.
    bool Init(const StripInput& input);
    void Release();

    uint32_t TriangleCount() const { return triangleCount; }
    const StripAdjacencyTriangle* Triangles() const { return triangles; }

    // The edge number (0-2) of the unordered edge {v0, v1} in a triangle, or -1.
    static int32_t FindEdge(const StripAdjacencyTriangle& triangle, uint32_t v0, uint32_t v1);

private:
    void AddTriangle(uint32_t index, uint32_t a, uint32_t b, uint32_t c);
    bool BuildLinks();
    bool Link(uint32_t first, uint32_t second, uint32_t ref0, uint32_t ref1);

    uint32_t triangleCount = 0;
    StripAdjacencyTriangle* triangles = nullptr;
    StripAdjacencyEdge* edges = nullptr;  // lives only while the links are built
};
