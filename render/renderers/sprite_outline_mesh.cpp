/*
 * Turns a sprite's pixels, or outlines given by the caller, into closed shapes, and from these
 * into a triangle mesh, traced paths, a used rect and a coordinate transform.
 * GenerateSpriteOutline does this in region pixels, counted from the corner of the sprite's pixel
 * rect, and shifts results to the pivot on the way out. GetSpritePhysicsShape takes the outline
 * from OutlineFromMesh when the sprite is a polygon mesh and from GenerateSpriteOutline otherwise,
 * and gives both in local units. Path arrays belong to the list that holds them and are released
 * through FreeSpriteOutlinePaths.
 */
#include "render/renderers/sprite_outline_mesh.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "graphics/texture/texture2d.h"
#include "math/polygons/outline_shape_set.h"
#include "math/polygons/sprite_outline.h"
#include "render/renderers/sprite.h"

namespace {

constexpr const char* UnreadablePixelsMessage =
    "The sprite's outline cannot be traced: its texture has no readable pixels";

// A block of the tracing buffers (label 5), freed when the scope ends.
class TraceBuffer {
public:
    // A size of zero, one beyond the address space or a failed allocation leaves data null, so
    // callers test data before use.
    explicit TraceBuffer(uint64_t bytes)
    {
        if (bytes != 0 && bytes <= SIZE_MAX)
            data = static_cast<uint8_t*>(MemAlloc(size_t(bytes), 16, LabelCoreRecords, AllocOptionAllowFailure));
    }
    ~TraceBuffer()
    {
        if (data != nullptr)
            MemFree(data, LabelCoreRecords);
    }
    // Not copyable, since two owners would free the same block.
    TraceBuffer(const TraceBuffer&) = delete;
    TraceBuffer& operator=(const TraceBuffer&) = delete;
    uint8_t* data = nullptr;
};

OutlinePoint PointAt(float x, float y)
{
    OutlinePoint point{};
    point.x = x;
    point.y = y;
    return point;
}

// Sutherland-Hodgman against one side of the region: keep is true for points inside.
template <class Inside, class Cross>
void ClipAgainst(std::vector<Vector2f>& polygon, Inside inside, Cross cross)
{
    std::vector<Vector2f> out;
    // Walks the edges a to b, the last one closing back to the first point. A point inside is
    // kept, and an edge that changes sides adds its crossing. An empty polygon never enters the
    // loop, so the modulo never sees zero.
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Vector2f& a = polygon[i];
        const Vector2f& b = polygon[(i + 1) % polygon.size()];
        const bool aIn = inside(a);
        const bool bIn = inside(b);
        if (aIn)
            out.push_back(a);
        if (aIn != bIn)
            out.push_back(cross(a, b));
    }
    polygon.swap(out);
}

// The polygon clipped to [0, w] x [0, h]; the boundary counts as inside.
std::vector<Vector2f> ClipToRegion(std::vector<Vector2f> polygon, float w, float h)
{
    // Called only for edges whose ends lie on different sides, so the divisor is not zero. The
    // edge value is written as it is rather than interpolated, which keeps the point exactly on
    // the boundary. For edge 10, (8, 0) to (12, 4) gives t = 0.5 and (10, 2).
    auto crossX = [](float edge) {
        return [edge](const Vector2f& a, const Vector2f& b) {
            const float t = (edge - a.x) / (b.x - a.x);
            return Vector2f(edge, a.y + t * (b.y - a.y));
        };
    };
    auto crossY = [](float edge) {
        return [edge](const Vector2f& a, const Vector2f& b) {
            const float t = (edge - a.y) / (b.y - a.y);
            return Vector2f(a.x + t * (b.x - a.x), edge);
        };
    };
    ClipAgainst(polygon, [](const Vector2f& p) { return p.x >= 0.0f; }, crossX(0.0f));
    ClipAgainst(polygon, [w](const Vector2f& p) { return p.x <= w; }, crossX(w));
    ClipAgainst(polygon, [](const Vector2f& p) { return p.y >= 0.0f; }, crossY(0.0f));
    ClipAgainst(polygon, [h](const Vector2f& p) { return p.y <= h; }, crossY(h));
    return polygon;
}

}  // namespace

// An extrude of 0 is raised to 1.
uint32_t ClampSpriteExtrude(uint32_t extrude) { return std::clamp<uint32_t>(extrude, 1, SpriteOutlineLimits::MaxExtrude); }

