/*
 * Packs a scene of tiles, cells, portals and objects into the binary visibility block the tests
 * load, and supplies ready-made scenes to pack. BuildBlock splits the tiles into a tree first,
 * because a tile's breadth-first position there is its id, and cell numbers, path codes and portal
 * targets all depend on it. Tables are appended to one growing word array, and each append returns
 * the byte offset that a record or the header stores. Block-wide tables come first, then the
 * tiles, then the shapes and gate lists gathered from them. The header is filled in last, when all
 * offsets and the size are known.
 */
#include "tests/modules/visibility/support/visibility_block_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <stdexcept>

#include "modules/visibility/tile_tree_index.h"
#include "modules/visibility/visibility_block.h"

namespace VisibilityFixture {

namespace {

using namespace Visibility;

float Axis(const Vector3f& v, uint32_t axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

void SetAxis(Vector3f& v, uint32_t axis, float value)
{
    (axis == 0 ? v.x : (axis == 1 ? v.y : v.z)) = value;
}

// Gives the bits needed to hold value, at least 1 and at most 32: 0 and 1 need 1, 4 needs 3.
uint32_t BitsFor(uint64_t value)
{
    uint32_t bits = 1;
    while (bits < 32 && (value >> bits) != 0)
        ++bits;
    return bits;
}

// A tree over boxes: inner nodes split at a face coordinate that separates their items.
struct TreeNode {
    uint32_t axis = TreeLeafCode;  // 0..2 inner, 3 leaf
    float split = 0.0f;
    // Indices into Tree::nodes, both -1 as long as the node is a leaf.
    int32_t lower = -1;
    int32_t upper = -1;
    // Empty only when the whole tree was built over no items, since a split is taken only with
    // items on both sides.
    std::vector<int32_t> items;  // a leaf's items
    // Steps from the root, which has depth 0. The deepest leaf sets the width of the path codes.
    uint32_t depth = 0;
};

struct Tree {
    std::vector<TreeNode> nodes;  // nodes[0] is the root
};

// Recursive split; a set no axis plane separates stays one leaf.
int32_t SplitNode(Tree& tree, const std::vector<Box>& boxes, std::vector<int32_t> items, Box region, uint32_t depth)
{
    // The node is held by index and not by reference, because the recursion below appends to the
    // same vector and may move it.
    const int32_t index = static_cast<int32_t>(tree.nodes.size());
    tree.nodes.emplace_back();
    tree.nodes[index].depth = depth;
    if (items.size() > 1) {
        int32_t bestBalance = -1;
        uint32_t bestAxis = 0;
        float bestValue = 0.0f;
        for (uint32_t axis = 0; axis < 3; ++axis)
            for (int32_t candidate : items) {
                for (int side = 0; side < 2; ++side) {
                    // The faces of the boxes themselves are the only candidates, as the best plane
                    // can always be slid onto one of them.
                    const float value = Axis(side == 0 ? boxes[candidate].maximum : boxes[candidate].minimum, axis);
                    // The plane must lie strictly inside the region, or one half would have no
                    // extent. Written as a negation, the test also turns away a value that is not
                    // a number.
                    if (!(value > Axis(region.minimum, axis) && value < Axis(region.maximum, axis)))
                        continue;
                    int32_t below = 0, above = 0;
                    bool clean = true;
                    for (int32_t item : items) {
                        // Boxes that only touch the plane count as apart. With rooms ending and
                        // starting at x = 10, the value 10 puts one below and one above, so it
                        // separates them.
                        if (Axis(boxes[item].maximum, axis) <= value)
                            ++below;
                        else if (Axis(boxes[item].minimum, axis) >= value)
                            ++above;
                        else
                            clean = false;
                    }
                    if (!clean || below == 0 || above == 0)
                        continue;
                    // The score is the size of the smaller side, and a later plane must beat it to
                    // win. Four tiles in a square score 2 on both x and z, so x, tried first, is
                    // kept.
                    const int32_t balance = std::min(below, above);
                    if (balance > bestBalance) {
                        bestBalance = balance;
                        bestAxis = axis;
                        bestValue = value;
                    }
                }
            }
        if (bestBalance > 0) {
            std::vector<int32_t> lowerItems, upperItems;
            // The same comparison as in the count above, so both lists come out non-empty and each
            // recursion works on fewer items, which is what ends it.
            for (int32_t item : items)
                (Axis(boxes[item].maximum, bestAxis) <= bestValue ? lowerItems : upperItems).push_back(item);
            // Each half gets its own clipped region, so deeper planes are tested against the half
            // they would cut.
            Box lowerRegion = region, upperRegion = region;
            SetAxis(lowerRegion.maximum, bestAxis, bestValue);
            SetAxis(upperRegion.minimum, bestAxis, bestValue);
            tree.nodes[index].axis = bestAxis;
            tree.nodes[index].split = bestValue;
            const int32_t lower = SplitNode(tree, boxes, lowerItems, lowerRegion, depth + 1);
            const int32_t upper = SplitNode(tree, boxes, upperItems, upperRegion, depth + 1);
            // The links are stored only after both subtrees are complete, through a fresh lookup
            // of the node.
            tree.nodes[index].lower = lower;
            tree.nodes[index].upper = upper;
            return index;
        }
    }
    // A single item, an empty set or an inseparable set ends here, with the axis still at the leaf
    // code. Callers must check the item count themselves.
    tree.nodes[index].items = std::move(items);
    return index;
}

// Breadth-first order: position of each node, and nodes by position.
std::vector<int32_t> BreadthFirst(const Tree& tree, std::vector<int32_t>& positionOf)
{
    std::vector<int32_t> order;
    positionOf.assign(tree.nodes.size(), -1);
    std::deque<int32_t> queue{0};
    while (!queue.empty()) {
        const int32_t node = queue.front();
        queue.pop_front();
        // The index in order and positionOf are inverse to each other. For two levels of splits
        // the nodes were created as 0, 1, 2, 3, 4, 5, 6 and come out as 0, 1, 4, 2, 3, 5, 6, with
        // the two children of a node next to each other, lower first.
        positionOf[node] = static_cast<int32_t>(order.size());
        order.push_back(node);
        if (tree.nodes[node].axis != TreeLeafCode) {
            queue.push_back(tree.nodes[node].lower);
            queue.push_back(tree.nodes[node].upper);
        }
    }
    return order;
}

// Collects the block as 32-bit words while speaking to callers in byte offsets from the start of
// the block. All offsets are therefore multiples of 4.
class Writer {
public:
    std::vector<uint32_t> words;

    uint32_t Offset() const { return static_cast<uint32_t>(words.size() * 4); }
    uint32_t Append(const std::vector<uint32_t>& table)
    {
        const uint32_t offset = Offset();
        words.insert(words.end(), table.begin(), table.end());
        return offset;
    }
    uint32_t Reserve(size_t count)
    {
        const uint32_t offset = Offset();
        // The new words are zero, so a field that is never set reads as 0, which the builder also
        // uses for an absent table.
        words.resize(words.size() + count, 0);
        return offset;
    }
    // The word must already have been appended or reserved, as Set never grows the array.
    void Set(uint32_t byteOffset, uint32_t value) { words[byteOffset / 4] = value; }
    void SetFloat(uint32_t byteOffset, float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        words[byteOffset / 4] = bits;
    }
};

uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Packs values of different widths back to back, lowest bit first. A value may run over a word
// border: 5 bits put at bit 30 leave two in one word and three in the next.
class BitStream {
public:
    std::vector<uint32_t> words;
    uint64_t bits = 0;

    void Put(uint32_t value, uint32_t width)
    {
        for (uint32_t i = 0; i < width; ++i, ++bits) {
            if (bits / 32 >= words.size())
                words.push_back(0);
            if ((value >> i) & 1u)
                words[bits / 32] |= 1u << (bits % 32);
        }
    }
};

// Maps minimum..maximum to 0..65535, rounded to the nearest step and clamped, so a value outside
// ends on the border. 10 in 0..20 gives 32767.5 and is stored as 32768.
uint32_t Quantise(float value, float minimum, float maximum)
{
    // A range without extent would divide by zero, so everything in it maps to 0.
    if (!(maximum > minimum))
        return 0;
    const double f = (double(value) - minimum) / (double(maximum) - minimum) * 65535.0;
    return static_cast<uint32_t>(std::clamp(std::lround(f), 0L, 65535L));
}

struct Run {
    uint32_t start;
    uint32_t length;
};

// Sorts, drops duplicates and joins neighbours, so the input order does not matter: {3, 1, 2, 2,
// 7} becomes a run of 3 from 1 and a run of 1 from 7. No values give no runs.
std::vector<Run> RunsOf(std::vector<int32_t> values)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    std::vector<Run> runs;
    for (int32_t value : values) {
        if (!runs.empty() && runs.back().start + runs.back().length == static_cast<uint32_t>(value))
            ++runs.back().length;
        else
            runs.push_back({static_cast<uint32_t>(value), 1});
    }
    return runs;
}

std::vector<uint32_t> TreeWords(const std::vector<uint8_t>& codes)
{
    // WriteTreeCodes gets only a pointer, so the array has to have its full size from the layout
    // beforehand.
    const RankDirectoryLayout layout = RankDirectoryLayoutFor(static_cast<uint32_t>(codes.size()));
    std::vector<uint32_t> words(layout.totalWords);
    WriteTreeCodes(codes.data(), static_cast<uint32_t>(codes.size()), words.data());
    return words;
}

// The gated shape: reference point, unit normal, (offset, inner radius, outer radius), vertices.
std::vector<uint32_t> GatedShape(const Portal& portal)
{
    std::vector<Vector3f> polygon = portal.polygon;
    // Without a polygon of its own, the portal's rectangle is used.
    if (polygon.empty()) {
        const uint32_t next = (portal.axis + 1) % 3, third = (portal.axis + 2) % 3;
        // The corners go round the rectangle. The loops below take each pair of neighbours as an
        // edge, so an order that crosses over would spoil both the normal and the radii.
        const float u[4] = {portal.nextMinimum, portal.nextMaximum, portal.nextMaximum, portal.nextMinimum};
        const float v[4] = {portal.thirdMinimum, portal.thirdMinimum, portal.thirdMaximum, portal.thirdMaximum};
        for (int k = 0; k < 4; ++k) {
            Vector3f corner;
            SetAxis(corner, portal.axis, portal.plane);
            SetAxis(corner, next, u[k]);
            SetAxis(corner, third, v[k]);
            polygon.push_back(corner);
        }
    }
    Vector3f centre;
    for (const Vector3f& p : polygon)
        centre = Vector3f(centre.x + p.x, centre.y + p.y, centre.z + p.z);
    const float count = static_cast<float>(polygon.size());
    // The reference point is the mean of the vertices. For the door of TwoRooms it is (10, 1.5,
    // 5).
    centre = Vector3f(centre.x / count, centre.y / count, centre.z / count);
    Vector3f normal;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Vector3f& a = polygon[i];
        const Vector3f& b = polygon[(i + 1) % polygon.size()];
        // Summed over all edges, these products give a vector along the normal with twice the
        // polygon's area as its length. The 3 by 2 door adds up to (12, 0, 0). Reversing the
        // vertex order flips the sign.
        normal.x += (a.y - b.y) * (a.z + b.z);
        normal.y += (a.z - b.z) * (a.x + b.x);
        normal.z += (a.x - b.x) * (a.y + b.y);
    }
    // The polygon must have an area, since the length is divided by next.
    const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    normal = Vector3f(normal.x / length, normal.y / length, normal.z / length);
    // Chosen so that normal * point + offset is 0 on the polygon's plane, which makes it -10 for
    // the door at x = 10.
    const float offset = -(normal.x * centre.x + normal.y * centre.y + normal.z * centre.z);
    float inner = 1.0e30f, outer = 0.0f;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Vector3f& a = polygon[i];
        const Vector3f& b = polygon[(i + 1) % polygon.size()];
        const Vector3f ab(b.x - a.x, b.y - a.y, b.z - a.z);
        const Vector3f ac(centre.x - a.x, centre.y - a.y, centre.z - a.z);
        const float abLength = std::sqrt(ab.x * ab.x + ab.y * ab.y + ab.z * ab.z);
        const Vector3f cross(ab.y * ac.z - ab.z * ac.y, ab.z * ac.x - ab.x * ac.z, ab.x * ac.y - ab.y * ac.x);
        // The cross product over the edge length is the distance from the centre to that edge's
        // line. The smallest is the inner radius and the farthest vertex the outer one: 1 and
        // about 1.80 for the door.
        inner = std::min(inner, std::sqrt(cross.x * cross.x + cross.y * cross.y + cross.z * cross.z) / abLength);
        outer = std::max(outer, std::sqrt(ac.x * ac.x + ac.y * ac.y + ac.z * ac.z));
    }
    // Units of three floats: three fixed ones and one per vertex, so a rectangle takes 7 units or
    // 21 words.
    std::vector<uint32_t> units;
    auto put = [&](const Vector3f& v) {
        units.push_back(FloatBits(v.x));
        units.push_back(FloatBits(v.y));
        units.push_back(FloatBits(v.z));
    };
    put(centre);
    put(normal);
    put(Vector3f(offset, inner, outer));
    for (const Vector3f& p : polygon)
        put(p);
    return units;
}

}  // namespace

