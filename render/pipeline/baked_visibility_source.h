#pragma once
// What the renderer scene reads of the baked visibility data of the loaded scenes: the block
// handle of the data (loaded by the visibility runtime), the data's per-scene records (each a
// 16-byte scene key and the range of the id table it fills), and, for every loaded scene
// whose visibility manager uses the same data, its key and its static renderers' instance ids
// in baked order, and the numbering of their portals. The visibility manager of the scenes
// installs it; null leaves the scene unbound. Main thread.

#include <cstdint>
#include <vector>

struct BakedSceneKey {
    uint8_t bytes[16] = {};
    bool operator==(const BakedSceneKey&) const = default;
};

struct BakedSceneRecord {
    BakedSceneKey key;
    int32_t firstIndex = 0;
    int32_t count = 0;
};

struct LoadedBakedScene {
    BakedSceneKey key;
    std::vector<int32_t> staticRendererIds;
};

class BakedVisibilitySource {
public:
    virtual ~BakedVisibilitySource() = default;
    // Null when no data resolves.
    virtual const uint8_t* GetBlockHandle() = 0;
    virtual std::vector<BakedSceneRecord> GetSceneRecords() = 0;
    virtual std::vector<LoadedBakedScene> GetLoadedScenes() = 0;
    // After the gate states of the bound block exist: each portal of the placed scenes gets its
    // gate index and sends its open state (the scene takes every index back when it drops its
    // baked state).
    virtual void AssignPortalIndices() {}
};

BakedVisibilitySource* GetBakedVisibilitySource();
void SetBakedVisibilitySource(BakedVisibilitySource* source);