bool GetSpritePixelRect(int32_t width, int32_t height, const Rectf& rect, SpritePixelRect& out)
{
    const int32_t x0 = static_cast<int32_t>(std::floor(rect.x));
    const int32_t y0 = static_cast<int32_t>(std::floor(rect.y));
    // The near corner is floored and the far one rounded, summed in double to avoid float
    // rounding. The far corner may pass the texture by one pixel and is then cut back: on a width
    // of 64, x 0.5 with width 64 rounds to 65 and becomes 64, while x 2 gives 66 and is refused.
    // An empty rect is not refused here.
    const int32_t x1 = static_cast<int32_t>(std::lround(double(rect.x) + double(rect.width)));
    const int32_t y1 = static_cast<int32_t>(std::lround(double(rect.y) + double(rect.height)));
    if (x0 < 0 || y0 < 0 || int64_t(x1) > int64_t(width) + 1 || int64_t(y1) > int64_t(height) + 1)
        return false;
    out = SpritePixelRect{x0, y0, std::min(x1, width), std::min(y1, height)};
    return true;
}

// Every return of false comes before the first output is written, so on failure the request's
// arrays and rects keep what they held.
bool GenerateSpriteOutline(const SpriteOutlineRequest& request)
{
    Texture2D* texture = request.texture;
    if (texture == nullptr)
        return false;
    const int32_t textureWidth = texture->GetDataWidth();
    const int32_t textureHeight = texture->GetDataHeight();
    SpritePixelRect pixels;
    if (!GetSpritePixelRect(textureWidth, textureHeight, request.rect, pixels))
        return false;
    const int32_t w = pixels.x1 - pixels.x0;
    const int32_t h = pixels.y1 - pixels.y0;
    if (w <= 0 || h <= 0)
        return false;
    // The pivot in region pixels; subtracting it makes a position relative to the pivot. For a
    // rect at x 10, 64 wide with no offset, fx is 32, so region pixel 0 becomes -32, or -0.32
    // units at 100 pixels per unit, the left edge BuildQuad gives.
    const float fx = request.offset.x + float(w) * SpriteConstants::Half - (request.rect.x - float(pixels.x0));
    const float fy = request.offset.y + float(h) * SpriteConstants::Half - (request.rect.y - float(pixels.y0));

    OutlineShapeSet set;
    // An empty list does not count as given, so the pixels are traced instead.
    const bool given = request.useGivenOutline && request.paths != nullptr && request.paths->Size() != 0;
    if (given) {
        for (const DynamicArray<Vector2f>* path : *request.paths) {
            if (path == nullptr || path->Empty())
                continue;
            std::vector<Vector2f> polygon;
            // Given points are measured from the centre of the region, so half its size moves them
            // to its corner.
            for (const Vector2f& point : *path)
                polygon.emplace_back(point.x + float(w) * SpriteConstants::Half, point.y + float(h) * SpriteConstants::Half);
            polygon = ClipToRegion(std::move(polygon), float(w), float(h));
            // Clipping can leave nothing, or too few points to enclose an area; such a path adds
            // no shape.
            if (polygon.size() < 3)
                continue;
            OutlineShape shape;
            for (const Vector2f& point : polygon)
                shape.path.PushBack(PointAt(point.x, point.y));
            shape.SetImageSize(w, h);
            set.shapes.push_back(std::move(shape));
        }
    } else {
        // Sized in 64 bits: W x H x 4 overflows 32 bits for the largest textures.
        const uint64_t texturePixels = uint64_t(uint32_t(textureWidth)) * uint64_t(uint32_t(textureHeight));
        TraceBuffer whole(texturePixels * 4);
        // The pixel count is passed on in 32 bits, so a larger texture is refused rather than cut
        // short.
        if (whole.data == nullptr || texturePixels > UINT32_MAX ||
            !texture->ReadPixelsRGBA32(0, reinterpret_cast<ColorRGBA32*>(whole.data), uint32_t(texturePixels))) {
            ReportAt(UnreadablePixelsMessage, ReportMode::Error, texture->GetInstanceId());
            return false;
        }
        // The tracer takes a block of exactly w by h pixels, so the rows are copied out of the
        // wider texture. For a texture 128 wide and a corner at (10, 20), the first row starts at
        // byte (20 * 128 + 10) * 4 = 10280.
        TraceBuffer region(uint64_t(w) * uint64_t(h) * 4);
        if (region.data == nullptr)
            return false;
        for (int32_t row = 0; row < h; ++row)
            std::memcpy(region.data + size_t(row) * size_t(w) * 4,
                        whole.data + (size_t(pixels.y0 + row) * size_t(textureWidth) + size_t(pixels.x0)) * 4,
                        size_t(w) * 4);
        // From the lower bound up, more detail means less tolerance, and detail above 1 counts as
        // 1. A value below the bound is passed on as the tolerance itself.
        const float tolerance = request.detail >= SpriteOutlineLimits::DetailLowerBound
                                    ? SpriteOutlineLimits::DetailUpper - std::min(request.detail, SpriteConstants::Unit)
                                    : request.detail;
        SpriteOutline::Generate(set, region.data, w, h, tolerance, request.alphaTolerance, request.detectHoles,
                                int32_t(ClampSpriteExtrude(request.extrude)), SpriteConstants::Unit,
                                OutlineSimplifyMode(request.simplifyMode));
        if (request.paths != nullptr) {
            // Old paths are dropped only once tracing has run. Each new array is built in a raw
            // block under Label68, the label FreeSpriteOutlinePaths frees with.
            FreeSpriteOutlinePaths(*request.paths);
            for (const OutlineShape& shape : set.shapes) {
                auto* path = static_cast<DynamicArray<Vector2f>*>(
                    MemAlloc(sizeof(DynamicArray<Vector2f>), 16, Label68, 0));
                new (path) DynamicArray<Vector2f>(Label68);
                path->Reserve(shape.path.Size());
                for (const OutlinePoint& point : shape.path)
                    path->PushBack(Vector2f(point.x - fx, point.y - fy));
                request.paths->PushBack(path);
            }
        }
    }

    if (request.vertices != nullptr && request.indices != nullptr) {
        DynamicArray<Vector2f> points(LabelCoreRecords);
        DynamicArray<uint16_t> triangles(Label68);
        set.Triangulate(points, triangles, false);
        // With no triangles, for example when no shape was found, the vertices and indices are
        // left alone and the call still returns true. Otherwise the whole index list is reversed:
        // 0, 1, 2, 2, 1, 3 becomes 3, 1, 2, 2, 1, 0, which turns each triangle and keeps its
        // corners together.
        if (!triangles.Empty()) {
            DynamicArray<SpriteVertex>& vertices = *request.vertices;
            DynamicArray<uint16_t>& indices = *request.indices;
            if (vertices.Resize(points.Size()) && indices.Resize(triangles.Size())) {
                // The triangulation's order reversed: the sprite's triangles turn the other way.
                for (uint32_t i = 0; i < triangles.Size(); ++i)
                    indices[i] = triangles[triangles.Size() - 1 - i];
                for (uint32_t i = 0; i < points.Size(); ++i)
                    vertices[i] = SpriteVertex{Vector3f((points[i].x - fx) / request.pixelsPerUnit,
                                                        (points[i].y - fy) / request.pixelsPerUnit, 0.0f),
                                               Vector2f()};
            }
        }
    }
    // In region pixels, not texture pixels, and widened to whole ones: bounds from 3.2 to 7.7 give
    // 3 to 8. Without bounds the whole region counts as used.
    if (request.usedRect != nullptr) {
        OutlineRect bounds;
        if (set.Bounds(bounds))
            *request.usedRect = SpritePixelRect{int32_t(std::floor(bounds.x)), int32_t(std::floor(bounds.y)),
                                                int32_t(std::ceil(bounds.x + bounds.width)),
                                                int32_t(std::ceil(bounds.y + bounds.height))};
        else
            *request.usedRect = SpritePixelRect{0, 0, w, h};
    }
    // Undoes the shift and scale of the vertices: (p - fx) / ppu * ppu + rect.x + fx is rect.x +
    // p, so region pixel 0 of a rect at x 10 maps to texture pixel 10.
    if (request.uvTransform != nullptr)
        *request.uvTransform = Vector4f(request.pixelsPerUnit, request.rect.x + fx, request.pixelsPerUnit,
                                        request.rect.y + fy);
    return true;
}

