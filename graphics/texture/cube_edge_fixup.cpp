/*
 * Removes visible seams between the six faces of a float cube map by making texels that meet at a
 * cube edge or corner equal, then fading that change into each face. The adjacency is derived from
 * CubeFaceDirection: corners and side midpoints that map to the same direction belong together,
 * and the result is kept in one table built on first use. FixupCubeEdges works in place in a fixed
 * order: corners first, then the 12 edges, each walked as two strips in step on both faces.
 */
#include "graphics/texture/cube_edge_fixup.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr int32_t FaceCount = 6;
// These numbers are stored in the edge table and also drive the 0 to 3 side loops, so they must
// stay contiguous.
constexpr int32_t SideLeft = 0;
constexpr int32_t SideRight = 1;
constexpr int32_t SideTop = 2;
constexpr int32_t SideBottom = 3;
// Channels handled together along an inward strip.
constexpr int32_t ChannelGroup = 4;
// How many texels along a side memory is asked for ahead, and the floats of one cache line.
constexpr int32_t PrefetchDistance = 16;
constexpr ptrdiff_t FloatsPerCacheLine = 16;

struct Tables {
    // Cube corner number, 0 to 7, at face * 4 + corner, with the corners ordered (-1,-1), (1,-1),
    // (-1,1), (1,1) in u, v.
    uint8_t corners[FaceCount * 4];
    CubeEdge edges[12];
};

// Packs the signs of the direction into bits x = 1, y = 2, z = 4, which names a cube corner only
// when u and v are both -1 or 1. Face 0 at (-1, -1) gives (1, 1, 1), so corner 7.
int32_t CornerOf(int32_t face, float u, float v)
{
    float direction[3];
    CubeFaceDirection(face, u, v, direction);
    return (direction[0] > 0 ? 1 : 0) | (direction[1] > 0 ? 2 : 0) | (direction[2] > 0 ? 4 : 0);
}

// The face coordinates of a side's midpoint and of its walk's first corner.
void SideMidpoint(int32_t side, float& u, float& v)
{
    u = side == SideLeft ? -1.0f : side == SideRight ? 1.0f : 0.0f;
    v = side == SideTop ? -1.0f : side == SideBottom ? 1.0f : 0.0f;
}
// Must agree with the unreversed start texels in SideWalk, because the reversed flag is computed
// from these points.
void SideStart(int32_t side, float& u, float& v)
{
    u = side == SideRight ? 1.0f : -1.0f;
    v = side == SideBottom ? 1.0f : -1.0f;
}

bool SameDirection(const float a[3], const float b[3])
{
    // The directions are not normalised, but both points lie on the cube's surface, so a shared
    // midpoint gives the same components from either face.
    return std::fabs(a[0] - b[0]) < 1e-4f && std::fabs(a[1] - b[1]) < 1e-4f && std::fabs(a[2] - b[2]) < 1e-4f;
}

Tables BuildTables()
{
    Tables tables{};
    const float cornerU[4] = {-1, 1, -1, 1};
    const float cornerV[4] = {-1, -1, 1, 1};
    for (int32_t face = 0; face < FaceCount; ++face)
        for (int32_t corner = 0; corner < 4; ++corner)
            tables.corners[face * 4 + corner] = uint8_t(CornerOf(face, cornerU[corner], cornerV[corner]));
    int32_t count = 0;
    for (int32_t face = 0; face < FaceCount; ++face) {
        for (int32_t side = 0; side < 4; ++side) {
            float u, v, mid[3];
            SideMidpoint(side, u, v);
            CubeFaceDirection(face, u, v, mid);
            // Starting at face + 1 records each shared edge once, from its lower face, which
            // yields exactly the 12 entries the array holds.
            for (int32_t other = face + 1; other < FaceCount; ++other) {
                for (int32_t otherSide = 0; otherSide < 4; ++otherSide) {
                    float ou, ov, otherMid[3];
                    SideMidpoint(otherSide, ou, ov);
                    CubeFaceDirection(other, ou, ov, otherMid);
                    if (!SameDirection(mid, otherMid))
                        continue;
                    float su, sv, ostu, ostv;
                    SideStart(side, su, sv);
                    SideStart(otherSide, ostu, ostv);
                    // The walks run the same way when both start at the same cube corner. Face 0
                    // left and face 4 right both start at corner 7, so not reversed; face 0 top
                    // starts at 7 but face 2 right at 3, so reversed.
                    const bool reversed = CornerOf(face, su, sv) != CornerOf(other, ostu, ostv);
                    tables.edges[count++] = {uint8_t(face), uint8_t(side), uint8_t(other), uint8_t(otherSide), reversed};
                }
            }
        }
    }
    return tables;
}

const Tables& GetTables()
{
    // Initialised once, even with concurrent first callers, and alive until the program exits, so
    // pointers into it can be kept.
    static const Tables tables = BuildTables();
    return tables;
}

