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

// A perspective camera at eye looking along forward (y up, or z up when looking straight up
// or down); clip depth runs from 0 at the near plane to w at the far plane.
inline Visibility::CameraDesc LookingCamera(const Vector3f& eye, const Vector3f& forward, float fieldOfViewDegrees = 60.0f,
                                            float aspect = 1.0f, float nearZ = 0.1f, float farZ = 50.0f)
{
    auto normalised = [](Vector3f v) {
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return Vector3f(v.x / length, v.y / length, v.z / length);
    };
    auto cross = [](const Vector3f& a, const Vector3f& b) {
        return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    };
    const Vector3f f = normalised(forward);
    const Vector3f up = std::fabs(f.y) > 0.99f ? Vector3f(0, 0, 1) : Vector3f(0, 1, 0);
    const Vector3f r = normalised(cross(f, up));
    const Vector3f u = cross(r, f);
    const float cotangent = 1.0f / std::tan(fieldOfViewDegrees * 3.14159265358979f / 360.0f);
    const float depthScale = farZ / (farZ - nearZ);
    const float rows[4][3] = {{r.x * cotangent / aspect, r.y * cotangent / aspect, r.z * cotangent / aspect},
                              {u.x * cotangent, u.y * cotangent, u.z * cotangent},
                              {f.x * depthScale, f.y * depthScale, f.z * depthScale},
                              {f.x, f.y, f.z}};
    float matrix[16];
    for (int row = 0; row < 4; ++row) {
        matrix[4 * row + 0] = rows[row][0];
        matrix[4 * row + 1] = rows[row][1];
        matrix[4 * row + 2] = rows[row][2];
        matrix[4 * row + 3] = -(rows[row][0] * eye.x + rows[row][1] * eye.y + rows[row][2] * eye.z);
    }
    matrix[11] -= depthScale * nearZ;
    Visibility::CameraDesc camera;
    camera.Construct();
    const float position[3] = {eye.x, eye.y, eye.z};
    camera.SetMatrix(matrix, position, 0, 1);
    return camera;
}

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
