#include "modules/visibility/query_view.h"

#include <cmath>
#include <cstring>
#include <xmmintrin.h>

#include "modules/visibility/geometry_primitives.h"
#include "modules/visibility/work_area.h"

namespace Visibility {

namespace {

constexpr float FrustumColour[4] = {1.0f, 1.0f, 0.0f, 1.0f};

// The corner of [minimum, maximum] that the plane's masks pick: the maximum where the normal
// component is > 0 (p-vertex) or, for the n-vertex, where it is not.
template <bool PVertex>
float PlaneDistance(const float plane[4], const uint32_t mask[4], const float minimum[4], const float maximum[4])
{
    float corner[4];
    for (int lane = 0; lane < 4; ++lane)
        corner[lane] = ((mask[lane] != 0) == PVertex) ? maximum[lane] : minimum[lane];
    return plane[0] * corner[0] + plane[1] * corner[1] + plane[2] * corner[2] + plane[3] * corner[3];
}

// Four planes at once: lane k holds the distance of listed plane k of the group.
template <bool PVertex>
__m128 PlaneDistances4(const QueryView& view, const int32_t* indices, const float minimum[4],
                       const float maximum[4])
{
    __m128 nx = _mm_loadu_ps(view.testPlanes[indices[0]]);
    __m128 ny = _mm_loadu_ps(view.testPlanes[indices[1]]);
    __m128 nz = _mm_loadu_ps(view.testPlanes[indices[2]]);
    __m128 d = _mm_loadu_ps(view.testPlanes[indices[3]]);
    _MM_TRANSPOSE4_PS(nx, ny, nz, d);
    __m128 mx = _mm_loadu_ps(reinterpret_cast<const float*>(view.signMasks[indices[0]]));
    __m128 my = _mm_loadu_ps(reinterpret_cast<const float*>(view.signMasks[indices[1]]));
    __m128 mz = _mm_loadu_ps(reinterpret_cast<const float*>(view.signMasks[indices[2]]));
    __m128 mw = _mm_loadu_ps(reinterpret_cast<const float*>(view.signMasks[indices[3]]));
    _MM_TRANSPOSE4_PS(mx, my, mz, mw);
    auto select = [](__m128 mask, float low, float high) {
        const __m128 lowValue = _mm_set1_ps(PVertex ? low : high);
        const __m128 highValue = _mm_set1_ps(PVertex ? high : low);
        return _mm_or_ps(_mm_and_ps(mask, highValue), _mm_andnot_ps(mask, lowValue));
    };
    const __m128 cx = select(mx, minimum[0], maximum[0]);
    const __m128 cy = select(my, minimum[1], maximum[1]);
    const __m128 cz = select(mz, minimum[2], maximum[2]);
    const __m128 cw = select(mw, minimum[3], maximum[3]);
    __m128 sum = _mm_mul_ps(nx, cx);
    sum = _mm_add_ps(sum, _mm_mul_ps(ny, cy));
    sum = _mm_add_ps(sum, _mm_mul_ps(nz, cz));
    sum = _mm_add_ps(sum, _mm_mul_ps(d, cw));
    return sum;
}

// The smaller of value and start, keeping start when value is NaN (the rule of minps).
float MinKeep(float value, float start) { return value < start ? value : start; }

template <bool PVertex>
float MinimumDistance(const QueryView& view, const int32_t* indices, int32_t count, const float minimum[4],
                      const float maximum[4], float start)
{
    int32_t i = 0;
    if (count >= 4) {
        __m128 best = _mm_set1_ps(start);
        for (; i + 4 <= count; i += 4)
            best = _mm_min_ps(PlaneDistances4<PVertex>(view, indices + i, minimum, maximum), best);
        float lanes[4];
        _mm_storeu_ps(lanes, best);
        for (const float lane : lanes)
            start = MinKeep(lane, start);
    }
    for (; i < count; ++i)
        start = MinKeep(PlaneDistance<PVertex>(view.testPlanes[indices[i]], view.signMasks[indices[i]], minimum,
                                               maximum),
                        start);
    return start;
}

void ListOf(const QueryView& view, const PlaneList* list, const int32_t*& indices, int32_t& count)
{
    if (list == nullptr) {
        indices = view.planeList;
        count = view.planeCount;
    } else {
        indices = list->indices;
        count = list->count;
    }
    if (count < 0)
        count = 0;
    if (count > MaxViewPlanes)
        count = MaxViewPlanes;
}

void StoreDoubleRowDifference(const float* a, const float* b, double sign, float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<float>(double(a[i]) + sign * double(b[i]));
}

}  // namespace

void ChooseSplitGrid(int32_t count, int32_t& columns, int32_t& rows)
{
    int32_t best = count * count;
    columns = 1;
    rows = 1;
    for (int32_t i = 1; i <= 4; ++i) {
        for (int32_t c = i - 2; c <= i; ++c) {
            const int32_t waste = i * c - count;
            if (waste >= 0 && waste < best) {
                best = waste;
                columns = i;
                rows = c;
                if (waste == 0)
                    return;
            }
        }
    }
}

void QueryView::Construct()
{
    std::memset(this, 0, sizeof(*this));
    clipMatrix[0] = clipMatrix[5] = clipMatrix[10] = clipMatrix[15] = 1.0f;
    transposedClip[0] = transposedClip[5] = transposedClip[10] = transposedClip[15] = 1.0f;
}

void QueryView::Init(const CameraDesc& camera, float marginValue, int32_t index, int32_t count, int32_t columns)
{
    Construct();
    const float marginVector[3] = {marginValue, marginValue, marginValue};
    SetFromCamera(camera, marginVector, index, count, columns);
}

void QueryView::SetFromCamera(const CameraDesc& camera, const float marginVector[3], int32_t index, int32_t count,
                              int32_t columns)
{
    splitIndex = index;
    splitCount = count;
    splitColumns = columns;
    const double marginSquares = double(marginVector[0]) * marginVector[0] + double(marginVector[1]) * marginVector[1] +
                                 double(marginVector[2]) * marginVector[2];
    hasMargin = marginSquares > 0.0 ? 1 : 0;
    margin[0] = marginVector[0];
    margin[1] = marginVector[1];
    margin[2] = marginVector[2];
    margin[3] = 0.0f;
    std::memcpy(cameraPosition, camera.position, sizeof(cameraPosition));
    depthMode = camera.depthMode;
    std::memcpy(clipMatrix, camera.matrix, sizeof(clipMatrix));
    mirrored = Determinant4x4(clipMatrix) < 0.0f ? 1 : 0;
    int32_t extra = camera.extraPlaneCount;
    extra = extra < 0 ? 0 : (extra > MaxExtraPlanes ? MaxExtraPlanes : extra);
    planeCount = extra + 6;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            transposedClip[4 * c + r] = clipMatrix[4 * r + c];

    const float* row2 = clipMatrix + 8;
    const float* row3 = clipMatrix + 12;
    for (int i = 0; i < 4; ++i)
        planes[0][i] = row2[i];
    StoreDoubleRowDifference(row3, row2, -1.0, planes[1]);
    const double length = std::sqrt(double(planes[0][0]) * planes[0][0] + double(planes[0][1]) * planes[0][1] +
                                    double(planes[0][2]) * planes[0][2]);
    for (float& component : planes[0])
        component = static_cast<float>(component / length);

    const bool farNonZero = planes[1][0] != 0.0f || planes[1][1] != 0.0f || planes[1][2] != 0.0f;
    const float facing = static_cast<float>(double(planes[0][0]) * planes[1][0] + double(planes[0][1]) * planes[1][1] +
                                            double(planes[0][2]) * planes[1][2]);
    nearFar = farNonZero && facing < 0.0f ? 1 : 0;
    orthographic = clipMatrix[12] == 0.0f && clipMatrix[13] == 0.0f && clipMatrix[14] == 0.0f ? 1 : 0;
    nearPlane[0] = planes[0][0];
    nearPlane[1] = planes[0][1];
    nearPlane[2] = planes[0][2];
    nearPlane[3] = -static_cast<float>(double(planes[0][0]) * cameraPosition[0] +
                                       double(planes[0][1]) * cameraPosition[1] +
                                       double(planes[0][2]) * cameraPosition[2]);
    for (int32_t i = 0; i < extra; ++i)
        std::memcpy(planes[6 + i], camera.extraPlanes[i], sizeof(planes[6 + i]));

    int32_t gridColumns = 1;
    int32_t gridRows = 1;
    if (columns != 0) {
        gridColumns = columns < count ? columns : count;
        if (gridColumns <= 0)
            gridColumns = 1;
        gridRows = (count + gridColumns - 1) / gridColumns;
    } else {
        ChooseSplitGrid(count, gridColumns, gridRows);
    }
    if (gridRows <= 0)
        gridRows = 1;
    // The buffer is 4 x 4 tiles of 16 pixels; jobs run down the columns first, and a job
    // whose right-hand grid cell has no job takes that cell too.
    const int32_t qx = 4 / gridColumns, rx = 4 % gridColumns;
    const int32_t qy = 4 / gridRows, ry = 4 % gridRows;
    const int32_t column = index / gridRows;
    const int32_t row = index % gridRows;
    int32_t end = column + 1;
    if (index + gridRows < gridColumns * gridRows && index + gridRows >= count)
        end = column + 2;
    auto start = [](int32_t cell, int32_t q, int32_t r) { return cell * q + (cell < r ? cell : r); };
    const int32_t rect[4] = {start(column, qx, rx) * 16, start(row, qy, ry) * 16, start(end, qx, rx) * 16,
                             start(row + 1, qy, ry) * 16};
    SetSplitRect(rect);
}

void QueryView::SetSplitRect(const int32_t rect[4])
{
    std::memcpy(splitRect, rect, sizeof(splitRect));
    const float* row0 = clipMatrix;
    const float* row1 = clipMatrix + 4;
    const float* row3 = clipMatrix + 12;
    float scaled[2][4];
    for (int axis = 0; axis < 2; ++axis) {
        const int32_t low = rect[axis];
        const int32_t high = rect[axis + 2];
        const double s = high != low ? 64.0 / double(high - low) : 0.0;
        const double o = s - 1.0 - s * double(low) / 32.0;
        const float* row = axis == 0 ? row0 : row1;
        for (int i = 0; i < 4; ++i)
            scaled[axis][i] = static_cast<float>(s * row[i] + o * row3[i]);
    }
    StoreDoubleRowDifference(row3, scaled[0], -1.0, planes[2]);
    StoreDoubleRowDifference(row3, scaled[0], 1.0, planes[3]);
    StoreDoubleRowDifference(row3, scaled[1], -1.0, planes[4]);
    StoreDoubleRowDifference(row3, scaled[1], 1.0, planes[5]);

    if (hasMargin != 0 || nearFar == 0) {
        for (int i = 0; i < 4; ++i) {
            boundsMinimum[i] = -ViewUnbounded;
            boundsMaximum[i] = ViewUnbounded;
        }
    } else {
        Vector3f low = FrustumCorner(0);
        Vector3f high = low;
        for (int32_t corner = 1; corner < 8; ++corner) {
            const Vector3f p = FrustumCorner(corner);
            low = Vector3f(p.x < low.x ? p.x : low.x, p.y < low.y ? p.y : low.y, p.z < low.z ? p.z : low.z);
            high = Vector3f(p.x > high.x ? p.x : high.x, p.y > high.y ? p.y : high.y, p.z > high.z ? p.z : high.z);
        }
        const float lowValues[4] = {low.x, low.y, low.z, 1.0f};
        const float highValues[4] = {high.x, high.y, high.z, 1.0f};
        std::memcpy(boundsMinimum, lowValues, sizeof(boundsMinimum));
        std::memcpy(boundsMaximum, highValues, sizeof(boundsMaximum));
    }
    for (int32_t i = 0; i < planeCount && i < MaxViewPlanes; ++i) {
        planeList[i] = i;
        std::memcpy(testPlanes[i], planes[i], sizeof(testPlanes[i]));
        for (int lane = 0; lane < 4; ++lane)
            signMasks[i][lane] = planes[i][lane] > 0.0f ? 0xFFFFFFFFu : 0u;
    }
}

void QueryView::SetFromPlanes(const float (*planeValues)[4], int32_t count)
{
    count = count < 0 ? 0 : (count > MaxViewPlanes ? MaxViewPlanes : count);
    splitIndex = 0;
    splitCount = 1;
    hasMargin = 0;
    for (float& lane : margin)
        lane = 0.0f;
    planeCount = count;
    for (int32_t i = 0; i < count; ++i) {
        std::memcpy(planes[i], planeValues[i], sizeof(planes[i]));
        std::memcpy(testPlanes[i], planeValues[i], sizeof(testPlanes[i]));
        for (int lane = 0; lane < 4; ++lane)
            signMasks[i][lane] = planeValues[i][lane] > 0.0f ? 0xFFFFFFFFu : 0u;
        planeList[i] = i;
    }
    for (int i = 0; i < 4; ++i) {
        boundsMinimum[i] = -ViewUnbounded;
        boundsMaximum[i] = ViewUnbounded;
    }
}

Vector3f QueryView::FrustumCorner(int32_t index) const
{
    const float* p = planes[2 + ((index >> 1) & 1)];
    const float* q = planes[4 + (index & 1)];
    const float* r = planes[0 + ((index >> 2) & 1)];
    auto cross = [](const float* a, const float* b) {
        return Vector3f(float(double(a[1]) * b[2] - double(a[2]) * b[1]), float(double(a[2]) * b[0] - double(a[0]) * b[2]),
                        float(double(a[0]) * b[1] - double(a[1]) * b[0]));
    };
    const Vector3f qr = cross(q, r);
    const Vector3f rp = cross(r, p);
    const Vector3f pq = cross(p, q);
    const float denominator = float(double(p[0]) * qr.x + double(p[1]) * qr.y + double(p[2]) * qr.z);
    auto component = [&](float a, float b, float c) {
        const float numerator = float(double(p[3]) * a + double(q[3]) * b + double(r[3]) * c);
        return float(-double(numerator) / double(denominator));
    };
    return Vector3f(component(qr.x, rp.x, pq.x), component(qr.y, rp.y, pq.y), component(qr.z, rp.z, pq.z));
}

void QueryView::NearCorners(Vector3f corners[4]) const
{
    corners[0] = FrustumCorner(0);
    corners[1] = FrustumCorner(1);
    corners[2] = FrustumCorner(3);
    corners[3] = FrustumCorner(2);
}

bool QueryView::BoxInFrustum(const float minimum[4], const float maximum[4]) const
{
    const int32_t* indices = nullptr;
    int32_t count = 0;
    ListOf(*this, nullptr, indices, count);
    if (MinimumDistance<true>(*this, indices, count, minimum, maximum, 0.0f) < 0.0f)
        return false;
    for (int lane = 0; lane < 4; ++lane)
        if (!(minimum[lane] <= boundsMaximum[lane] && maximum[lane] >= boundsMinimum[lane]))
            return false;
    return true;
}

bool QueryView::BoxInsideFrustum(const float minimum[4], const float maximum[4], const PlaneList* list) const
{
    const int32_t* indices = nullptr;
    int32_t count = 0;
    ListOf(*this, list, indices, count);
    return !(MinimumDistance<false>(*this, indices, count, minimum, maximum, ViewUnbounded) < 0.0f);
}

bool QueryView::ListPlanesOutside(const float minimum[4], const float maximum[4], PlaneList& output,
                                  const PlaneList* list) const
{
    const int32_t* indices = nullptr;
    int32_t count = 0;
    ListOf(*this, list, indices, count);
    int32_t listed[MaxViewPlanes];
    int32_t written = 0;
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        float lanes[4];
        _mm_storeu_ps(lanes, PlaneDistances4<false>(*this, indices + i, minimum, maximum));
        for (int lane = 0; lane < 4; ++lane)
            if (lanes[lane] <= 0.0f)
                listed[written++] = indices[i + lane];
    }
    for (; i < count; ++i)
        if (PlaneDistance<false>(testPlanes[indices[i]], signMasks[indices[i]], minimum, maximum) <= 0.0f)
            listed[written++] = indices[i];
    // The output may be the list being read: it is written only after the walk.
    std::memcpy(output.indices, listed, sizeof(int32_t) * static_cast<size_t>(written));
    output.count = written;
    return written > 0;
}

