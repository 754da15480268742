/*
 * Builds a directional light's shadow-caster query and lists the objects that pass it. Setup reads
 * the camera's finished occlusion buffer, sweeps the camera frustum towards the light into
 * volumeView, fits an orthographic light space around the receivers and rasterises their farthest
 * depths into depthMap. CollectVolumeObjects then walks one job's share of tiles or objects
 * through a Collector, which tests boxes against the volume, the direction tables and that map.
 * Setup must succeed before collection, which reads the record without changing it. Both keep a
 * QueryScope open on the work area and leave through its Close.
 */
#include "modules/visibility/light_volume.h"

#include <cmath>
#include <cstring>

#include "core/threads/job_ranges.h"
#include "modules/visibility/cell_runs.h"
#include "modules/visibility/geometry_primitives.h"
#include "modules/visibility/tile_data.h"
#include "modules/visibility/visibility_block.h"

namespace Visibility {

namespace {

// Rounds the address up to a multiple of 16, so 0x1001 becomes 0x1010 and 0x1000 stays. Up to 15
// bytes are skipped, so the storage must hold sizeof(T) + 15 bytes. Null stays null instead of
// being rounded to an address.
template <typename T, typename P>
T* AlignedRecord(P* memory)
{
    if (memory == nullptr)
        return nullptr;
    const uintptr_t address = (reinterpret_cast<uintptr_t>(memory) + 15u) & ~uintptr_t{15};
    return reinterpret_cast<T*>(address);
}

void SetIdentity(float matrix[16])
{
    std::memset(matrix, 0, sizeof(float) * 16);
    matrix[0] = matrix[5] = matrix[10] = matrix[15] = 1.0f;
}

double Dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The order of the factors matters: swapping a and b flips the result, and with it the handedness
// of the frame that LightRotation builds.
void Cross3(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The point on all three planes; the origin when two of them are parallel.
Vector3f IntersectPlanes(const float* p0, const float* p1, const float* p2)
{
    // Doubles carry the products, because planes far from the origin have large offsets that
    // nearly cancel in float.
    const double n0[3] = {p0[0], p0[1], p0[2]};
    const double n1[3] = {p1[0], p1[1], p1[2]};
    const double n2[3] = {p2[0], p2[1], p2[2]};
    double c12[3], c20[3], c01[3];
    Cross3(n1, n2, c12);
    Cross3(n2, n0, c20);
    Cross3(n0, n1, c01);
    // Cramer's rule for n . p + d = 0. The determinant is the triple product of the normals, so it
    // is also zero when all three lie in one plane, as the sides of a prism do. For x = 2, y = 0
    // and z = 0 it is 1, and p.x = -(-2 * 1) / 1 = 2.
    const double determinant = Dot3(n0, c12);
    if (determinant == 0.0 || !std::isfinite(determinant))
        return Vector3f(0.0f, 0.0f, 0.0f);
    double p[3];
    for (int a = 0; a < 3; ++a)
        p[a] = -(double(p0[3]) * c12[a] + double(p1[3]) * c20[a] + double(p2[3]) * c01[a]) / determinant;
    return Vector3f(float(p[0]), float(p[1]), float(p[2]));
}

// Row-major, with the translation in elements 3, 7 and 11. The fourth row is ignored and nothing
// is divided by w, so the result is right for affine matrices alone; the light view and its
// orthographic projection are both of that kind.
Vector3f TransformPoint(const float m[16], const Vector3f& p)
{
    float out[3];
    for (int r = 0; r < 3; ++r)
        out[r] = static_cast<float>(double(m[4 * r]) * p.x + double(m[4 * r + 1]) * p.y + double(m[4 * r + 2]) * p.z +
                                    m[4 * r + 3]);
    return Vector3f(out[0], out[1], out[2]);
}

// Callers that start from nothing pass an inverted box, low at ViewUnbounded and high at
// -ViewUnbounded, so that the first point sets both ends. A NaN coordinate fails both comparisons
// and leaves the bounds as they were.
void GrowBounds(Vector3f& low, Vector3f& high, const Vector3f& p)
{
    low = Vector3f(p.x < low.x ? p.x : low.x, p.y < low.y ? p.y : low.y, p.z < low.z ? p.z : low.z);
    high = Vector3f(p.x > high.x ? p.x : high.x, p.y > high.y ? p.y : high.y, p.z > high.z ? p.z : high.z);
}

// The first texel at or after a light-normalised coordinate, and one past the texel that
// holds it; both clamped to the map before the conversion.
int32_t LowTexel(float v)
{
    // Maps -1..1 to 0..128, so v = -0.5 gives 32.
    const float t = (v + 1.0f) * 64.0f;
    // The negated test also catches NaN, which would be undefined in the integer conversion below.
    if (!(t >= 0.0f))
        return 0;
    return t < float(LightMapSize) ? static_cast<int32_t>(t) : LightMapSize;
}

// The end is exclusive: v = 0 gives t = 64 and returns 65. An interval wholly below -1 gets 0 from
// both functions, and one wholly past the map gets LightMapSize from both, so either way the loops
// over it are empty.
int32_t HighTexel(float v)
{
    const float t = (v + 1.0f) * 64.0f;
    if (!(t >= 0.0f))
        return 0;
    return t < float(LightMapSize - 1) ? static_cast<int32_t>(t) + 1 : LightMapSize;
}

uint16_t QuantiseLightDepth(float z)
{
    const float scaled = z * LightDepthScale;
    if (!(scaled >= 0.0f))
        return 0;
    // The added 1 keeps depth 0 apart from an untouched texel: z = 0 is stored as 1, while the
    // cleared map holds 0. Depths at or beyond the end of the range saturate at 0xFFFF.
    return scaled < LightDepthScale ? static_cast<uint16_t>(static_cast<int32_t>(scaled) + 1) : uint16_t{0xFFFF};
}

// Keeps the larger depth in each texel, so the order of the splats does not matter. The rectangle
// is not checked here; it has to be clamped to the map already, as ProjectToTexels does.
void SplatRect(LightVolumeQuery& query, const TexelRect& rect, uint16_t depth16)
{
    for (int32_t y = rect.y0; y < rect.y1; ++y) {
        uint16_t* row = query.depthMap + y * LightMapSize;
        for (int32_t x = rect.x0; x < rect.x1; ++x)
            row[x] = row[x] > depth16 ? row[x] : depth16;
    }
}

void LightSpaceBox(const LightVolumeQuery& query, const Vector3f& minimum, const Vector3f& maximum, Vector3f& low,
                   Vector3f& high)
{
    // Three rows are enough because the light's view-projection is affine; its fourth row stays 0,
    // 0, 0, 1.
    float rows[3][4];
    std::memcpy(rows, query.lightViewProjection, sizeof(rows));
    TransformBoxBounds(rows, minimum, maximum, low, high);
}

// Some texel of the box's light rectangle holds a receiver farther from the light than the
// box's nearest point. A box nearer than the map's depth range counts as depth 0.
bool NearerThanReceiver(const LightVolumeQuery& query, const Vector3f& minimum, const Vector3f& maximum)
{
    Vector3f low;
    Vector3f high;
    LightSpaceBox(query, minimum, maximum, low, high);
    const int32_t x0 = LowTexel(low.x), x1 = HighTexel(high.x);
    const int32_t y0 = LowTexel(low.y), y1 = HighTexel(high.y);
    // The box's nearest depth is compared strictly. An untouched texel holds 0 and cannot exceed
    // any value, so a box over empty texels alone is rejected, and so is one in the same depth
    // step as the receiver. A box in front of the range gets 0, which every written texel exceeds.
    const uint16_t depth16 = QuantiseLightDepth(low.z);
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            if (query.depthMap[y * LightMapSize + x] > depth16)
                return true;
    return false;
}

// Distance of the box corner farthest along a view plane's normal (the p-vertex) or of the
// nearest one.
template <bool PVertex>
float CornerDistance(const QueryView& view, int32_t plane, const float minimum[4], const float maximum[4])
{
    const float* p = view.testPlanes[plane];
    const uint32_t* mask = view.signMasks[plane];
    float sum = 0.0f;
    // Lane 3 of both corners must be 1, so that the plane's offset is added unchanged. A set mask
    // picks the maximum for the p-vertex and the minimum for the opposite corner.
    for (int lane = 0; lane < 4; ++lane)
        sum += p[lane] * (((mask[lane] != 0) == PVertex) ? maximum[lane] : minimum[lane]);
    return sum;
}

// If even the corner farthest along the normal is behind one plane, the whole box is. An empty
// list returns false: the enclosing tile crossed no plane, so nothing inside it needs testing.
bool OutsideAnyListed(const QueryView& view, const PlaneList& list, const float minimum[4], const float maximum[4])
{
    for (int32_t i = 0; i < list.count; ++i)
        if (CornerDistance<true>(view, list.indices[i], minimum, maximum) < 0.0f)
            return true;
    return false;
}

// Checks the nearest corner, so the whole box must be in front of each listed plane. An empty list
// returns true, since the tile itself is then inside them all.
bool InsideAllListed(const QueryView& view, const PlaneList& list, const float minimum[4], const float maximum[4])
{
    for (int32_t i = 0; i < list.count; ++i)
        if (CornerDistance<false>(view, list.indices[i], minimum, maximum) < 0.0f)
            return false;
    return true;
}

}  // namespace

// ======== Record ========

LightVolumeQuery* LightVolumeQuery::Construct(void* memory)
{
    LightVolumeQuery* query = AlignedRecord<LightVolumeQuery>(memory);
    if (query == nullptr)
        return nullptr;
    // Zeroing does more than tidy up: it empties the depth map and clears hasOccluderData,
    // hasFarPlane and hasObjectSet, which Setup sets only on the paths that fill the matching
    // data.
    std::memset(static_cast<void*>(query), 0, sizeof(LightVolumeQuery));
    SetIdentity(query->lightViewProjection);
    SetIdentity(query->lightView);
    SetIdentity(query->lightProjection);
    query->volumeView.Construct();
    query->volumeView.SetFromPlanes(nullptr, 0);
    for (QueryView& view : query->extraViews)
        view.Construct();
    return query;
}

LightVolumeQuery* LightVolumeQuery::AtAligned(void* memory) { return AlignedRecord<LightVolumeQuery>(memory); }

const LightVolumeQuery* LightVolumeQuery::AtAligned(const void* memory)
{
    return AlignedRecord<const LightVolumeQuery>(memory);
}

// Each test is skipped when its data is absent: no planes means no volume test, and no map means
// no depth test. A record whose Setup ended early with empty bounds therefore still culls by its
// volume.
bool LightVolumeQuery::TestBox(const float minimum[3], const float maximum[3]) const
{
    const float low[4] = {minimum[0], minimum[1], minimum[2], 1.0f};
    const float high[4] = {maximum[0], maximum[1], maximum[2], 1.0f};
    if (volumeView.planeCount > 0 && !volumeView.BoxInFrustum(low, high))
        return false;
    if (hasOccluderData == 0)
        return true;
    return NearerThanReceiver(*this, Vector3f(minimum[0], minimum[1], minimum[2]),
                              Vector3f(maximum[0], maximum[1], maximum[2]));
}

bool LightVolumeQuery::SetViews(const CameraDesc* const* descriptions, int32_t count)
{
    // The full count is stored before any view is built, while the loop stops at
    // MaxLightExtraViews. Setup rejects larger or negative counts first, so there the stored count
    // matches the built views.
    extraViewCount = count;
    const float noMargin[3] = {0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < count && i < MaxLightExtraViews; ++i) {
        // A null description stops the loop; the views before it stay built, and Setup turns the
        // false into result 3.
        if (descriptions[i] == nullptr)
            return false;
        extraViews[i].Construct();
        extraViews[i].SetFromCamera(*descriptions[i], noMargin, 0, 1, 0);
    }
    return true;
}

// ======== Geometry ========

void FrustumCornersFromPlanes(const float planes[6][4], Vector3f corners[8])
{
    // Bit 0 of i picks plane 4 or 5, bit 1 picks plane 2 or 3, and bit 2 picks plane 0 or 1. For i
    // = 6 that is planes 3, 4 and 1.
    for (int32_t i = 0; i < 8; ++i)
        corners[i] = IntersectPlanes(planes[2 + ((i >> 1) & 1)], planes[4 + (i & 1)], planes[(i >> 2) & 1]);
    // The two swaps turn each group of four into a ring. The side planes then run (2,5), (2,4),
    // (3,4), (3,5), so neighbouring corners share a plane and form an edge.
    const Vector3f first = corners[0];
    corners[0] = corners[1];
    corners[1] = first;
    const Vector3f fourth = corners[4];
    corners[4] = corners[5];
    corners[5] = fourth;
}

// Sweeps the frustum towards the light, so that the volume also holds casters outside the view
// whose shadows fall into it. It keeps some frustum planes and adds one plane through each
// silhouette edge. With the light along the axis of a box-shaped frustum, the far plane stays and
// the four near edges add the sides: five planes, open towards the light.
int32_t BuildShadowVolumePlanes(const float light[3], const float planes[6][4], float output[MaxShadowVolumePlanes][4])
{
    // Plane normals point inwards. A negative product means that moving against the light goes
    // deeper into that half-space, so the plane still bounds the swept volume.
    float facing[6];
    for (int32_t i = 0; i < 6; ++i)
        facing[i] = static_cast<float>(double(planes[i][0]) * light[0] + double(planes[i][1]) * light[1] +
                                       double(planes[i][2]) * light[2]);
    int32_t count = 0;
    // A face the light enters through bounds the swept volume as it is.
    for (int32_t i = 0; i < 6; ++i)
        if (facing[i] < 0.0f)
            std::memcpy(output[count++], planes[i], sizeof(float) * 4);

    // Corner (a, b, c) lies on side planes 2 + a and 4 + b and on plane c (near or far).
    Vector3f corner[2][2][2];
    // The mean of the eight corners lies inside the convex frustum and later tells which side of
    // each new plane is the inner one.
    double centre[3] = {0.0, 0.0, 0.0};
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int c = 0; c < 2; ++c) {
                const Vector3f p = IntersectPlanes(planes[2 + a], planes[4 + b], planes[c]);
                corner[a][b][c] = p;
                centre[0] += p.x / 8.0;
                centre[1] += p.y / 8.0;
                centre[2] += p.z / 8.0;
            }
    struct Edge {
        Vector3f start, end;
        int32_t faceA, faceB;
    };
    // Each edge carries the indices of the two planes that meet in it. The first four join near to
    // far, the next four join side 2 to side 3, and the last four join side 4 to side 5.
    Edge edges[12];
    int32_t edgeCount = 0;
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            edges[edgeCount++] = {corner[a][b][0], corner[a][b][1], 2 + a, 4 + b};
    for (int b = 0; b < 2; ++b)
        for (int c = 0; c < 2; ++c)
            edges[edgeCount++] = {corner[0][b][c], corner[1][b][c], 4 + b, c};
    for (int a = 0; a < 2; ++a)
        for (int c = 0; c < 2; ++c)
            edges[edgeCount++] = {corner[a][0][c], corner[a][1][c], 2 + a, c};

