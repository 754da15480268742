// The load check of a version-18 block. The block comes from outside: its size word, counts
// and offsets decide where every traversal reads, so each is compared with the block's size
// once here, in 64-bit arithmetic, and a block that fails is never handed out.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/memory/memory_manager.h"
#include "modules/visibility/tile_tree_index.h"
#include "modules/visibility/visibility_block.h"

namespace Visibility {

namespace {

// BSP child indices have 16 bits: no walk can name more distinct nodes.
constexpr uint32_t BspNodeLimit = 65536;
// Faces x 16 x 16 grid cells of a direction bit set, per object.
constexpr uint64_t DirectionBitsPerObject = 6 * 256;

// The portal records [first, end) of a tile's portal table that one cell names.
struct PortalRange {
    uint64_t first;
    uint64_t end;
};

class BlockCheck {
public:
    BlockCheck(const uint8_t* checkedBlock, uint64_t byteCount) : block(checkedBlock), size(byteCount) {}
    ~BlockCheck()
    {
        MemFree(bspScratch, LabelTempThread);
        MemFree(checkedTiles, LabelTempThread);
        MemFree(portalRanges, LabelTempThread);
    }

    bool Run();

private:
    const uint8_t* block;
    uint64_t size;
    uint32_t nodeCount = 0;
    uint32_t tileIdCount = 0;
    int64_t objectCount = 0;
    int64_t gateCount = 0;
    int64_t cellCount = 0;
    uint64_t tileOffsets = 0;
    TreeDescription tileTree;
    // BSP walk scratch: a visited bit per node index, then the indices visited in the current
    // tile in the order they were found (the walk's work list, and what clearing resets).
    uint32_t* bspScratch = nullptr;
    uint32_t bspVisited = 0;
    // A bit per word offset of the block: the tile records already checked. Several tile tree
    // nodes may name one record; its check does not depend on the node.
    uint32_t* checkedTiles = nullptr;
    // A tile's cells' portal ranges {first, end}, sorted and merged so that every portal record
    // is checked once, however many cells name it.
    PortalRange* portalRanges = nullptr;

    bool Inside(uint64_t offset, uint64_t bytes) const { return offset <= size && bytes <= size - offset; }
    // A table of count entries at an absolute offset; offset 0 (absent) passes.
    bool Table(uint64_t offset, uint64_t count, uint64_t entrySize) const
    {
        if (offset == 0)
            return true;
        return offset % 4 == 0 && Inside(offset, count * entrySize);
    }
    // The table named by a record's offset field, as an absolute offset (0 when absent).
    uint64_t FieldTable(uint64_t recordOffset, uint32_t field) const
    {
        const uint32_t offset = ReadWord(block, recordOffset + field);
        return offset == 0 ? 0 : recordOffset + offset;
    }
    uint32_t Word(uint64_t offset) const { return ReadWord(block, offset); }
    bool FiniteFloats(uint64_t offset, uint64_t count) const
    {
        for (uint64_t i = 0; i < count; ++i)
            if (!std::isfinite(ReadFloat(block, offset + 4 * i)))
                return false;
        return true;
    }
    // Reads width bits (up to 32) at bit position of a packed stream of words.
    uint32_t Bits(uint64_t streamOffset, uint64_t bit, uint32_t width) const
    {
        if (width == 0)
            return 0;
        const uint64_t word = bit / 32;
        const uint32_t shift = static_cast<uint32_t>(bit % 32);
        uint64_t value = Word(streamOffset + word * 4) >> shift;
        if (shift + width > 32)
            value |= uint64_t{Word(streamOffset + (word + 1) * 4)} << (32 - shift);
        return static_cast<uint32_t>(value & ((uint64_t{1} << width) - 1));
    }

