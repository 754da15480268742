/*
 * Grows strips across the links of adjacency, stores them back to back, then joins them. Compute
 * visits triangles by neighbour count; for each one still free, BestStrip has TrackStrip walk
 * three candidates in both directions, keeps the longest and marks its triangles in usedFlags.
 * Winding rests on position: a strip's triangle at an even position reads in the input's order,
 * one at an odd position in the opposite order. Compute needs a successful Init, and its result
 * points into the stripper, so it lasts only until the next Compute, Init or Release.
 */
#include "math/triangle_stripper.h"

#include <algorithm>
#include <cstring>

#include "math/radix_sorter.h"
#include "math/strip_memory.h"

namespace {

// The vertex of triangle that is neither v0 nor v1 (c when the triangle is degenerate).
uint32_t ThirdVertex(const StripAdjacencyTriangle& triangle, uint32_t v0, uint32_t v1)
{
    for (uint32_t vertex : triangle.vertices)
        if (vertex != v0 && vertex != v1)
            return vertex;
    return triangle.vertices[2];
}

// True when the triangle holds the directed edge from -> to (a->b, c->a, b->c).
bool HasDirectedEdge(const StripAdjacencyTriangle& triangle, uint32_t from, uint32_t to)
{
    const uint32_t a = triangle.vertices[0];
    const uint32_t b = triangle.vertices[1];
    const uint32_t c = triangle.vertices[2];
    // Direction counts here, unlike in FindEdge: two triangles of the same winding run their
    // shared edge in opposite directions.
    return (a == from && b == to) || (c == from && a == to) || (b == from && c == to);
}

}  // namespace

void TriangleStripper::Release()
{
    adjacency.Release();
    StripMemory::Free(usedFlags);
    StripMemory::Free(stamps);
    for (int k = 0; k < 3; ++k) {
        StripMemory::Free(candidateVertices[k]);
        StripMemory::Free(candidateTriangles[k]);
    }
    stripLengths.Release();
    stripVertices.Release();
    joinedStrip.Release();
    totalLength = 0;
}

bool TriangleStripper::Init(const StripInput& input)
{
    Release();
    return adjacency.Init(input);
}

// Walks from triangle to triangle, leaving each across the edge opposite its oldest vertex, until
// there is no neighbour, the winding would break or the neighbour is taken. oldest and middle must
// be vertices of the first triangle. Answers the number of vertices written, at least 3; the
// triangles written are two fewer.
uint32_t TriangleStripper::TrackStrip(uint32_t triangle, uint32_t oldest, uint32_t middle, uint32_t parity,
                                      uint32_t* vertices, uint32_t* stripTriangles, uint32_t stamp)
{
    const StripAdjacencyTriangle* triangles = adjacency.Triangles();
    uint32_t length = 2;
    uint32_t triangleCount = 0;
    vertices[0] = oldest;
    vertices[1] = middle;
    for (;;) {
        const StripAdjacencyTriangle& current = triangles[triangle];
        const uint32_t newest = ThirdVertex(current, oldest, middle);
        vertices[length++] = newest;
        stripTriangles[triangleCount++] = triangle;
        // Stamped before the neighbour is tested, so a ring of triangles that leads back into this
        // candidate ends the walk.
        stamps[triangle] = stamp;
        parity ^= 1u;

        const int32_t edge = StripAdjacency::FindEdge(current, middle, newest);
        if (edge < 0 || current.links[edge] == StripAdjacency::NoNeighbour)
            break;
        const uint32_t neighbour = current.links[edge] & StripAdjacency::TriangleMask;
        // Example: entering (a, b, c) with a, b and parity 0, parity is now 1 and the exit edge is
        // {b, c}. This triangle runs b->c, so a neighbour of the same winding must hold c->b,
        // newest to middle. One triangle later the direction is the other way round.
        const bool windingKept = parity == 0 ? HasDirectedEdge(triangles[neighbour], middle, newest)
                                             : HasDirectedEdge(triangles[neighbour], newest, middle);
        if (!windingKept || IsUsed(neighbour, stamp))
            break;
        triangle = neighbour;
        oldest = middle;
        middle = newest;
    }
    return length;
}

