#pragma once
// MaterialSharedData: the copy-on-write block of a material, what a draw reads: the shader the
// sheet was built from, the property sheet, the keyword set, two hashes of the state derived
// from the shader, the flags, the override tags and the per-pass binding cache. It is
// reference counted atomically: render code acquires a block and draws from it while the
// material moves to a private copy for every change, so a block with more than one holder is
// never written. The last release destroys it and frees it under label 21.

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "graphics/materials/material_pass_cache.h"
#include "graphics/shader.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_keyword_set.h"

namespace MaterialBlockFlag {
// The sheet holds the shader's defaults merged with the saved properties.
constexpr uint32_t DefaultsApplied = 1u << 0;
// The two hashes must be computed again before the block is drawn.
constexpr uint32_t StateDirty = 1u << 1;
}  // namespace MaterialBlockFlag

class alignas(16) MaterialSharedData {
public:
    // A new block holding one reference; null when memory runs out.
    static MaterialSharedData* Create();
    // A copy of everything but the pass cache, which starts empty.
    static MaterialSharedData* CreateCopy(const MaterialSharedData& source);
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            Destroy();
    }
    int32_t GetRefCount() const { return refCount.load(std::memory_order_relaxed); }

    bool HasFlag(uint32_t flag) const { return (flags & flag) != 0; }
    void SetFlag(uint32_t flag) { flags |= flag; }
    void ClearFlag(uint32_t flag) { flags &= ~flag; }

    // The tag value of the name index in the override tags, or -1.
    int32_t FindOverrideTag(int32_t nameIndex) const;
    // Inserts or updates (value >= 0) or removes (value < 0) the override of the name index.
    void SetOverrideTag(int32_t nameIndex, int32_t valueIndex);

    // Releases every cached state object and empties the cache, keeping its storage.
    void ClearPassCache();

    Shader* shader = nullptr;  // not owned
    PropertySheet sheet{Label21};
    ShaderKeywordSet keywords;
    uint32_t typedPassHash = 0;
    uint32_t renderStateHash = 0;
    uint32_t flags = 0;
    int32_t ownerMaterialId = 0;
    // (tag-name index, tag-value index), ascending by name index, one pair per name.
    std::vector<std::pair<int32_t, int32_t>> overrideTags;
    MaterialPassCache passCache;
    // The value buffer the binding of the plain pass list reuses.
    ShaderParameterState parameterState;

private:
    MaterialSharedData() = default;
    ~MaterialSharedData();
    // The last release: destroys the block and frees it under label 21.
    void Destroy();
    std::atomic<int32_t> refCount{1};
};