// Besides the bytes, the result holds tile ids, first global cells and the byte offsets of tiles
// and portals, so that a test can find a record and change it. Throws std::runtime_error when
// tiles, or cells sharing a leaf, cannot be separated by axis planes.
Built BuildBlock(const Scene& scene, bool otherByteOrder)
{
    Built built;
    Writer out;
    // Room for the header comes first. No table can then start at offset 0, which leaves 0 free to
    // mean absent.
    out.Reserve(BlockMinimumSize / 4);
    const uint32_t objectCount = static_cast<uint32_t>(scene.objects.size());

    // Tile tree.
    std::vector<Box> tileBoxes;
    std::vector<int32_t> tileItems;
    for (size_t t = 0; t < scene.tiles.size(); ++t) {
        tileBoxes.push_back(scene.tiles[t].box);
        tileItems.push_back(static_cast<int32_t>(t));
    }
    Tree tileTree;
    SplitNode(tileTree, tileBoxes, tileItems, scene.bounds, 0);
    std::vector<int32_t> positionOf;
    const std::vector<int32_t> order = BreadthFirst(tileTree, positionOf);
    const uint32_t nodeCount = static_cast<uint32_t>(order.size());
    std::vector<uint8_t> tileCodes(nodeCount);
    std::vector<uint32_t> tileSplits(nodeCount, 0);
    built.tileIds.assign(scene.tiles.size(), -1);
    uint32_t maxDepth = 0;
    for (uint32_t position = 0; position < nodeCount; ++position) {
        const TreeNode& node = tileTree.nodes[order[position]];
        tileCodes[position] = static_cast<uint8_t>(node.axis);
        tileSplits[position] = FloatBits(node.axis == TreeLeafCode ? 0.0f : node.split);
        maxDepth = std::max(maxDepth, node.depth);
        if (node.axis == TreeLeafCode) {
            if (node.items.size() > 1)
                throw std::runtime_error("tiles overlap");
            // The id is the position in the tree and not the index in the scene, so ids can have
            // gaps. One tile gets id 0; two tiles get 1 and 2, because the root takes 0.
            if (node.items.size() == 1)
                built.tileIds[node.items[0]] = static_cast<int32_t>(position);
        }
    }
    const uint32_t tileIdCount = nodeCount;
    // One bit for each step to the deepest leaf, plus one for the start mark.
    const uint32_t pathWidth = maxDepth + 1;

    // Global cell numbering by tile id.
    std::vector<int32_t> tileAt(nodeCount, -1);
    // The inverse of tileIds. Positions that stay at -1 are inner nodes or an empty leaf.
    for (size_t t = 0; t < scene.tiles.size(); ++t)
        tileAt[built.tileIds[t]] = static_cast<int32_t>(t);
    built.firstGlobalCell.assign(scene.tiles.size(), 0);
    std::vector<uint32_t> ranges(tileIdCount + 1);
    uint32_t cellTotal = 0;
    for (uint32_t position = 0; position < nodeCount; ++position) {
        // A running total, so the cells of id p are ranges[p] up to but not including ranges[p +
        // 1]. Two tiles of one cell each give 0, 0, 1, 2, where the root's range is empty.
        ranges[position] = cellTotal;
        if (tileAt[position] >= 0) {
            built.firstGlobalCell[tileAt[position]] = cellTotal;
            cellTotal += static_cast<uint32_t>(scene.tiles[tileAt[position]].cells.size());
        }
    }
    ranges[tileIdCount] = cellTotal;

    // Path codes: leading zeros, a one marking the start, then one bit per step (1 = lower).
    BitStream paths;
    // Nodes link only downwards, while the path of a tile is found by climbing from its leaf.
    std::vector<int32_t> parentOf(tileTree.nodes.size(), -1);
    for (size_t n = 0; n < tileTree.nodes.size(); ++n)
        if (tileTree.nodes[n].axis != TreeLeafCode) {
            parentOf[tileTree.nodes[n].lower] = static_cast<int32_t>(n);
            parentOf[tileTree.nodes[n].upper] = static_cast<int32_t>(n);
        }
    for (uint32_t position = 0; position < tileIdCount; ++position) {
        // Positions without a tile still write a code, 0, so that the code of id p always starts
        // at bit p * pathWidth.
        uint32_t code = 0;
        if (tileAt[position] >= 0) {
            std::vector<uint32_t> steps;
            for (int32_t node = order[position]; parentOf[node] >= 0; node = parentOf[node])
                steps.push_back(tileTree.nodes[parentOf[node]].lower == node ? 1u : 0u);
            // The climb collected the steps leaf first; the code wants them from the root down.
            std::reverse(steps.begin(), steps.end());
            const uint32_t depth = static_cast<uint32_t>(steps.size());
            // The mark is placed so that the last step fills the top bit. With two tiles the width
            // is 2: the lower tile gets mark 1 plus step 2, which is 3, and the upper one only the
            // mark, 1.
            code = 1u << (pathWidth - 1 - depth);
            for (uint32_t j = 0; j < depth; ++j)
                code |= steps[j] << (pathWidth - depth + j);
        }
        paths.Put(code, pathWidth);
    }

    // Block-wide tables.
    const uint32_t codesOffset = out.Append(TreeWords(tileCodes));
    const uint32_t splitsOffset = out.Append(tileSplits);
    // One object takes 6 words in boxes, 8 in rangesTable and 1 in userIds. The range record
    // places the near limit after the minimum and the far limit after the maximum, both squared.
    std::vector<uint32_t> boxes, rangesTable, userIds;
    for (const Object& object : scene.objects) {
        for (const Vector3f* v : {&object.box.minimum, &object.box.maximum})
            for (uint32_t a = 0; a < 3; ++a)
                boxes.push_back(FloatBits(Axis(*v, a)));
        for (uint32_t a = 0; a < 3; ++a)
            rangesTable.push_back(FloatBits(Axis(object.box.minimum, a)));
        rangesTable.push_back(FloatBits(object.nearSquared));
        for (uint32_t a = 0; a < 3; ++a)
            rangesTable.push_back(FloatBits(Axis(object.box.maximum, a)));
        rangesTable.push_back(FloatBits(object.farSquared));
        userIds.push_back(static_cast<uint32_t>(object.userId));
    }
    const uint32_t boxesOffset = objectCount != 0 ? out.Append(boxes) : 0;
    const uint32_t rangesOffset = objectCount != 0 && scene.rangeRecords ? out.Append(rangesTable) : 0;
    const uint32_t userIdsOffset = objectCount != 0 ? out.Append(userIds) : 0;
    std::vector<uint32_t> gateIds(scene.gateUserIds.begin(), scene.gateUserIds.end());
    const uint32_t gateIdsOffset = gateIds.empty() ? 0 : out.Append(gateIds);
    const uint32_t rangeTableOffset = out.Append(ranges);
    // The packed size rounded up to whole words: three ids of 2 bits need 6 bits and so one word.
    paths.words.resize((uint64_t{tileIdCount} * pathWidth + 31) / 32, 0);
    const uint32_t pathOffset = paths.words.empty() ? 0 : out.Append(paths.words);
    uint32_t tileDistancesOffset = 0;
    if (scene.tileDistances)
        tileDistancesOffset = out.Append(std::vector<uint32_t>(nodeCount, FloatBits(1.0e30f)));
    // One word for every tree position. Only those that hold a tile are filled in below, and the
    // others stay 0.
    const uint32_t tileOffsetsOffset = out.Reserve(nodeCount);

    // Gated shapes and gate runs are gathered while the tiles are written.
    std::vector<uint32_t> boxTable;
    // Both tables are shared by all tiles, so the indices stored in portals count from the start
    // of the block-wide table and not from the tile's part of it.
    std::vector<uint32_t> gateIndexTable;
    struct PendingGated {
        uint32_t portalOffset;
        uint32_t firstUnit;
        uint32_t firstGate;
    };
    std::vector<PendingGated> pending;

    built.tileOffsets.assign(scene.tiles.size(), 0);
    built.portalOffsets.resize(scene.tiles.size());
    for (size_t t = 0; t < scene.tiles.size(); ++t) {
        const Tile& tile = scene.tiles[t];
        // The tile's table offsets are stored relative to this one, hence the subtraction after
        // each append below.
        const uint32_t tileOffset = out.Reserve(TileField::RecordSize / 4);
        built.tileOffsets[t] = tileOffset;
        // Indexed by tile id, so a portal's target id leads straight to the tile record.
        out.Set(tileOffsetsOffset + 4 * built.tileIds[t], tileOffset);
        for (uint32_t a = 0; a < 3; ++a) {
            out.SetFloat(tileOffset + TileField::BoxMinimum + 4 * a, Axis(tile.box.minimum, a));
            out.SetFloat(tileOffset + TileField::BoxMaximum + 4 * a, Axis(tile.box.maximum, a));
        }
        out.SetFloat(tileOffset + TileField::PortalExpansion, tile.portalExpansion);
        const uint32_t cells = static_cast<uint32_t>(tile.cells.size());

        // Cell tree: a kd split of the cells; leaves of several cells name a BSP of them.
        std::vector<Box> cellBoxes;
        std::vector<int32_t> cellItems;
        for (uint32_t c = 0; c < cells; ++c) {
            cellBoxes.push_back(tile.cells[c].box);
            cellItems.push_back(static_cast<int32_t>(c));
        }
        Tree cellTree;
        // Keeping all cells in one leaf forces the lookup through the BSP below, even where a kd
        // split would have worked.
        if (tile.bspLeaf) {
            cellTree.nodes.emplace_back();
            cellTree.nodes[0].items = cellItems;
        } else {
            SplitNode(cellTree, cellBoxes, cellItems, tile.box, 0);
        }
        std::vector<int32_t> cellPositions;
        const std::vector<int32_t> cellOrder = BreadthFirst(cellTree, cellPositions);
        std::vector<uint8_t> cellCodes;
        std::vector<uint32_t> cellSplits;
        std::vector<uint32_t> bspNodes, bspPlanes;
        std::vector<int64_t> leafValues;  // cell, -1 nothing, or -(2 + BSP root)
        for (int32_t node : cellOrder) {
            const TreeNode& n = cellTree.nodes[node];
            cellCodes.push_back(static_cast<uint8_t>(n.axis));
            cellSplits.push_back(FloatBits(n.axis == TreeLeafCode ? 0.0f : n.split));
            if (n.axis != TreeLeafCode)
                continue;
            if (n.items.empty()) {
                leafValues.push_back(-1);
            } else if (n.items.size() == 1) {
                // A leaf with a single cell names it directly by its index in the tile, so a
                // bspLeaf tile with one cell gets no BSP either.
                leafValues.push_back(n.items[0]);
            } else {
                // A BSP over the leaf's cells from the same split, with its own planes.
                Tree bsp;
                Box region = tile.box;
                // Ignore the separation rule's region bounds by widening the region.
                region.minimum = Vector3f(-1e30f, -1e30f, -1e30f);
                region.maximum = Vector3f(1e30f, 1e30f, 1e30f);
                SplitNode(bsp, cellBoxes, n.items, region, 0);
                if (bsp.nodes[0].axis == TreeLeafCode)
                    throw std::runtime_error("cells overlap");
                // All BSPs of a tile share one node table of two words per node, so this one is
                // numbered from where the last ended.
                const uint32_t base = static_cast<uint32_t>(bspNodes.size() / 2);
                std::vector<uint32_t> indexOf(bsp.nodes.size(), 0);
                uint32_t next = base;
                for (size_t b = 0; b < bsp.nodes.size(); ++b)
                    if (bsp.nodes[b].axis != TreeLeafCode)
                        indexOf[b] = next++;
                // The table gets its full size before any node is written, since nodes are stored
                // by index.
                bspNodes.resize(size_t{next} * 2, 0);
                for (size_t b = 0; b < bsp.nodes.size(); ++b) {
                    const TreeNode& bn = bsp.nodes[b];
                    if (bn.axis == TreeLeafCode)
                        continue;
                    const uint32_t plane = static_cast<uint32_t>(bspPlanes.size() / 4);
                    // The plane is a unit normal and an offset, so a split at x = 10 becomes (1,
                    // 0, 0, -10), negative on the lower side and positive on the upper one.
                    for (uint32_t a = 0; a < 3; ++a)
                        bspPlanes.push_back(FloatBits(a == bn.axis ? 1.0f : 0.0f));
                    bspPlanes.push_back(FloatBits(-bn.split));
                    uint32_t word0 = plane;
                    uint32_t children[2];
                    const int32_t sides[2] = {bn.lower, bn.upper};
                    for (int s = 0; s < 2; ++s) {
                        const TreeNode& child = bsp.nodes[sides[s]];
                        if (child.axis == TreeLeafCode) {
                            // Bit 30 marks the lower child as a cell and bit 31 the upper one;
                            // without the bit, the child is a node number. Two rooms under one
                            // plane 0 give word0 0xC0000000 and word1 0x00010000, which is cell 0
                            // below and cell 1 above.
                            word0 |= 1u << (30 + s);
                            if (child.items.size() > 1)
                                throw std::runtime_error("cells overlap");
                            children[s] = child.items.empty() ? 0xFFFFu : static_cast<uint32_t>(child.items[0]);
                        } else {
                            children[s] = indexOf[sides[s]];
                        }
                    }
                    bspNodes[2 * indexOf[b]] = word0;
                    bspNodes[2 * indexOf[b] + 1] = children[0] | (children[1] << 16);
                }
                // Shifted by 2 so that root 0 becomes -2 and cannot be confused with -1 for
                // nothing.
                leafValues.push_back(-2 - static_cast<int64_t>(base));
            }
        }
        const uint32_t cellTreeNodes = static_cast<uint32_t>(cellCodes.size());
        int64_t largest = cells;
        for (int64_t value : leafValues)
            largest = std::max(largest, value < -1 ? -2 - value : value);
        // The top bit tells a BSP root from a cell, and all ones means nothing. Making room for
        // largest + 1 below the top bit keeps a root from ever filling all the bits. Two cells
        // give largest 2, so 2 bits plus 1 make 3: cells are 0 and 1, root 0 is 4 and nothing is
        // 7.
        const uint32_t width = std::max<uint32_t>(2, BitsFor(static_cast<uint64_t>(largest) + 1) + 1);
        BitStream leafCodes;
        for (int64_t value : leafValues) {
            uint32_t code;
            if (value == -1)
                code = (1u << width) - 1u;
            else if (value < -1)
                code = static_cast<uint32_t>(-2 - value) | (1u << (width - 1));
            else
                code = static_cast<uint32_t>(value);
            leafCodes.Put(code, width);
        }
        // The low five bits hold the width of a leaf code and the rest the node count.
        out.Set(tileOffset + TileField::CellTreeSize, (cellTreeNodes << 5) | width);
        out.Set(tileOffset + TileField::CellTreeCodes, out.Append(TreeWords(cellCodes)) - tileOffset);
        out.Set(tileOffset + TileField::LeafCodes, out.Append(leafCodes.words) - tileOffset);
        out.Set(tileOffset + TileField::StoredSplitCount, cellTreeNodes);
        out.Set(tileOffset + TileField::CellTreeSplitValues, out.Append(cellSplits) - tileOffset);
        if (!bspNodes.empty()) {
            out.Set(tileOffset + TileField::BspNodes, out.Append(bspNodes) - tileOffset);
            out.Set(tileOffset + TileField::BspPlanes, out.Append(bspPlanes) - tileOffset);
        }

        // Runs of objects and visible cells.
        std::vector<std::vector<Run>> objectRuns(cells), cellRuns(cells);
        // The runs are worked out for all cells before any is packed, because one set of bit
        // widths serves the whole tile and has to fit its largest values.
        uint64_t maxObjectStart = 0, maxObjectLength = 0, maxCellStart = 0, maxCellLength = 0;
        bool visibleIds = false;
        for (uint32_t c = 0; c < cells; ++c) {
            objectRuns[c] = RunsOf(tile.cells[c].objects);
            std::vector<int32_t> visible = tile.cells[c].visibleCells;
            // A cell without a list sees itself, so every cell has at least one run here. The
            // numbers are global ones and may name cells of other tiles.
            if (visible.empty())
                visible.push_back(static_cast<int32_t>(built.firstGlobalCell[t] + c));
            else
                visibleIds = true;
            cellRuns[c] = RunsOf(visible);
            for (const Run& run : objectRuns[c]) {
                maxObjectStart = std::max<uint64_t>(maxObjectStart, run.start);
                maxObjectLength = std::max<uint64_t>(maxObjectLength, run.length);
            }
            for (const Run& run : cellRuns[c]) {
                maxCellStart = std::max<uint64_t>(maxCellStart, run.start);
                maxCellLength = std::max<uint64_t>(maxCellLength, run.length);
            }
        }
        const uint32_t objectStartBits = BitsFor(maxObjectStart), objectLengthBits = BitsFor(maxObjectLength);
        const uint32_t cellStartBits = BitsFor(maxCellStart), cellLengthBits = BitsFor(maxCellLength);
        // Four widths of five bits each. Both rooms in one tile have object runs (0, 2) and (2,
        // 2), so 2 bits for start and length, and single cells 0 and 1, so 1 bit each: 2 + 64 +
        // 1024 + 32768 = 33858.
        out.Set(tileOffset + TileField::RunWidths,
                objectStartBits | (objectLengthBits << 5) | (cellStartBits << 10) | (cellLengthBits << 15));
        BitStream objectStream, cellStream;
        uint32_t objectRunCount = 0, cellRunCount = 0;
        std::vector<uint32_t> cellWords(size_t{cells} * 9, 0);
        std::vector<uint32_t> portalWords;
        for (uint32_t c = 0; c < cells; ++c) {
            const Cell& cell = tile.cells[c];
            // Nine words per cell: first and count for portals, object runs and visible cells,
            // then the box in three words. The firsts are taken before the cell's own entries are
            // added, so they index the tile's shared tables.
            uint32_t* record = &cellWords[size_t{c} * 9];
            record[0] = static_cast<uint32_t>(portalWords.size() / 4);
            record[1] = static_cast<uint32_t>(cell.portals.size());
            record[2] = objectRunCount;
            record[3] = static_cast<uint32_t>(objectRuns[c].size());
            for (const Run& run : objectRuns[c]) {
                objectStream.Put(run.start, objectStartBits);
                objectStream.Put(run.length, objectLengthBits);
            }
            objectRunCount += record[3];
            // A lone visible cell is stored in the record itself, with a count of 0. A count of 0
            // therefore means one cell and not none.
            if (cellRuns[c].size() == 1 && cellRuns[c][0].length == 1) {
                record[4] = cellRuns[c][0].start;
                record[5] = 0;
            } else {
                record[4] = cellRunCount;
                record[5] = static_cast<uint32_t>(cellRuns[c].size());
                for (const Run& run : cellRuns[c]) {
                    cellStream.Put(run.start, cellStartBits);
                    cellStream.Put(run.length, cellLengthBits);
                }
                cellRunCount += record[5];
            }
            const Box& b = cell.box;
            auto q = [&](const Vector3f& v, uint32_t a) {
                return Quantise(Axis(v, a), Axis(tile.box.minimum, a), Axis(tile.box.maximum, a));
            };
            // Each word holds two 16-bit coordinates relative to the tile's box, paired in a fixed
            // but uneven order: minimum y and x, maximum x and minimum z, maximum z and y, low
            // half first.
            record[6] = q(b.minimum, 1) | (q(b.minimum, 0) << 16);
            record[7] = q(b.maximum, 0) | (q(b.minimum, 2) << 16);
            record[8] = q(b.maximum, 2) | (q(b.maximum, 1) << 16);
            for (const Portal& portal : cell.portals) {
                // A negative target means the portal stays within its own tile.
                const int32_t targetTile = portal.targetTile < 0 ? static_cast<int32_t>(t) : portal.targetTile;
                // A portal can be marked as gated without naming a gate; it then has the gated
                // form with a gate count of 0.
                const bool gated = portal.gated || !portal.gates.empty();
                // The scene's tile index is turned into the tile id here, so all ids must have
                // been assigned before any tile is written.
                uint32_t word0 = static_cast<uint32_t>(built.tileIds[targetTile]) & PortalBits::TargetTileMask;
                word0 |= portal.rayCastIgnored ? PortalBits::RayCastIgnored : 0u;
                word0 |= gated ? PortalBits::Gated : 0u;
                word0 |= portal.outside ? PortalBits::Outside : 0u;
                word0 |= portal.negativeSide ? PortalBits::NegativeSide : 0u;
                word0 |= portal.axis << PortalBits::AxisShift;
                const uint32_t a = portal.axis, n = (a + 1) % 3, h = (a + 2) % 3;
                auto qa = [&](float value, uint32_t axis) {
                    return Quantise(value, Axis(tile.box.minimum, axis), Axis(tile.box.maximum, axis));
                };
                // The plane's quantised position is in the low half and the target cell, numbered
                // within its tile, in the high half.
                const uint32_t word1 = qa(portal.plane, a) | (static_cast<uint32_t>(portal.targetCell) << 16);
                // An ordinary portal keeps its rectangle in words 2 and 3, maximum in the low half
                // and minimum in the high half.
                uint32_t word2 = qa(portal.nextMaximum, n) | (qa(portal.nextMinimum, n) << 16);
                uint32_t word3 = qa(portal.thirdMaximum, h) | (qa(portal.thirdMinimum, h) << 16);
                if (gated) {
                    const std::vector<uint32_t> shape = GatedShape(portal);
                    const uint32_t firstUnit = static_cast<uint32_t>(boxTable.size() / 3);
                    boxTable.insert(boxTable.end(), shape.begin(), shape.end());
                    const uint32_t firstGate = static_cast<uint32_t>(gateIndexTable.size());
                    for (int32_t gate : portal.gates)
                        gateIndexTable.push_back(static_cast<uint32_t>(gate));
                    // A gated portal has counts and first indices in these words instead of the
                    // rectangle: the low 12 bits are the count and the rest the first entry. The
                    // first door has 1 gate and 7 units, giving 1 and 7; the second gives 1 + 4096
                    // and 7 + 7 * 4096.
                    word2 = static_cast<uint32_t>(portal.gates.size()) | (firstGate << 12);
                    word3 = static_cast<uint32_t>(shape.size() / 3) | (firstUnit << 12);
                }
                portalWords.insert(portalWords.end(), {word0, word1, word2, word3});
            }
        }
        // Bit 16 is set as soon as one cell brought its own visible list; otherwise each cell only
        // names itself.
        out.Set(tileOffset + TileField::CellCount, cells | (visibleIds ? (1u << 16) : 0u));
        if (cells != 0)
            out.Set(tileOffset + TileField::Cells, out.Append(cellWords) - tileOffset);
        built.portalOffsets[t].resize(cells);
        if (!portalWords.empty()) {
            // Unlike the offsets in the tile record, those handed back in portalOffsets count from
            // the start of the block.
            const uint32_t portals = out.Append(portalWords);
            out.Set(tileOffset + TileField::Portals, portals - tileOffset);
            for (uint32_t c = 0; c < cells; ++c)
                for (uint32_t p = 0; p < cellWords[size_t{c} * 9 + 1]; ++p)
                    built.portalOffsets[t][c].push_back(portals + (cellWords[size_t{c} * 9] + p) * PortalRecordSize);
        }
        if (objectRunCount != 0) {
            out.Set(tileOffset + TileField::ObjectRuns, out.Append(objectStream.words) - tileOffset);
            out.Set(tileOffset + TileField::ObjectRunCount, objectRunCount);
        }
        if (cellRunCount != 0) {
            out.Set(tileOffset + TileField::CellRuns, out.Append(cellStream.words) - tileOffset);
            out.Set(tileOffset + TileField::CellRunCount, cellRunCount);
        }
        if (scene.distanceTables && objectCount != 0) {
            // One 256-nibble grid per object and face, all samples 15, a 16-entry palette.
            std::vector<uint32_t> records(size_t{objectCount} * 16, 0);
            for (uint32_t o = 0; o < objectCount; ++o) {
                for (uint32_t face = 0; face < 6; ++face) {
                    // Starts are counted in samples, so object 1, face 2 begins at (6 + 2) * 256 =
                    // 2048. Words 12 to 14 of the record hold the centre of the object's box, and
                    // word 15 stays 0.
                    records[size_t{o} * 16 + face * 2] = (o * 6 + face) * 256;
                    records[size_t{o} * 16 + face * 2 + 1] = 0;
                }
                const Box& box = scene.objects[o].box;
                for (uint32_t a = 0; a < 3; ++a)
                    records[size_t{o} * 16 + 12 + a] = FloatBits((Axis(box.minimum, a) + Axis(box.maximum, a)) * 0.5f);
            }
            out.Set(tileOffset + TileField::DistanceRecords, out.Append(records) - tileOffset);
            out.Set(tileOffset + TileField::DistanceSamples,
                    out.Append(std::vector<uint32_t>(size_t{objectCount} * 6 * 256 / 8, 0xFFFFFFFFu)) - tileOffset);
            std::vector<uint32_t> palette(8);
            // A palette entry keeps just the upper 16 bits of a float, two entries to a word.
            // Sample 15 picks the last one, 1600, which loses nothing by the cut.
            for (uint32_t i = 0; i < 16; ++i)
                palette[i / 2] |= (FloatBits(100.0f * float(i + 1)) >> 16) << (16 * (i % 2));
            out.Set(tileOffset + TileField::DistancePalette, out.Append(palette) - tileOffset);
            out.Set(tileOffset + TileField::DistanceRowStride, 1);
        }
        if (scene.directionBits && objectCount != 0)
            out.Set(tileOffset + TileField::DirectionBits,
                    out.Append(std::vector<uint32_t>((uint64_t{objectCount} * 1536 + 31) / 32, 0xFFFFFFFFu)) -
                        tileOffset);
    }
    // These tables are complete only now that the last tile has added its shapes and gates.
    const uint32_t boxTableOffset = boxTable.empty() ? 0 : out.Append(boxTable);
    const uint32_t gateIndexOffset = gateIndexTable.empty() ? 0 : out.Append(gateIndexTable);

    // Header.
    out.Set(BlockField::MagicAndVersion, (BlockMagic << 16) | scene.version);
    // Nothing may be appended after this point, or the stored size would be too small.
    out.Set(BlockField::Size, out.Offset());
    out.SetFloat(BlockField::ReferenceDistance, scene.referenceDistance);
    out.Set(BlockField::Flags, (scene.distanceTables ? BlockFlagDistanceTables : 0u) |
                                   (scene.directionBits ? BlockFlagDirectionBits : 0u));
    for (uint32_t a = 0; a < 3; ++a) {
        out.SetFloat(BlockField::BoundsMinimum + 4 * a, Axis(scene.bounds.minimum, a));
        out.SetFloat(BlockField::BoundsMaximum + 4 * a, Axis(scene.bounds.maximum, a));
    }
    // Same form as the cell tree's size word but with width 0: the tile tree has no leaf codes, as
    // a leaf's position is already the tile id.
    out.Set(BlockField::TileTreeSize, nodeCount << 5);
    out.Set(BlockField::TileTreeCodes, codesOffset);
    out.Set(BlockField::TileTreeSplitValues, splitsOffset);
    out.Set(BlockField::ObjectCount, objectCount);
    out.Set(BlockField::ObjectBoxes, boxesOffset);
    out.Set(BlockField::ObjectRanges, rangesOffset);
    out.Set(BlockField::ObjectUserIds, userIdsOffset);
    out.Set(BlockField::GateCount, static_cast<uint32_t>(scene.gateUserIds.size()));
    out.Set(BlockField::GateUserIds, gateIdsOffset);
    out.Set(BlockField::BoxTable, boxTableOffset);
    out.Set(BlockField::GateIndexTable, gateIndexOffset);
    out.Set(BlockField::CellCount, cellTotal);
    out.Set(BlockField::TileRangeTable, rangeTableOffset);
    out.Set(BlockField::TileIdCount, tileIdCount);
    out.Set(BlockField::PathCodeWidth, pathWidth);
    out.Set(BlockField::PathCodes, pathOffset);
    out.Set(BlockField::TileDistances, tileDistancesOffset);
    out.Set(BlockField::TileOffsets, tileOffsetsOffset);

    // The swap must follow the last Set, which stores words in the machine's own order. It covers
    // the whole block, header included.
    if (otherByteOrder)
        for (uint32_t& word : out.words)
            word = SwapWord(word);
    built.bytes.resize(out.words.size() * 4);
    std::memcpy(built.bytes.data(), out.words.data(), built.bytes.size());
    return built;
}