    bool Tree(uint64_t codesOffset, uint32_t count, uint64_t storedSplits, TreeDescription& tree) const;
    bool Tile(uint64_t tileOffset);
    bool Bsp(uint64_t nodes, uint64_t planes, uint32_t root);
    // Forgets the nodes the current tile's walks visited.
    void ClearBspVisits();
    bool TileOnce(uint64_t tileOffset);
    bool CellPortals(uint64_t cellTable, uint32_t cells, uint64_t portals);
    bool Runs(uint64_t stream, uint32_t runCount, uint32_t startBits, uint32_t lengthBits, int64_t limit) const;
    bool Portal(uint64_t portal) const;
    bool DistanceRecords(uint64_t tileOffset) const;
    bool PathCode(uint32_t tileId) const;
};

bool BlockCheck::Tree(uint64_t codesOffset, uint32_t count, uint64_t storedSplits, TreeDescription& tree) const
{
    if (count == 0)
        return true;
    const RankDirectoryLayout layout = RankDirectoryLayoutFor(count);
    if (codesOffset == 0 || codesOffset % 4 != 0 || !Inside(codesOffset, layout.totalWords * 4))
        return false;
    tree.codes = block + codesOffset;
    tree.nodeCount = count;
    uint64_t inner = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (i % 16 == 0 && i != 0 && TileTreeIndex::RankBefore(tree, i) != inner)
            return false;
        if (TreeCode(tree, i) != TreeLeafCode)
            ++inner;
    }
    if (count % 16 == 0 && TileTreeIndex::RankBefore(tree, count) != inner)
        return false;
    return 2 * inner + 1 == count && storedSplits <= count;
}

bool BlockCheck::Bsp(uint64_t nodes, uint64_t planes, uint32_t root)
{
    if (nodes == 0 || planes == 0 || nodes % 4 != 0 || planes % 4 != 0)
        return false;
    if (bspScratch == nullptr) {
        bspScratch = static_cast<uint32_t*>(MemAlloc(BspNodeLimit / 8 + BspNodeLimit * 4, 16, LabelTempThread,
                                                     AllocOptionAllowFailure));
        if (bspScratch == nullptr)
            return false;
        std::memset(bspScratch, 0, BspNodeLimit / 8);
    }
    uint32_t* visited = bspScratch;
    uint32_t* found = bspScratch + BspNodeLimit / 32;
    auto visit = [&](uint32_t index) {
        if ((visited[index / 32] >> (index % 32)) & 1u)
            return;
        visited[index / 32] |= 1u << (index % 32);
        found[bspVisited++] = index;
    };
    // A root above the 16-bit range is checked alone; its children are 16-bit indices.
    auto checkNode = [&](uint32_t index) {
        if (!Inside(nodes + uint64_t{index} * BspNodeSize, BspNodeSize))
            return false;
        const uint32_t word0 = Word(nodes + uint64_t{index} * BspNodeSize);
        const uint32_t word1 = Word(nodes + uint64_t{index} * BspNodeSize + 4);
        if (!Inside(planes + uint64_t{word0 & 0x3FFFFFFFu} * BspPlaneSize, BspPlaneSize))
            return false;
        if ((word0 & (1u << 30)) == 0)
            visit(word1 & 0xFFFFu);
        if ((word0 & (1u << 31)) == 0)
            visit(word1 >> 16);
        return true;
    };
    // Nodes visited by an earlier walk of this tile were checked then.
    uint32_t next = bspVisited;
    if (root < BspNodeLimit)
        visit(root);
    else if (!checkNode(root))
        return false;
    // Every index is listed at most once per tile, so the list never holds more than
    // BspNodeLimit.
    while (next < bspVisited)
        if (!checkNode(found[next++]))
            return false;
    return true;
}

void BlockCheck::ClearBspVisits()
{
    for (uint32_t i = 0; i < bspVisited; ++i) {
        const uint32_t index = bspScratch[BspNodeLimit / 32 + i];
        bspScratch[index / 32] &= ~(1u << (index % 32));
    }
    bspVisited = 0;
}

bool BlockCheck::Runs(uint64_t stream, uint32_t runCount, uint32_t startBits, uint32_t lengthBits,
                      int64_t limit) const
{
    if (runCount == 0)
        return true;
    const uint64_t runBits = uint64_t{startBits} + lengthBits;
    const uint64_t words = (runBits * runCount + 31) / 32;
    if (stream == 0 || stream % 4 != 0 || !Inside(stream, words * 4))
        return false;
    // Without length bits every run is empty, whatever its start: nothing to read, however
    // large the count (the walk would otherwise cost the count, not the block's size).
    if (lengthBits == 0)
        return true;
    for (uint64_t run = 0; run < runCount; ++run) {
        const uint64_t start = Bits(stream, run * runBits, startBits);
        const uint64_t length = Bits(stream, run * runBits + startBits, lengthBits);
        if (length != 0 && start + length > static_cast<uint64_t>(limit))
            return false;
    }
    return true;
}

bool BlockCheck::Portal(uint64_t portal) const
{
    const uint32_t word0 = Word(portal);
    const uint32_t word2 = Word(portal + 8);
    const uint32_t word3 = Word(portal + 12);
    if ((word0 >> PortalBits::AxisShift) > 2)
        return false;
    if ((word0 & PortalBits::Outside) == 0) {
        const uint32_t target = word0 & PortalBits::TargetTileMask;
        if (target >= tileIdCount || target >= nodeCount || tileOffsets == 0)
            return false;
        const uint32_t targetTile = Word(tileOffsets + uint64_t{target} * 4);
        // The target's own record is checked in full in its turn; here only its count is read.
        if (targetTile == 0 || targetTile % 4 != 0 || !Inside(targetTile, TileField::RecordSize))
            return false;
        const uint32_t targetCells = Word(targetTile + TileField::CellCount) & 0xFFFFu;
        if ((Word(portal + 4) >> 16) >= targetCells)
            return false;
    }
    if ((word0 & PortalBits::Gated) != 0) {
        const uint32_t gates = word2 & 0xFFFu;
        const uint64_t firstGate = word2 >> 12;
        if (gates != 0) {
            const uint64_t table = FieldTable(0, BlockField::GateIndexTable);
            if (table == 0 || table % 4 != 0 || !Inside(table + firstGate * 4, uint64_t{gates} * 4))
                return false;
            for (uint32_t k = 0; k < gates; ++k) {
                const int32_t gate = ReadInt(block, table + (firstGate + k) * 4);
                if (gate >= gateCount)
                    return false;
            }
        }
        const uint64_t units = word3 & 0xFFFu;
        const uint64_t firstUnit = word3 >> 12;
        const uint64_t boxTable = FieldTable(0, BlockField::BoxTable);
        if (boxTable == 0 || boxTable % 4 != 0 ||
            !Inside(boxTable + firstUnit * BoxTableUnitSize, (units < 3 ? 3 : units) * BoxTableUnitSize))
            return false;
    }
    return true;
}

bool BlockCheck::DistanceRecords(uint64_t tileOffset) const
{
    const uint64_t records = FieldTable(tileOffset, TileField::DistanceRecords);
    if (records == 0)
        return true;
    const uint64_t samples = FieldTable(tileOffset, TileField::DistanceSamples);
    const uint64_t palette = FieldTable(tileOffset, TileField::DistancePalette);
    if (!Table(records, static_cast<uint64_t>(objectCount), DistanceRecordSize) || samples == 0 ||
        palette == 0 || samples % 4 != 0 || palette % 4 != 0)
        return false;
    const int64_t stride = ReadInt(block, tileOffset + TileField::DistanceRowStride);
    for (int64_t object = 0; object < objectCount; ++object) {
        const uint64_t record = records + static_cast<uint64_t>(object) * DistanceRecordSize;
        for (uint32_t face = 0; face < 6; ++face) {
            const int64_t nibbleOffset = ReadInt(block, record + face * 8);
            const int64_t paletteBase = ReadInt(block, record + face * 8 + 4);
            // The grid's samples lie between (0, 0) and (15, 15): index (u + 16 v) x stride.
            const int64_t spread = 255 * stride;
            const int64_t lowest = nibbleOffset + (spread < 0 ? spread : 0);
            const int64_t highest = nibbleOffset + (spread > 0 ? spread : 0);
            if (lowest < 0 || !Inside(samples, static_cast<uint64_t>(highest / 8 + 1) * 4))
                return false;
            if (paletteBase < 0 || !Inside(palette, (static_cast<uint64_t>(paletteBase) + 16 + 1) / 2 * 4))
                return false;
        }
    }
    return true;
}

bool BlockCheck::Tile(uint64_t tile)
{
    if (tile % 4 != 0 || !Inside(tile, TileField::RecordSize))
        return false;
    if (!FiniteFloats(tile + TileField::BoxMinimum, 6) || !FiniteFloats(tile + TileField::PortalExpansion, 1))
        return false;
    const uint32_t countWord = Word(tile + TileField::CellCount);
    const uint32_t cells = countWord & 0xFFFFu;
    if (cells > MaxTileCells)
        return false;
    const uint64_t cellTable = FieldTable(tile, TileField::Cells);
    if (cells != 0 && (cellTable == 0 || !Table(cellTable, cells, CellRecordSize)))
        return false;

    // Cell tree, its split values and its leaf codes.
    const uint32_t treeWord = Word(tile + TileField::CellTreeSize);
    const uint32_t treeNodes = treeWord >> 5;
    const uint32_t codeWidth = treeWord & 31u;
    const uint32_t storedSplits = Word(tile + TileField::StoredSplitCount);
    TreeDescription cellTree;
    if (!Tree(FieldTable(tile, TileField::CellTreeCodes), treeNodes, storedSplits, cellTree))
        return false;
    const uint64_t splitValues = FieldTable(tile, TileField::CellTreeSplitValues);
    if (splitValues != 0 && (!Table(splitValues, storedSplits, 4) || !FiniteFloats(splitValues, storedSplits)))
        return false;
    const uint64_t leafCodes = FieldTable(tile, TileField::LeafCodes);
    if (leafCodes != 0 && codeWidth != 0 && treeNodes != 0) {
        const uint64_t leaves = (uint64_t{treeNodes} + 1) / 2;
        if (!Table(leafCodes, (leaves * codeWidth + 31) / 32, 4))
            return false;
        if (bspScratch != nullptr)
            ClearBspVisits();
        const uint32_t allSet = (codeWidth == 32) ? 0xFFFFFFFFu : (1u << codeWidth) - 1u;
        const uint32_t rootFlag = 1u << (codeWidth - 1);
        for (uint64_t leaf = 0; leaf < leaves; ++leaf) {
            const uint32_t code = Bits(leafCodes, leaf * codeWidth, codeWidth);
            if ((code & rootFlag) == 0) {
                if (code >= cells)
                    return false;
            } else if (code != allSet &&
                       !Bsp(FieldTable(tile, TileField::BspNodes), FieldTable(tile, TileField::BspPlanes),
                            code & ~rootFlag)) {
                return false;
            }
        }
    }

    // Runs: widths, streams, values.
    const uint32_t widths = Word(tile + TileField::RunWidths);
    const uint32_t objectStart = widths & 31u;
    const uint32_t objectLength = (widths >> 5) & 31u;
    const uint32_t cellStart = (widths >> 10) & 31u;
    const uint32_t cellLength = (widths >> 15) & 31u;
    const uint32_t objectRuns = Word(tile + TileField::ObjectRunCount);
    const uint32_t cellRuns = Word(tile + TileField::CellRunCount);
    if (!Runs(FieldTable(tile, TileField::ObjectRuns), objectRuns, objectStart, objectLength, objectCount) ||
        !Runs(FieldTable(tile, TileField::CellRuns), cellRuns, cellStart, cellLength, cellCount))
        return false;

    for (uint32_t cell = 0; cell < cells; ++cell) {
        const uint64_t record = cellTable + uint64_t{cell} * CellRecordSize;
        if (uint64_t{Word(record + 8)} + Word(record + 12) > objectRuns)
            return false;
        const uint32_t visibleRuns = Word(record + 20);
        if (visibleRuns == 0 ? Word(record + 16) >= static_cast<uint64_t>(cellCount)
                             : uint64_t{Word(record + 16)} + visibleRuns > cellRuns)
            return false;
    }
    if (!CellPortals(cellTable, cells, FieldTable(tile, TileField::Portals)))
        return false;

    const uint32_t flags = Word(BlockField::Flags);
    if ((flags & BlockFlagDistanceTables) != 0 && !DistanceRecords(tile))
        return false;
    if ((flags & BlockFlagDirectionBits) != 0) {
        const uint64_t bits = DirectionBitsPerObject * static_cast<uint64_t>(objectCount);
        if (!Table(FieldTable(tile, TileField::DirectionBits), (bits + 31) / 32, 4))
            return false;
    }
    return true;
}

bool BlockCheck::CellPortals(uint64_t cellTable, uint32_t cells, uint64_t portals)
{
    if (cells == 0)
        return true;
    if (portalRanges == nullptr) {
        portalRanges = static_cast<PortalRange*>(
            MemAlloc(MaxTileCells * sizeof(PortalRange), 16, LabelTempThread, AllocOptionAllowFailure));
        if (portalRanges == nullptr)
            return false;
    }
    uint32_t rangeCount = 0;
    for (uint32_t cell = 0; cell < cells; ++cell) {
        const uint64_t record = cellTable + uint64_t{cell} * CellRecordSize;
        const uint64_t firstPortal = Word(record);
        const uint64_t portalCount = Word(record + 4);
        if (portalCount == 0)
            continue;
        if (portals == 0 || portals % 4 != 0 ||
            !Inside(portals + firstPortal * PortalRecordSize, portalCount * PortalRecordSize))
            return false;
        portalRanges[rangeCount++] = {firstPortal, firstPortal + portalCount};
    }
    std::sort(portalRanges, portalRanges + rangeCount,
              [](const PortalRange& a, const PortalRange& b) { return a.first < b.first; });
    uint64_t checkedEnd = 0;
    for (uint32_t r = 0; r < rangeCount; ++r) {
        for (uint64_t p = std::max(portalRanges[r].first, checkedEnd); p < portalRanges[r].end; ++p)
            if (!Portal(portals + p * PortalRecordSize))
                return false;
        checkedEnd = std::max(checkedEnd, portalRanges[r].end);
    }
    return true;
}

bool BlockCheck::TileOnce(uint64_t tile)
{
    if (tile % 4 != 0 || tile >= size)
        return Tile(tile);
    if (checkedTiles == nullptr) {
        const uint64_t words = (size / 4 + 31) / 32;
        checkedTiles = static_cast<uint32_t*>(MemAlloc(words * 4, 16, LabelTempThread, AllocOptionAllowFailure));
        if (checkedTiles == nullptr)
            return false;
        std::memset(checkedTiles, 0, words * 4);
    }
    const uint64_t word = tile / 4;
    uint32_t& bits = checkedTiles[word / 32];
    const uint32_t bit = 1u << (word % 32);
    if ((bits & bit) != 0)
        return true;
    if (!Tile(tile))
        return false;
    bits |= bit;
    return true;
}

bool BlockCheck::PathCode(uint32_t tileId) const
{
    const uint32_t width = Word(BlockField::PathCodeWidth);
    const uint64_t codes = FieldTable(0, BlockField::PathCodes);
    if (width != 0 && codes == 0)
        return false;
    uint32_t position = 0;
    bool started = false;
    for (uint32_t i = 0; i < width; ++i) {
        const uint32_t bit = Bits(codes, uint64_t{tileId} * width + i, 1);
        if (started) {
            if (TreeCode(tileTree, position) == TreeLeafCode)
                return false;
            const uint32_t k = TileTreeIndex::ChildBase(tileTree, position);
            position = bit != 0 ? 2 * k - 1 : 2 * k;
        }
        started = started || bit != 0;
    }
    return position == tileId;
}

bool BlockCheck::Run()
{
    if (size < BlockMinimumSize)
        return false;
    if (!FiniteFloats(BlockField::BoundsMinimum, 6))
        return false;
    nodeCount = Word(BlockField::TileTreeSize) >> 5;
    tileIdCount = Word(BlockField::TileIdCount);
    objectCount = ReadInt(block, BlockField::ObjectCount);
    gateCount = ReadInt(block, BlockField::GateCount);
    cellCount = ReadInt(block, BlockField::CellCount);
    if (objectCount < 0 || gateCount < 0 || cellCount < 0)
        return false;
    // Every cell of the block is a record in one tile's cell table, so the count is bounded by
    // the block's size: a larger count would make each context reserve a cell list and the
    // queries bitsets for cells that do not exist.
    if (static_cast<uint64_t>(cellCount) * CellRecordSize > size)
        return false;

    if (!Tree(FieldTable(0, BlockField::TileTreeCodes), nodeCount, nodeCount, tileTree))
        return false;
    const uint64_t splitValues = FieldTable(0, BlockField::TileTreeSplitValues);
    tileOffsets = FieldTable(0, BlockField::TileOffsets);
    if (!Table(splitValues, nodeCount, 4) || (splitValues != 0 && !FiniteFloats(splitValues, nodeCount)) ||
        !Table(tileOffsets, nodeCount, 4) || !Table(FieldTable(0, BlockField::TileDistances), nodeCount, 4))
        return false;

    const uint64_t objects = static_cast<uint64_t>(objectCount);
    // Every object has its box in the block, so the count is bounded by the block's size: a
    // count without boxes would make each context reserve memory for objects that do not exist.
    if (objects != 0 && FieldTable(0, BlockField::ObjectBoxes) == 0)
        return false;
    // Likewise every gate has its user id: without the table a count would size the gate-state
    // bits, and every walk over the gates, by gates that do not exist.
    if (gateCount != 0 && FieldTable(0, BlockField::GateUserIds) == 0)
        return false;
    if (!Table(FieldTable(0, BlockField::ObjectBoxes), objects, ObjectBoxSize) ||
        !Table(FieldTable(0, BlockField::ObjectRanges), objects, ObjectRangeSize) ||
        !Table(FieldTable(0, BlockField::ObjectUserIds), objects, 4) ||
        !Table(FieldTable(0, BlockField::GateUserIds), static_cast<uint64_t>(gateCount), 4))
        return false;

    const uint32_t pathWidth = Word(BlockField::PathCodeWidth);
    if (pathWidth > 32)
        return false;
    const uint64_t pathBits = uint64_t{tileIdCount} * pathWidth;
    const uint64_t pathCodes = FieldTable(0, BlockField::PathCodes);
    if ((pathBits != 0 && pathCodes == 0) || !Table(pathCodes, (pathBits + 31) / 32, 4))
        return false;
    const uint64_t ranges = FieldTable(0, BlockField::TileRangeTable);
    if (ranges != 0) {
        if (!Table(ranges, uint64_t{tileIdCount} + 1, 4))
            return false;
        uint32_t previous = 0;
        for (uint64_t t = 0; t <= tileIdCount; ++t) {
            const uint32_t entry = Word(ranges + t * 4);
            if (entry < previous)
                return false;
            previous = entry;
        }
        if (previous != static_cast<uint64_t>(cellCount))
            return false;
    }

    if (tileOffsets == 0)
        return true;
    for (uint32_t node = 0; node < nodeCount; ++node) {
        const uint32_t tile = Word(tileOffsets + uint64_t{node} * 4);
        if (tile == 0)
            continue;
        if (!TileOnce(tile))
            return false;
        if (node < tileIdCount && !PathCode(node))
            return false;
    }
    return true;
}

}  // namespace

bool CheckVisibilityBlock(const uint8_t* block, size_t byteCount)
{
    if (block == nullptr)
        return false;
    BlockCheck check(block, byteCount);
    return check.Run();
}

}  // namespace Visibility
