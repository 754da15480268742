#pragma once
// The cloth's vertex normals: each particle's normal is the normalised sum of the unnormalised
// normals of the triangles around it, and stays the zero sum where no triangle touches it or
// the triangles cancel out.
//
// The corners of a triangle arrive by index and their sums leave by index, so each triangle's
// cross product is taken in one register (x, y, z and a cleared lane) and added into
// four-float sums; the sums are contiguous, so they are normalised four particles at a time.
// Two neighbouring triangles of a list that share an edge (the halves of a quad) are taken
// together: four corners read and four sums written instead of six.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/vector3.h"

// Each position is read with one 16-byte load: positions must stay readable for one float
// past the last particle (ClothNormalsPositionsSlack).
constexpr uint32_t ClothNormalsPositionsSlack = 1;
// One particle's sum of face normals, a register wide; aligned so that no sum straddles two
// cache lines.
struct alignas(16) ClothNormalSum {
    float lanes[4];
};

// The triangles of a list, as the normals take them: quads {x, u, v, y} for the triangle pairs
// (x, u, v) and (y, v, u) that follow each other in the list, and the other triangles alone.
// A triangle naming a particle at or beyond the count is dropped.
struct ClothNormalTriangles {
    explicit ClothNormalTriangles(MemoryLabel label) : quads(label), singles(label) {}
    DynamicArray<uint16_t> quads;
    DynamicArray<uint16_t> singles;
};
void PairClothTriangles(const uint16_t* corners, uint32_t cornerCount, uint32_t particleCount,
                        ClothNormalTriangles& out);

// triangles: paired for count particles. sums: count of scratch. normals: count.
void ComputeClothNormals(const Vector3f* positions, uint32_t count, const ClothNormalTriangles& triangles,
                         ClothNormalSum* sums, Vector3f* normals);
