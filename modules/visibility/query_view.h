#pragma once
// The frame of one query: the camera's clip matrix, the clip planes of the job's split
// rectangle of the 64 x 64 depth buffer, the box margin and the view bounds, and the four
// plane-list tests of axis-aligned boxes. A view is filled once per query and then only read.
//
// Boxes are two four-lane vectors (x, y, z, 1): the fourth lane multiplies the plane offset.
// The tests run four planes at a time with SSE and the rest one by one, always summing
// nx x + ny y + nz z + d in that order, so the grouping never changes a result.

#include <cstdint>

#include "math/vector3.h"
#include "modules/visibility/camera_desc.h"

namespace Visibility {

constexpr int32_t MaxViewPlanes = 6 + MaxExtraPlanes;
constexpr int32_t DepthBufferSize = 64;
// Stands for "unbounded": the default view bounds, the start of the inside test's minimum and
// the empty box of the clipped bounds. Larger than any coordinate the data holds.
constexpr float ViewUnbounded = 1.0e30f;

struct PlaneList {
    int32_t count = 0;
    int32_t indices[MaxViewPlanes] = {};
};

class VisibilityDebugSink;
struct QueryScope;

struct alignas(16) QueryView {
    float clipMatrix[16];
    float transposedClip[16];
    float planes[MaxViewPlanes][4];
    float testPlanes[MaxViewPlanes][4];
    uint32_t signMasks[MaxViewPlanes][4];
    float cameraPosition[3];
    int32_t depthMode;
    uint8_t mirrored;
    int32_t planeCount;
    alignas(16) float margin[4];
    uint8_t hasMargin;
    int32_t planeList[MaxViewPlanes];
    alignas(16) float boundsMinimum[4];
    float boundsMaximum[4];
    float nearPlane[4];
    uint8_t nearFar;
    uint8_t orthographic;
    int32_t splitRect[4];  // x0, y0, x1, y1 in pixels of the depth buffer
    int32_t splitIndex;
    int32_t splitCount;
    int32_t splitColumns;

    // Both matrices identity, everything else 0.
    void Construct();
    // Construct, then SetFromCamera with the margin (m, m, m).
    void Init(const CameraDesc& camera, float marginValue, int32_t index, int32_t count, int32_t columns);
    void SetFromCamera(const CameraDesc& camera, const float marginVector[3], int32_t index, int32_t count,
                       int32_t columns);
    void SetSplitRect(const int32_t rect[4]);
    // A view of planes only: split 0 of 1, no margin, the planes (at most MaxViewPlanes) in
    // order as planes and test planes, and the default bounds.
    void SetFromPlanes(const float (*planeValues)[4], int32_t count);
    void CopyFrom(const QueryView& other) { *this = other; }

    // Intersection of plane 2 + (bit 1), plane 4 + (bit 0) and plane 0 + (bit 2) of index.
    Vector3f FrustumCorner(int32_t index) const;
    // Corners 0, 1, 3 and 2.
    void NearCorners(Vector3f corners[4]) const;

    // A null plane list means the view's own list.
    bool BoxInFrustum(const float minimum[4], const float maximum[4]) const;
    bool BoxInsideFrustum(const float minimum[4], const float maximum[4], const PlaneList* list) const;
    bool ListPlanesOutside(const float minimum[4], const float maximum[4], PlaneList& output,
                           const PlaneList* list) const;
    void ClipBoxBounds(const float minimum[4], const float maximum[4], const PlaneList* list, float clippedMinimum[4],
                       float clippedMaximum[4]) const;

    // Draws the near quad's edges, and with the near/far flag the far quad and the edges
    // between them, through the scope's debug sink (nothing without one).
    static void DebugDrawFrustum(const QueryScope& scope, const QueryView& view);
};

// (columns, rows) of the job grid for count jobs.
void ChooseSplitGrid(int32_t count, int32_t& columns, int32_t& rows);

}  // namespace Visibility
