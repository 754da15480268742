/*
 * Builds and edits lists of 2D point paths. The whole-shape setters clear the list before
 * refilling it, while SetPath overwrites one entry in place. Point copies go through one helper
 * that resizes the destination first and then copies the raw points.
 */
#include "math/path_list.h"

#include <cmath>
#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "math/math_constants.h"

namespace {

void CopyPoints(Path2D& destination, const Vector2f* points, uint32_t count)
{
    if (!destination.Resize(count))
        return;  // the memory manager has reported; the path keeps what it had
    // An empty path may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (count != 0)
        std::memcpy(destination.Data(), points, size_t(count) * sizeof(Vector2f));
}

// Exponent bits all ones: infinity or NaN.
bool NonFinite(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 0x7F800000u) == 0x7F800000u;
}

}  // namespace

PathList::PathList() { MakeDefaultSquare(); }

// Growing the vector can move its elements, so references from earlier AddPath or GetPath calls
// may no longer be valid afterwards.
Path2D& PathList::AddPath() { return paths.emplace_back(GrownPathLabel); }

void PathList::MakeDefaultSquare()
{
    const Vector2f square[4] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}};
    SetSinglePath(square, 4);
}

void PathList::SetSinglePath(const Vector2f* points, uint32_t count)
{
    // Clearing destroys the old paths before the copy, so points must not point into a path of
    // this list.
    paths.clear();
    CopyPoints(paths.emplace_back(SinglePathLabel), points, count);
}

void PathList::SetPath(int32_t index, const Path2D& path)
{
    if (index == 0 && paths.empty())
        AddPath();
    // The negative check comes first because the cast would turn -1 into a huge unsigned index.
    if (index < 0 || uint32_t(index) >= paths.size()) {
        ReportAt(FormatString("PathList::SetPath: path index %d is out of range (the list holds %u paths)", index,
                              uint32_t(paths.size()))
                     .c_str(),
                 ReportMode::Error);
        return;
    }
    Path2D& destination = paths[uint32_t(index)];
    // Copying a path onto itself would hand memcpy overlapping ranges, and there is nothing to
    // change.
    if (&destination == &path)
        return;
    CopyPoints(destination, path.Data(), path.Size());
}

void PathList::MakeEllipse(uint32_t count, const Vector2f& radius, const Vector2f& centre)
{
    paths.clear();
    Path2D& path = paths.emplace_back(SinglePathLabel);
    if (!path.Resize(count))
        return;
    // A count of 0 divides by zero, but the loop then never runs, so step goes unused.
    const float step = 2.0f * Maths::Pi / float(count);
    float angle = 0.0f;
    for (uint32_t k = 0; k < count; ++k) {
        // The first point lies at angle 0, straight along y from the centre. Count 4 with radius
        // (1, 1) about the origin gives roughly (0, 1), (1, 0), (0, -1), (-1, 0).
        path[k] = {std::sin(angle) * radius.x + centre.x, std::cos(angle) * radius.y + centre.y};
        angle += step;
    }
}

void PathList::SetFromSpriteOutline(SpriteOutlineGenerator generator, const void* sprite, float detail,
                                    uint8_t alphaTolerance, bool holeDetection, const Vector2f& offset)
{
    // A null generator therefore leaves the list empty.
    paths.clear();
    if (generator != nullptr)
        generator(sprite, detail, alphaTolerance, holeDetection, *this, 0);
    if (offset.x == 0.0f && offset.y == 0.0f)
        return;
    for (Path2D& path : paths)
        for (Vector2f& point : path)
            point = point + offset;
}

void PathList::SanitizePoints()
{
    for (Path2D& path : paths)
        for (Vector2f& point : path)
            if (NonFinite(point.x) || NonFinite(point.y))
                point = {0.0f, 0.0f};
}
