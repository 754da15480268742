#pragma once
// The leaf of a tile's cell tree that holds a point, by a plain descent: split values where
// the tile stores them, midpoints elsewhere, a point on a split going to the upper child.
// Shared by the block reader's fuzz target and the visibility tests.

#include <cstdint>

#include "modules/visibility/tile_data.h"

inline uint32_t CellTreeLeafForPoint(const uint8_t* tile, const Vector3f& point)
{
    using namespace Visibility;
    TreeDescription tree;
    tree.nodeCount = ReadWord(tile, TileField::CellTreeSize) >> 5;
    tree.codes = TableAt(tile, TileField::CellTreeCodes);
    tree.splitValues = TableAt(tile, TileField::CellTreeSplitValues);
    tree.storedSplitCount = ReadWord(tile, TileField::StoredSplitCount);
    const WorldBox box = TileBox(tile);
    float low[3] = {box.minimum.x, box.minimum.y, box.minimum.z};
    float high[3] = {box.maximum.x, box.maximum.y, box.maximum.z};
    const float p[3] = {point.x, point.y, point.z};
    uint32_t position = 0;
    while (TreeCode(tree, position) != TreeLeafCode) {
        const uint32_t axis = TreeCode(tree, position);
        const float split = TreeSplitValue(tree, position, low[axis], high[axis]);
        const uint32_t k = TileTreeIndex::ChildBase(tree, position);
        if (split > p[axis]) {
            position = 2 * k - 1;
            high[axis] = split;
        } else {
            position = 2 * k;
            low[axis] = split;
        }
    }
    return position - TileTreeIndex::ChildBase(tree, position);
}
