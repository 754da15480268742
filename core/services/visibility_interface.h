#pragma once
// VisibilityInterface: what the visibility query runtime offers the renderer, through the
// visibility slot of core/services/module_interface_slots.h. The visibility module's runtime
// derives from it and fills the slot at its initialisation; an empty slot means no
// visibility service (callers then cull by frustum only).
//
// The operations keep no state of their own. Query entries may run at the same time on
// different threads when they write different contexts, ranges or light queries; loading and
// releasing blocks, creating and destroying contexts and changing gates must not overlap the
// queries that use them. Nothing is locked.
//
// Boxes are six floats (centre x, y, z, half-extent x, y, z); spheres four (centre, radius)
// and are tested as their enclosing box.

#include <cstddef>
#include <cstdint>

#include "core/memory/memory_label.h"
#include "core/services/visibility_records.h"

namespace Visibility {

struct LightVolumeQuery;

// A part of a job's index array or output array: first .. first + count - 1, and the split
// value that the light collection passes on as its job count.
struct CullingRange {
    int32_t first = 0;
    int32_t count = 0;
    int32_t split = 1;
};

// The renderer's sphere culling job over the objects that are not in a data block.
struct SphereCullingJob {
    const CameraCullingInput* input = nullptr;  // resultSuccess and resultContext are read
    const float* spheres = nullptr;             // four floats per object
    int32_t sphereCount = 0;
    const int32_t* testWords = nullptr;         // per object: non-zero = filter by reached cells
    int32_t* indices = nullptr;                 // rewritten inside the range
};

// The renderer's light job: the objects that may cast shadows into what the camera saw.
struct LightCullingJob {
    const CameraCullingInput* input = nullptr;
    LightVolumeQuery* lightQuery = nullptr;  // the storage CreateLightVolumeQuery handed out
    int32_t lightSlot = 0;                   // 0 = the block's objects, else slotBoxes
    const float* slotBoxes = nullptr;        // the boxes of a light slot other than 0
    int32_t* output = nullptr;               // indices, written from range.first
};

// The merged result of a camera split into jobs.
struct VisibilityResultRecord {
    int32_t* objects = nullptr;
    int32_t objectCount = 0;
    int32_t objectCapacity = 0;
    VisibilityContext* mainContext = nullptr;
};

}  // namespace Visibility

class VisibilityInterface {
public:
    using CameraCullingInput = Visibility::CameraCullingInput;
    using CullingRange = Visibility::CullingRange;
    using GateStateBits = Visibility::GateStateBits;
    using IndexList = Visibility::IndexList;
    using LightCullingJob = Visibility::LightCullingJob;
    using SphereCullingJob = Visibility::SphereCullingJob;
    using VisibilityContext = Visibility::VisibilityContext;
    using VisibilityResultRecord = Visibility::VisibilityResultRecord;

    virtual ~VisibilityInterface() = default;

    // ---- Blocks ------------------------------------------------------------------------
    // A checked, loaded block or null (with a warning); the block is the runtime's until
    // ReleaseBlock.
    virtual uint8_t* LoadBlock(const void* bytes, size_t byteCount) = 0;
    virtual void ReleaseBlock(uint8_t* block) = 0;
    virtual int32_t GetBlockSize(const uint8_t* block) = 0;
    virtual int32_t GetObjectCount(const uint8_t* block) = 0;
    // -1 when the block remaps its ids or index is not one of its objects.
    virtual int32_t GetObjectUserId(const uint8_t* block, int32_t index) = 0;

    // ---- Records -----------------------------------------------------------------------
    // Storage for one light volume query (LabelTempThread); null when refused.
    virtual void* CreateLightVolumeQuery() = 0;
    virtual void DestroyLightVolumeQuery(void* query) = 0;
    // The allocation behind the context's output buffer.
    virtual void* GetOcclusionBuffer(const VisibilityContext* context) = 0;
    // Lists sized for the block, an output buffer and the context, each under label; a
    // refused list or buffer leaves its slot null, a refused context gives null.
    virtual VisibilityContext* CreateContext(const uint8_t* block, int32_t* objectBuffer, MemoryLabel label) = 0;
    virtual void DestroyContext(VisibilityContext* context, bool freeObjectBuffer, MemoryLabel label) = 0;

    // ---- Gates -------------------------------------------------------------------------
    virtual void SetGateState(const uint8_t* block, GateStateBits* gates, uint32_t gateIndex, bool open) = 0;
    // The gate states of the loaded scenes (LabelVisibilityRuntime), or null.
    virtual GateStateBits* BuildGateStates(const uint8_t* block) = 0;

    // ---- Queries -----------------------------------------------------------------------
    virtual void CullSphereRange(const SphereCullingJob& job, CullingRange& range) = 0;
    virtual int32_t CollectLightObjects(const LightCullingJob& job, const CullingRange& range, int32_t jobIndex) = 0;
    // After each slice of a camera's light culling (render/lighting/light_culling.h), with its
    // job data and slice index, on the slice's worker: the runtime may edit the slice's lists.
    virtual void AfterLightCullingSlice(void* lightCullJob, int32_t slice)
    {
        (void)lightCullJob;
        (void)slice;
    }
    virtual void MergeJobResults(VisibilityResultRecord& result, const uint8_t* block,
                                 VisibilityContext* const* contexts, int32_t contextCount) = 0;
    // True when the camera's result must be dropped (the query did not finish with 0).
    virtual bool QueryCamera(VisibilityContext* context, const CameraCullingInput& input, int32_t flags,
                             int32_t jobIndex, int32_t jobCount) = 0;
    virtual int32_t QueryLightVolume(void* query, const VisibilityContext* cameraContext,
                                     const CameraCullingInput& input, const float lightDirection[3],
                                     const float* boxes, int32_t boxCount) = 0;
    // Keeps, in order, the listed boxes that pass the buffer's test; the kept count.
    virtual int32_t FilterVisibleBoxes(const float* boxes, const void* buffer, IndexList& list) = 0;
    virtual void MarkVisibleSpheres(const float* spheres, const void* buffer, int32_t first, int32_t end,
                                    uint8_t* flagBytes, uint8_t flagMask, bool clearHidden) = 0;
};
