// Fitting a directional light's shadow cascades.

#include "render/shadows/shadow_cascades.h"

#include <algorithm>
#include <cmath>

#include "core/containers/dynamic_array.h"
#include "math/bounding_sphere.h"
#include "math/frustum_corners.h"
#include "math/frustum_extrusion.h"
#include "render/camera/frustum_planes.h"
#include "render/shadows/shadow_culling_context.h"
#include "render/shadows/shadow_sphere.h"

namespace {

using namespace ShadowCascadeConstants;

Vector3f TransformPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const float* e = m.data;
    return Vector3f(e[0] * p.x + e[4] * p.y + e[8] * p.z + e[12], e[1] * p.x + e[5] * p.y + e[9] * p.z + e[13],
                    e[2] * p.x + e[6] * p.y + e[10] * p.z + e[14]);
}

// One inverted axis is enough. A box whose min equals its max is a point and does not count as
// empty.
bool IsEmpty(const MinMaxAABB& box) { return box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z; }

Vector3f Column(const Matrix4x4f& m, int32_t c)
{
    return Vector3f(m.data[c * 4 + 0], m.data[c * 4 + 1], m.data[c * 4 + 2]);
}

// The cascade gets no projection of its own: it draws nothing and receivers skip it.
bool Unfitted(ShadowCascade& cascade)
{
    // Returns false so that a failed fit can end in a single return statement. Other fields, such
    // as the distances and the sphere, keep what they held, so readers have to check valid first.
    cascade.valid = 0;
    cascade.lightCameraToWorld.SetIdentity();
    cascade.projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, DefaultOrthoNear, DefaultOrthoFar);
    cascade.worldToShadow.SetIdentity();
    return false;
}

// The fraction of the projection's depth range that the stable-fit sphere's slices reach:
// the far corner lies further out than the far plane by the ratio of its distance.
float StableDepthScale(const CascadeFitInput& input, const Matrix4x4f& inverseProjection)
{
    const ShadowCullingContext& context = *input.context;
    const float* e = inverseProjection.data;
    // Sums of the matrix's columns: this is clip point (1, 1, 1) unprojected, before the divide by
    // w.
    const float x = e[0] + e[4] + e[8] + e[12];
    const float y = e[1] + e[5] + e[9] + e[13];
    const float z = e[2] + e[6] + e[10] + e[14];
    const float w = e[3] + e[7] + e[11] + e[15];
    if (std::fabs(w) <= Epsilon || context.projectionFar <= 0.0f)
        return 1.0f;
    const float r = Magnitude(Vector3f(x / w, y / w, z / w)) / context.projectionFar;
    const float t = GetShadowSphereOffset(context.orthographic != 0, context.fieldOfView);
    const float u = r * r;
    // Measured in far distances, the corner ray has length r and forward part 1. The result s is
    // where it leaves a sphere centred at depth t with radius 1 - t, the positive root of u*s*s -
    // 2*t*s - (1 - 2*t) = 0. For t = 0.5 and u = 2, s = (0.5 + 0.5) / 2 = 0.5.
    return u > 0.0f ? (t + std::sqrt(u * (1.0f - 2.0f * t) + t * t)) / u : 1.0f;
}

}  // namespace

void ResetShadowCascade(ShadowCascade& cascade)
{
    cascade = ShadowCascade();
    cascade.sphereCentre = FallbackAxis;
    // FitShadowCascade writes the sphere for a stable fit alone, so a close-fit cascade still
    // shows this negative radius afterwards.
    cascade.sphereRadius = SentinelRadius;
}