    const double l[3] = {light[0], light[1], light[2]};
    for (const Edge& edge : edges) {
        // Only an edge between a face with a positive product and one without lies on the
        // silhouette. A product of exactly zero counts as not positive; such a face is not copied
        // above, but its edge with a positive face yields the same plane again.
        if ((facing[edge.faceA] > 0.0f) == (facing[edge.faceB] > 0.0f))
            continue;
        if (count >= MaxShadowVolumePlanes)
            break;
        const double along[3] = {double(edge.end.x) - edge.start.x, double(edge.end.y) - edge.start.y,
                                 double(edge.end.z) - edge.start.z};
        double n[3];
        // The new plane contains both the edge and the light direction, so its normal is their
        // cross product.
        Cross3(along, l, n);
        const double length = std::sqrt(Dot3(n, n));
        // An edge parallel to the light, or one whose ends coincide, spans no plane and is skipped
        // before the division.
        if (!(length > 0.0))
            continue;
        for (double& component : n)
            component /= length;
        const double start[3] = {edge.start.x, edge.start.y, edge.start.z};
        double d = -Dot3(n, start);
        // The frustum's centre must end up on the positive side. Flipping the normal and the
        // offset together keeps the same plane and swaps its sides.
        if (Dot3(n, centre) + d < 0.0) {
            for (double& component : n)
                component = -component;
            d = -d;
        }
        // Scales all four components to unit length together: a unit normal with d = 3 is divided
        // by the root of 10. The sign of a side test is unchanged, but the value is no longer a
        // true distance. With a unit normal the scale is at least 1.
        const double scale = std::sqrt(Dot3(n, n) + d * d);
        output[count][0] = static_cast<float>(n[0] / scale);
        output[count][1] = static_cast<float>(n[1] / scale);
        output[count][2] = static_cast<float>(n[2] / scale);
        output[count][3] = static_cast<float>(d / scale);
        ++count;
    }
    return count;
}

// Writes a rotation whose rows are the light space axes, with z along the light, so a larger z is
// farther from the light. The x axis follows the camera matrix's third row as far as it can. The
// light direction must not be zero, which Setup checks beforehand.
void LightRotation(const float cameraMatrix[16], const float light[3], float result[16])
{
    const Vector3f direction(light[0], light[1], light[2]);
    float basis[16];
    BasisFromDirection(direction, basis);
    double d[3] = {light[0], light[1], light[2]};
    const double dLength = std::sqrt(Dot3(d, d));
    if (dLength > 0.0)
        for (double& component : d)
            component /= dLength;
    double frame[3][3];
    // The fallback frame takes the columns of the basis as its rows. It stays in use when the
    // camera axis is zero or too close to the light direction.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            frame[c][r] = basis[4 * r + c];
    double axis[3] = {cameraMatrix[8], cameraMatrix[9], cameraMatrix[10]};
    const double axisLength = std::sqrt(Dot3(axis, axis));
    if (axisLength > 0.0) {
        for (double& component : axis)
            component /= axisLength;
        const double along = Dot3(axis, d);
        // Removing the part along the light leaves the perpendicular part. For an axis (0,0,1) and
        // a light (0,-1,0), nothing is removed, a is (0,0,1) and b = d x a is (-1,0,0).
        double a[3] = {axis[0] - along * d[0], axis[1] - along * d[1], axis[2] - along * d[2]};
        const double aLength = std::sqrt(Dot3(a, a));
        // Both inputs have unit length, so aLength is the sine of the angle between them. Near
        // zero it is mostly rounding error, and normalising it would give an arbitrary axis.
        if (aLength > LightRotationThreshold) {
            for (double& component : a)
                component /= aLength;
            double b[3];
            Cross3(d, a, b);
            const double bLength = std::sqrt(Dot3(b, b));
            for (double& component : b)
                component /= bLength;
            for (int r = 0; r < 3; ++r) {
                frame[0][r] = a[r];
                frame[1][r] = b[r];
                frame[2][r] = d[r];
            }
        }
    }
    SetIdentity(result);
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            result[4 * row + c] = static_cast<float>(frame[row][c]);
}

// Intersects, in light space, the bounds of the receivers' box with those of the frustum. If they
// do not overlap, the result is inverted with minimum above maximum, and the caller has to check
// for that before projecting.
void LightSpaceBounds(const float lightView[16], const float planes[6][4], const Vector3f& boxMinimum,
                      const Vector3f& boxMaximum, Vector3f& outMinimum, Vector3f& outMaximum)
{
    Vector3f boxLow(ViewUnbounded, ViewUnbounded, ViewUnbounded);
    Vector3f boxHigh(-ViewUnbounded, -ViewUnbounded, -ViewUnbounded);
    for (int32_t i = 0; i < 8; ++i) {
        // The bits of i choose the corner: i = 5 takes the maximum x, the minimum y and the
        // maximum z.
        const Vector3f p((i & 1) != 0 ? boxMaximum.x : boxMinimum.x, (i & 2) != 0 ? boxMaximum.y : boxMinimum.y,
                         (i & 4) != 0 ? boxMaximum.z : boxMinimum.z);
        GrowBounds(boxLow, boxHigh, TransformPoint(lightView, p));
    }
    Vector3f corners[8];
    FrustumCornersFromPlanes(planes, corners);
    Vector3f frustumLow(ViewUnbounded, ViewUnbounded, ViewUnbounded);
    Vector3f frustumHigh(-ViewUnbounded, -ViewUnbounded, -ViewUnbounded);
    for (const Vector3f& corner : corners)
        GrowBounds(frustumLow, frustumHigh, TransformPoint(lightView, corner));
    // The near end in z is clipped too, so a caster between the light and this box gets a negative
    // depth. QuantiseLightDepth turns that into 0, which keeps it in front of every written texel.
    outMinimum = Vector3f(boxLow.x > frustumLow.x ? boxLow.x : frustumLow.x, boxLow.y > frustumLow.y ? boxLow.y : frustumLow.y,
                          boxLow.z > frustumLow.z ? boxLow.z : frustumLow.z);
    outMaximum = Vector3f(boxHigh.x < frustumHigh.x ? boxHigh.x : frustumHigh.x,
                          boxHigh.y < frustumHigh.y ? boxHigh.y : frustumHigh.y,
                          boxHigh.z < frustumHigh.z ? boxHigh.z : frustumHigh.z);
}

// Maps x and y to -1..1 and z to 0..1. For x from 2 to 6 the scale is 0.5 and the offset -2, so 2
// goes to -1 and 6 to 1. Each extent must be nonzero; Setup makes sure of it with strict
// comparisons.
void OrthoProjectionFromBox(const Vector3f& minimum, const Vector3f& maximum, float result[16])
{
    std::memset(result, 0, sizeof(float) * 16);
    result[0] = static_cast<float>(2.0 / (double(maximum.x) - minimum.x));
    result[3] = static_cast<float>((double(minimum.x) + maximum.x) / (double(minimum.x) - maximum.x));
    result[5] = static_cast<float>(2.0 / (double(maximum.y) - minimum.y));
    result[7] = static_cast<float>((double(minimum.y) + maximum.y) / (double(minimum.y) - maximum.y));
    const double depth = double(maximum.z) - minimum.z;
    result[10] = static_cast<float>(1.0 / depth);
    result[11] = static_cast<float>(-double(minimum.z) / depth);
    result[15] = 1.0f;
}

bool ProjectToTexels(float x0, float y0, float x1, float y1, float z, TexelRect& rect, uint16_t& depth16)
{
    rect.x0 = LowTexel(x0);
    rect.y0 = LowTexel(y0);
    rect.x1 = HighTexel(x1);
    rect.y1 = HighTexel(y1);
    // Refuses a rectangle off the map and a depth in front of the range; NaN in z fails as well.
    // depth16 is written only on success.
    if (!(rect.x0 < rect.x1 && rect.y0 < rect.y1 && z >= 0.0f))
        return false;
    depth16 = QuantiseLightDepth(z);
    return true;
}

void DownsampleDepthMax(const float* depthBuffer, float output[256])
{
    // Block k of 4 x 4 pixels is the 16 consecutive values from 16 k (see DepthIndex).
    for (int32_t block = 0; block < 256; ++block) {
        float maximum = 0.0f;
        for (int32_t i = 0; i < 16; ++i) {
            const float value = depthBuffer[16 * block + i];
            // A depth of exactly 1 is left out as background, so values 0.5, 0.9 and 1.0 give 0.9.
            // A block with nothing but background yields 0, which BuildFromCamera takes as no
            // surface.
            if (value != 1.0f && value > maximum)
                maximum = value;
        }
        output[block] = maximum;
    }
}

namespace DepthMap {

// Takes coordinates already in light space and records the box's nearest depth, minimum.z, whereas
// BuildFromCamera records the farthest depth of each slice.
void SplatBox(LightVolumeQuery& query, const Vector3f& minimum, const Vector3f& maximum)
{
    TexelRect rect;
    uint16_t depth16 = 0;
    if (ProjectToTexels(minimum.x, minimum.y, maximum.x, maximum.y, minimum.z, rect, depth16))
        SplatRect(query, rect, depth16);
}

// Takes a world-space box, so lightViewProjection must be final before the call.
void SplatTransformedBox(LightVolumeQuery& query, const Vector3f& minimum, const Vector3f& maximum)
{
    Vector3f low;
    Vector3f high;
    LightSpaceBox(query, minimum, maximum, low, high);
    SplatBox(query, low, high);
}

void BuildFromCamera(LightVolumeQuery& query, const float cameraMatrix[16], const float inverseMatrix[16],
                     const float* depthBuffer)
{
    (void)cameraMatrix;
    float maxima[256];
    DownsampleDepthMax(depthBuffer, maxima);
    for (int32_t by = 0; by < 16; ++by)
        for (int32_t bx = 0; bx < 16; ++bx) {
            const float depth = maxima[bx + 16 * by];
            // A block without a surface leaves its texels alone; they stay 0 unless another splat
            // covers them.
            if (!(depth > 0.0f))
                continue;
            // The frustum slice behind the block, from the near plane out to its farthest
            // surface; each texel it covers keeps the slice's farthest light depth, so a
            // caster in front of any surface point of the block passes.
            Vector3f low(ViewUnbounded, ViewUnbounded, ViewUnbounded);
            Vector3f high(-ViewUnbounded, -ViewUnbounded, -ViewUnbounded);
            for (int32_t corner = 0; corner < 8; ++corner) {
                // The 64 pixels of a row span -1..1 and a block is 4 pixels wide: block 0 covers
                // -1 to -0.875 and block 15 covers 0.875 to 1.
                const float x = float(4 * bx + ((corner & 1) != 0 ? 4 : 0)) / 32.0f - 1.0f;
                const float y = float(4 * by + ((corner & 2) != 0 ? 4 : 0)) / 32.0f - 1.0f;
                const Vector3f world = UnprojectPoint(inverseMatrix, x, y, (corner & 4) != 0 ? depth : 0.0f);
                GrowBounds(low, high, TransformPoint(query.lightViewProjection, world));
            }
            TexelRect rect;
            uint16_t depth16 = 0;
            // Passes the near x and y but the far z, high.z, since the map holds receiver depths
            // and the farthest one must win.
            if (ProjectToTexels(low.x, low.y, high.x, high.y, high.z, rect, depth16))
                SplatRect(query, rect, depth16);
        }
}

}  // namespace DepthMap

// ======== Set-up ========

int32_t SetupLightVolumeQuery(WorkArea* area, void* storage, const VisibilityContext* cameraContext,
                              const float direction[3], const float* boxes, int32_t boxCount,
                              const float* maximumDistance, int32_t userValue, const CameraDesc* const* descriptions,
                              int32_t descriptionCount)
{
    // The record is reset before anything else is checked, so a failed set-up does not keep the
    // previous query's data. Null storage gives 6 if the work area is null too, otherwise 3.
    LightVolumeQuery* query = LightVolumeQuery::Construct(storage);
    if (query == nullptr)
        return area == nullptr ? 6 : 3;
    return query->Setup(area, cameraContext, direction, boxes, boxCount, maximumDistance, userValue, descriptions,
                        descriptionCount);
}

int32_t LightVolumeQuery::Setup(WorkArea* area, const VisibilityContext* cameraContext, const float direction[3],
                                const float* boxes, int32_t boxCount, const float* maximumDistance,
                                int32_t userValueIn, const CameraDesc* const* descriptions, int32_t descriptionCount)
{
    QueryScope scope;
    if (const int32_t failure = scope.OpenOnBlock(area, 0); failure != 0)
        return failure;
    const uint8_t* block = scope.view->block;
    // The unsigned cast rejects negative counts along with large ones. The order of the tests
    // matters: SetViews indexes the array, so it runs only once the pointer and count have passed.
    if (static_cast<uint32_t>(descriptionCount) > uint32_t{MaxLightExtraViews} ||
        (descriptions == nullptr && descriptionCount > 0) || !SetViews(descriptions, descriptionCount))
        return scope.Close(3);
    if (direction == nullptr || (boxes == nullptr && boxCount > 0) || boxCount < 0)
        return scope.Close(3);
    userValue = userValueIn;
    std::memcpy(lightDirection, direction, sizeof(lightDirection));

    // The set-up reads the camera from its finished query; without one there is no surface
    // to shadow.
    const OcclusionBuffer* buffer =
        cameraContext != nullptr ? AlignedRecord<const OcclusionBuffer>(cameraContext->outputBuffer) : nullptr;
    if (buffer == nullptr || buffer->valid == 0 || buffer->depth == nullptr)
        return scope.Close(7);
    const float* cameraMatrix = buffer->view.clipMatrix;
    float inverse[16];
    InvertMatrix4x4(cameraMatrix, inverse);
    const Vector3f camera(buffer->view.cameraPosition[0], buffer->view.cameraPosition[1], buffer->view.cameraPosition[2]);
    // Unprojects the screen centre at the buffer's farDepth; its distance from the camera limits
    // how far shadows are needed. With a maximum of 500 and a farthest surface at 320, distance
    // becomes 320.
    const Vector3f farthest = UnprojectPoint(inverse, 0.0f, 0.0f, buffer->farDepth);
    const double dx = double(farthest.x) - camera.x, dy = double(farthest.y) - camera.y, dz = double(farthest.z) - camera.z;
    const float viewDistance = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
    float distance = maximumDistance != nullptr ? *maximumDistance : LightDefaultMaximumDistance;
    if (viewDistance < distance)
        distance = viewDistance;

    double l[3] = {direction[0], direction[1], direction[2]};
    const double lLength = std::sqrt(Dot3(l, l));
    // The negated comparison catches zero and NaN, and isfinite catches a length that overflowed;
    // any of them would spoil the division below.
    if (!(lLength > 0.0) || !std::isfinite(lLength))
        return scope.Close(3);
    const float light[3] = {float(l[0] / lLength), float(l[1] / lLength), float(l[2] / lLength)};

    float planes[6][4];
    const bool closes = FrustumPlanesFromMatrix(cameraMatrix, planes);
    // Below the threshold the far plane is replaced, so it does not matter whether the matrix gave
    // a closed frustum. At or above it the camera's own far plane is needed, and its absence is an
    // error.
    if (distance < LightFarPlaneThreshold) {
        // The near plane's normal points into the view and serves as the forward direction. With n
        // = (0,0,1), the camera at z = 10 and a distance of 100, the new plane is (0,0,-1,110): a
        // point at z = 50 gives 60 and is inside, one at z = 120 gives -10 and is outside.
        const float* n = planes[0];
        const float point[3] = {static_cast<float>(camera.x + double(n[0]) * distance),
                                static_cast<float>(camera.y + double(n[1]) * distance),
                                static_cast<float>(camera.z + double(n[2]) * distance)};
        // The closing plane replaces the camera's far plane: n . p <= n . point.
        planes[1][0] = -n[0];
        planes[1][1] = -n[1];
        planes[1][2] = -n[2];
        planes[1][3] = static_cast<float>(double(n[0]) * point[0] + double(n[1]) * point[1] + double(n[2]) * point[2]);
        std::memcpy(farPlane, planes[1], sizeof(farPlane));
        // Marks the positive components, so that Collector::Object can pick the box corner
        // farthest along the normal.
        for (int lane = 0; lane < 4; ++lane)
            farPlaneSigns[lane] = farPlane[lane] > 0.0f ? 0xFFFFFFFFu : 0u;
        hasFarPlane = 1;
        farDepth = distance;
    } else if (!closes) {
        return scope.Close(3);
    }

    float volumePlanes[MaxShadowVolumePlanes][4];
    // Must follow the replacement of the far plane, because the swept volume is built from the
    // shortened frustum.
    const int32_t planeCount = BuildShadowVolumePlanes(light, planes, volumePlanes);
    volumeView.SetFromPlanes(volumePlanes, planeCount);
    std::memcpy(cameraPosition, buffer->view.cameraPosition, sizeof(cameraPosition));

    Vector3f low(ReadFloat(block, BlockField::BoundsMinimum), ReadFloat(block, BlockField::BoundsMinimum + 4),
                 ReadFloat(block, BlockField::BoundsMinimum + 8));
    Vector3f high(ReadFloat(block, BlockField::BoundsMaximum), ReadFloat(block, BlockField::BoundsMaximum + 4),
                  ReadFloat(block, BlockField::BoundsMaximum + 8));
    // Extra receiver boxes are six floats each, minimum then maximum. They widen the bounds before
    // the light projection is fitted, so receivers outside the block still get map space.
    for (int32_t i = 0; i < boxCount; ++i) {
        const float* box = boxes + 6 * i;
        GrowBounds(low, high, Vector3f(box[0], box[1], box[2]));
        GrowBounds(low, high, Vector3f(box[3], box[4], box[5]));
    }
    // Empty bounds count as success. hasOccluderData and hasObjectSet stay 0, so later tests use
    // the volume without the depth map.
    if (high.x < low.x || high.y < low.y || high.z < low.z)
        return scope.Close(0);

    LightRotation(cameraMatrix, light, lightView);
    Vector3f lightLow;
    Vector3f lightHigh;
    LightSpaceBounds(lightView, planes, low, high, lightLow, lightHigh);
    // Strict comparisons reject both inverted and flat boxes; a flat one would divide by zero in
    // the projection. This is a success too, with no depth map.
    if (!(lightLow.x < lightHigh.x && lightLow.y < lightHigh.y && lightLow.z < lightHigh.z))
        return scope.Close(0);
    OrthoProjectionFromBox(lightLow, lightHigh, lightProjection);
    // The product has to exist before the next steps, since the splats project through
    // lightViewProjection.
    MultiplyMatrix4x4(lightViewProjection, lightView, lightProjection);
    DepthMap::BuildFromCamera(*this, cameraMatrix, inverse, buffer->depth);
    hasOccluderData = 1;
    for (int32_t i = 0; i < boxCount; ++i) {
        const float* box = boxes + 6 * i;
        DepthMap::SplatTransformedBox(*this, Vector3f(box[0], box[1], box[2]), Vector3f(box[3], box[4], box[5]));
    }

    const int32_t objectCount = BlockObjectCount(block);
    // The set is a fixed-size bit array, so it is used only when the block's object count fits in
    // it.
    hasObjectSet = objectCount >= 0 && objectCount <= MaxLightObjectSetObjects ? 1 : 0;
    if (hasObjectSet != 0) {
        // Rounds up to whole words: 33 objects take 2.
        const size_t words = (static_cast<size_t>(objectCount) + 31) / 32;
        // A ready bit set is copied as it is; otherwise the bits are made from the object list.
        // With neither, the set keeps the zeros from Construct and no object counts as seen by the
        // camera.
        if (cameraContext->visibleObjects != nullptr) {
            std::memcpy(objectSet, cameraContext->visibleObjects, words * 4);
        } else if (cameraContext->objectList != nullptr) {
            std::memset(objectSet, 0, words * 4);
            const IndexList* list = IndexList::AtAligned(cameraContext->objectList);
            for (int32_t i = 0; i < list->StoredCount(); ++i) {
                const int32_t id = list->data[i];
                // An id outside the block's objects would set a bit beyond the cleared words, so
                // it is ignored.
                if (id >= 0 && id < objectCount)
                    SetBit(objectSet, static_cast<uint32_t>(id));
            }
        }
    }
    return scope.Close(0);
}

// ======== Collection ========

namespace {

// One extra view's share of a tile: the view planes the tile box crosses, and whether the
// tile is not outside any of them.
struct ViewRecord {
    PlaneList crossing;
    uint8_t accepted;
};
// The collection reserves 96 bytes per view but steps by sizeof, so a larger record would run past
// the allocation.
static_assert(sizeof(ViewRecord) <= 96, "a view record takes 96 bytes of the work area");

// The state of one job's walk. EnterTile has to run before Object, as it fills the plane lists
// that Object reads. Null pointers switch off the matching step: ranges, seen, objectSet, views
// and viewMasks are all optional.
struct Collector {
    const LightVolumeQuery* query = nullptr;
    const uint8_t* block = nullptr;
    const uint8_t* boxes = nullptr;
    const uint8_t* ranges = nullptr;
    uint32_t objectCount = 0;
    IndexList* output = nullptr;
    IndexList* viewMasks = nullptr;
    ViewRecord* views = nullptr;
    uint32_t* seen = nullptr;
    const uint32_t* objectSet = nullptr;
    float reference[3] = {0.0f, 0.0f, 0.0f};
    float radiusSquared = 1.0f;
    // The direction grid cell of the reversed light direction, shared by every tile and object of
    // the walk.
    int32_t face = 0, u = 0, v = 0;
    bool firstContainingView = false;
    // The current tile.
    const uint8_t* tileRecord = nullptr;
    uint32_t directionKind = 0;
    PlaneList crossing;

