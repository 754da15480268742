// Fuzz target of the visibility data block reader: LoadVisibilityBlockFromMemory with its load
// check, then every accessor a traversal uses over every tile of a block that loaded.
//
// The first input byte chooses the byte order: 0 uses the rest as given, anything else swaps
// every word of it first. A block with status 0 is bound to a work area (whose free arena is
// poisoned under AddressSanitizer) and each tile is visited: its record, every leaf code, the
// cell at each cell's centre, every cell's portals through the gate and sphere tests, and
// every cell's dequantised box.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_log_capture.h"
#include "fuzz/visibility_cell_lookup.h"
#include "modules/visibility/tile_data.h"
#include "modules/visibility/visibility_block.h"
#include "modules/visibility/work_area.h"

namespace {

using namespace Visibility;

void VisitTile(const QueryScope& scope, const TileView& tile)
{
    const uint8_t* record = tile.record;
    const uint32_t treeNodes = ReadWord(record, TileField::CellTreeSize) >> 5;
    const uint32_t cells = TileData::CellCount(record);
    int64_t sink = 0;
    for (uint32_t leaf = 0; leaf < (treeNodes + 1) / 2; ++leaf)
        sink += TileData::ReadCode(record, leaf);
    const WorldBox tileBox = TileBox(record);
    for (uint32_t cell = 0; cell < cells; ++cell) {
        const WorldBox box = DequantiseBox(TileData::CellRecord(record, cell) + 24, tileBox);
        const Vector3f centre((box.minimum.x + box.maximum.x) * 0.5f, (box.minimum.y + box.maximum.y) * 0.5f,
                              (box.minimum.z + box.maximum.z) * 0.5f);
        if (treeNodes != 0)
            sink += TileData::LocateCell(record, CellTreeLeafForPoint(record, centre), centre);
        sink += TileData::ReadRecord36(record, cell);
        const RecordRange portals = CellPortals(tile, cell);
        for (uint32_t p = 0; p < portals.count; ++p) {
            const uint8_t* portal = portals.records + uint64_t{p} * PortalRecordSize;
            float nearDistance = 1.0e30f;
            float farDistance = 1.0e30f;
            sink += PortalGatesOpen(scope, tile, portal) ? 1 : 0;
            sink += SphereVsPortal(portal, tile, centre, 1.5f, &nearDistance, &farDistance) ? 1 : 0;
        }
    }
    if (sink == 0x7FFFFFFFFFFFLL)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    if (size < 1)
        return 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (data[0] != 0)
        SwapWords32(bytes.data(), bytes.size());
    uint8_t* block = LoadVisibilityBlockFromMemory(bytes.data(), bytes.size(), nullptr);
    if (block == nullptr || GetBlockStatus(block) != BlockStatus::Ok) {
        ReleaseVisibilityBlock(block, nullptr);
        return 0;
    }
    std::unique_ptr<uint8_t[]> memory(new uint8_t[WorkAreaSize]);
    WorkArea* area = WorkArea::Init(memory.get(), block);
    GateStateBits* gates = GateStateBits::Create(BlockGateCount(block));
    if (gates != nullptr && gates->gateCount > 0)
        gates->bits.Set(0, false);
    WorkArea::SetGateBits(area, gates);
    QueryScope scope;
    scope.Init(area, 0);
    const uint32_t nodes = BlockTileTreeNodeCount(block);
    for (uint32_t node = 0; node < nodes; ++node) {
        const TileView tile = area->view.TileRecord(static_cast<int32_t>(node));
        if (tile.missing == 0)
            VisitTile(scope, tile);
    }
    scope.Release();
    GateStateBits::Free(gates);
    ReleaseVisibilityBlock(block, nullptr);
    return 0;
}
