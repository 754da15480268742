#pragma once
// WeldGrid: merges vertices closer than a tolerance, through a hashed grid of cells of
// tolerance x CarveTuning::WeldCellFactor. Buckets is the bucket count (a power of two); a
// cell (cx, cy, cz) goes to bucket (cx * hx + cy * hy + cz * hz) & (Buckets - 1) in two's
// complement. The carving's per-polygon grid has 64 buckets (3, 1, 31); the tile builder's
// has 2048 (835, 65, 799).
//
// The vertex list belongs to the grid's user; the grid appends to it and keeps one chain link
// per vertex (label 1). A lookup returns the nearest vertex strictly closer than the
// tolerance, the first added among equally near ones.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/vector3.h"

template <int32_t Buckets, int32_t HashX, int32_t HashY, int32_t HashZ>
class WeldGrid {
public:
    static_assert((Buckets & (Buckets - 1)) == 0, "the bucket count is a power of two");

    WeldGrid(DynamicArray<Vector3f>& vertexList, float weldTolerance);
    WeldGrid(const WeldGrid&) = delete;
    WeldGrid& operator=(const WeldGrid&) = delete;

    // Appends without looking; -1 when the lists cannot grow.
    int32_t Add(const Vector3f& vertex);
    int32_t FindOrAdd(const Vector3f& vertex);
    // Empties the grid and its vertex list for another use with the tolerance given.
    void Reset(float weldTolerance);
    float GetTolerance() const { return tolerance; }

private:
    int32_t Cell(float coordinate) const;
    static uint32_t Bucket(int32_t cx, int32_t cy, int32_t cz);

    float tolerance;
    float cellSize;
    DynamicArray<Vector3f>* vertices;
    DynamicArray<int32_t> next{LabelTempThread};
    int32_t heads[Buckets];
};

using WeldGrid64 = WeldGrid<64, 3, 1, 31>;
using NavVertexWeldGrid = WeldGrid<2048, 835, 65, 799>;