// A walk along a side: its start texel, its step and the inward step, in texels.
struct Walk {
    int32_t x, y, stepX, stepY, inX, inY;
};

// Reversing swaps the starting end and the sign of the step; the inward step stays the same since
// it depends on the side alone.
Walk SideWalk(int32_t side, int32_t size, bool reversed)
{
    const int32_t last = size - 1;
    switch (side) {
    case SideLeft:
        return reversed ? Walk{0, last, 0, -1, 1, 0} : Walk{0, 0, 0, 1, 1, 0};
    case SideRight:
        return reversed ? Walk{last, last, 0, -1, -1, 0} : Walk{last, 0, 0, 1, -1, 0};
    case SideTop:
        return reversed ? Walk{last, 0, -1, 0, 0, 1} : Walk{0, 0, 1, 0, 0, 1};
    default:
        return reversed ? Walk{last, last, -1, 0, 0, -1} : Walk{0, last, 1, 0, 0, -1};
    }
}

// A side's texels as pointer steps: the texel at j = 0, the step to the next texel along the
// side and the step inward, in floats.
struct Strip {
    float* start;
    ptrdiff_t step;
    ptrdiff_t inward;
    bool downColumn;

    // A side that runs down a face column reaches another row (another page) at every texel,
    // which the hardware does not fetch ahead: the row part of the texel PrefetchDistance
    // texels on is asked for now, so that those misses overlap.
    void PrefetchAhead(const float* texel, int32_t falloff) const
    {
        if (!downColumn)
            return;
        const float* ahead = texel + step * PrefetchDistance;
        const float* end = ahead + inward * (falloff - 1);
        const float* low = std::min(ahead, end);
        const float* high = std::max(ahead, end);
        for (const float* line = low; line <= high; line += FloatsPerCacheLine)
            __builtin_prefetch(line, 1);
        // The stride can step over the line that holds the far end: with 12 floats between low and
        // high the loop asks only for low, while high may lie in the next line.
        __builtin_prefetch(high, 1);
    }
};

// Assumes tightly packed rows. With size 8 and 4 channels a row is 32 floats, so the unreversed
// right side starts at float 28, steps 32 and goes inward by -4.
Strip StripOf(const CubeFaceFloats& face, const Walk& walk, int32_t size, int32_t channels)
{
    const ptrdiff_t row = ptrdiff_t(size) * channels;
    return {face.data + walk.y * row + ptrdiff_t(walk.x) * channels, walk.stepY * row + ptrdiff_t(walk.stepX) * channels,
            walk.inY * row + ptrdiff_t(walk.inX) * channels, walk.stepY != 0};
}

// t falls from just under 1 beside the edge towards 0 inside. A type not listed gets weight 0, so
// its edge texels are still averaged but nothing spreads inward.
float FalloffWeight(int32_t fixupType, float t)
{
    switch (fixupType) {
    case CubeFixup::LinearPull:
    case CubeFixup::LinearAverage:
        return t;
    case CubeFixup::CubicPull:
    case CubeFixup::CubicAverage:
        return t * t * (CubeFixup::CubicK1 - CubeFixup::CubicK2 * t);
    default:
        return 0.0f;
    }
}

}  // namespace

// The axis the face looks along is always -1 or 1 and the vector is not normalised. A face number
// outside 0 to 4 is treated as face 5.
void CubeFaceDirection(int32_t face, float u, float v, float out[3])
{
    // OpenGL's face orientation: s = (sc / |ma| + 1) / 2 and t = (tc / |ma| + 1) / 2.
    switch (face) {
    case 0: out[0] = 1; out[1] = -v; out[2] = -u; break;
    case 1: out[0] = -1; out[1] = -v; out[2] = u; break;
    case 2: out[0] = u; out[1] = 1; out[2] = v; break;
    case 3: out[0] = u; out[1] = -1; out[2] = -v; break;
    case 4: out[0] = u; out[1] = -v; out[2] = 1; break;
    default: out[0] = -u; out[1] = -v; out[2] = -1; break;
    }
}

const CubeEdge* CubeEdges() { return GetTables().edges; }
const uint8_t* CubeCornerTable() { return GetTables().corners; }