// Two rooms of 10 by 10, 4 high, meet at x = 10 in a door of y 0 to 3 and z 4 to 6. Objects 0 and
// 1 are in room A, 2 and 3 in room B. One gate, index 0 with user id 7, belongs to both portals of
// the door.
Scene TwoRooms(TwoRoomsLayout layout)
{
    Scene scene;
    scene.bounds = {Vector3f(0, 0, 0), Vector3f(20, 4, 10)};
    scene.gateUserIds = {7};
    const Box roomA{Vector3f(0, 0, 0), Vector3f(10, 4, 10)};
    const Box roomB{Vector3f(10, 0, 0), Vector3f(20, 4, 10)};
    scene.objects = {
        {{Vector3f(1, 0, 1), Vector3f(2, 1, 2)}, 100},
        {{Vector3f(6, 0, 7), Vector3f(8, 2, 9)}, 101},
        {{Vector3f(12, 0, 1), Vector3f(13, 1, 2)}, 102},
        {{Vector3f(17, 1, 7), Vector3f(19, 3, 8)}, 103},
    };
    const bool twoTiles = layout == TwoRoomsLayout::TwoTiles;
    Portal door;
    door.axis = 0;
    door.plane = 10.0f;
    door.nextMinimum = 0.0f;
    door.nextMaximum = 3.0f;
    door.thirdMinimum = 4.0f;
    door.thirdMaximum = 6.0f;
    door.gates = {0};
    Cell a{roomA, {0, 1}, {}, {}};
    Cell b{roomB, {2, 3}, {}, {}};
    Portal aToB = door;
    // Set on the portal whose own cell lies below the plane, here room A, and left off for the way
    // back.
    aToB.negativeSide = true;
    aToB.targetTile = twoTiles ? 1 : -1;
    // Cells are numbered within their tile, so room B is cell 1 when sharing a tile and cell 0 in
    // a tile of its own.
    aToB.targetCell = twoTiles ? 0 : 1;
    Portal bToA = door;
    bToA.targetTile = twoTiles ? 0 : -1;
    bToA.targetCell = 0;
    a.portals.push_back(aToB);
    b.portals.push_back(bToA);
    if (layout == TwoRoomsLayout::OneTileWithWindow) {
        Portal window;
        window.axis = 2;
        window.plane = 0.0f;
        // For axis 2 the next axis is x and the third y, so the window covers x 2 to 4 and y 1 to
        // 3 in the wall z = 0.
        window.nextMinimum = 2.0f;
        window.nextMaximum = 4.0f;
        window.thirdMinimum = 1.0f;
        window.thirdMaximum = 3.0f;
        window.outside = true;
        a.portals.push_back(window);
    }
    if (twoTiles) {
        scene.tiles.push_back(Tile{roomA, {a}, 0.0f, false});
        scene.tiles.push_back(Tile{roomB, {b}, 0.0f, false});
    } else {
        scene.tiles.push_back(Tile{scene.bounds, {a, b}, 0.0f, false});
    }
    return scene;
}