    bool PassesDirection(uint32_t id) const
    {
        if (tileRecord == nullptr || directionKind == 0)
            return true;
        bool tablePresent = false;
        if ((directionKind & BlockFlagDirectionBits) != 0) {
            const uint8_t* bits = TableAt(tileRecord, TileField::DirectionBits);
            if (bits != nullptr) {
                tablePresent = true;
                // One bit per pair of direction cell and object. For face 1, v = 2 and u = 3 the
                // cell is 291; with 100 objects, id 7 is bit 29107, which is bit 19 of word 909.
                // The 64-bit product keeps large blocks from wrapping.
                const uint64_t bit = uint64_t(uint32_t(u + 16 * v + 256 * face)) * objectCount + id;
                if ((ReadWord(bits, (bit / 32) * 4) >> (bit % 32) & 1u) != 0)
                    return true;
            }
        }
        if ((directionKind & BlockFlagDistanceTables) != 0) {
            const uint8_t* records = TableAt(tileRecord, TileField::DistanceRecords);
            uint32_t value = 0;
            if (records != nullptr && DistancePaletteValue(tileRecord, records, id, face, u, v, value)) {
                tablePresent = true;
                // The light has no position, so a limited distance does not count; only the
                // unlimited value passes.
                if (value == UnlimitedLightPalette)
                    return true;
            }
        }
        // One table saying yes is enough. The object is dropped only if some table had an answer
        // and none said yes; without an answer it is kept.
        return !tablePresent;
    }

