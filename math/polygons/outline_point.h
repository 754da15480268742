#pragma once
// Points of sprite outlines and the constants of outline tracing, simplification and
// triangulation.
//
// Coordinates are pixels of the traced region, x to the right and y downward (row 0 first),
// with integer values on pixel corners: pixel (x, y) spans corner (x, y) to corner
// (x + 1, y + 1). Points are floats; intermediate arithmetic is double.

#include <cstdint>

#include "core/containers/dynamic_array.h"

struct OutlinePoint {
    float x;
    float y;
    float normalX;           // unit vertex normal
    float normalY;
    int32_t vertexKind;      // +1 or -1 from the turn at this vertex
    float accumulatedError;  // area already moved onto this vertex by earlier removals
    float removalCost;       // cost of removing this vertex; negative: not removable
    float shift;             // how far the neighbours move along their normals on removal
};

// A closed outline: the last point connects to the first.
using OutlinePath = DynamicArray<OutlinePoint>;

namespace OutlineConstants {

constexpr int32_t SolidSign = '+';
constexpr int32_t HoleSign = '-';

// Traced contours enclosing less area (pixels squared) never become shapes.
constexpr float MinContourArea = 1.0f;
// With an automatic tolerance, holes smaller than this fraction of the region are dropped.
constexpr float SmallHoleFraction = 0.01f;
// Weight of the enclosed area in the automatic tolerance.
constexpr float AutoToleranceScale = 0.0005f;
// Output vertices this close in x and in y are one vertex; vectors this short have no
// direction (pixels).
constexpr float WeldEpsilon = 1.0e-4f;
// A point this close to the segment between its neighbours is dropped before tessellation.
constexpr float CollinearEpsilon = 1.0e-3f;
// Quadratic coefficients at most this large count as zero.
constexpr double QuadraticEpsilon = 1.0e-9;
// No point, and a vertex that cannot be removed.
constexpr float NoValue = -1.0f;
// The normal of a vertex whose neighbours give no direction.
constexpr float FallbackNormalX = 0.0f;
constexpr float FallbackNormalY = -1.0f;

}  // namespace OutlineConstants

// A traced point: every field after y zero.
inline OutlinePoint MakeOutlinePoint(float x, float y) { return OutlinePoint{x, y, 0.0f, 0.0f, 0, 0.0f, 0.0f, 0.0f}; }