uint32_t TriangleStripper::BestStrip(uint32_t start)
{
    const StripAdjacencyTriangle& triangle = adjacency.Triangles()[start];
    const uint32_t a = triangle.vertices[0];
    const uint32_t b = triangle.vertices[1];
    const uint32_t c = triangle.vertices[2];
    // Each pair follows the triangle's own direction, so all three candidates begin in the input's
    // winding, as parity 0 expects.
    const uint32_t startEdges[3][2] = {{a, b}, {c, a}, {b, c}};

    uint32_t lengths[3];
    uint32_t forwardLengths[3];
    for (int k = 0; k < 3; ++k) {
        uint32_t* vertices = candidateVertices[k];
        uint32_t* stripTriangles = candidateTriangles[k];
        const uint32_t stamp = ++nextStamp;  // a fresh copy of the used flags
        const uint32_t forward =
            TrackStrip(start, startEdges[k][0], startEdges[k][1], 0, vertices, stripTriangles, stamp);
        // Reversing puts the start triangle last, and the second walk goes on from its far side,
        // writing over its three vertices. For a lone start, a b c becomes c b a; the walk from c,
        // b finds a again and leaves across {a, b}.
        std::reverse(vertices, vertices + forward);
        std::reverse(stripTriangles, stripTriangles + (forward - 2));
        // Parity is 1 because the start triangle now reads backwards. The shared stamp keeps this
        // walk off the triangles of the first.
        const uint32_t backward = TrackStrip(start, vertices[forward - 3], vertices[forward - 2], 1,
                                             vertices + forward - 3, stripTriangles + forward - 3, stamp);
        forwardLengths[k] = forward;
        // Both walks count the start triangle's three vertices: 5 forward and 4 backward make 6
        // vertices, or 4 triangles.
        lengths[k] = forward + backward - 3;
    }
    int best = 0;
    for (int k = 1; k < 3; ++k)
        if (lengths[k] > lengths[best])
            best = k;

    uint32_t* vertices = candidateVertices[best];
    uint32_t length = lengths[best];
    const uint32_t forward = forwardLengths[best];
    // Taken before a repeated vertex can lengthen the strip, since that vertex adds no triangle of
    // the input.
    const uint32_t stripTriangleCount = length - 2;
    for (uint32_t i = 0; i < stripTriangleCount; ++i)
        usedFlags[candidateTriangles[best][i]] = 1;

    // The start triangle reads backwards at position forward - 3, which is right only at an odd
    // position; an odd forward makes it even.
    if ((forward & 1u) != 0) {
        // The strip starts against the input's winding: turn it round.
        if (length <= 4) {
            // With one or two triangles, swapping the middle vertices flips them all at no extra
            // cost: 0 1 2 3 becomes 0 2 1 3.
            std::swap(vertices[1], vertices[2]);
        } else {
            std::reverse(vertices, vertices + length);
            // Turned round, the start triangle reads forwards at position length - forward, which
            // must be even. With forward 5 and length 6 it is 1, so a repeated vertex moves it to
            // 2 and 7 vertices are stored.
            if (((length - forward) & 1u) != 0) {
                std::memmove(vertices + 1, vertices, size_t(length) * sizeof(uint32_t));
                ++length;  // vertices[0] repeated
            }
        }
    }
    for (uint32_t i = 0; i < length; ++i)
        if (!stripVertices.Store(vertices[i]))
            return 0;
    if (!stripLengths.Store(length))
        return 0;
    return stripTriangleCount;
}

