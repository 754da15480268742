#pragma once
// VisibilityRuntime: the visibility module's implementation of VisibilityInterface
// (core/services/visibility_interface.h), and the module's start and stop. The runtime holds
// no state: every query entry takes a 102400-byte work area under LabelTempShared for the
// length of the call (asking with AllocOptionAllowFailure: without one the entry does
// nothing else), binds the block, the gate states and the debug sink, runs its query and
// frees the area. The threads are the caller's; the runtime schedules nothing.
//
// The gate states of the loaded scenes come through GateStateSource, which the owner of the
// scenes' gate components installs; with none installed BuildGateStates answers null.

#include <cstdint>

#include "core/services/visibility_interface.h"

namespace Visibility {

// The distance scale every camera query of the runtime passes to the traversal.
constexpr float CameraQueryDistanceScale = 1.0f;

// What BuildGateStates needs of the loaded scenes and their gate components. Every slot gets
// user back; the source is read only during BuildGateStates.
struct GateStateSource {
    void* user = nullptr;
    // The visibility data asset's total of static entries; false when there is no asset.
    bool (*GetEntryBase)(void* user, int32_t& base) = nullptr;
    int32_t (*SceneCount)(void* user) = nullptr;
    // For a loaded scene led by a visibility manager whose key the asset knows: the entry's
    // start index and the scene's gate component instance ids (owned by the source). False
    // for any other scene.
    bool (*SceneGates)(void* user, int32_t scene, int32_t& startIndex, const int32_t*& instanceIds,
                       int32_t& instanceCount) = nullptr;
    // Whether a live gate component has this instance id, and its open state (an inactive
    // entity counts as open).
    bool (*FindGate)(void* user, int32_t instanceId, bool& open) = nullptr;
    void (*StoreGateIndex)(void* user, int32_t instanceId, int32_t gateIndex) = nullptr;
};

// Copies the source (null uninstalls it). Main thread, while no BuildGateStates runs.
void SetGateStateSource(const GateStateSource* source);

class VisibilityRuntime final : public VisibilityInterface {
public:
    uint8_t* LoadBlock(const void* bytes, size_t byteCount) override;
    void ReleaseBlock(uint8_t* block) override;
    int32_t GetBlockSize(const uint8_t* block) override;
    int32_t GetObjectCount(const uint8_t* block) override;
    int32_t GetObjectUserId(const uint8_t* block, int32_t index) override;
    void* CreateLightVolumeQuery() override;
    void DestroyLightVolumeQuery(void* query) override;
    void* GetOcclusionBuffer(const VisibilityContext* context) override;
    VisibilityContext* CreateContext(const uint8_t* block, int32_t* objectBuffer, MemoryLabel label) override;
    void DestroyContext(VisibilityContext* context, bool freeObjectBuffer, MemoryLabel label) override;
    void SetGateState(const uint8_t* block, GateStateBits* gates, uint32_t gateIndex, bool open) override;
    GateStateBits* BuildGateStates(const uint8_t* block) override;
    void CullSphereRange(const SphereCullingJob& job, CullingRange& range) override;
    int32_t CollectLightObjects(const LightCullingJob& job, const CullingRange& range, int32_t jobIndex) override;
    void MergeJobResults(VisibilityResultRecord& result, const uint8_t* block, VisibilityContext* const* contexts,
                         int32_t contextCount) override;
    bool QueryCamera(VisibilityContext* context, const CameraCullingInput& input, int32_t flags, int32_t jobIndex,
                     int32_t jobCount) override;
    int32_t QueryLightVolume(void* query, const VisibilityContext* cameraContext, const CameraCullingInput& input,
                             const float lightDirection[3], const float* boxes, int32_t boxCount) override;
    int32_t FilterVisibleBoxes(const float* boxes, const void* buffer, IndexList& list) override;
    void MarkVisibleSpheres(const float* spheres, const void* buffer, int32_t first, int32_t end, uint8_t* flagBytes,
                            uint8_t flagMask, bool clearHidden) override;
};

// The module's start and stop. RegisterStatics is the module's static initialiser, which the
// shell puts in its place (ModuleStaticInitialiser::VisibilityQueries): it puts Initialise on
// the module initialise list and Shutdown on the module shut-down list. Initialise publishes a VisibilityRuntime
// (LabelVisibilityRuntime) in the visibility slot, or null when refused; Shutdown frees it
// and empties the slot.
namespace VisibilityModule {
void RegisterStatics();
void Initialise();
void Shutdown();
}  // namespace VisibilityModule

}  // namespace Visibility
