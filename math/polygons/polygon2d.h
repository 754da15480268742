#pragma once
// Polygon2D: a shape given as closed point paths (outlines and holes of any polygon), each
// path a DynamicArray of Vector2f under Label68. A new polygon holds one path, the square
// (-1, -1), (-1, 1), (1, 1), (1, -1).
//
// Stored form: the record holds one field `paths`, a u32 path count and per path a u32
// point count with its points; readers bound each count by the bytes left before sizing.
// Main thread, like its owners.

#include <cstdint>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"
#include "core/transfer/field_list.h"
#include "math/vector2.h"

struct Polygon2DPath {
    DynamicArray<Vector2f> points{Label68};

    Polygon2DPath() = default;
    Polygon2DPath(Polygon2DPath&&) noexcept = default;
    Polygon2DPath& operator=(Polygon2DPath&&) noexcept = default;
};

class Polygon2D {
public:
    using Paths = std::vector<Polygon2DPath, StlAllocator<Polygon2DPath, Label68>>;

    Polygon2D();
    Polygon2D(const Polygon2D& other) { CopyFrom(other); }
    Polygon2D& operator=(const Polygon2D& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }

    uint32_t GetPathCount() const { return static_cast<uint32_t>(paths.size()); }
    const DynamicArray<Vector2f>& GetPath(uint32_t index) const { return paths[index].points; }
    uint32_t GetTotalPointCount() const;

    // Every non-finite point becomes (0, 0).
    void Sanitize();
    // Copies count points into path index. Index 0 of an empty list adds the path; any other
    // index outside the list is reported and changes nothing. False when nothing was set.
    bool SetPath(uint32_t index, const Vector2f* points, uint32_t count);
    void SetPathCount(uint32_t count);
    // Exactly one path, holding a copy of the points.
    void SetSinglePath(const Vector2f* points, uint32_t count);
    void Clear() { paths.clear(); }
    // One path of sides points (at least 3): point i is (sin a * scale.x, cos a * scale.y) +
    // offset with a = i full turns / sides.
    void CreatePrimitive(int32_t sides, const Vector2f& scale, const Vector2f& offset);

    static constexpr const char* TypeName = "Polygon2D";
    static constexpr uint32_t MinimumStreamSize = 4;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Sequence("paths", FieldList::ElementsAs<StoredPath>(paths), 0, "the paths of a polygon");
    }

private:
    // One path as a stored record: its points as one packed array.
    struct StoredPath {
        Polygon2DPath& path;
        static constexpr const char* TypeName = "vector";
        static constexpr uint32_t MinimumStreamSize = 4;

        template <class Visitor>
        void Fields(Visitor& visitor)
        {
            visitor.PackedArray("points", path.points, "the points of a polygon path");
        }
    };

    void CopyFrom(const Polygon2D& other);

    Paths paths;
};
