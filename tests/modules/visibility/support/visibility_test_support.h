#pragma once
// Shared pieces of the visibility tests: a loaded block that releases itself, an allocator
// that hands out blocks at chosen addresses mod 16 and counts what is outstanding, a debug
// sink that records what it was given, and a point lookup through a cell tree.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/memory_manager.h"
#include "modules/visibility/tile_data.h"
#include "modules/visibility/visibility_block.h"
#include "modules/visibility/work_area.h"
#include "tests/modules/visibility/support/visibility_block_builder.h"

namespace VisibilityFixture {

class ShiftingAllocator final : public Visibility::BlockAllocator {
public:
    explicit ShiftingAllocator(std::vector<uint32_t> shifts) : shifts(std::move(shifts)) {}
    ~ShiftingAllocator() override
    {
        for (auto& entry : outstanding)
            std::free(entry.second);
    }

    void* Allocate(size_t size, uint32_t flags) override
    {
        ++allocations;
        lastFlags = flags;
        if (refuse)
            return nullptr;
        // Raw memory is 16-aligned (malloc); the block handed out sits shift bytes past it.
        void* raw = std::aligned_alloc(16, ((size + 16 + 15) / 16) * 16);
        const uint32_t shift = shifts[(allocations - 1) % shifts.size()];
        uint8_t* handed = static_cast<uint8_t*>(raw) + shift;
        outstanding[handed] = raw;
        return handed;
    }
    void Free(void* pointer) override
    {
        ++frees;
        auto found = outstanding.find(pointer);
        if (found == outstanding.end()) {
            ++unknownFrees;
            return;
        }
        std::free(found->second);
        outstanding.erase(found);
    }

    std::vector<uint32_t> shifts;
    std::map<void*, void*> outstanding;
    int32_t allocations = 0;
    int32_t frees = 0;
    int32_t unknownFrees = 0;
    uint32_t lastFlags = 0xFFFFFFFFu;
    bool refuse = false;
};

struct LoadedBlock {
    uint8_t* block = nullptr;
    explicit LoadedBlock(const std::vector<uint8_t>& bytes)
        : block(Visibility::LoadVisibilityBlockFromMemory(bytes.data(), bytes.size(), nullptr))
    {
    }
    ~LoadedBlock() { Visibility::ReleaseVisibilityBlock(block, nullptr); }
    LoadedBlock(const LoadedBlock&) = delete;
    LoadedBlock& operator=(const LoadedBlock&) = delete;
};

// A 102400-byte work area on the heap (the arena poisons its free part under the sanitizers).
struct HeapWorkArea {
    std::unique_ptr<uint8_t[]> memory{new uint8_t[Visibility::WorkAreaSize + 16]};
    Visibility::WorkArea* area = nullptr;
    explicit HeapWorkArea(const uint8_t* block, size_t shift = 0)
        : area(Visibility::WorkArea::Init(memory.get() + shift, block))
    {
    }
};

class RecordingSink final : public Visibility::VisibilityDebugSink {
public:
    struct Quad {
        float corners[4][3];
    };
    void DrawLine(const float[3], const float[3], const float[4]) override { ++lines; }
    void DrawBox(const float[3], const float[3], const float[4]) override { ++boxes; }
    void DrawQuad(const float corners[4][3], const float[4]) override
    {
        Quad quad;
        std::memcpy(quad.corners, corners, sizeof(quad.corners));
        quads.push_back(quad);
    }
    void ReportStatistic(const char* label, int32_t value) override { statistics.emplace_back(label, value); }

    int32_t lines = 0;
    int32_t boxes = 0;
    std::vector<Quad> quads;
    std::vector<std::pair<std::string, int32_t>> statistics;
};

inline float AxisOf(const Vector3f& v, uint32_t axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// The leaf index of the cell-tree leaf that holds point (a point on a split goes up).
inline uint32_t LeafForPoint(const uint8_t* tile, const Vector3f& point)
{
    using namespace Visibility;
    TreeDescription tree;
    tree.nodeCount = ReadWord(tile, TileField::CellTreeSize) >> 5;
    tree.codes = TableAt(tile, TileField::CellTreeCodes);
    tree.splitValues = TableAt(tile, TileField::CellTreeSplitValues);
    tree.storedSplitCount = ReadWord(tile, TileField::StoredSplitCount);
    WorldBox box = TileBox(tile);
    uint32_t position = 0;
    while (TreeCode(tree, position) != TreeLeafCode) {
        const uint32_t axis = TreeCode(tree, position);
        float* low = axis == 0 ? &box.minimum.x : (axis == 1 ? &box.minimum.y : &box.minimum.z);
        float* high = axis == 0 ? &box.maximum.x : (axis == 1 ? &box.maximum.y : &box.maximum.z);
        const float split = TreeSplitValue(tree, position, *low, *high);
        const uint32_t k = TileTreeIndex::ChildBase(tree, position);
        if (split > AxisOf(point, axis)) {
            position = 2 * k - 1;
            *high = split;
        } else {
            position = 2 * k;
            *low = split;
        }
    }
    return position - TileTreeIndex::ChildBase(tree, position);
}

}  // namespace VisibilityFixture
