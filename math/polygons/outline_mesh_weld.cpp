#include "math/polygons/outline_mesh_weld.h"

#include <cmath>
#include <functional>
#include <unordered_map>

#include "core/memory/stl_allocator.h"
#include "math/polygons/outline_point.h"

// The result is that of a linear search for the first earlier vertex within WeldEpsilon in x
// and in y. A hash of WeldEpsilon-sized cells finds the candidates, so that a large mesh does
// not cost a scan of every vertex per corner: a match lies in the corner's cell or one of its
// eight neighbours, every vertex of those cells is tested, and the lowest index wins.

namespace {

struct CellHash {
    size_t operator()(uint64_t key) const { return size_t(key ^ (key >> 31)); }
};

using CellMap = std::unordered_map<uint64_t, uint32_t, CellHash, std::equal_to<uint64_t>,
                                   StlAllocator<std::pair<const uint64_t, uint32_t>, Label65>>;

constexpr uint32_t NoVertex = ~0u;

int64_t CellOf(float value)
{
    const double cell = std::floor(double(value) / double(OutlineConstants::WeldEpsilon));
    // Far-out coordinates share the edge cells; the distance test still decides.
    return cell < -4.0e18 ? int64_t(-4.0e18) : (cell > 4.0e18 ? int64_t(4.0e18) : int64_t(cell));
}

uint64_t CellKey(int64_t cx, int64_t cy) { return uint64_t(cx) * 0x9E3779B97F4A7C15ull ^ uint64_t(cy); }

bool Near(const Vector2f& vertex, float x, float y)
{
    return std::fabs(vertex.x - x) <= OutlineConstants::WeldEpsilon &&
           std::fabs(vertex.y - y) <= OutlineConstants::WeldEpsilon;
}

}  // namespace

bool OutlineMeshWeld::WeldCorners(const float* positions, const int32_t* corners, int32_t cornerCount,
                                  uint32_t vertexLimit, DynamicArray<Vector2f>& verticesOut,
                                  DynamicArray<uint16_t>& indicesOut)
{
    CellMap firstInCell;
    DynamicArray<uint32_t> nextInCell(Label68);  // chains the vertices of one cell key
    auto addToCell = [&](uint32_t index) {
        if (!nextInCell.PushBack(NoVertex))
            return false;
        const Vector2f& vertex = verticesOut[index];
        if (!std::isfinite(vertex.x) || !std::isfinite(vertex.y))
            return true;  // matches nothing, as the distance test would say
        const auto [entry, inserted] = firstInCell.insert({CellKey(CellOf(vertex.x), CellOf(vertex.y)), index});
        if (!inserted) {
            uint32_t last = entry->second;
            while (nextInCell[last] != NoVertex)
                last = nextInCell[last];
            nextInCell[last] = index;
        }
        return true;
    };
    // Vertices already in the output take part as if welded first.
    for (uint32_t i = 0; i < verticesOut.Size(); ++i)
        if (!addToCell(i))
            return false;

    for (int32_t c = 0; c < cornerCount; ++c) {
        const float x = positions[2 * corners[c]];
        const float y = positions[2 * corners[c] + 1];
        uint32_t found = NoVertex;
        if (std::isfinite(x) && std::isfinite(y)) {
            const int64_t cx = CellOf(x);
            const int64_t cy = CellOf(y);
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dx = -1; dx <= 1; ++dx) {
                    const auto entry = firstInCell.find(CellKey(cx + dx, cy + dy));
                    if (entry == firstInCell.end())
                        continue;
                    for (uint32_t v = entry->second; v != NoVertex; v = nextInCell[v])
                        if (v < found && Near(verticesOut[v], x, y))
                            found = v;
                }
        }
        if (found == NoVertex) {
            found = verticesOut.Size();
            if (found >= vertexLimit || !verticesOut.PushBack({x, y}) || !addToCell(found))
                return false;
        }
        if (!indicesOut.PushBack(uint16_t(found)))
            return false;
    }
    return true;
}