void OutlineFromMesh(const uint16_t* indices, uint32_t indexCount, const SpriteVertex* vertices,
                     uint32_t vertexCount, DynamicArray<Vector2f>& out)
{
    // Edges by their unordered pair: the triangles using each, and the direction first seen.
    std::map<std::pair<uint16_t, uint16_t>, std::pair<int32_t, std::pair<uint16_t, uint16_t>>> edges;
    // One or two indices left over after the last full triangle are ignored.
    for (uint32_t t = 0; t + 2 < indexCount; t += 3) {
        const uint16_t corners[3] = {indices[t], indices[t + 1], indices[t + 2]};
        for (int32_t k = 0; k < 3; ++k) {
            const uint16_t a = corners[k];
            const uint16_t b = corners[(k + 1) % 3];
            // Both directions of an edge share one key, and try_emplace keeps the direction stored
            // first, so a second triangle only raises the count.
            auto [entry, added] = edges.try_emplace({std::min(a, b), std::max(a, b)}, 0, std::make_pair(a, b));
            ++entry->second.first;
        }
    }
    // An edge used by one triangle lies on the outline; a shared one is inside. The quad 0, 1, 2,
    // 2, 1, 3 drops edge 1-2 and keeps 0-1, 2-0, 1-3 and 3-2.
    std::vector<std::pair<uint16_t, uint16_t>> boundary;
    for (const auto& [key, value] : edges)
        if (value.first == 1)
            boundary.push_back(value.second);
    // The map yields edges in key order, so they are chained here by swapping in the edge that
    // starts where the previous one ended. The quad becomes 0-1, 1-3, 3-2, 2-0, and its path 0, 1,
    // 3, 2. Where no edge follows, the next one in the list starts a new run in the same path.
    for (size_t i = 1; i < boundary.size(); ++i)
        for (size_t j = i; j < boundary.size(); ++j)
            if (boundary[j].first == boundary[i - 1].second) {
                std::swap(boundary[i], boundary[j]);
                break;
            }
    out.Resize(0);
    for (const auto& edge : boundary)
        if (edge.first < vertexCount)
            out.PushBack(Vector2f(vertices[edge.first].position.x, vertices[edge.first].position.y));
}

