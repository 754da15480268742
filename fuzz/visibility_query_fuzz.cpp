// Fuzz target of the visibility queries over a loaded block, through the runtime's
// interface: a camera query (portal or ray mode, any split), then the box filter, the sphere
// marking and culling, the light volume set-up and the light collection of both kinds.
//
// Input: a 32-byte header, then a block as the block reader's target takes it (no swap byte).
// Header: camera position (3 floats), view direction (3 floats), split index (byte), split
// count (byte), flags (byte: bit 0 ray mode, bit 1 near-plane mode, bit 2 clear hidden
// spheres' marks), the light collection's job count - 1 (byte, mod 4), gate mask (u32, bit
// g = gate g mod 32 open). A block that loads is queried with work areas from
// the heap, whose free arena is poisoned under AddressSanitizer.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_log_capture.h"
#include "fuzz/visibility_camera.h"
#include "modules/visibility/light_volume.h"
#include "modules/visibility/visibility_block.h"
#include "modules/visibility/visibility_runtime.h"
#include "modules/visibility/work_area.h"

namespace {

using namespace Visibility;

constexpr size_t HeaderSize = 32;
constexpr int32_t MaxHarnessLightObjects = 1 << 16;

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
    VisibilityRuntime runtime;
    std::vector<uint8_t> bytes(data + HeaderSize, data + size);
    uint8_t* block = runtime.LoadBlock(bytes.data(), bytes.size());
    if (block == nullptr)
        return 0;
    const Vector3f eye(HeaderFloat(data, 0), HeaderFloat(data, 1), HeaderFloat(data, 2));
    Vector3f forward(HeaderFloat(data, 3), HeaderFloat(data, 4), HeaderFloat(data, 5));
    if (!(std::fabs(forward.x) + std::fabs(forward.y) + std::fabs(forward.z) > 1.0e-3f))
        forward = Vector3f(1, 0, 0);
    const int32_t splitIndex = data[24];
    const int32_t splitCount = data[25];
    const int32_t flags = ((data[26] & 1) != 0 ? QueryFlag::RayCast : 0) | ((data[26] & 2) != 0 ? QueryFlag::NearPlaneMode : 0);
    uint32_t gateMask;
    std::memcpy(&gateMask, data + 28, sizeof(gateMask));
    GateStateBits* gates = GateStateBits::Create(BlockGateCount(block));
    if (gates != nullptr)
        for (int32_t g = 0; g < gates->gateCount; ++g)
            runtime.SetGateState(block, gates, uint32_t(g), (gateMask >> (g % 32) & 1u) != 0);

    const CameraDesc camera = VisibilityFixture::LookingCamera(eye, forward);
    CameraCullingInput input = VisibilityFixture::CameraInputFor(camera, block, gates);
    VisibilityContext* context = runtime.CreateContext(block, nullptr, LabelTempShared);
    int64_t sink = 0;
    if (context != nullptr) {
        uint8_t success = runtime.QueryCamera(context, input, flags, splitIndex, splitCount) ? 0 : 1;
        input.resultSuccess = &success;
        input.resultContext = context;
        const void* buffer = runtime.GetOcclusionBuffer(context);

        // Boxes and spheres around the camera, along the view and over everything.
        const float boxes[3][6] = {{eye.x, eye.y, eye.z, 1, 1, 1},
                                   {eye.x + 2 * forward.x, eye.y + 2 * forward.y, eye.z + 2 * forward.z, 0.5f, 0.5f, 0.5f},
                                   {0, 0, 0, 1e30f, 1e30f, 1e30f}};
        const float spheres[3][4] = {{eye.x, eye.y, eye.z, 1},
                                     {eye.x + 2 * forward.x, eye.y + 2 * forward.y, eye.z + 2 * forward.z, 0},
                                     {eye.x - forward.x, eye.y - forward.y, eye.z - forward.z, 3}};
        int32_t boxItems[4] = {0, 1, 2, 1};
        IndexList boxList{boxItems, 4, 4, 0};
        sink += runtime.FilterVisibleBoxes(&boxes[0][0], buffer, boxList);
        uint8_t marks[3] = {0, 0xFF, 0x0F};
        runtime.MarkVisibleSpheres(&spheres[0][0], buffer, 0, 3, marks, 0x10, (data[26] & 4) != 0);
        const int32_t words[3] = {1, 1, 0};
        int32_t sphereIndices[3] = {2, 0, 1};
        SphereCullingJob sphereJob{&input, &spheres[0][0], 3, words, sphereIndices};
        CullingRange sphereRange{0, 3, 1};
        runtime.CullSphereRange(sphereJob, sphereRange);
        sink += sphereRange.count;

        void* light = runtime.CreateLightVolumeQuery();
        if (light != nullptr) {
            const float direction[3] = {forward.z, -1.0f, forward.x};
            const float receivers[6] = {eye.x - 1, eye.y - 3, eye.z - 1, eye.x + 1, eye.y - 2, eye.z + 1};
            sink += runtime.QueryLightVolume(light, context, input, direction, receivers, 1);
            // A caller's output holds its own objects, not the count a block claims: a small
            // block may claim a billion objects that have no data of their own.
            const int32_t claimed = BlockObjectCount(block) > 0 ? BlockObjectCount(block) : 0;
            std::vector<int32_t> output(size_t(std::min(claimed, MaxHarnessLightObjects)) + 4);
            const int32_t jobs = 1 + data[27] % 4;
            LightCullingJob lightJob{&input, static_cast<LightVolumeQuery*>(light), 0, nullptr, output.data()};
            for (int32_t job = 0; job < jobs; ++job)
                sink += runtime.CollectLightObjects(lightJob, CullingRange{0, int32_t(output.size()), jobs}, job);
            lightJob.lightSlot = 1;
            lightJob.slotBoxes = &boxes[0][0];
            sink += runtime.CollectLightObjects(lightJob, CullingRange{0, 3, 1}, 0);
            runtime.DestroyLightVolumeQuery(light);
        }
        runtime.DestroyContext(context, true, LabelTempShared);
    }
    GateStateBits::Free(gates);
    runtime.ReleaseBlock(block);
    return sink == 0x7FFFFFFFFFFFLL ? 1 : 0;
}
