/*
 * Holds a polygon as a list of point paths and fills them from caller arrays, another polygon or a
 * regular shape. The setters that take points go through CopyPoints, so the polygon keeps its own
 * copy and the caller's array can go away afterwards.
 */
#include "math/polygons/polygon2d.h"

#include <cmath>
#include <cstring>

#include "core/log/report.h"

namespace {

constexpr float FullTurn = 6.28318530717958647692f;

bool CopyPoints(DynamicArray<Vector2f>& into, const Vector2f* points, uint32_t count)
{
    if (!into.Resize(count))
        return false;
    // memcpy must not get a null pointer even for 0 bytes, and an empty source may have one.
    if (count != 0)
        std::memcpy(static_cast<void*>(into.Data()), points, count * sizeof(Vector2f));
    return true;
}

}  // namespace

Polygon2D::Polygon2D()
{
    const Vector2f square[4] = {Vector2f(-1.0f, -1.0f), Vector2f(-1.0f, 1.0f), Vector2f(1.0f, 1.0f), Vector2f(1.0f, -1.0f)};
    SetSinglePath(square, 4);
}

void Polygon2D::CopyFrom(const Polygon2D& other)
{
    // Clears its own paths before reading, so other must be a different polygon.
    paths.clear();
    paths.resize(other.paths.size());
    for (size_t index = 0; index < paths.size(); ++index) {
        const DynamicArray<Vector2f>& source = other.paths[index].points;
        CopyPoints(paths[index].points, source.Data(), source.Size());
    }
}

uint32_t Polygon2D::GetTotalPointCount() const
{
    uint32_t total = 0;
    for (const Polygon2DPath& path : paths)
        total += path.points.Size();
    return total;
}

void Polygon2D::Sanitize()
{
    for (Polygon2DPath& path : paths) {
        for (Vector2f& point : path.points) {
            // One bad coordinate replaces the whole point; the point stays in the path, so counts
            // and indices hold.
            if (!std::isfinite(point.x) || !std::isfinite(point.y))
                point = Vector2f();
        }
    }
}

bool Polygon2D::SetPath(uint32_t index, const Vector2f* points, uint32_t count)
{
    // An empty polygon gets its first path on demand; any other index must already exist.
    if (index == 0 && paths.empty())
        paths.resize(1);
    if (index >= paths.size()) {
        ReportAt("The path index is outside the polygon's paths.", ReportMode::Error);
        return false;
    }
    if (points == nullptr && count != 0)
        return false;
    return CopyPoints(paths[index].points, points, count);
}

void Polygon2D::SetPathCount(uint32_t count) { paths.resize(count); }

void Polygon2D::SetSinglePath(const Vector2f* points, uint32_t count)
{
    paths.resize(1);
    CopyPoints(paths[0].points, points, points != nullptr ? count : 0);
}

void Polygon2D::CreatePrimitive(int32_t sides, const Vector2f& scale, const Vector2f& offset)
{
    const int32_t count = sides < 3 ? 3 : sides;
    paths.resize(1);
    DynamicArray<Vector2f>& points = paths[0].points;
    if (!points.Resize(static_cast<uint32_t>(count)))
        return;
    const float step = FullTurn / static_cast<float>(count);
    for (int32_t i = 0; i < count; ++i) {
        const float angle = step * static_cast<float>(i);
        // Sine for x and cosine for y put the first point at the +y end. With 4 sides, scale 1 and
        // offset 0 the points are about (0, 1), (1, 0), (0, -1), (-1, 0).
        points[static_cast<uint32_t>(i)] =
            Vector2f(std::sin(angle) * scale.x + offset.x, std::cos(angle) * scale.y + offset.y);
    }
}
