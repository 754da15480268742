#pragma once
// A visibility runtime fake for the renderer scene: a block of a fixed static renderer count
// whose k-th renderer has a given id table index (-1 as a block that remaps its ids answers),
// query contexts it counts, portal states of a fixed portal count and the portal changes it
// records. Every other operation does nothing.

#include <vector>

#include "core/services/visibility_interface.h"

class FakeVisibilityRuntime : public VisibilityInterface {
public:
    uint8_t* LoadBlock(const void*, size_t) override { return nullptr; }
    void ReleaseBlock(uint8_t*) override {}
    int32_t GetBlockSize(const uint8_t*) override { return 0; }
    int32_t GetObjectCount(const uint8_t*) override { return int32_t(tableIndices.size()); }
    int32_t GetObjectUserId(const uint8_t*, int32_t index) override
    {
        return index >= 0 && size_t(index) < tableIndices.size() ? tableIndices[size_t(index)] : -1;
    }
    void* CreateLightVolumeQuery() override { return nullptr; }
    void DestroyLightVolumeQuery(void*) override {}
    void* GetOcclusionBuffer(const VisibilityContext*) override { return nullptr; }
    VisibilityContext* CreateContext(const uint8_t*, int32_t*, MemoryLabel) override
    {
        ++liveContexts;
        return &context;
    }
    void DestroyContext(VisibilityContext*, bool, MemoryLabel) override { --liveContexts; }
    void SetGateState(const uint8_t*, GateStateBits* gates, uint32_t gate, bool open) override
    {
        portalChanges.push_back({gates, gate, open});
    }
    GateStateBits* BuildGateStates(const uint8_t*) override
    {
        return portalCount > 0 ? GateStateBits::Create(portalCount) : nullptr;
    }
    void CullSphereRange(const SphereCullingJob&, CullingRange&) override {}
    int32_t CollectLightObjects(const LightCullingJob&, const CullingRange&, int32_t) override { return 0; }
    void MergeJobResults(VisibilityResultRecord&, const uint8_t*, VisibilityContext* const*, int32_t) override {}
    bool QueryCamera(VisibilityContext*, const CameraCullingInput&, int32_t, int32_t, int32_t) override
    {
        return false;
    }
    int32_t QueryLightVolume(void*, const VisibilityContext*, const CameraCullingInput&, const float[3], const float*,
                             int32_t) override
    {
        return 0;
    }
    int32_t FilterVisibleBoxes(const float*, const void*, IndexList&) override { return 0; }
    void MarkVisibleSpheres(const float*, const void*, int32_t, int32_t, uint8_t*, uint8_t, bool) override {}

    struct PortalChange {
        GateStateBits* gates;
        uint32_t portal;
        bool open;
    };

    std::vector<int32_t> tableIndices;
    int32_t portalCount = 0;
    std::vector<PortalChange> portalChanges;
    int32_t liveContexts = 0;
    VisibilityContext context{};
};
