/*
 * Cuts a convex polygon down to the part inside a set of planes. BuildEdgePlanes turns an outline
 * into vertical planes, and ClipPolygonByPlanes sends the polygon through ClipPolygonByPlane once
 * per plane, each result being the next plane's input, until the planes run out or nothing is
 * left.
 */
#include "modules/navigation/carving/convex_clip.h"

#include <cmath>
#include <cstring>

#include "modules/navigation/carving/carve_tuning.h"

int32_t BuildEdgePlanes(DynamicArray<ClipPlane>& planes, const DynamicArray<Vector3f>& polygon)
{
    const uint32_t n = polygon.Size();
    if (!planes.Resize(n))
        return 0;
    for (uint32_t i = 0; i < n; ++i) {
        const Vector3f& a = polygon[i];
        const Vector3f& b = polygon[(i + 1) % n];
        const float dx = b.x - a.x;
        const float dz = b.z - a.z;
        const float length = std::sqrt(dz * dz + dx * dx);
        ClipPlane& plane = planes[i];
        // An edge from xz (0, 0) to (0, 2) gets the normal (-1, 0, 0), so its inside is x >= 0. An
        // edge too short to divide by its length takes the fallback normal.
        if (length > CarveTuning::PlaneNormaliseThreshold)
            plane.normal = Vector3f(-dz / length, 0.0f, dx / length);
        else
            plane.normal = CarveTuning::FallbackPlaneNormal;
        plane.offset = -(plane.normal.x * a.x + plane.normal.y * a.y + plane.normal.z * a.z);
    }
    return static_cast<int32_t>(n);
}

int32_t ClipPolygonByPlane(const ClipPlane& plane, const DynamicArray<Vector3f>& polygon, DynamicArray<Vector3f>& out)
{
    const uint32_t n = polygon.Size();
    float inlineDistances[CarveTuning::InlineClipVertices];
    DynamicArray<float> distances(inlineDistances, CarveTuning::InlineClipVertices, LabelTempThread);
    if (!distances.Resize(n))
        return -1;
    float smallest = 0.0f;
    float largest = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
        const float d = plane.Distance(polygon[i]);
        distances[i] = d;
        if (i == 0 || d < smallest)
            smallest = d;
        if (i == 0 || d > largest)
            largest = d;
    }
    // An empty polygon also leaves here, since largest is still 0; the loop below would otherwise
    // start from n - 1 with n at zero.
    if (largest <= 0.0f)
        return -1;
    if (smallest > 0.0f)
        return 1;
    // out must not be the input polygon, which is still read below. A polygon that only touches
    // the plane from outside leaves just its touching vertices, so callers must expect fewer than
    // three.
    out.Resize(0);
    for (uint32_t i = 0, j = n - 1; i < n; j = i++) {
        const float di = distances[i];
        const float dj = distances[j];
        if ((di < 0.0f && dj > 0.0f) || (di > 0.0f && dj < 0.0f)) {
            // With dj = -1 and di = 3, s is -1 / -4 = 0.25: the crossing lies a quarter of the way
            // from a to b.
            const float s = dj / (dj - di);
            const Vector3f& a = polygon[j];
            const Vector3f& b = polygon[i];
            out.PushBack(Vector3f(a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s));
        }
        if (di <= 0.0f)
            out.PushBack(polygon[i]);
    }
    return 0;
}

void ClipPolygonByPlanes(DynamicArray<Vector3f>& polygon, const ClipPlane* planes, int32_t planeCount,
                         DynamicArray<Vector3f>& scratch)
{
    for (int32_t p = 0; p < planeCount; ++p) {
        const int32_t result = ClipPolygonByPlane(planes[p], polygon, scratch);
        if (result == 1) {
            polygon.Resize(0);
            return;
        }
        if (result == 0) {
            // If the polygon cannot grow to hold the result it ends empty, not half clipped.
            if (!polygon.Resize(scratch.Size())) {
                polygon.Resize(0);
                return;
            }
            if (scratch.Size() != 0)
                std::memcpy(polygon.Data(), scratch.Data(), scratch.Size() * sizeof(Vector3f));
        }
    }
}