void QueryView::ClipBoxBounds(const float minimum[4], const float maximum[4], const PlaneList* list,
                              float clippedMinimum[4], float clippedMaximum[4]) const
{
    const int32_t* indices = nullptr;
    int32_t count = 0;
    ListOf(*this, list, indices, count);
    float low[3];
    float high[3];
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = minimum[axis] > boundsMinimum[axis] ? minimum[axis] : boundsMinimum[axis];
        high[axis] = maximum[axis] < boundsMaximum[axis] ? maximum[axis] : boundsMaximum[axis];
    }
    float corners[8][3];
    float distances[8][MaxViewPlanes];
    for (int k = 0; k < 8; ++k) {
        for (int axis = 0; axis < 3; ++axis)
            corners[k][axis] = ((k >> axis) & 1) != 0 ? high[axis] : low[axis];
        for (int32_t p = 0; p < count; ++p) {
            const float* plane = testPlanes[indices[p]];
            distances[k][p] = plane[0] * corners[k][0] + plane[1] * corners[k][1] + plane[2] * corners[k][2] + plane[3];
        }
    }
    float outLow[3] = {ViewUnbounded, ViewUnbounded, ViewUnbounded};
    float outHigh[3] = {-ViewUnbounded, -ViewUnbounded, -ViewUnbounded};
    auto contribute = [&](const float point[3]) {
        for (int axis = 0; axis < 3; ++axis) {
            outLow[axis] = point[axis] < outLow[axis] ? point[axis] : outLow[axis];
            outHigh[axis] = point[axis] > outHigh[axis] ? point[axis] : outHigh[axis];
        }
    };
    for (int k = 0; k < 8; ++k) {
        bool inside = true;
        for (int32_t p = 0; p < count; ++p)
            inside = inside && distances[k][p] >= 0.0f;
        if (inside) {
            contribute(corners[k]);
            continue;
        }
        for (int edge = 0; edge < 3; ++edge) {
            const int j = k ^ (1 << edge);
            float best = ViewUnbounded;
            for (int32_t p = 0; p < count; ++p) {
                const float w = distances[j][p];
                const float v = distances[k][p];
                if (w > 0.0f && v <= 0.0f) {
                    const float denominator = w - v;
                    // A division in place of an approximate reciprocal keeps results the same on
                    // every processor model.
                    const float t = denominator != 0.0f ? w / denominator : ViewUnbounded;
                    best = t < best ? t : best;
                }
            }
            if (best < ViewUnbounded) {
                float point[3];
                for (int axis = 0; axis < 3; ++axis)
                    point[axis] = corners[j][axis] + (corners[k][axis] - corners[j][axis]) * best;
                contribute(point);
            }
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        clippedMinimum[axis] = outLow[axis];
        clippedMaximum[axis] = outHigh[axis];
    }
    clippedMinimum[3] = 1.0f;
    clippedMaximum[3] = 1.0f;
}

void QueryView::DebugDrawFrustum(const QueryScope& scope, const QueryView& view)
{
    VisibilityDebugSink* sink = scope.view != nullptr ? scope.view->debugSink : nullptr;
    if (sink == nullptr)
        return;
    Vector3f corners[8];
    for (int32_t i = 0; i < 8; ++i)
        corners[i] = view.FrustumCorner(i);
    auto line = [&](int a, int b) {
        const float from[3] = {corners[a].x, corners[a].y, corners[a].z};
        const float to[3] = {corners[b].x, corners[b].y, corners[b].z};
        sink->DrawLine(from, to, FrustumColour);
    };
    // Corners in loop order around a quad: 0, 1, 3, 2.
    static constexpr int Loop[4] = {0, 1, 3, 2};
    for (int i = 0; i < 4; ++i)
        line(Loop[i], Loop[(i + 1) % 4]);
    if (view.nearFar == 0)
        return;
    for (int i = 0; i < 4; ++i)
        line(4 + Loop[i], 4 + Loop[(i + 1) % 4]);
    for (int i = 0; i < 4; ++i)
        line(i, 4 + i);
}

}  // namespace Visibility
