#pragma once
// LinePositions: the points of a line-style renderer, one shared copy-on-write block
// (math/curves/line_shared_block.h). The array's label is the block's label. Writers unshare
// first; build jobs read the points while they hold a reference of their own.

#include <cstring>

#include "core/containers/dynamic_array.h"
#include "math/curves/line_shared_block.h"
#include "math/vector3.h"

class LinePositions : public SharedLineBlock {
public:
    explicit LinePositions(MemoryLabel label) : SharedLineBlock(label), points(label) {}
    // A copy of the points in a buffer of its own under the source's label.
    LinePositions(const LinePositions& other) : SharedLineBlock(other), points(other.Label())
    {
        if (points.Resize(other.points.Size()) && other.points.Size() != 0)
            std::memcpy(points.Data(), other.points.Data(), size_t(other.points.Size()) * sizeof(Vector3f));
    }

    // The block to write: this one when held once, else a fresh copy (UnshareLineBlock).
    static LinePositions* Unshare(LinePositions* block) { return UnshareLineBlock(block); }

    DynamicArray<Vector3f> points;
};