void FixupCubeEdges(CubeFaceFloats faces[6], int32_t fixupType, int32_t fixupWidth)
{
    // Face 0 speaks for all six: every face must be square with this width and channel count.
    const int32_t size = faces[0].width;
    const int32_t channels = faces[0].channels;
    if (fixupType == CubeFixup::None || fixupWidth <= 0 || size <= 0 || channels <= 0)
        return;
    if (fixupType >= 5 && fixupType <= 7 && size != 1)
        return;
    // A one-texel face is its own corner on every side, so all six texels are simply averaged
    // together, whatever the type or width.
    if (size == 1) {
        for (int32_t channel = 0; channel < channels; ++channel) {
            float sum = 0.0f;
            for (int32_t face = 0; face < FaceCount; ++face)
                sum += faces[face].data[channel];
            const float mean = sum / float(FaceCount);
            for (int32_t face = 0; face < FaceCount; ++face)
                faces[face].data[channel] = mean;
        }
        return;
    }
    const Tables& tables = GetTables();
    auto texel = [&](int32_t face, int32_t x, int32_t y) {
        return faces[face].data + (size_t(y) * size_t(size) + size_t(x)) * size_t(channels);
    };
    // Corners: the three texels of each cube corner, gathered in face order.
    float* cornerTexels[8][3];
    int32_t cornerCounts[8] = {};
    // Same corner order as cornerU and cornerV in BuildTables; changing one alone would average
    // unrelated texels.
    const int32_t cornerX[4] = {0, size - 1, 0, size - 1};
    const int32_t cornerY[4] = {0, 0, size - 1, size - 1};
    for (int32_t face = 0; face < FaceCount; ++face) {
        for (int32_t corner = 0; corner < 4; ++corner) {
            const int32_t cube = tables.corners[face * 4 + corner];
            if (cornerCounts[cube] < 3)
                cornerTexels[cube][cornerCounts[cube]++] = texel(face, cornerX[corner], cornerY[corner]);
        }
    }
    for (int32_t cube = 0; cube < 8; ++cube) {
        for (int32_t channel = 0; channel < channels; ++channel) {
            float sum = 0.0f;
            for (int32_t index = 0; index < cornerCounts[cube]; ++index)
                sum += cornerTexels[cube][index][channel];
            const float mean = sum / float(cornerCounts[cube]);
            for (int32_t index = 0; index < cornerCounts[cube]; ++index)
                cornerTexels[cube][index][channel] = mean;
        }
    }
    // Limiting the falloff to half the size keeps strips from opposite sides of a face from
    // overlapping. A size of 2 or 3 gives 1, so no inward step runs.
    const int32_t falloff = std::min(size / 2, fixupWidth);
    const bool average = fixupType == CubeFixup::LinearAverage || fixupType == CubeFixup::CubicAverage;
    for (const CubeEdge& edge : tables.edges) {
        const Strip a = StripOf(faces[edge.faceA], SideWalk(edge.sideA, size, false), size, channels);
        // Only the second face's walk is reversed, so that texels with the same j touch across the
        // edge.
        const Strip b = StripOf(faces[edge.faceB], SideWalk(edge.sideB, size, edge.reversed), size, channels);
        // The end texels are skipped because they are corners, already equal on three faces; a
        // pairwise mean here would break that. Inward steps also stay off every border texel, so
        // finished edges remain equal.
        for (int32_t j = 1; j < size - 1; ++j) {
            float* texelA = a.start + a.step * j;
            float* texelB = b.start + b.step * j;
            if (j + PrefetchDistance < size - 1) {
                a.PrefetchAhead(texelA, falloff);
                b.PrefetchAhead(texelB, falloff);
            }
            // Channels a group at a time: each inward texel is visited once per group.
            for (int32_t first = 0; first < channels; first += ChannelGroup) {
                const int32_t count = std::min(ChannelGroup, channels - first);
                float mean[ChannelGroup], deltaA[ChannelGroup], deltaB[ChannelGroup];
                for (int32_t channel = 0; channel < count; ++channel) {
                    float& edgeA = texelA[first + channel];
                    float& edgeB = texelB[first + channel];
                    mean[channel] = (edgeA + edgeB) * 0.5f;
                    // The differences must be taken before the edge texels are overwritten with
                    // the mean.
                    deltaA[channel] = edgeA - mean[channel];
                    deltaB[channel] = edgeB - mean[channel];
                    edgeA = mean[channel];
                    edgeB = mean[channel];
                }
                for (int32_t step = 1; step < falloff; ++step) {
                    // With a falloff of 4, steps 1, 2 and 3 pass t = 0.75, 0.5 and 0.25.
                    const float weight = FalloffWeight(fixupType, float(falloff - step) / float(falloff));
                    float* innerA = texelA + a.inward * step + first;
                    float* innerB = texelB + b.inward * step + first;
                    for (int32_t channel = 0; channel < count; ++channel) {
                        // The pull types shift inner texels by the edge's own change, keeping
                        // detail; the average types blend each one towards the edge mean. For
                        // edges 1 and 3 the mean is 2, so at weight 0.75 a pull adds 0.75 on side
                        // A and subtracts 0.75 on side B.
                        if (average) {
                            deltaA[channel] = innerA[channel] - mean[channel];
                            deltaB[channel] = innerB[channel] - mean[channel];
                        }
                        innerA[channel] -= weight * deltaA[channel];
                        innerB[channel] -= weight * deltaB[channel];
                    }
                }
            }
        }
    }
}