void FreeSpriteOutlinePaths(SpriteOutlinePaths& paths)
{
    for (DynamicArray<Vector2f>* path : paths) {
        if (path == nullptr)
            continue;
        // The arrays were made with placement new, so the destructor runs by hand, releasing the
        // points before the block of the array itself goes.
        path->~DynamicArray<Vector2f>();
        MemFree(path, Label68);
    }
    // Emptied so that no freed pointer stays in the list, which can then be filled again.
    paths.Resize(0);
}

void GetSpritePhysicsShape(Sprite& sprite, float detail, uint8_t alphaTolerance, int32_t simplifyMode,
                           SpriteOutlinePaths& out, int32_t extrude)
{
    if (sprite.IsPolygonMesh()) {
        // The extra reference keeps the block alive while its arrays are read, and the Release
        // below gives it back. Vertex positions are already in local units, so this path is not
        // scaled.
        SpriteGeometry* geometry = sprite.RenderDataRef().RetainGeometry();
        if (geometry == nullptr)
            return;
        FreeSpriteOutlinePaths(out);
        auto* path = static_cast<DynamicArray<Vector2f>*>(MemAlloc(sizeof(DynamicArray<Vector2f>), 16, Label68, 0));
        new (path) DynamicArray<Vector2f>(Label68);
        OutlineFromMesh(geometry->indices.Data(), geometry->indices.Size(), geometry->vertices.Data(),
                        geometry->vertices.Size(), *path);
        out.PushBack(path);
        geometry->Release();
        return;
    }
    SpriteOutlineRequest request;
    request.texture = sprite.RenderDataRef().GetTexture();
    request.pixelsPerUnit = sprite.GetPixelsPerUnit();
    request.rect = sprite.GetRect();
    request.offset = sprite.GetOffset();
    request.detail = detail;
    request.alphaTolerance = alphaTolerance;
    request.simplifyMode = simplifyMode;
    // A negative extrude means the sprite's own value.
    request.extrude = extrude < 0 ? sprite.GetExtrude() : uint32_t(extrude);
    request.detectHoles = true;
    // Paths already in out serve as the given outline and are scaled in place below; the pixels
    // are traced only when out arrives empty.
    request.useGivenOutline = true;
    request.paths = &out;
    if (!GenerateSpriteOutline(request))
        return;
    // Paths come back in pixels, and physics shapes are in local units: -32 pixels at 100 per unit
    // becomes -0.32.
    const float scale = SpriteConstants::Unit / sprite.GetPixelsPerUnit();
    for (DynamicArray<Vector2f>* path : out)
        for (Vector2f& point : *path)
            point = Vector2f(point.x * scale, point.y * scale);
}
