#pragma once
// Shared words of the navigation runtime: the 64-bit polygon reference, the status word and
// the mesh parameters.
//
// NavPolyRef bit fields from the least significant bit: 0-15 polygon index (or off-mesh link
// record index), 16-19 type (0 polygon, 1 off-mesh link), 20-47 tile slot (0 for off-mesh
// links), 48-63 salt of the slot or record when the reference was made. 0 is no reference.

#include <cstdint>

#include "core/transfer/field_list.h"

using NavPolyRef = uint64_t;
using NavStatus = uint32_t;

constexpr NavStatus NavFailure = 0x80000000u;
constexpr NavStatus NavSuccess = 0x40000000u;
constexpr NavStatus NavInProgress = 0x20000000u;
constexpr NavStatus NavStatusDetailMask = 0x00FFFFFFu;
constexpr NavStatus NavWrongMagic = 0x01u;
constexpr NavStatus NavWrongVersion = 0x02u;
constexpr NavStatus NavOutOfMemory = 0x04u;
constexpr NavStatus NavInvalidParam = 0x08u;
constexpr NavStatus NavBufferTooSmall = 0x10u;
constexpr NavStatus NavOutOfNodes = 0x20u;
constexpr NavStatus NavPartialResult = 0x40u;

constexpr bool NavStatusFailed(NavStatus status) { return (status & NavFailure) != 0; }
constexpr bool NavStatusSucceeded(NavStatus status) { return (status & NavSuccess) != 0; }
constexpr bool NavStatusInProgress(NavStatus status) { return (status & NavInProgress) != 0; }

enum class NavPolyType : uint32_t { Ground = 0, OffMeshLink = 1 };

constexpr uint32_t NavSaltMask = 0xFFFFu;
constexpr uint32_t NavTileSlotLimit = 1u << 28;
constexpr uint32_t NavPolysPerTileLimit = 1u << 16;
constexpr uint32_t NavOffMeshLinkLimit = 1u << 16;

constexpr NavPolyRef NavEncodePolyRef(uint32_t salt, uint32_t tileIndex, uint32_t polyIndex)
{
    return (NavPolyRef(salt & NavSaltMask) << 48) | (NavPolyRef(tileIndex & (NavTileSlotLimit - 1)) << 20) |
           NavPolyRef(polyIndex & 0xFFFFu);
}
constexpr NavPolyRef NavEncodeOffMeshRef(uint32_t salt, uint32_t index)
{
    return (NavPolyRef(salt & NavSaltMask) << 48) | (NavPolyRef(1) << 16) | NavPolyRef(index & 0xFFFFu);
}
constexpr uint32_t NavRefSalt(NavPolyRef ref) { return uint32_t(ref >> 48) & NavSaltMask; }
constexpr uint32_t NavRefTile(NavPolyRef ref) { return uint32_t(ref >> 20) & (NavTileSlotLimit - 1); }
constexpr uint32_t NavRefPoly(NavPolyRef ref) { return uint32_t(ref) & 0xFFFFu; }
constexpr uint32_t NavRefTypeBits(NavPolyRef ref) { return uint32_t(ref >> 16) & 0xFu; }
constexpr bool NavRefIsOffMesh(NavPolyRef ref) { return NavRefTypeBits(ref) == uint32_t(NavPolyType::OffMeshLink); }

// The salt that follows a removal: 16 significant bits, never 0.
constexpr uint32_t NavNextSalt(uint32_t salt)
{
    const uint32_t next = (salt + 1) & NavSaltMask;
    return next == 0 ? 1 : next;
}

// The five parameters of a navigation mesh, the same block as the data asset stores.
struct NavMeshParams {
    float tileSize = 0.0f;     // world size of a tile along x and z
    float agentHeight = 0.0f;  // kept for the owner; the store does not use it
    float agentRadius = 0.0f;  // horizontal snap distance of off-mesh link ends
    float agentClimb = 0.0f;   // vertical snap distance of off-mesh link ends
    float cellSize = 0.0f;     // half of it is the height tolerance of border linking

    // Stored form (the asset's build parameters): the five floats in this order.
    static constexpr const char* TypeName = "NavMeshParams";
    static constexpr uint32_t MinimumStreamSize = 20;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("tileSize", tileSize);
        visitor.Float("agentHeight", agentHeight);
        visitor.Float("agentRadius", agentRadius);
        visitor.Float("agentClimb", agentClimb);
        visitor.Float("cellSize", cellSize);
    }
};
static_assert(sizeof(NavMeshParams) == 20, "five 4-byte floats");

// The areas and flags a path search accepts: a polygon or off-mesh link passes when its flags
// share a bit with includeMask; areaCost is indexed by its area (0..31).
struct NavQueryFilter {
    float areaCost[32];
    uint32_t includeMask = 0xFFFFFFFFu;

    NavQueryFilter()
    {
        for (float& cost : areaCost)
            cost = 1.0f;
    }
    bool Passes(uint32_t flags) const { return (flags & includeMask) != 0; }
};
