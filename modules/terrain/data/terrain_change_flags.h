#pragma once
// What changed in a terrain data asset: the mask the asset sends the terrains that use it.

#include <cstdint>

namespace TerrainChangeFlags {
constexpr uint32_t HeightsChanged = 1;
constexpr uint32_t TreesChanged = 2;
constexpr uint32_t DelayedHeightsChanged = 4;
constexpr uint32_t AllChanged = 8;
constexpr uint32_t DetailsChanged = 16;
constexpr uint32_t AssetReleasing = 256;
}  // namespace TerrainChangeFlags

// The asset that holds a heightmap, splat maps, detail and tree databases: it hears their
// changes and names the context of their reports.
class TerrainDataOwner {
public:
    virtual void NotifyUsers(uint32_t changeMask) = 0;
    // One tree instance was replaced.
    virtual void NotifyTreeInstanceChanged(int32_t instanceIndex) = 0;
    // The instance id that the held maps' and databases' reports carry as context.
    virtual int32_t OwnerInstanceId() const = 0;
    // The asset's name, for the reports that name it.
    virtual const char* OwnerName() const = 0;

protected:
    ~TerrainDataOwner() = default;
};
