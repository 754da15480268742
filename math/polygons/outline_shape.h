#pragma once
// OutlineShape: one closed outline of a sprite (a solid region or a hole) with the state of
// its simplification.
//
// path is the current outline; basePath the outline after the first pass, from which every
// final simplification starts. The bounds are those of the path after the first pass,
// clamped to the region [0, imageWidth] x [0, imageHeight].

#include <cstdint>

#include "math/polygons/outline_point.h"

// The mode of OutlineShape::Simplify; a value other than AreaPreservingRemoval refines.
enum class OutlineSimplifyMode : int32_t {
    FarthestPointRefinement = 0,
    AreaPreservingRemoval = 1,
};

class OutlineShape {
public:
    OutlineShape();
    OutlineShape(OutlineShape&&) noexcept = default;
    OutlineShape& operator=(OutlineShape&&) noexcept = default;

    // For caller-supplied outlines: sets the size fields and recomputes the bounds.
    void SetImageSize(int32_t width, int32_t height);
    void ComputeBounds();

    // Restarts from basePath and reduces it to a vertex budget of (1 - tolerance) times its
    // point count: AreaPreservingRemoval removes vertices while preserving the area, any
    // other mode keeps the farthest points. Solid shapes simplified by removal are then
    // clipped to their bounds.
    void Simplify(float tolerance, OutlineSimplifyMode mode);

    // +1 or -1 from the turn at index (cyclic); on a solid shape +1 marks a notch.
    int32_t ClassifyVertex(uint32_t index) const;
    // True when the segment a-b crosses an edge of path that does not end at a or b.
    bool SegmentCrossesOutline(const OutlinePoint& a, const OutlinePoint& b) const;

    OutlinePath path;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int32_t sign = OutlineConstants::SolidSign;
    float area = 0.0f;
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
    OutlinePath basePath;
    DynamicArray<int32_t> dirtyIndices;

private:
    double Cross(uint32_t index) const;
    void NotchRemovalCost(uint32_t index);
    void CornerRemovalCost(uint32_t index);
    bool RemoveCheapestVertex();
    void MarkDirty(int64_t index);
    void SimplifyByRemoval(uint32_t target);
    void SimplifyByRefinement(uint32_t target);
    void ClipToBounds();
};
