/*
 * Decodes the packed tile data: cells, portals, boxes and the trees that lead to them. DataView
 * finds a tile's record in the block, and the TileData functions read leaf codes and walk the BSP
 * down to a cell. The portal functions answer whether a portal is open and whether a sphere
 * touches it, with rectangles stored as 16-bit fractions of the tile box. TileWalker steps through
 * the tile tree or a tile's cell tree with a stack of frames; one of its Init functions must
 * succeed before ExpandFrame or NodeForTile is used.
 */
#include "modules/visibility/tile_data.h"

#include <cmath>
#include <cstring>

#include "core/base/bit_words.h"
#include "modules/visibility/geometry_primitives.h"

namespace Visibility {

namespace {

// BSP child indices have 16 bits: a descent that takes more steps than there are nameable
// nodes is following a cycle.
constexpr uint32_t BspStepLimit = 65536;

// An axis above 2 reads z, so callers reduce it to 0 .. 2 first.
float Axis(const Vector3f& v, uint32_t axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

void SetAxis(Vector3f& v, uint32_t axis, float value)
{
    if (axis == 0)
        v.x = value;
    else if (axis == 1)
        v.y = value;
    else
        v.z = value;
}

Vector3f ReadVector(const uint8_t* base, uint64_t offset)
{
    return Vector3f(ReadFloat(base, offset), ReadFloat(base, offset + 4), ReadFloat(base, offset + 8));
}

// Blends the two ends by the stored fraction, in double: a fraction of 0.25 between 10 and 30
// gives 7.5 + 7.5 = 15. A stored 0 gives the minimum exactly.
double Dequantise(uint32_t quantised, float minimum, float maximum)
{
    const double f = quantised * QuantisationStep;
    return (1.0 - f) * minimum + f * maximum;
}

float DistanceSquared(const Vector3f& a, const Vector3f& b)
{
    // The differences are taken in double, so nearby points far from the origin lose no precision
    // before the final rounding to float.
    const double x = double(a.x) - b.x, y = double(a.y) - b.y, z = double(a.z) - b.z;
    return static_cast<float>(x * x + y * y + z * z);
}

void TreeFromTile(TreeDescription& tree, const uint8_t* tile)
{
    // The size word packs the node count above five bits of leaf code width, which ReadCode uses:
    // 485 means 485 >> 5 = 15 nodes and a width of 485 & 31 = 5.
    tree.nodeCount = ReadWord(tile, TileField::CellTreeSize) >> 5;
    tree.codes = TableAt(tile, TileField::CellTreeCodes);
    tree.splitValues = TableAt(tile, TileField::CellTreeSplitValues);
    tree.storedSplitCount = ReadWord(tile, TileField::StoredSplitCount);
}

// Takes the walker's two arrays from the scope and resets its state. The tree must be filled in
// first, because openTiles has one bit per tree node. On failure nothing stays allocated.
bool ReserveWalker(TileWalker& walker, QueryScope& scope, int32_t capacity)
{
    walker.depth = 0;
    walker.pathCount = 0;
    walker.cachedTile = -1;
    walker.cachedNode = 0;
    walker.compactCount = 1;
    walker.openTiles = static_cast<uint32_t*>(scope.AllocSized(size_t{WordsForBits(walker.tree.nodeCount)} * 4));
    if (walker.openTiles == nullptr)
        return false;
    std::memset(walker.openTiles, 0, size_t{WordsForBits(walker.tree.nodeCount)} * 4);
    // At least one entry, since entry 0 is written below. That entry is reserved: index 0 is what
    // NodeForTile returns for no node, and the root is node 1.
    const int32_t entries = capacity < 1 ? 1 : capacity;
    walker.compact = static_cast<uint16_t*>(scope.AllocSized(size_t(entries) * sizeof(uint16_t)));
    if (walker.compact == nullptr) {
        scope.ReleaseSized(walker.openTiles);
        walker.openTiles = nullptr;
        return false;
    }
    walker.compactCapacity = entries;
    walker.compact[0] = 0;
    return true;
}

}  // namespace

// ======== DataView ========

TileView DataView::TileRecord(int32_t tileIndex) const
{
    TileView tile;
    const TableView* table = tileOffsets;
    // An index outside the table and a tile without data give the same answer: a view with missing
    // set to -1 and no record set, which callers must test for.
    if (block == nullptr || table == nullptr || table->base == nullptr || tileIndex < 0 ||
        static_cast<uint32_t>(tileIndex) >= table->count) {
        tile.missing = -1;
        return tile;
    }
    // Offsets count from the start of the block, so 0, the block's own header, can stand for a
    // tile without data. Tile 3 reads its offset at byte 12.
    const uint32_t offset = ReadWord(table->base, uint64_t(tileIndex) * 4);
    if (offset == 0) {
        tile.missing = -1;
        return tile;
    }
    tile.dataBase = block;
    tile.tableBase = block;
    tile.record = block + offset;
    tile.tileIndex = tileIndex;
    return tile;
}

void DataView::SelectTile(TileView& out, int32_t tileIndex)
{
    // Sets the bases and the index only: the offset table is not consulted, the index is not
    // checked and no record is filled in. The view's own current tile changes along with the
    // output.
    current = TileView();
    current.dataBase = block;
    current.tableBase = block;
    current.tileIndex = tileIndex;
    out = current;
}

// ======== Cells and leaves ========

int32_t TileData::ReadCode(const uint8_t* tile, uint32_t leafIndex)
{
    // Reads one entry of a bit-packed table. The result is a cell number, -1 for no cell, or a BSP
    // root with the top bit set.
    const uint32_t width = ReadWord(tile, TileField::CellTreeSize) & 31u;
    const uint8_t* table = TableAt(tile, TileField::LeafCodes);
    if (table == nullptr || width == 0)
        return -1;
    const uint64_t bit = uint64_t{leafIndex} * width;
    const uint64_t word = bit / 32;
    const uint32_t shift = static_cast<uint32_t>(bit % 32);
    // With a width of 5, leaf 6 starts at bit 30: two bits come from the top of word 0 and the
    // other three from the bottom of word 1, shifted up by 2.
    uint64_t value = ReadWord(table, word * 4) >> shift;
    // The next word is read only when the entry straddles into it: the table may end here.
    if (shift + width > 32)
        value |= uint64_t{ReadWord(table, (word + 1) * 4)} << (32 - shift);
    // The entry's highest bit marks a BSP root, and all bits set mean no cell. At a width of 5, 7
    // is cell 7, 19 is root 3 and 31 gives -1. The width is at most 31, so a root never turns into
    // -1 when its flag moves to bit 31.
    const uint32_t allSet = (1u << width) - 1u;
    const uint32_t code = static_cast<uint32_t>(value) & allSet;
    const uint32_t rootFlag = 1u << (width - 1);
    if ((code & rootFlag) == 0)
        return static_cast<int32_t>(code);
    if (code == allSet)
        return -1;
    return static_cast<int32_t>((code & ~rootFlag) | 0x80000000u);
}

int32_t TileData::LocateCell(const uint8_t* tile, uint32_t leafIndex, const Vector3f& point)
{
    const int32_t code = ReadCode(tile, leafIndex);
    // A leaf that lies in one cell, or in none, is answered by its code alone; only a root needs
    // the point.
    if (code >= 0 || code == -1)
        return code;
    const uint8_t* nodes = TableAt(tile, TileField::BspNodes);
    const uint8_t* planes = TableAt(tile, TileField::BspPlanes);
    if (nodes == nullptr || planes == nullptr)
        return -1;
    uint32_t node = static_cast<uint32_t>(code) & 0x7FFFFFFFu;
    for (uint32_t step = 0; step < BspStepLimit; ++step) {
        const uint32_t word0 = ReadWord(nodes, uint64_t{node} * BspNodeSize);
        const uint32_t word1 = ReadWord(nodes, uint64_t{node} * BspNodeSize + 4);
        // The low 30 bits of word 0 name the plane. Bits 30 and 31 tell whether the negative and
        // the non-negative child are leaves.
        const uint64_t plane = uint64_t{word0 & 0x3FFFFFFFu} * BspPlaneSize;
        const float side = static_cast<float>(
            double(ReadFloat(planes, plane)) * point.x + double(ReadFloat(planes, plane + 4)) * point.y +
            double(ReadFloat(planes, plane + 8)) * point.z + double(ReadFloat(planes, plane + 12)));
        // A point on the plane, and a NaN, go to the non-negative side.
        const bool negative = side < 0.0f;
        const uint32_t child = negative ? (word1 & 0xFFFFu) : (word1 >> 16);
        const bool leaf = (word0 & (negative ? (1u << 30) : (1u << 31))) != 0;
        // A leaf child is a cell number, with 0xFFFF for no cell; any other child is the next
        // node.
        if (leaf)
            return child == 0xFFFFu ? -1 : static_cast<int32_t>(child);
        node = child;
    }
    // Reached only when the step limit runs out, so a cyclic tree gives no cell rather than an
    // endless loop.
    return -1;
}

// Searches the tree below node for a leaf with the given value, using a local stack instead of
// recursion. A node's leaf children are compared as soon as the node is popped; only inner
// children are pushed.
bool BspContainsLeaf(const uint8_t* tile, uint32_t node, uint32_t leafValue)
{
    const uint8_t* nodes = TableAt(tile, TileField::BspNodes);
    if (nodes == nullptr)
        return false;
    uint32_t stack[BspStackLimit];
    int32_t depth = 0;
    stack[depth++] = node;
    // The limit on visits ends the search in a tree that contains a cycle.
    for (uint32_t visits = 0; depth > 0 && visits < BspStepLimit; ++visits) {
        const uint32_t current = stack[--depth];
        const uint32_t word0 = ReadWord(nodes, uint64_t{current} * BspNodeSize);
        const uint32_t word1 = ReadWord(nodes, uint64_t{current} * BspNodeSize + 4);
        const uint32_t children[2] = {word1 & 0xFFFFu, word1 >> 16};
        const bool leaf[2] = {(word0 & (1u << 30)) != 0, (word0 & (1u << 31)) != 0};
        // The non-negative child is pushed first so the negative side is searched first.
        for (int side = 1; side >= 0; --side) {
            if (leaf[side]) {
                if (children[side] == leafValue)
                    return true;
            } else if (depth < BspStackLimit) {
                stack[depth++] = children[side];
            }
        }
    }
    return false;
}

int32_t TileData::ReadRecord36(const uint8_t* tile, uint32_t cell)
{
    // Without the extra words in the tile's cell records, -1 is returned and the record is not
    // read.
    if ((ReadWord(tile, TileField::CellCount) >> 16) == 0)
        return -1;
    return ReadInt(CellRecord(tile, cell), 16);
}

// ======== Portals ========

bool PortalGatesOpen(const QueryScope& scope, const TileView& tile, const uint8_t* portal)
{
    // A regular portal's word 2 is its rectangle, not a gate run: it has no gates.
    if ((ReadWord(portal, 0) & PortalBits::Gated) == 0)
        return true;
    // The low 12 bits count the gates and the rest is the first entry in the gate index table:
    // 0x5003 stands for 3 gates, at entries 5, 6 and 7.
    const uint32_t word2 = ReadWord(portal, 8);
    const uint32_t count = word2 & 0xFFFu;
    if (count == 0)
        return true;
    const GateStateBits* gates = scope.view != nullptr ? scope.view->gateBits : nullptr;
    // Without gate states, or without the index table, the portal counts as open.
    if (gates == nullptr)
        return true;
    const uint8_t* table = TableAt(tile.tableBase, BlockField::GateIndexTable);
    if (table == nullptr)
        return true;
    const uint64_t first = word2 >> 12;
    for (uint32_t k = 0; k < count; ++k) {
        const int32_t gate = ReadInt(table, (first + k) * 4);
        // One closed gate is enough to shut the portal. A gate number outside the known states is
        // passed over and cannot close it.
        if (gate >= 0 && gate < gates->gateCount && !gates->bits.Test(gate))
            return false;
    }
    return true;
}

// Tests a sphere against a rectangle for regular portals, and against two discs and a triangle fan
// for gated ones. The optional distances are only ever lowered: nearDistance towards the smallest
// depth of overlap, farDistance towards the smallest gap. The caller must set them before the
// first call and can carry them across several portals.
bool SphereVsPortal(const uint8_t* portal, const TileView& tile, const Vector3f& centre, float radius,
                    float* nearDistance, float* farDistance)
{
    const float radiusSquared = radius * radius;
    const uint32_t word0 = ReadWord(portal, 0);
    if ((word0 & PortalBits::Gated) == 0) {
        const WorldBox box = PortalRectangle(portal, TileBox(tile.record));
        Vector3f closest = centre;
        for (uint32_t axis = 0; axis < 3; ++axis) {
            const float value = Axis(centre, axis);
            const float low = Axis(box.minimum, axis);
            const float high = Axis(box.maximum, axis);
            // Clamping the centre to the box on each axis gives the box's closest point to it.
            SetAxis(closest, axis, value < low ? low : (value > high ? high : value));
        }
        const float squared = DistanceSquared(closest, centre);
        const float distance = std::sqrt(squared);
        // Touching counts as overlap. With a radius of 5, a distance of 3 offers 2 as the near
        // distance, and a distance of 9 offers 4 as the far distance.
        if (squared <= radiusSquared) {
            if (nearDistance != nullptr && radius - distance < *nearDistance)
                *nearDistance = radius - distance;
            return true;
        }
        if (farDistance != nullptr && distance - radius < *farDistance)
            *farDistance = distance - radius;
        return false;
    }
    const uint8_t* table = TableAt(tile.tableBase, BlockField::BoxTable);
    // Without the table the shape is unknown, so the portal counts as touched and the distances
    // stay as they are.
    if (table == nullptr)
        return true;
    // Laid out like a gate run: the low 12 bits count the units of three floats, the rest is the
    // first unit. Unit 0 is the discs' centre, unit 1 the plane normal, unit 2 the plane offset
    // and radii, and the outline starts at unit 3.
    const uint32_t word3 = ReadWord(portal, 12);
    const uint32_t units = word3 & 0xFFFu;
    const uint64_t first = uint64_t{word3 >> 12} * BoxTableUnitSize;
    auto unit = [&](uint32_t index) { return ReadVector(table, first + uint64_t{index} * BoxTableUnitSize); };
    const Vector3f reference = unit(0);
    const Vector3f normal = unit(1);
    const Vector3f discs = unit(2);  // plane offset, then the two disc radii
    // The signed distance from the plane, and below it the centre projected onto that plane. Both
    // need a normal of length 1.
    const float e = static_cast<float>(double(centre.x) * normal.x + double(centre.y) * normal.y +
                                       double(centre.z) * normal.z + discs.x);
    const Vector3f q(centre.x - normal.x * e, centre.y - normal.y * e, centre.z - normal.z * e);
    Vector3f direction(q.x - reference.x, q.y - reference.y, q.z - reference.z);
    const float length = std::sqrt(DistanceSquared(q, reference));
    // A centre directly over the reference point has no direction in the plane. It stays
    // undivided, and discPoint returns q in that case without using it.
    if (length != 0.0f)
        direction = Vector3f(direction.x / length, direction.y / length, direction.z / length);
    // The point of a disc closest to the sphere's centre: q itself when it falls inside, otherwise
    // the rim point towards it. With q at 8 from the reference and a radius of 5, that is the
    // point 5 along the direction.
    auto discPoint = [&](float discRadius) {
        if (length <= discRadius)
            return q;
        return Vector3f(reference.x + direction.x * discRadius, reference.y + direction.y * discRadius,
                        reference.z + direction.z * discRadius);
    };
    // The radii may be stored in either order. Missing the larger disc rejects the sphere and
    // reaching the smaller one accepts it, so the triangles are needed only for the ring in
    // between.
    const float outer = discs.y > discs.z ? discs.y : discs.z;
    const float inner = discs.y > discs.z ? discs.z : discs.y;
    const float outerSquared = DistanceSquared(discPoint(outer), centre);
    if (outerSquared > radiusSquared) {
        const float gap = std::sqrt(outerSquared) - radius;
        if (farDistance != nullptr && gap < *farDistance)
            *farDistance = gap;
        return false;
    }
    const float innerSquared = DistanceSquared(discPoint(inner), centre);
    if (innerSquared < radiusSquared) {
        const float depth = radius - std::sqrt(innerSquared);
        if (nearDistance != nullptr && depth < *nearDistance)
            *nearDistance = depth;
        return true;
    }
    // Fewer than six units hold no triangle, so a sphere in the ring is accepted.
    if (units < 6)
        return true;
    float best = DegenerateTriangleDistance;
    const Vector3f apex = unit(3);
    // The triangles fan out from unit 3. With 8 units, i runs from 0 to 2 and gives (3, 4, 5), (3,
    // 5, 6) and (3, 6, 7).
    for (uint32_t i = 0; i + 6 <= units; ++i) {
        const float squared = PointTriangleDistanceSquared(unit(4 + i), unit(5 + i), centre, apex);
        best = squared < best ? squared : best;
    }
    // A sphere decided by the triangles changes neither distance.
    return best <= radiusSquared;
}

TreeDescription TileData::CellTree(const uint8_t* tile)
{
    TreeDescription tree;
    TreeFromTile(tree, tile);
    return tree;
}

// ======== Boxes ========

WorldBox DequantiseBox(const uint8_t* quantisedWords, const WorldBox& tileBox)
{
    // Six 16-bit fractions, upper half first: minimum x, y, z, then maximum x, y, z. Each is
    // scaled between the tile box's ends on its own axis.
    const uint32_t q0 = ReadWord(quantisedWords, 0);
    const uint32_t q1 = ReadWord(quantisedWords, 4);
    const uint32_t q2 = ReadWord(quantisedWords, 8);
    WorldBox box;
    box.minimum.x = float(Dequantise(q0 >> 16, tileBox.minimum.x, tileBox.maximum.x));
    box.minimum.y = float(Dequantise(q0 & 0xFFFFu, tileBox.minimum.y, tileBox.maximum.y));
    box.minimum.z = float(Dequantise(q1 >> 16, tileBox.minimum.z, tileBox.maximum.z));
    box.maximum.x = float(Dequantise(q1 & 0xFFFFu, tileBox.minimum.x, tileBox.maximum.x));
    box.maximum.y = float(Dequantise(q2 >> 16, tileBox.minimum.y, tileBox.maximum.y));
    box.maximum.z = float(Dequantise(q2 & 0xFFFFu, tileBox.minimum.z, tileBox.maximum.z));
    return box;
}

WorldBox TileBox(const uint8_t* tile)
{
    return WorldBox{ReadVector(tile, TileField::BoxMinimum), ReadVector(tile, TileField::BoxMaximum)};
}

// For regular portals only, as a gated portal's words 2 and 3 hold table runs. The two ranges
// follow the axis cyclically: for a portal facing y, word 2 is the z range and word 3 the x range,
// with the minimum in the upper half.
WorldBox PortalRectangle(const uint8_t* portal, const WorldBox& tileBox)
{
    const uint32_t axis = ReadWord(portal, 0) >> PortalBits::AxisShift;
    const uint32_t word1 = ReadWord(portal, 4);
    const uint32_t word2 = ReadWord(portal, 8);
    const uint32_t word3 = ReadWord(portal, 12);
    const uint32_t next = (axis + 1) % 3;
    const uint32_t third = (axis + 2) % 3;
    WorldBox box;
    auto place = [&](uint32_t onAxis, uint32_t low, uint32_t high) {
        const float m = Axis(tileBox.minimum, onAxis);
        const float M = Axis(tileBox.maximum, onAxis);
        SetAxis(box.minimum, onAxis, float(Dequantise(low, m, M)));
        SetAxis(box.maximum, onAxis, float(Dequantise(high, m, M)));
    };
    // Low and high are the same value here, which makes the box flat along the portal's axis. The
    // upper half of word 1 is the target cell and is left out.
    place(axis % 3, word1 & 0xFFFFu, word1 & 0xFFFFu);
    place(next, word2 >> 16, word2 & 0xFFFFu);
    place(third, word3 >> 16, word3 & 0xFFFFu);
    return box;
}

// ======== Ranges ========

RecordRange CellPortals(const TileView& tile, uint32_t cell)
{
    RecordRange range;
    // Every early return gives the default range, so callers can loop over the count without
    // checking for a missing tile.
    if (tile.record == nullptr || cell >= TileData::CellCount(tile.record))
        return range;
    const uint8_t* record = TileData::CellRecord(tile.record, cell);
    const uint32_t table = ReadWord(tile.record, TileField::Portals);
    const uint64_t first = ReadWord(record, 0);
    if (uint64_t{table} + first * PortalRecordSize == 0)
        return range;
    if (table == 0)
        return range;
    // The table offset counts from the tile's record, not from the block. A cell's portals lie one
    // after another, from the index in its word 0.
    range.records = tile.record + table + first * PortalRecordSize;
    range.count = ReadWord(record, 4);
    return range;
}

// The caller's first and count are taken as given and must lie within the table; only a block
// without the table gives an empty range.
RecordRange BlockRecords16(const uint8_t* block, uint32_t first, uint32_t count)
{
    RecordRange range;
    const uint32_t table = ReadWord(block, BlockField::RecordTable16);
    if (table == 0)
        return range;
    range.records = block + table + uint64_t{first} * 16;
    range.count = count;
    return range;
}

const uint8_t* StridedRecord(const TableView& table, uint32_t index)
{
    if (table.base == nullptr || index >= table.count)
        return nullptr;
    // The stride is that of an object box, so this serves only tables with records of that size.
    return table.base + uint64_t{index} * ObjectBoxSize;
}

// ======== Walker ========

void TileWalker::PushRoot(TileWalker& walker, const float minimum[3], const float maximum[3])
{
    // An empty tree leaves the depth at 0, so there is no frame to expand.
    walker.depth = 0;
    if (walker.tree.nodeCount == 0)
        return;
    WalkFrame& root = walker.frames[0];
    std::memcpy(root.minimum, minimum, sizeof(root.minimum));
    std::memcpy(root.maximum, maximum, sizeof(root.maximum));
    root.position = 0;
    // Two bits per axis, 2 * axis for the lower face and 2 * axis + 1 for the upper. A set bit
    // means the frame's face still lies on the root box.
    root.faceMask = 0x3F;
    root.code = TreeCode(walker.tree, 0);
    root.whichChild = 0;
    root.compactIndex = 1;
    walker.depth = 1;
}


bool TileWalker::Init(TileWalker& walker, QueryScope& scope, int32_t capacity)
{
    walker.view = scope.view;
    const uint8_t* block = scope.view != nullptr ? scope.view->block : nullptr;
    if (block == nullptr)
        return false;
    // The tree is filled in before ReserveWalker, which sizes its bits from the node count.
    walker.tree.nodeCount = BlockTileTreeNodeCount(block);
    walker.tree.codes = TableAt(block, BlockField::TileTreeCodes);
    walker.tree.splitValues = TableAt(block, BlockField::TileTreeSplitValues);
    // The tile tree counts a stored split for every node, whereas a cell tree brings its own
    // number.
    walker.tree.storedSplitCount = walker.tree.nodeCount;
    if (!ReserveWalker(walker, scope, capacity))
        return false;
    float minimum[3];
    float maximum[3];
    for (int i = 0; i < 3; ++i) {
        minimum[i] = ReadFloat(block, BlockField::BoundsMinimum + 4 * i);
        maximum[i] = ReadFloat(block, BlockField::BoundsMaximum + 4 * i);
    }
    TileWalker::PushRoot(walker, minimum, maximum);
    return true;
}

// The same preparation for the cell tree of one tile, with the tile's box as the root box.
bool TileWalker::InitCellTree(TileWalker& walker, QueryScope& scope, const uint8_t* tile, int32_t capacity)
{
    walker.view = scope.view;
    if (tile == nullptr)
        return false;
    TreeFromTile(walker.tree, tile);
    if (!ReserveWalker(walker, scope, capacity))
        return false;
    float minimum[3];
    float maximum[3];
    for (int i = 0; i < 3; ++i) {
        minimum[i] = ReadFloat(tile, TileField::BoxMinimum + 4 * i);
        maximum[i] = ReadFloat(tile, TileField::BoxMaximum + 4 * i);
    }
    TileWalker::PushRoot(walker, minimum, maximum);
    return true;
}

// Replaces the top frame by one child or by both. False leaves the stack unchanged: it is empty,
// it has no room for a second frame, or the top frame is not a split.
bool TileWalker::ExpandFrame(TileWalker& walker, ChildSelect which, float splitValue, bool lowerOnTop)
{
    if (walker.depth <= 0)
        return false;
    const bool both = which == ChildSelect::Both;
    if (both && walker.depth >= WalkStackLimit)
        return false;
    // A copy, because the parent's slot is overwritten by the first child while the second is
    // still to be made from it.
    WalkFrame parent = walker.frames[walker.depth - 1];
    const uint32_t axis = parent.code;
    // Codes 0 to 2 are the split axes; anything higher has no children to step into.
    if (axis > 2)
        return false;
    const uint32_t k = TileTreeIndex::ChildBase(walker.tree, parent.position);
    auto child = [&](bool lower) {
        WalkFrame frame = parent;
        // The children sit side by side: a base of 3 puts the lower one at position 5 and the
        // upper one at 6.
        frame.position = lower ? 2 * k - 1 : 2 * k;
        frame.code = TreeCode(walker.tree, frame.position);
        frame.whichChild = lower ? 1u : 2u;
        if (lower) {
            frame.maximum[axis] = splitValue;
            // The cut is an inner face, so its bit is cleared. Splitting the root on y turns 0x3F
            // into 0x37 for the lower child and 0x3B for the upper.
            frame.faceMask &= ~(1u << (2 * axis + 1));
        } else {
            frame.minimum[axis] = splitValue;
            frame.faceMask &= ~(1u << (2 * axis));
        }
        return frame;
    };
    if (!both) {
        walker.frames[walker.depth - 1] = child(which == ChildSelect::Lower);
        return true;
    }
    // The child to be visited second takes the parent's slot and the other goes on top, so the
    // stack grows by only one.
    walker.frames[walker.depth - 1] = child(!lowerOnTop);
    walker.frames[walker.depth] = child(lowerOnTop);
    ++walker.depth;
    return true;
}

// Follows a tile's path code through the compact tree and returns the node it ends at, or 0 when
// there is none. The nodes passed are gathered in path for the caller to mark.
uint16_t TileWalker::NodeForTile(TileWalker& walker, int32_t tileId)
{
    // The cached node is not compared with the compact tree again; ReserveWalker resets it to -1.
    if (tileId == walker.cachedTile)
        return walker.cachedNode;
    const DataView* view = walker.view;
    const uint32_t width = view != nullptr ? view->pathCodeWidth : 0;
    const TableView* codes = view != nullptr ? view->pathCodes : nullptr;
    const uint32_t tileIds = view != nullptr && view->block != nullptr ? ReadWord(view->block, BlockField::TileIdCount) : 0;
    // A width of 0 needs no code table, as no bit is read and the node stays at the root.
    if (tileId < 0 || static_cast<uint32_t>(tileId) >= tileIds || (width != 0 && (codes == nullptr || codes->base == nullptr)))
        return 0;
    walker.pathCount = 0;
    uint32_t node = 1;
    bool started = false;
    // Codes are packed without gaps, low bit first: with a width of 9, tile 6 starts at bit 54,
    // which is bit 22 of word 1.
    const uint64_t firstBit = uint64_t(tileId) * width;
    for (uint32_t i = 0; i < width; ++i) {
        const uint64_t bit = firstBit + i;
        const uint32_t b = (ReadWord(codes->base, (bit / 32) * 4) >> (bit % 32)) & 1u;
        // Leading zeros are padding, and the first 1 only marks where the path begins. In 0, 0, 1,
        // 0, 1 just the last two bits are steps.
        if (started) {
            // The path leads to a node the compact tree does not hold; nothing is cached.
            if (node >= static_cast<uint32_t>(walker.compactCount))
                return 0;
            const uint16_t value = walker.compact[node];
            // Nodes not yet marked as holding pending work are the ones the caller marks.
            if ((value & 0x4000u) == 0 && walker.pathCount < PathListLimit - 1)
                walker.path[walker.pathCount++] = static_cast<uint16_t>(node);
            // The low 14 bits name the first of two neighbouring children. With a value of 6, a 1
            // bit leads to node 6 and a 0 bit to node 7.
            node = (value & 0x3FFFu) + 1u - b;
        }
        started = started || b != 0;
    }
    if (node >= static_cast<uint32_t>(walker.compactCount))
        return 0;
    // The final node is stored just past the counted entries and pathCount does not include it.
    // The limit of PathListLimit - 1 above keeps this slot free.
    walker.path[walker.pathCount] = static_cast<uint16_t>(node);
    walker.cachedTile = tileId;
    walker.cachedNode = static_cast<uint16_t>(node);
    return walker.cachedNode;
}

}  // namespace Visibility