bool TriangleStripper::Compute(StripResult& result)
{
    result = StripResult{};
    const uint32_t triangleCount = adjacency.TriangleCount();
    if (triangleCount == 0)
        return false;
    // Drops the strips of an earlier Compute, so the call can be repeated on one adjacency;
    // pointers in the earlier result end here.
    stripLengths.Release();
    stripVertices.Release();
    joinedStrip.Release();
    StripMemory::Free(usedFlags);
    StripMemory::Free(stamps);
    usedFlags = StripMemory::Allocate<uint8_t>(triangleCount);
    stamps = StripMemory::Allocate<uint32_t>(triangleCount);
    uint32_t* connectivity = StripMemory::Allocate<uint32_t>(triangleCount);
    bool ready = usedFlags != nullptr && stamps != nullptr && connectivity != nullptr;
    for (int k = 0; k < 3 && ready; ++k) {
        StripMemory::Free(candidateVertices[k]);
        StripMemory::Free(candidateTriangles[k]);
        // A strip holds at most every triangle plus two vertices, plus one for the winding fix.
        candidateVertices[k] = StripMemory::Allocate<uint32_t>(size_t(triangleCount) + 3);
        candidateTriangles[k] = StripMemory::Allocate<uint32_t>(size_t(triangleCount) + 1);
        ready = candidateVertices[k] != nullptr && candidateTriangles[k] != nullptr;
    }
    RadixSorter sorter;
    if (ready) {
        std::memset(usedFlags, 0, triangleCount);
        std::memset(stamps, 0, size_t(triangleCount) * sizeof(uint32_t));
        // BestStrip counts up before use, so the first stamp is 1 and the zeroed stamps match no
        // candidate.
        nextStamp = 0;
        const StripAdjacencyTriangle* triangles = adjacency.Triangles();
        for (uint32_t t = 0; t < triangleCount; ++t) {
            uint32_t neighbours = 0;
            for (uint32_t link : triangles[t].links)
                neighbours += link != StripAdjacency::NoNeighbour ? 1u : 0u;
            connectivity[t] = neighbours;
        }
        ready = sorter.Sort(connectivity, triangleCount, true);
    }
    // Freed before the test so that success and failure both release it; the visiting order is
    // read from the sorter.
    StripMemory::Free(connectivity);
    if (!ready)
        return false;

    const uint32_t* order = sorter.Ranks();
    uint32_t placed = 0;
    for (uint32_t i = 0; i < triangleCount && placed < triangleCount; ++i) {
        // A strip grown from an earlier start may already have taken this triangle.
        if (usedFlags[order[i]] != 0)
            continue;
        const uint32_t stripTriangles = BestStrip(order[i]);
        if (stripTriangles == 0)
            return false;
        placed += stripTriangles;
    }
    return JoinStrips(result);
}

bool TriangleStripper::JoinStrips(StripResult& result)
{
    const uint32_t* lengths = stripLengths.Collapse();
    const uint32_t* vertices = stripVertices.Collapse();
    if (lengths == nullptr || vertices == nullptr)
        return false;

    totalLength = 0;
    uint32_t previousLast = 0;
    for (uint32_t s = 0; s < stripLengths.Count(); ++s) {
        const uint32_t* strip = vertices;
        uint32_t length = lengths[s];
        vertices += length;
        if (s > 0) {
            // Two link vertices make degenerate triangles between the strips.
            if (!joinedStrip.Store(previousLast) || !joinedStrip.Store(strip[0]))
                return false;
            totalLength += 2;
            // Strips a b c and d e f: 3 vertices plus 2 links make an odd 5, so d goes in once
            // more, giving a b c c d d d e f with the second strip starting at 6.
            if ((totalLength & 1u) != 0) {
                // An odd start would flip the strip's winding: drop its own repeated first
                // vertex, or repeat the first vertex once more.
                if (length >= 2 && strip[0] == strip[1]) {
                    // The odd start already gives the one-place shift that the repeated vertex was
                    // there for.
                    ++strip;
                    --length;
                } else {
                    if (!joinedStrip.Store(strip[0]))
                        return false;
                    ++totalLength;
                }
            }
        }
        for (uint32_t i = 0; i < length; ++i)
            if (!joinedStrip.Store(strip[i]))
                return false;
        totalLength += length;
        previousLast = strip[length - 1];
    }
    const uint32_t* joined = joinedStrip.Collapse();
    if (joined == nullptr)
        return false;
    result.stripCount = 1;
    // Points at a member, not a local, so the length can still be read after the call.
    result.stripLengths = &totalLength;
    result.stripVertices = joined;
    return true;
}

bool BuildTriangleStrip(const uint32_t* indices, uint32_t indexCount, DynamicArray<uint32_t>& stripOut)
{
    // Emptied first, so the early false answers leave no old content behind.
    stripOut.Resize(0);
    if (indexCount < 3 || indices == nullptr)
        return false;
    TriangleStripper stripper;
    StripInput input;
    input.triangleCount = indexCount / 3;
    input.indices32 = indices;
    StripResult result;
    if (!stripper.Init(input) || !stripper.Compute(result) || result.stripCount != 1)
        return false;
    if (!stripOut.Resize(result.stripLengths[0])) {
        stripOut.Resize(0);
        return false;
    }
    // Copied out because the stripper, which holds the result's arrays, is destroyed on return.
    std::memcpy(stripOut.Data(), result.stripVertices, size_t(result.stripLengths[0]) * sizeof(uint32_t));
    return true;
}
