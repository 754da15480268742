#pragma once
// BoxesOverlapAny4: does any box of a list overlap any of four boxes? The four boxes are held
// in structure-of-arrays form so that one SSE pass tests a listed box against all of them.
// Intervals are closed: boxes whose faces touch overlap.

#include <cstdint>

#include "math/aabb.h"

// Four boxes' values of one kind, one lane per box: x[k], y[k], z[k] belong to box k.
struct alignas(16) BoxLanes4 {
    float x[4];
    float y[4];
    float z[4];
};

// True when at least one of the count boxes overlaps at least one of the four boxes given by
// centres4 and extents4 (half sizes). Count 0 answers false without reading boxes (which may
// then be null).
bool BoxesOverlapAny4(const BoxLanes4& centres4, const BoxLanes4& extents4, const AABB* boxes, uint32_t count);
