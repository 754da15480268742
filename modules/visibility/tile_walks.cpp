/*
 * Searches the tile tree and the cell trees under it for the places where a query starts, then
 * hands out tiles in walking order. StartCellSearch goes depth first through the tile tree, drops
 * or cuts short subtrees by view planes and distance, and records the nodes it expands as a
 * compact tree in the walker. For a leaf that meets the search region it calls StartCells, which
 * walks that tile's cell tree and queues entries under the leaf's compact node. Next reads the
 * same compact tree and stack, so it has to run after the search. The point lookups use neither;
 * they make one root-to-leaf descent.
 */
#include "modules/visibility/tile_walks.h"

#include <cmath>
#include <cstring>

#include "modules/visibility/geometry_primitives.h"

namespace Visibility {

namespace {

constexpr float StartCellColour[4] = {0.2f, 1.0f, 0.2f, 1.0f};
constexpr float StartLeafColour[4] = {0.2f, 0.6f, 1.0f, 1.0f};

float Component(const Vector3f& v, uint32_t axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

bool PointInBox(const float point[3], const float minimum[3], const float maximum[3])
{
    // Points on a face count as inside. The negated form matters for NaN: it fails both
    // comparisons, so the point is rejected.
    for (int axis = 0; axis < 3; ++axis)
        if (!(point[axis] >= minimum[axis] && point[axis] <= maximum[axis]))
            return false;
    return true;
}

bool RegionMeets(const SearchRegion& region, const WalkFrame& frame)
{
    // Touching is enough for Box and Point, so a point exactly on a split plane meets both
    // children and both sides get searched. DescendToLeaf differs: it takes the upper child alone.
    switch (region.kind) {
    case RegionKind::Box:
        for (uint32_t axis = 0; axis < 3; ++axis)
            if (!(frame.minimum[axis] <= Component(region.maximum, axis) &&
                  Component(region.minimum, axis) <= frame.maximum[axis]))
                return false;
        return true;
    case RegionKind::NearQuad:
        return BoxOverlapsQuad(Vector3f(frame.minimum[0], frame.minimum[1], frame.minimum[2]),
                               Vector3f(frame.maximum[0], frame.maximum[1], frame.maximum[2]), region.quad);
    case RegionKind::Point: {
        const float point[3] = {region.point.x, region.point.y, region.point.z};
        return PointInBox(point, frame.minimum, frame.maximum);
    }
    }
    return true;
}

// Whether a view plane has the whole grown box on its negative side.
bool OutsideViewPlanes(const QueryView& view, const WalkFrame& frame, float expansion)
{
    // For each plane only the corner farthest along the normal is tested; if that one is negative,
    // so is the whole box. With plane (1, 0, 0, -5), a maximum x of 3 and a growth of 1, the
    // corner is at 4 and the sum is -1, so the box is outside.
    for (int32_t plane = 0; plane < 6; ++plane) {
        const float* p = view.planes[plane];
        double sum = 0.0;
        for (int axis = 0; axis < 3; ++axis) {
            const float grow = expansion + view.margin[axis];
            const float corner = p[axis] >= 0.0f ? frame.maximum[axis] + grow : frame.minimum[axis] - grow;
            // The product is taken in double but the running sum is rounded to float after each
            // term. Other rounding could change the answer for boxes that just touch a plane.
            sum = static_cast<float>(sum + double(p[axis]) * corner);
        }
        if (static_cast<float>(sum + p[3]) < 0.0f)
            return true;
    }
    return false;
}

float DistanceToFrame(const float camera[3], const WalkFrame& frame)
{
    // Sums the squared gap per axis to the nearest face, 0 where the camera lies between the
    // faces. Gaps of 3, 0 and 4 give about 5; a camera inside the box gives the root of the
    // epsilon, 1e-6.
    double squared = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        float gap = 0.0f;
        if (camera[axis] < frame.minimum[axis])
            gap = frame.minimum[axis] - camera[axis];
        else if (camera[axis] > frame.maximum[axis])
            gap = camera[axis] - frame.maximum[axis];
        squared += double(gap) * gap;
    }
    return std::sqrt(static_cast<float>(squared) + TileDistanceEpsilon);
}

void SetOpen(TileWalker& walker, uint32_t position, bool open)
{
    if (position >= walker.tree.nodeCount)
        return;
    // Position 37 is bit 5 of word 1.
    const uint32_t bit = 1u << (position % 32);
    if (open)
        walker.openTiles[position / 32] |= bit;
    else
        walker.openTiles[position / 32] &= ~bit;
}

// After ExpandFrame of both children: the lower child is compact node first, the upper first + 1.
void NumberChildren(TileWalker& walker, uint32_t first)
{
    for (int32_t i = walker.depth - 2; i < walker.depth; ++i)
        walker.frames[i].compactIndex = walker.frames[i].whichChild == 1 ? first : first + 1;
}

void PopSearchFrame(TileWalker& walker, PortalTraversal& traversal)
{
    // The search path holds the expanded ancestors of the top frame, each with its count of
    // unfinished children. Finishing a node takes one from its parent; a parent that reaches 0 is
    // finished too, so the loop carries on to the grandparent. Frames must be popped through here
    // during the tile search, or the path no longer matches the stack.
    --walker.depth;
    while (traversal.searchPathCount > 0) {
        SearchPathEntry& innermost = traversal.searchPath[traversal.searchPathCount - 1];
        if (--innermost.childrenLeft != 0)
            break;
        --traversal.searchPathCount;
    }
}

void MarkSearchPath(TileWalker& walker, const PortalTraversal& traversal)
{
    for (int32_t i = traversal.searchPathCount - 1; i >= 0; --i) {
        uint16_t& state = walker.compact[traversal.searchPath[i].node];
        // Marks are set from the innermost ancestor towards the root, so a node already marked has
        // marked ancestors as well and the climb can stop.
        if ((state & CompactNode::PendingMark) != 0)
            break;
        state |= CompactNode::PendingMark;
    }
}

// The leaf position of the tree under the box that holds point, or -1.
int32_t DescendToLeaf(const TreeDescription& tree, WalkFrame& frame, const float point[3])
{
    // On entry the frame must hold the box of the tree's root. It is narrowed at each step because
    // TreeSplitValue takes the current node's bounds.
    if (tree.nodeCount == 0 || !PointInBox(point, frame.minimum, frame.maximum))
        return -1;
    uint32_t position = 0;
    for (;;) {
        const uint32_t code = TreeCode(tree, position);
        if (code == TreeLeafCode)
            return static_cast<int32_t>(position);
        const float split = TreeSplitValue(tree, position, frame.minimum[code], frame.maximum[code]);
        const uint32_t k = TileTreeIndex::ChildBase(tree, position);
        const bool lower = split > point[code];
        if (lower)
            frame.maximum[code] = split;
        else
            frame.minimum[code] = split;
        // With k = 1 the children are positions 1 and 2. With k = 0 the lower child wraps to the
        // largest uint32_t and the upper one is 0, and the test below refuses both.
        const uint32_t child = lower ? 2 * k - 1 : 2 * k;
        // Children lie after their parent; anything else is not a tree.
        if (child <= position || child >= tree.nodeCount)
            return -1;
        position = child;
    }
}

struct NestingGuard {
    QueryScope& scope;
    // Tying the count to a local object keeps it balanced on each return path of the search.
    explicit NestingGuard(QueryScope& s) : scope(s) { ++scope.nesting; }
    ~NestingGuard() { --scope.nesting; }
};

}  // namespace

// ======== Start cells ========

bool StartCellSearch(TileWalker& walker, const QueryView& view, const SearchRegion& region,
                     PortalTraversal& traversal, float distanceScale)
{
    QueryScope& scope = *traversal.scope;
    NestingGuard nesting(scope);
    const uint8_t* block = scope.view->block;
    float boundsMinimum[3];
    float boundsMaximum[3];
    for (int i = 0; i < 3; ++i) {
        boundsMinimum[i] = ReadFloat(block, BlockField::BoundsMinimum + 4 * i);
        boundsMaximum[i] = ReadFloat(block, BlockField::BoundsMaximum + 4 * i);
    }
    // Numbering starts at 1 because Next returns compact node 0 to say that no tile is left. The
    // resets here drop what an earlier query left in the walker.
    walker.compactCount = 1;
    walker.pathCount = 0;
    walker.cachedTile = -1;
    walker.cachedNode = 0;
    walker.overflowed = 0;
    traversal.searchPathCount = 0;
    TileWalker::PushRoot(walker, boundsMinimum, boundsMaximum);
    if (walker.compactCapacity < 2)
        return false;
    walker.compact[1] = 0;
    walker.compactCount = 2;
    const uint8_t* distances = TableAt(block, BlockField::TileDistances);

    while (walker.depth > 0 && walker.compactCount < walker.compactCapacity) {
        WalkFrame& frame = walker.frames[walker.depth - 1];
        const bool leaf = frame.code == TreeLeafCode;
        const TileView tile = scope.view->TileRecord(static_cast<int32_t>(frame.position));
        // Inner nodes can have a tile record too. Those without one skip the view and distance
        // tests and are simply expanded, as the portal expansion that the view test needs is
        // stored in the record.
        const bool hasTile = leaf || tile.record != nullptr;
        bool inside = RegionMeets(region, frame);
        if (leaf && inside) {
            // StartCells queues under this leaf's compact node. On success the ancestors are
            // marked at once, while the search path still describes this leaf; PopSearchFrame may
            // remove entries from it.
            if (StartCells(traversal, region, static_cast<int32_t>(frame.position),
                           static_cast<uint16_t>(frame.compactIndex))) {
                MarkSearchPath(walker, traversal);
                SetOpen(walker, frame.position, true);
                PopSearchFrame(walker, traversal);
                continue;
            }
            if (scope.result != 0 || traversal.walker.overflowed != 0)
                break;
            // The region touches this leaf but gave no start cell, so from here on it must pass
            // the view test like a leaf outside the region.
            inside = false;
        }
        if (!inside && hasTile) {
            const float expansion = tile.record != nullptr ? ReadFloat(tile.record, TileField::PortalExpansion) : 0.0f;
            if (OutsideViewPlanes(view, frame, expansion)) {
                PopSearchFrame(walker, traversal);
                continue;
            }
            // A far inner node is kept as one open tile and its subtree is not expanded. With a
            // table distance of 50 and a scale of 2, this happens beyond 100. A scale of 0 or
            // less, or a missing table, turns the test off.
            if (!leaf && distanceScale > 0.0f && distances != nullptr &&
                DistanceToFrame(view.cameraPosition, frame) >
                    ReadFloat(distances, uint64_t{frame.position} * 4) * distanceScale) {
                SetOpen(walker, frame.position, true);
                PopSearchFrame(walker, traversal);
                continue;
            }
        }
        if (leaf) {
            SetOpen(walker, frame.position, true);
            PopSearchFrame(walker, traversal);
            continue;
        }
        // Raising the count to the capacity is how this exit reports failure: it makes
        // withinCapacity false below.
        if (walker.compactCount + 2 > walker.compactCapacity) {
            walker.compactCount = walker.compactCapacity;
            break;
        }
        // These values are copied out before ExpandFrame changes the stack that frame refers into.
        const uint32_t first = static_cast<uint32_t>(walker.compactCount);
        const uint32_t parent = frame.compactIndex;
        const uint32_t axis = frame.code;
        const float split = TreeSplitValue(walker.tree, frame.position, frame.minimum[axis], frame.maximum[axis]);
        // The path length is tested first because an entry is appended to searchPath below.
        // Passing true puts the lower child on top, so it is searched first.
        if (traversal.searchPathCount >= WalkStackLimit ||
            !TileWalker::ExpandFrame(walker, ChildSelect::Both, split, true)) {
            walker.overflowed = 1;
            break;
        }
        walker.compact[first] = 0;
        walker.compact[first + 1] = 0;
        walker.compactCount += 2;
        // Only the lower child's number is stored; the upper one is the next number. It must fit
        // in ChainMask, since Next gets it back with that mask. This write replaces the whole
        // state, so it has to come before any mark set for a start cell further down.
        walker.compact[parent] = static_cast<uint16_t>(CompactNode::Inner | first);
        NumberChildren(walker, first);
        traversal.searchPath[traversal.searchPathCount++] = SearchPathEntry{static_cast<uint16_t>(parent), 2};
    }

    // A count equal to the capacity means full, even if the last pair just fitted: with capacity
    // 4, expanding the root takes the count from 2 to 4 and the search returns false.
    const bool withinCapacity = walker.compactCount < walker.compactCapacity && walker.overflowed == 0;
    // An inner node's state always has low bits (its first child), so the root counts as
    // holding work only through the mark that a start cell leaves on its path.
    const uint16_t root = walker.compact[1];
    const bool pending = (root & CompactNode::Inner) != 0 ? (root & CompactNode::PendingMark) != 0
                                                          : (root & CompactNode::ChainMask) != 0;
    // The search used up or abandoned the stack, so Next needs a fresh root. This does not depend
    // on the return value: a search that found a start cell and then ran out of room leaves the
    // root pushed and still returns false.
    if (pending)
        TileWalker::PushRoot(walker, boundsMinimum, boundsMaximum);
    else
        walker.depth = 0;
    return withinCapacity;
}

bool StartCells(PortalTraversal& traversal, const SearchRegion& region, int32_t tileId, uint16_t compactNode)
{
    QueryScope& scope = *traversal.scope;
    const TileView tile = scope.view->TileRecord(tileId);
    const uint8_t* record = tile.record;
    TileWalker& cells = traversal.cellWalker;
    if (record != nullptr)
        cells.tree = TileData::CellTree(record);
    if (record == nullptr || TileData::CellCount(record) == 0 || cells.tree.nodeCount == 0 ||
        cells.tree.codes == nullptr) {
        scope.result = 7;
        return false;
    }
    // The map is indexed by cell number within one tile, so entries from the tile before would be
    // taken for this tile's cells when added is worked out below.
    traversal.ClearCellMap();
    const WorldBox box = TileBox(record);
    const float minimum[3] = {box.minimum.x, box.minimum.y, box.minimum.z};
    const float maximum[3] = {box.maximum.x, box.maximum.y, box.maximum.z};
    TileWalker::PushRoot(cells, minimum, maximum);
    const Vector3f camera(traversal.view->cameraPosition[0], traversal.view->cameraPosition[1],
                          traversal.view->cameraPosition[2]);
    const uint32_t cellCount = TileData::CellCount(record);
    VisibilityDebugSink* sink = scope.HasFlag(QueryFlag::DrawStartCells) ? scope.view->debugSink : nullptr;
    bool added = false;
    while (cells.depth > 0) {
        const WalkFrame& frame = cells.frames[cells.depth - 1];
        if (!RegionMeets(region, frame)) {
            --cells.depth;
            continue;
        }
        if (frame.code != TreeLeafCode) {
            const float split =
                TreeSplitValue(cells.tree, frame.position, frame.minimum[frame.code], frame.maximum[frame.code]);
            if (!TileWalker::ExpandFrame(cells, ChildSelect::Both, split, true)) {
                traversal.walker.overflowed = 1;
                return added;
            }
            continue;
        }
        // Turns a node position into a leaf number. If ChildBase is 1 for the leaves at positions
        // 1 and 2, they become leaves 0 and 1.
        const uint32_t leafIndex = frame.position - TileTreeIndex::ChildBase(cells.tree, frame.position);
        const int32_t cell = TileData::LocateCell(record, leafIndex, camera);
        if (cell >= 0 && static_cast<uint32_t>(cell) < cellCount) {
            traversal.AddStartEntry(compactNode, static_cast<uint32_t>(cell));
            // Success is read back from the cell map, not assumed from the call, and stays true
            // once one cell qualifies.
            added = added || traversal.cellMap[cell] >= CellMapState::EntryValueLimit;
            if (sink != nullptr) {
                // The cell's box is stored relative to the tile's box, which is why box is passed
                // along.
                const WorldBox cellBox = DequantiseBox(TileData::CellRecord(record, static_cast<uint32_t>(cell)) + 24, box);
                const float cellMinimum[3] = {cellBox.minimum.x, cellBox.minimum.y, cellBox.minimum.z};
                const float cellMaximum[3] = {cellBox.maximum.x, cellBox.maximum.y, cellBox.maximum.z};
                sink->DrawBox(frame.minimum, frame.maximum, StartLeafColour);
                sink->DrawBox(cellMinimum, cellMaximum, StartCellColour);
            }
        }
        --cells.depth;
    }
    return added;
}

// ======== Walk ========

uint16_t TileWalker::Next(TileWalker& walker, int32_t& tileId)
{
    // Returns the compact node of the next tile with queued entries, or 0 with tileId -1 at the
    // end or on failure. The tile's frame stays on the stack, so the same tile comes back until
    // its chain bits are cleared.
    tileId = -1;
    while (walker.depth > 0) {
        const WalkFrame& frame = walker.frames[walker.depth - 1];
        const uint16_t state = walker.compact[frame.compactIndex];
        if ((state & CompactNode::Inner) != 0) {
            const uint32_t first = state & CompactNode::ChainMask;
            // A child pair beyond the table, or a leaf code where an axis is needed, cannot be
            // followed. The walk then ends with an empty stack and the overflow flag set, which
            // tells this 0 from a normal end.
            if (first + 1 >= static_cast<uint32_t>(walker.compactCount) || frame.code == TreeLeafCode) {
                walker.overflowed = 1;
                walker.depth = 0;
                return 0;
            }
            const bool lowerWork = CompactNode::HasWork(walker.compact[first]);
            const bool upperWork = CompactNode::HasWork(walker.compact[first + 1]);
            const uint32_t axis = frame.code;
            const float split = TreeSplitValue(walker.tree, frame.position, frame.minimum[axis], frame.maximum[axis]);
            // A lone child with work goes first; the other's state is read only when its frame
            // comes to the top, so it can still gain work until then. On a tie the side nearer the
            // origin wins: with a split at 10 and the origin at 4, the lower child is on top.
            bool lowerOnTop = lowerWork;
            if (lowerWork == upperWork)
                lowerOnTop = walker.originHasPosition != 0 ? split > walker.originPosition[axis]
                                                           : walker.directionSigns[axis] != 0;
            if (!ExpandFrame(walker, ChildSelect::Both, split, lowerOnTop)) {
                walker.overflowed = 1;
                walker.depth = 0;
                return 0;
            }
            NumberChildren(walker, first);
            continue;
        }
        if ((state & CompactNode::ChainMask) != 0) {
            tileId = static_cast<int32_t>(frame.position);
            return static_cast<uint16_t>(frame.compactIndex);
        }
        // No entries are left here. The frame goes away with the open bit, so this walk does not
        // come back to the tile.
        SetOpen(walker, frame.position, false);
        --walker.depth;
    }
    return 0;
}

// ======== Point location ========

int32_t LocateTile(QueryScope& scope, const Vector3f& point)
{
    const uint8_t* block = scope.view != nullptr ? scope.view->block : nullptr;
    if (block == nullptr)
        return -1;
    WalkFrame* frame = static_cast<WalkFrame*>(scope.AllocSized(sizeof(WalkFrame)));
    if (frame == nullptr)
        return -1;
    TreeDescription tree;
    tree.nodeCount = BlockTileTreeNodeCount(block);
    tree.codes = TableAt(block, BlockField::TileTreeCodes);
    tree.splitValues = TableAt(block, BlockField::TileTreeSplitValues);
    // Each node position counts as having a stored split; a tile record has a separate count for
    // its cell tree.
    tree.storedSplitCount = tree.nodeCount;
    for (int i = 0; i < 3; ++i) {
        frame->minimum[i] = ReadFloat(block, BlockField::BoundsMinimum + 4 * i);
        frame->maximum[i] = ReadFloat(block, BlockField::BoundsMaximum + 4 * i);
    }
    const float p[3] = {point.x, point.y, point.z};
    const int32_t position = tree.codes != nullptr ? DescendToLeaf(tree, *frame, p) : -1;
    // The frame must go back to the scope whether or not a leaf was found, so nothing may return
    // between the allocation and this line.
    scope.ReleaseSized(frame);
    return position;
}

int32_t LocateCellLeaf(const TileView& tile, const Vector3f& point)
{
    if (tile.record == nullptr)
        return -1;
    const TreeDescription tree = TileData::CellTree(tile.record);
    if (tree.codes == nullptr)
        return -1;
    const WorldBox box = TileBox(tile.record);
    WalkFrame frame{};
    for (uint32_t axis = 0; axis < 3; ++axis) {
        frame.minimum[axis] = Component(box.minimum, axis);
        frame.maximum[axis] = Component(box.maximum, axis);
    }
    const float p[3] = {point.x, point.y, point.z};
    const int32_t position = DescendToLeaf(tree, frame, p);
    if (position < 0)
        return -1;
    // The result is a leaf number, as LocateCell expects, whereas LocateTile returns the node
    // position itself, which serves as the tile id.
    return position - static_cast<int32_t>(TileTreeIndex::ChildBase(tree, static_cast<uint32_t>(position)));
}

LocatedPoint LocatePoint(QueryScope& scope, const Vector3f& point)
{
    LocatedPoint located;
    const int32_t tileId = LocateTile(scope, point);
    if (tileId < 0)
        return located;
    const TileView tile = scope.view->TileRecord(tileId);
    if (tile.record == nullptr)
        return located;
    // Set before the cell lookup, so a point in a tile but in no cell still reports its tile.
    located.tile = tileId;
    const int32_t leaf = LocateCellLeaf(tile, point);
    if (leaf < 0)
        return located;
    const int32_t cell = TileData::LocateCell(tile.record, static_cast<uint32_t>(leaf), point);
    if (cell >= 0 && static_cast<uint32_t>(cell) < TileData::CellCount(tile.record))
        located.cell = cell;
    return located;
}

}  // namespace Visibility
