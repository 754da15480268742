// Fuzz target of the visibility queries over a loaded block: a camera query (portal or ray
// mode, any split), then box tests and a merge of its occlusion buffer.
//
// Input: a 32-byte header, then a block as the block reader's target takes it (no swap byte).
// Header: camera position (3 floats), view direction (3 floats), split index (byte), split
// count (byte), flags (byte: bit 0 ray mode, bit 1 near-plane mode), one spare byte, gate
// mask (u32, bit g = gate g mod 32 open). A block that loads with status 0 is bound to a
// heap work area whose free arena is poisoned under AddressSanitizer.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_log_capture.h"
#include "fuzz/visibility_camera.h"
#include "modules/visibility/camera_query.h"
#include "modules/visibility/visibility_block.h"
#include "modules/visibility/work_area.h"

namespace {

using namespace Visibility;

constexpr size_t HeaderSize = 32;

float HeaderFloat(const uint8_t* data, size_t index)
{
    float value;
    std::memcpy(&value, data + 4 * index, sizeof(value));
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    if (size < HeaderSize)
        return 0;
    std::vector<uint8_t> bytes(data + HeaderSize, data + size);
    uint8_t* block = LoadVisibilityBlockFromMemory(bytes.data(), bytes.size(), nullptr);
    if (block == nullptr || GetBlockStatus(block) != BlockStatus::Ok) {
        ReleaseVisibilityBlock(block, nullptr);
        return 0;
    }
    const Vector3f eye(HeaderFloat(data, 0), HeaderFloat(data, 1), HeaderFloat(data, 2));
    Vector3f forward(HeaderFloat(data, 3), HeaderFloat(data, 4), HeaderFloat(data, 5));
    if (!(std::fabs(forward.x) + std::fabs(forward.y) + std::fabs(forward.z) > 1.0e-3f))
        forward = Vector3f(1, 0, 0);
    const int32_t splitIndex = data[24];
    const int32_t splitCount = data[25];
    const int32_t flags = ((data[26] & 1) != 0 ? QueryFlag::RayCast : 0) | ((data[26] & 2) != 0 ? QueryFlag::NearPlaneMode : 0);
    uint32_t gateMask;
    std::memcpy(&gateMask, data + 28, sizeof(gateMask));

    std::unique_ptr<uint8_t[]> memory(new uint8_t[WorkAreaSize]);
    WorkArea* area = WorkArea::Init(memory.get(), block);
    GateStateBits* gates = GateStateBits::Create(BlockGateCount(block));
    if (gates != nullptr)
        for (int32_t g = 0; g < gates->gateCount; ++g)
            gates->bits.Set(g, (gateMask >> (g % 32) & 1u) != 0);
    WorkArea::SetGateBits(area, gates);

    const int32_t objectCount = BlockObjectCount(block);
    const int32_t cellCount = BlockCellCount(block);
    std::vector<int32_t> objectData(static_cast<size_t>(objectCount > 0 ? objectCount : 0) + 1);
    std::vector<int32_t> cellData(static_cast<size_t>(cellCount > 0 ? cellCount : 0) + 1);
    IndexList objects{objectData.data(), objectCount > 0 ? objectCount : 0, 0, 0};
    IndexList cells{cellData.data(), cellCount > 0 ? cellCount : 0, 0, 0};
    std::unique_ptr<uint8_t[]> output(new uint8_t[OcclusionBufferAllocation]);
    VisibilityContext context;
    context.objectList = &objects;
    context.cellList = &cells;
    context.outputBuffer = OcclusionBuffer::InitInPlace(output.get());
    const CameraDesc camera = VisibilityFixture::LookingCamera(eye, forward);
    const int32_t result =
        RunCameraQuery(area, flags, context, &camera, 0.0f, 1.0f, nullptr, splitIndex, splitCount, 0);

    int64_t sink = result;
    const float boxes[3][6] = {{eye.x - 1, eye.y - 1, eye.z - 1, eye.x + 1, eye.y + 1, eye.z + 1},
                               {eye.x + forward.x, eye.y + forward.y, eye.z + forward.z, eye.x + 2 * forward.x,
                                eye.y + 2 * forward.y, eye.z + 2 * forward.z},
                               {-1e30f, -1e30f, -1e30f, 1e30f, 1e30f, 1e30f}};
    for (const auto& box : boxes) {
        float low[3] = {box[0], box[1], box[2]};
        float high[3] = {box[3], box[4], box[5]};
        for (int a = 0; a < 3; ++a)
            if (low[a] > high[a]) {
                const float swap = low[a];
                low[a] = high[a];
                high[a] = swap;
            }
        float screenSize = 0.0f;
        sink += TestBoxVisibility(output.get(), low, high, 1, &screenSize);
    }
    std::unique_ptr<uint8_t[]> merged(new uint8_t[OcclusionBufferAllocation]);
    OcclusionBuffer::InitInPlace(merged.get());
    MergeOcclusionBuffers(merged.get(), output.get());
    MergeOcclusionBuffers(merged.get(), output.get());

    GateStateBits::Free(gates);
    ReleaseVisibilityBlock(block, nullptr);
    return sink == 0x7FFFFFFFFFFFLL ? 1 : 0;
}