    // False when the mask is empty (the object is then left out).
    bool AppendViewMask(const float minimum[4], const float maximum[4])
    {
        if (viewMasks == nullptr || views == nullptr)
            return true;
        int32_t mask = 0;
        for (int32_t j = 0; j < query->extraViewCount && j < MaxLightExtraViews; ++j) {
            // Views that reject the whole tile are skipped, and for the others only the planes
            // that cross the tile are tested.
            if (views[j].accepted == 0)
                continue;
            const QueryView& view = query->extraViews[j];
            if (OutsideAnyListed(view, views[j].crossing, minimum, maximum))
                continue;
            // Bit j stands for view j, so an object in views 0 and 2 gets 5. With
            // firstContainingView the loop ends at the first view that holds the whole box:
            // crossing view 0 and inside view 1 gives 3, whatever view 2 would say.
            mask |= 1 << j;
            if (firstContainingView && InsideAllListed(view, views[j].crossing, minimum, maximum))
                break;
        }
        if (mask == 0)
            return false;
        viewMasks->Append(mask);
        return true;
    }

    void Object(uint32_t id)
    {
        // The range check comes first because the id indexes the bit arrays and the box table.
        if (id >= objectCount || (seen != nullptr && TestBit(seen, id)))
            return;
        float minimum[4];
        float maximum[4];
        ReadObjectBox(boxes, id, minimum, maximum);
        // An object in the camera's set skips the range, volume and depth tests; the far plane and
        // the direction tables can still drop it.
        if (objectSet != nullptr && TestBit(objectSet, id)) {
            if (query->hasFarPlane != 0) {
                float sum = 0.0f;
                for (int lane = 0; lane < 4; ++lane)
                    sum += query->farPlane[lane] * (query->farPlaneSigns[lane] != 0 ? maximum[lane] : minimum[lane]);
                // A negative sum means that even the corner farthest along the normal lies beyond
                // the shadow distance.
                if (sum < 0.0f)
                    return;
            }
            if (!PassesDirection(id))
                return;
        } else {
            if (ranges != nullptr) {
                float rangeMinimum[3];
                float rangeMaximum[3];
                float nearLimit = 0.0f;
                float farLimit = 0.0f;
                ReadObjectRange(ranges, id, rangeMinimum, rangeMaximum, nearLimit, farLimit);
                // Squared distances are compared, so the radius is squared as well: distance 10
                // with radius 2 gives 100 * 4 = 400. The far limit is exclusive, so where one
                // range ends at the value at which another begins, only one accepts it.
                const float squared = SquaredDistanceToBox(reference, rangeMinimum, rangeMaximum) * radiusSquared;
                if (!(squared >= nearLimit && squared < farLimit))
                    return;
            }
            if (OutsideAnyListed(query->volumeView, crossing, minimum, maximum))
                return;
            if (!PassesDirection(id))
                return;
            if (query->hasOccluderData != 0 &&
                !NearerThanReceiver(*query, Vector3f(minimum[0], minimum[1], minimum[2]),
                                    Vector3f(maximum[0], maximum[1], maximum[2])))
                return;
        }
        // Marked only after the tests above. An object turned down by one tile's direction tables
        // can thus still pass through another tile that stores it.
        if (seen != nullptr)
            SetBit(seen, id);
        // The mask goes in before the id, one for each, so entry i of viewMasks belongs to entry i
        // of output.
        if (!AppendViewMask(minimum, maximum))
            return;
        output->Append(static_cast<int32_t>(id));
    }