// A grid of 10 by 10 rooms over four tiles of 5 by 5 cells, each room joined to its neighbours by
// a door.
Scene LargeBlock(int32_t objectsPerRoom)
{
    constexpr int32_t Rooms = 10;
    constexpr float RoomSize = 10.0f;
    Scene scene;
    scene.bounds = {Vector3f(0, 0, 0), Vector3f(Rooms * RoomSize, 4, Rooms * RoomSize)};
    scene.tiles.resize(4);
    for (int32_t ti = 0; ti < 2; ++ti)
        for (int32_t tj = 0; tj < 2; ++tj)
            scene.tiles[ti * 2 + tj].box = {Vector3f(ti * 50.0f, 0, tj * 50.0f), Vector3f(ti * 50.0f + 50.0f, 4, tj * 50.0f + 50.0f)};
    // Room (7, 3) is in tile (7 / 5) * 2 + 3 / 5 = 2, and cellOf makes it cell 2 * 5 + 3 = 13
    // there.
    auto tileOf = [](int32_t i, int32_t j) { return (i / 5) * 2 + (j / 5); };
    auto cellOf = [](int32_t i, int32_t j) { return (i % 5) * 5 + (j % 5); };
    for (Tile& tile : scene.tiles)
        tile.cells.resize(25);
    int32_t gates = 0;
    for (int32_t i = 0; i < Rooms; ++i)
        for (int32_t j = 0; j < Rooms; ++j) {
            Cell& cell = scene.tiles[tileOf(i, j)].cells[cellOf(i, j)];
            cell.box = {Vector3f(i * RoomSize, 0, j * RoomSize), Vector3f(i * RoomSize + RoomSize, 4, j * RoomSize + RoomSize)};
            for (int32_t k = 0; k < objectsPerRoom; ++k) {
                const int32_t id = static_cast<int32_t>(scene.objects.size());
                // Objects stand 0.9 apart in rows of ten and are 0.5 wide, so the last one ends at
                // 9.1, inside the room. From the 101st on, the places repeat.
                const float x = i * RoomSize + 0.5f + float(k % 10) * 0.9f;
                const float z = j * RoomSize + 0.5f + float(k / 10 % 10) * 0.9f;
                scene.objects.push_back({{Vector3f(x, 0, z), Vector3f(x + 0.5f, 1.0f + float(k % 3), z + 0.5f)}, 1000 + id});
                // Ids within a room are consecutive, so its objects pack into a single run.
                cell.objects.push_back(id);
            }
        }
    // Doors on x and z between neighbours; every seventh one is gated.
    int32_t doorIndex = 0;
    for (int32_t i = 0; i < Rooms; ++i)
        for (int32_t j = 0; j < Rooms; ++j)
            for (uint32_t axis : {0u, 2u}) {
                // Looking only towards higher i and j meets each pair of neighbours once, which
                // makes 90 doors on each axis.
                const int32_t ni = axis == 0 ? i + 1 : i;
                const int32_t nj = axis == 2 ? j + 1 : j;
                if (ni >= Rooms || nj >= Rooms)
                    continue;
                Portal door;
                door.axis = axis;
                door.plane = axis == 0 ? ni * RoomSize : nj * RoomSize;
                const float across = (axis == 0 ? j : i) * RoomSize;
                // next axis of x is y, third z; next axis of z is x, third y.
                if (axis == 0) {
                    door.nextMinimum = 0.0f, door.nextMaximum = 3.0f;
                    door.thirdMinimum = across + 4.0f, door.thirdMaximum = across + 6.0f;
                } else {
                    door.nextMinimum = across + 4.0f, door.nextMaximum = across + 6.0f;
                    door.thirdMinimum = 0.0f, door.thirdMaximum = 3.0f;
                }
                // Doors 0, 7, 14 and so on up to 175 get a gate, 26 of the 180, with user ids 500
                // to 525.
                if (doorIndex++ % 7 == 0) {
                    door.gates = {gates};
                    scene.gateUserIds.push_back(500 + gates);
                    ++gates;
                }
                // Both directions are copies of one door and so share its gate: closing it shuts
                // the way from either side.
                Portal forward = door;
                forward.negativeSide = true;
                forward.targetTile = tileOf(ni, nj);
                forward.targetCell = cellOf(ni, nj);
                Portal back = door;
                back.targetTile = tileOf(i, j);
                back.targetCell = cellOf(i, j);
                scene.tiles[tileOf(i, j)].cells[cellOf(i, j)].portals.push_back(forward);
                scene.tiles[tileOf(ni, nj)].cells[cellOf(ni, nj)].portals.push_back(back);
            }
    return scene;
}

}  // namespace VisibilityFixture
