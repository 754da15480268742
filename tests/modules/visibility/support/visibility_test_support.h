#pragma once
// Shared pieces of the visibility tests: a loaded block that releases itself, an allocator
// that hands out blocks at chosen addresses mod 16 and counts what is outstanding, a debug
// sink that records what it was given, and word access to built bytes.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/memory_manager.h"
#include "fuzz/visibility_camera.h"
#include "fuzz/visibility_cell_lookup.h"
#include "modules/visibility/camera_desc.h"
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

// The two rooms holding t = [4, 5] x [0, 1] x [4, 5] (object 0) in room A, d in line with
// the door (object 1) and w beside it (object 2) in room B; without gated, the door is a
// regular portal.
inline Scene DoorScene(TwoRoomsLayout layout, bool gated = true)
{
    Scene scene = TwoRooms(layout);
    scene.objects = {
        {{Vector3f(4, 0, 4), Vector3f(5, 1, 5)}, 10},
        {{Vector3f(15, 0, 4.5f), Vector3f(16, 1, 5.5f)}, 11},
        {{Vector3f(14, 0, 8), Vector3f(15, 1, 9)}, 12},
    };
    for (Tile& tile : scene.tiles)
        for (Cell& cell : tile.cells) {
            cell.objects = cell.box.minimum.x < 10.0f ? std::vector<int32_t>{0} : std::vector<int32_t>{1, 2};
            for (Portal& portal : cell.portals)
                if (!gated)
                    portal.gates.clear();
        }
    return scene;
}

inline float AxisOf(const Vector3f& v, uint32_t axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

inline void PutWord(std::vector<uint8_t>& bytes, uint64_t offset, uint32_t value)
{
    std::memcpy(&bytes[offset], &value, 4);
}

inline uint32_t GetWord(const std::vector<uint8_t>& bytes, uint64_t offset)
{
    uint32_t value;
    std::memcpy(&value, &bytes[offset], 4);
    return value;
}

}  // namespace VisibilityFixture