    // False when the tile is outside the volume or, with view masks, outside every view.
    bool EnterTile(const float minimum[4], const float maximum[4])
    {
        if (!query->volumeView.BoxInFrustum(minimum, maximum))
            return false;
        // Lists the planes that the tile crosses. Boxes inside the tile need no test against the
        // others, which saves most of the work in Object.
        query->volumeView.ListPlanesOutside(minimum, maximum, crossing, nullptr);
        if (viewMasks == nullptr || views == nullptr)
            return true;
        bool any = false;
        for (int32_t j = 0; j < query->extraViewCount && j < MaxLightExtraViews; ++j) {
            const QueryView& view = query->extraViews[j];
            view.ListPlanesOutside(minimum, maximum, views[j].crossing, nullptr);
            // Written for each view without an early exit, because AppendViewMask reads all the
            // records and would otherwise see those of the previous tile.
            views[j].accepted = view.BoxInFrustum(minimum, maximum) ? 1 : 0;
            any = any || views[j].accepted != 0;
        }
        return any;
    }
};

}  // namespace

int32_t CollectVolumeObjects(WorkArea* area, const void* lightStorage, IndexList* output,
                             const LightCollectOptions* options, int32_t jobIndex, int32_t jobCount,
                             IndexList* viewMasks)
{
    QueryScope scope;
    if (const int32_t failure = scope.OpenOnBlock(area, 0); failure != 0)
        return failure;
    const uint8_t* block = scope.view->block;
    const LightVolumeQuery* query = LightVolumeQuery::AtAligned(lightStorage);
    if (jobIndex < 0 || jobIndex >= jobCount || query == nullptr || output == nullptr)
        return scope.Close(3);
    // Masks need at least one extra view from the set-up; with none, each object would get an
    // empty mask and be dropped.
    if (viewMasks != nullptr && query->extraViewCount <= 0)
        return scope.Close(3);

    Collector collector;
    collector.query = query;
    collector.block = block;
    collector.boxes = TableAt(block, BlockField::ObjectBoxes);
    collector.ranges = TableAt(block, BlockField::ObjectRanges);
    collector.objectCount = static_cast<uint32_t>(BlockObjectCount(block));
    collector.output = output;
    collector.objectSet = query->ObjectSet();
    collector.firstContainingView = (query->userValue & LightUserValueFirstContainingView) != 0;
    if (viewMasks != nullptr) {
        // Without room for the per-view records the masks are left off.
        collector.views = static_cast<ViewRecord*>(scope.arena.Alloc(96 * size_t(query->extraViewCount)));
        if (collector.views != nullptr) {
            collector.viewMasks = viewMasks;
            // Cleared together with the output below, since the two lists are filled in step.
            viewMasks->SetCount(0);
            for (int32_t j = 0; j < query->extraViewCount; ++j)
                collector.views[j].crossing.count = 0;
        }
    }
    output->SetCount(0);
    float radius = options != nullptr ? options->radius : 1.0f;
    // Zero, negative and NaN radii fall back to 1, which leaves distances unscaled.
    if (!(radius > 0.0f))
        radius = 1.0f;
    collector.radiusSquared = radius * radius;
    const float* reference =
        options != nullptr && options->useReferencePosition != 0 ? options->referencePosition : query->cameraPosition;
    std::memcpy(collector.reference, reference, sizeof(collector.reference));
    // The tables are looked up by the direction towards the light, the opposite of the way the
    // light travels.
    const float reverse[3] = {-query->lightDirection[0], -query->lightDirection[1], -query->lightDirection[2]};
    DirectionGridCell(reverse, collector.face, collector.u, collector.v);
    if (collector.boxes == nullptr)
        return scope.Close(0);

    // An object stored in several tiles is listed once: the bits are taken for one tile
    // too, since a tile's cells may share an object. Without room, duplicates stay.
    collector.seen = static_cast<uint32_t*>(scope.arena.Alloc(((size_t(collector.objectCount) + 31) / 32) * 4));
    // The bits belong to this call alone. An object stored in tiles of two different jobs is
    // listed by both, so a caller that merges the lists has to expect repeats.
    if (collector.seen != nullptr)
        std::memset(collector.seen, 0, ((size_t(collector.objectCount) + 31) / 32) * 4);

    const uint8_t* tileOffsets = TableAt(block, BlockField::TileOffsets);
    const int32_t tileIds = ReadInt(block, BlockField::TileIdCount);
    JobRange* jobRanges = static_cast<JobRange*>(scope.arena.Alloc(sizeof(JobRange) * size_t(jobCount)));
    if (jobRanges == nullptr)
        return scope.Close(2);
    const uint32_t blockFlags = ReadWord(block, BlockField::Flags);
    if (tileOffsets != nullptr && tileIds > 0) {
        const int32_t rangeCount = ComputeJobRanges(jobRanges, tileIds, jobCount);
        // There may be fewer ranges than jobs; a job beyond them finishes with an empty list.
        if (jobIndex < rangeCount) {
            const JobRange share = jobRanges[jobIndex];
            for (int32_t id = share.startIndex; id < share.startIndex + share.count; ++id) {
                const TileView tile = scope.view->TileRecord(id);
                if (tile.record == nullptr)
                    continue;
                const WorldBox box = TileBox(tile.record);
                const float minimum[4] = {box.minimum.x, box.minimum.y, box.minimum.z, 1.0f};
                const float maximum[4] = {box.maximum.x, box.maximum.y, box.maximum.z, 1.0f};
                if (!collector.EnterTile(minimum, maximum))
                    continue;
                // Set per tile after it is accepted, since PassesDirection reads the tables of the
                // tile being walked.
                collector.tileRecord = tile.record;
                collector.directionKind = blockFlags & (BlockFlagDistanceTables | BlockFlagDirectionBits);
                const uint32_t cells = TileData::CellCount(tile.record);
                if (ReadWord(tile.record, TileField::Cells) == 0)
                    continue;
                for (uint32_t c = 0; c < cells; ++c) {
                    RunReader reader;
                    reader.InitForCell(tile.record, TileData::CellRecord(tile.record, c), true);
                    uint32_t object = 0;
                    while (reader.Next(object))
                        collector.Object(object);
                }
            }
        }
    } else {
        // The whole block is one unit; its objects go to the jobs in pairs.
        const int32_t pairs = static_cast<int32_t>((collector.objectCount + 1) / 2);
        // Seven objects make 4 pairs. A share starting at pair 2 with 2 pairs covers ids 4 to 7,
        // and the loop's second condition stops it after 6. The shares do not overlap, so no
        // object is listed by two jobs here.
        const int32_t rangeCount = ComputeJobRanges(jobRanges, pairs, jobCount);
        const float minimum[4] = {ReadFloat(block, BlockField::BoundsMinimum), ReadFloat(block, BlockField::BoundsMinimum + 4),
                                  ReadFloat(block, BlockField::BoundsMinimum + 8), 1.0f};
        const float maximum[4] = {ReadFloat(block, BlockField::BoundsMaximum), ReadFloat(block, BlockField::BoundsMaximum + 4),
                                  ReadFloat(block, BlockField::BoundsMaximum + 8), 1.0f};
        // The block's bounds stand in for the tile box. tileRecord stays null on this path, so the
        // direction test passes every object.
        if (jobIndex < rangeCount && collector.EnterTile(minimum, maximum)) {
            const JobRange share = jobRanges[jobIndex];
            const uint64_t end = 2 * (uint64_t(share.startIndex) + uint64_t(share.count));
            for (uint64_t id = 2 * uint64_t(share.startIndex); id < end && id < collector.objectCount; ++id)
                collector.Object(static_cast<uint32_t>(id));
        }
    }
    // A count above the capacity means that not all ids fitted, and the caller gets 2; otherwise
    // the scope's own result is passed on.
    return scope.Close(output->count > output->capacity ? 2 : scope.result);
}

}  // namespace Visibility