bool FitShadowCascade(const CascadeFitInput& input, int32_t k, int32_t tileWidth, int32_t tileHeight,
                      ShadowCascade& cascade)
{
    const ShadowCullingContext& context = *input.context;
    // The test on k also keeps the read of splitFractions[k + 1] inside its cascadeCount + 1
    // entries.
    if (IsEmpty(input.casterBounds) || tileWidth <= 0 || tileHeight <= 0 || k < 0 || k >= input.cascadeCount)
        return Unfitted(cascade);
    const bool stable = input.projectionMode == 1;
    const float shadowDistance = context.shadowDistance;
    const float depthRange = context.projectionFar - context.projectionNear;

    Matrix4x4f inverseProjection;
    float scale = 1.0f;
    if (stable) {
        Matrix4x4f::InvertFull(input.stableProjection, inverseProjection);
        scale = StableDepthScale(input, inverseProjection);
    }
    // The shadow distance as a fraction of the depth range. With near 1, far 101, scale 1 and
    // shadow distance 51, m is 0.5; a split of 0.2 then becomes 0.1, which lies at distance 11.
    const float m = depthRange > 0.0f ? (scale * shadowDistance - context.projectionNear) / depthRange : 0.0f;
    // Written as a negated comparison so that a NaN is refused too.
    if (!(m > Epsilon))
        return Unfitted(cascade);

    Vector3f corners[8];
    // The corners are in the camera's space for a stable fit and in world space for a close fit.
    // The slice inherits this, which is why the sphere's centre is transformed to world space
    // later and the extruded points are not.
    GetFrustumCorners(stable ? inverseProjection : context.shadowClipToWorld, corners);
    const float f0 = input.splitFractions[k] * m;
    const float f1 = input.splitFractions[k + 1] * m;
    cascade.nearDistance = f0 * depthRange + context.projectionNear;
    cascade.farDistance = f1 * depthRange + context.projectionNear;
    Vector3f slice[8];
    InterpolateFrustumCorners(corners, f0, f1, slice);

    const Vector3f right = NormalizeOr(Column(input.lightToWorld, 0), Vector3f(1, 0, 0));
    const Vector3f up = NormalizeOr(Column(input.lightToWorld, 1), Vector3f(0, 1, 0));
    const Vector3f forward = NormalizeOr(Column(input.lightToWorld, 2), FallbackAxis);

    DynamicArray<Vector3f> points(LabelTempThread);
    if (!stable && !ClipFrustumToBoxAndExtrude(slice, forward, input.casterBounds, points))
        return Unfitted(cascade);

    const Vector3f casterCentre = (input.casterBounds.min + input.casterBounds.max) * 0.5f;
    const float halfDiagonal = Magnitude(input.casterBounds.max - input.casterBounds.min) * 0.5f;
    // A provisional light camera, behind the casters by half their diagonal. Its axes are final,
    // but its origin serves just to measure the box and is replaced below.
    cascade.lightCameraToWorld.SetTranslationAndAxes(casterCentre - forward * (halfDiagonal * OriginBackoff), right,
                                                     up, forward);
    Matrix4x4f worldToLight;
    Matrix4x4f::InvertFull(cascade.lightCameraToWorld, worldToLight);

    // Starts inside out, so the first encapsulated point sets both ends.
    MinMaxAABB lightBox(Vector3f(INFINITY, INFINITY, INFINITY), Vector3f(-INFINITY, -INFINITY, -INFINITY));
    if (stable) {
        Vector3f centre;
        float radius = 0.0f;
        BoundingSphereOfCorners(slice, centre, radius);
        // A degenerate slice has no extent to fit, and dividing by its radius would make every
        // matrix NaN.
        if (!(radius > 0.0f) || !std::isfinite(radius))
            return Unfitted(cascade);
        cascade.farDistance = std::min(std::fabs(centre.z) + radius, shadowDistance);
        cascade.sphereCentre = TransformPoint(input.stableCameraToWorld, centre);
        cascade.sphereRadius = radius;
        const Vector3f lightCentre = TransformPoint(worldToLight, cascade.sphereCentre);
        // A cube of side 2 * radius around the centre, so the extent is the same for whatever
        // direction the light or camera faces.
        lightBox = MinMaxAABB(lightCentre - Vector3f(radius, radius, radius), lightCentre + Vector3f(radius, radius, radius));
    } else {
        for (const Vector3f& point : points)
            lightBox.Encapsulate(TransformPoint(worldToLight, point));
    }

    float width = lightBox.max.x - lightBox.min.x;
    float height = lightBox.max.y - lightBox.min.y;
    float depth = lightBox.max.z - lightBox.min.z;
    if (input.cascadeCount > 1) {
        // Adds one texel in total: a width of 100 on a 1000-texel tile becomes 100.1.
        width += width / float(tileWidth) * BorderTexels;
        height += height / float(tileHeight) * BorderTexels;
        depth += ExtraDepth;
    }
    // Also keeps the texel sizes above 0, which the fmod calls below divide by.
    if (!(width > 0.0f) || !(height > 0.0f))
        return Unfitted(cascade);
    cascade.texelSizeX = width / float(tileWidth);
    cascade.texelSizeY = height / float(tileHeight);

    // The origin moves in whole texels across the light's view, so the map's texel grid stays
    // where it is in the world.
    const Vector3f boxCentre = TransformPoint(cascade.lightCameraToWorld, (lightBox.min + lightBox.max) * 0.5f);
    // The remainder is what sticks out past a whole texel: a position of 10.3 with texels of 0.25
    // leaves 0.05, and the origin moves to 10.25. fmod keeps the sign, so negative positions snap
    // towards 0.
    const float rx = std::fmod(Dot(boxCentre, right), cascade.texelSizeX);
    const float ry = std::fmod(Dot(boxCentre, up), cascade.texelSizeY);
    const Vector3f origin = boxCentre - right * rx - up * ry - forward * (depth * 0.5f * OriginBackoff);
    cascade.lightCameraToWorld.SetTranslationAndAxes(origin, right, up, forward);

    const float offset = input.nearPlaneOffset > MinimumNearPlaneOffset ? input.nearPlaneOffset : 0.0f;
    cascade.projectionFar = depth * 0.5f * ProjectionFarFactor;
    // The origin sits at the back of the box, so a depth of 20 covers 0 to 20 and the projection
    // runs from -0.1 to 20.2. A near plane offset of 3 moves the near side to -3.1 and takes in
    // casters further towards the light.
    cascade.projectionNear = depth * 0.5f * ProjectionNearFactor - offset;
    cascade.projection.SetOrtho(-width * 0.5f, width * 0.5f, -height * 0.5f, height * 0.5f, cascade.projectionNear,
                                cascade.projectionFar);

    Matrix4x4f viewToWorld = cascade.lightCameraToWorld;
    // Negating the forward column gives a view that looks down -z, which is what the orthographic
    // projection expects.
    for (int32_t row = 0; row < 3; ++row)
        viewToWorld.data[8 + row] = -viewToWorld.data[8 + row];
    Matrix4x4f::InvertFull(viewToWorld, cascade.worldToView);
    Matrix4x4f projection = cascade.projection;
    // The flip is made on a copy, so cascade.projection keeps its ordinary depth direction while
    // worldToClip and worldToShadow carry the reversed one.
    if (input.reversedDepth != 0)
        for (int32_t column = 0; column < 4; ++column)
            projection.Get(2, column) = -projection.Get(2, column);
    Matrix4x4f::Multiply(projection, cascade.worldToView, cascade.worldToClip);
    Matrix4x4f bias;
    // Half scale plus half offset maps clip -1 to 1 onto 0 to 1 on all three axes.
    bias.SetScale(Vector3f(0.5f, 0.5f, 0.5f));
    bias.data[12] = bias.data[13] = bias.data[14] = 0.5f;
    Matrix4x4f::Multiply(bias, cascade.worldToClip, cascade.worldToShadow);
    cascade.valid = 1;
    return true;
}

Matrix4x4f ShadowAtlasTile(int32_t row, int32_t column, int32_t rows, int32_t columns)
{
    Matrix4x4f tile;
    // Keeps the divisions below away from 0. Row and column are not clamped and have to lie inside
    // the layout.
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    tile.data[0] = 1.0f / float(columns);
    tile.data[5] = 1.0f / float(rows);
    tile.data[10] = 1.0f;
    // In a 2 x 2 layout the tile at row 1, column 0 has scale 0.5 and offset (0, 0.5), so its
    // corner (1, 1) lands on (0.5, 1).
    tile.data[12] = float(column) / float(columns);
    tile.data[13] = float(row) / float(rows);
    return tile;
}
