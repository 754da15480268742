#pragma once
// BuildLineGeometry: one polyline into a triangle-strip vertex stream, as a flat ribbon.
// Every point gives two vertices offset sideways by half its width, mitred at joints or
// rounded with arc vertices, and the ends optionally closed by rounded caps.
//
// Spaces: the stored points are taken into line space by A (camera space for camera-facing
// ribbons, the renderer's plane for local-plane ones), the ribbon is built there, and every
// vertex position is taken into render space by B. Neither divides by w.
//
// Contract: the builder writes exactly LineVertexCount vertices (for fewer than two points,
// none) at the cursor and advances it; the caller reserves that room. Arc steps are clamped
// into [0, 90] for both, so an unvalidated parameter block cannot size a line apart from
// what is built. The build only reads the parameters and the points: several builds may
// read one block at once. Its scratch memory is the calling thread's temporary memory
// (LabelTempThread), one block per call.
//
// Two forms with the same output: the four-wide SSE2 builder, and a scalar reference that
// the tests compare it with (the reference uses the library's exact trigonometry where the
// builder uses polynomial approximations).

#include <cstdint>

#include "math/curves/line_parameters.h"
#include "math/matrix4x4.h"
#include "math/vector3.h"

// One vertex of the renderers' vertex stream, 24 bytes.
struct LineVertex {
    float x;
    float y;
    float z;
    ColorRGBA32 color;  // r, g, b, a; or b, g, r, a when the device wants swapped colours
    float u;
    float v;
};
static_assert(sizeof(LineVertex) == 24, "the line vertex stream has a stride of 24 bytes");

constexpr uint32_t LineVertexStride = sizeof(LineVertex);

// 2n + 2 (n - 2) corners + (4 caps + 8 when caps > 0), with the arc steps clamped as the
// builder clamps them; 0 for fewer than two points. 64 bits: counts come from content.
constexpr uint64_t LineVertexCount(int64_t pointCount, int32_t numCornerVertices, int32_t numCapVertices)
{
    if (pointCount < 2)
        return 0;
    const int64_t corners = ClampLineArcSteps(numCornerVertices);
    const int64_t caps = ClampLineArcSteps(numCapVertices);
    return static_cast<uint64_t>(2 * pointCount + 2 * (pointCount - 2) * corners + (caps > 0 ? 4 * caps + 8 : 0));
}

inline uint64_t LineVertexCount(int64_t pointCount, const LineParameters& parameters)
{
    return LineVertexCount(pointCount, parameters.numCornerVertices, parameters.numCapVertices);
}

// The SSE2 builder. swapColors: the device's swapped-vertex-colour choice.
void BuildLineGeometry(LineVertex*& cursor, const LineParameters& parameters, const Matrix4x4f& lineSpace,
                       const Matrix4x4f& renderSpace, const Vector3f* points, int32_t count, bool swapColors);

// The scalar reference of the same build.
void BuildLineGeometryReference(LineVertex*& cursor, const LineParameters& parameters, const Matrix4x4f& lineSpace,
                                const Matrix4x4f& renderSpace, const Vector3f* points, int32_t count,
                                bool swapColors);
