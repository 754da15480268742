/*
 * Keeps one terrain's patches as a complete quadtree in a flat array and decides which patches
 * represent it for a camera. Level 0 holds the finest patches and maxLevel the single root.
 * UpdateLOD walks down from the root and leaves each area covered by one leaf, with split nodes
 * above it and inactive ones below. BalanceAll then splits coarse leaves, also in neighbouring
 * trees, until touching leaves differ by at most one level, which EdgeMask relies on. Changes take
 * a new version number, which lets IsSettled tell that a previous result still holds.
 */
#include "modules/terrain/quadtree/terrain_quad_tree.h"

#include <cmath>

#include "modules/terrain/data/terrain_data.h"

namespace {

constexpr float DegreesToRadians = 0.017453292519943295f;

// The versions of every tree's changes: main thread only, as the trees are.
uint64_t lastStateVersion = 0;

// Adds up, per axis, how far the point lies beyond the box; a point inside gives 0. With extents
// (8, 2, 8) and a point offset by (11, 6, 0) from the centre, the excesses are 3, 4 and 0, so the
// result is 25.
float SquaredDistanceToBox(const Vector3f& point, const AABB& box)
{
    float total = 0.0f;
    const float p[3] = {point.x - box.center.x, point.y - box.center.y, point.z - box.center.z};
    const float e[3] = {box.extents.x, box.extents.y, box.extents.z};
    for (int axis = 0; axis < 3; ++axis) {
        float outside = std::fabs(p[axis]) - e[axis];
        if (outside > 0.0f)
            total += outside * outside;
    }
    return total;
}

}  // namespace

TerrainQuadTree::TerrainQuadTree(ObjectRef terrainData, const Vector3f& position)
    : position(position), terrainData(terrainData)
{
    // The level count must be known before BuildNodes, which sizes the node array from it.
    if (const Heightmap* heightmap = GetHeightmap())
        maxLevel = heightmap->GetLevels();
    BuildVertexLayout();
    BuildNodes();
}

// Resolves the reference on each call instead of keeping a pointer, so callers must handle null
// whenever the terrain data is gone.
const Heightmap* TerrainQuadTree::GetHeightmap() const
{
    NativeObject* object = terrainData.Dereference();
    if (object == nullptr || !object->IsDerivedFrom(TerrainData::typeRecord))
        return nullptr;
    return &static_cast<TerrainData*>(object)->heightmap;
}

// Levels lie one after another, finest first, each row by row. With maxLevel 2, level 0 takes 0 to
// 15, level 1 takes 16 to 19 and the root is 20; node (1, 1) of level 1 is 16 + 1 * 2 + 1 = 19.
// The root is therefore the last element, which nodes.back() relies on.
int32_t TerrainQuadTree::NodeIndex(int32_t x, int32_t y, int32_t level, int32_t maxLevel)
{
    int32_t index = 0;
    for (int32_t k = 0; k < level; ++k) {
        int32_t n = 1 << (maxLevel - k);
        index += n * n;
    }
    return index + y * (1 << (maxLevel - level)) + x;
}

void TerrainQuadTree::BuildLevelStarts()
{
    levelStarts.resize(size_t(maxLevel) + 1);
    for (int32_t level = 0; level <= maxLevel; ++level)
        levelStarts[size_t(level)] = NodeIndex(0, 0, level, maxLevel);
}

// The counter is shared by all trees, so two changes never get the same version, even in different
// trees.
void TerrainQuadTree::TouchStates() { stateVersion = ++lastStateVersion; }

void TerrainQuadTree::BuildNodes()
{
    TouchStates();
    const Heightmap* heightmap = GetHeightmap();
    BuildLevelStarts();
    // Overwrites every node, including its state and flags, so meshes still held by nodes have to
    // be released beforehand.
    nodes.assign(size_t(NodeIndex(0, 0, maxLevel) + 1), TerrainQuadTreeNode{});
    for (int32_t level = 0; level <= maxLevel; ++level) {
        const int32_t n = 1 << (maxLevel - level);
        for (int32_t y = 0; y < n; ++y) {
            for (int32_t x = 0; x < n; ++x) {
                TerrainQuadTreeNode& node = nodes[size_t(NodeIndex(x, y, level))];
                node.x = x;
                node.y = y;
                node.level = level;
                if (heightmap != nullptr) {
                    node.error = heightmap->GetPatchError(x, y, level);
                    node.bounds = heightmap->GetPatchBounds(x, y, level);
                    // Patch bounds are relative to the terrain; adding its position lets them be
                    // compared with the camera position directly.
                    node.bounds.center += position;
                }
            }
        }
    }
}

void TerrainQuadTree::Rebuild()
{
    for (TerrainQuadTreeNode& node : nodes) {
        if (node.state == TerrainQuadTreeNode::Leaf)
            ReleaseNodeMesh(node);
        node.state = node.previousState = TerrainQuadTreeNode::Inactive;
    }
    const Heightmap* heightmap = GetHeightmap();
    // Without a heightmap the tree shrinks to a single root node.
    maxLevel = heightmap != nullptr ? heightmap->GetLevels() : 0;
    BuildNodes();
}

void TerrainQuadTree::RefreshErrors()
{
    const Heightmap* heightmap = GetHeightmap();
    // A changed level count means the nodes no longer match the heightmap's patches; only Rebuild
    // can deal with that, so nothing is touched here.
    if (heightmap == nullptr || heightmap->GetLevels() != maxLevel)
        return;
    TouchStates();
    for (TerrainQuadTreeNode& node : nodes) {
        node.error = heightmap->GetPatchError(node.x, node.y, node.level);
        node.flags |= TerrainQuadTreeNode::VerticesDirtyFlag;
    }
}

void TerrainQuadTree::RefreshBounds()
{
    const Heightmap* heightmap = GetHeightmap();
    if (heightmap == nullptr || heightmap->GetLevels() != maxLevel)
        return;
    TouchStates();
    for (TerrainQuadTreeNode& node : nodes) {
        node.bounds = heightmap->GetPatchBounds(node.x, node.y, node.level);
        // The bounds were just read afresh, so repeated refreshes do not add the position twice.
        node.bounds.center += position;
    }
}

// Takes no new version: IsSettled compares the links themselves, so setting the same neighbours
// again does not unsettle the tree.
void TerrainQuadTree::SetNeighbors(TerrainQuadTree* leftTree, TerrainQuadTree* topTree, TerrainQuadTree* rightTree,
                                   TerrainQuadTree* bottomTree)
{
    left = leftTree;
    top = topTree;
    right = rightTree;
    bottom = bottomTree;
}

const HeightmapNeighbourhood* TerrainQuadTree::Neighbour(Side side) const
{
    switch (side) {
    case TowardPositiveZ:
        return top;
    case TowardPositiveX:
        return right;
    case TowardNegativeZ:
        return bottom;
    default:
        return left;
    }
}

// Coordinates may lie one step outside this tree's grid. With 8 patches per side here and in the
// left tree, (-1, 3) finds node (7, 3) of the left tree. The owner is set exactly when a node is
// found, and callers need it to reach that node's parent.
TerrainQuadTreeNode* TerrainQuadTree::FindNodeWithOwner(int32_t x, int32_t y, int32_t level, TerrainQuadTree*& owner)
{
    owner = nullptr;
    if (level < 0 || level > maxLevel)
        return nullptr;
    const int32_t n = 1 << (maxLevel - level);
    if (x >= 0 && x < n && y >= 0 && y < n) {
        owner = this;
        return &nodes[size_t(NodeIndex(x, y, level))];
    }
    // One step across a border; the neighbour's own size bounds the lookup again, so a
    // corner (outside on both axes) finds nothing.
    auto inside = [&](TerrainQuadTree* tree, int32_t nx, int32_t ny) -> TerrainQuadTreeNode* {
        if (tree == nullptr || level > tree->maxLevel)
            return nullptr;
        const int32_t m = 1 << (tree->maxLevel - level);
        if (nx < 0 || nx >= m || ny < 0 || ny >= m)
            return nullptr;
        owner = tree;
        return &tree->nodes[size_t(tree->NodeIndex(nx, ny, level))];
    };
    if (x == -1 && left != nullptr)
        return inside(left, (1 << (left->maxLevel - level)) - 1, y);
    if (x == n && right != nullptr)
        return inside(right, 0, y);
    if (y == n && top != nullptr)
        return inside(top, x, 0);
    if (y == -1 && bottom != nullptr)
        return inside(bottom, x, (1 << (bottom->maxLevel - level)) - 1);
    return nullptr;
}

TerrainQuadTreeNode* TerrainQuadTree::FindNode(int32_t x, int32_t y, int32_t level)
{
    TerrainQuadTree* owner = nullptr;
    return FindNodeWithOwner(x, y, level, owner);
}

// A bit is set when the side has no neighbour or the neighbour of the same level is a leaf or
// split. It is clear when that neighbour is inactive, meaning a coarser leaf covers the place. If
// only side 1 is coarser, the mask is 1 + 4 + 8 = 13.
int32_t TerrainQuadTree::EdgeMask(const TerrainQuadTreeNode& node)
{
    int32_t mask = 0;
    for (int32_t side = 0; side < 4; ++side) {
        TerrainQuadTree* owner = nullptr;
        const TerrainQuadTreeNode* neighbour = FindSideNeighbour(node, side, owner);
        if (neighbour == nullptr || neighbour->state != TerrainQuadTreeNode::Inactive)
            mask |= 1 << side;
    }
    return mask;
}

// ---- level choice

float TerrainQuadTree::DistanceSquared(const TerrainQuadTreeNode& node) const
{
    return SquaredDistanceToBox(cameraPosition, node.bounds);
}

void TerrainQuadTree::UpdateLOD(const TerrainLodView& view, int32_t maxLod, float pixelError, float basemapDistance)
{
    TouchStates();
    lodView = view;
    // Kept as requested, before clamping, because IsSettled compares it with the next raw request.
    lodRequest = maxLod;
    lodPixelError = pixelError;
    lodBasemapDistance = basemapDistance;
    lodLimit = maxLod < 0 ? 0 : (maxLod > maxLevel ? maxLevel : maxLod);
    cameraPosition = view.position;
    const float t = std::tan(view.verticalFieldOfViewDegrees * 0.5f * DegreesToRadians);
    // Turns a height error into the distance at which it spans pixelError pixels. With 1080
    // pixels, 90 degrees and an error of 5 pixels the scale is 1080 / (2 * 5 * 1) = 108, so a
    // patch with error 2 is fine enough beyond 216 units.
    lodScale = view.pixelHeight / (2.0f * pixelError * std::fabs(t));
    // The largest float squares to infinity here, so with that distance every leaf at a finite
    // distance counts as near.
    basemapDistanceSquared = basemapDistance * basemapDistance;
    if (!nodes.empty())
        ChooseLOD(nodes.back());
}

// Compares exactly, so the slightest camera movement means a new choice. A neighbour that was
// swapped or has changed also counts, since it can alter the balance along the border.
bool TerrainQuadTree::IsSettled(const TerrainLodView& view, int32_t maxLod, float pixelError, float basemapDistance,
                                TerrainQuadTree* const (&sides)[4]) const
{
    if (!IsUnchanged() || view.position.x != lodView.position.x || view.position.y != lodView.position.y ||
        view.position.z != lodView.position.z || view.verticalFieldOfViewDegrees != lodView.verticalFieldOfViewDegrees ||
        view.pixelHeight != lodView.pixelHeight || maxLod != lodRequest || pixelError != lodPixelError ||
        basemapDistance != lodBasemapDistance)
        return false;
    const TerrainQuadTree* const current[4] = {left, top, right, bottom};
    for (int32_t side = 0; side < 4; ++side) {
        if (sides[side] != current[side] || (sides[side] != nullptr && !sides[side]->IsUnchanged()))
            return false;
    }
    return true;
}

// Every node below an inactive node or a leaf is inactive (each change of state keeps it so),
// so only the subtrees of split nodes need a walk.
void TerrainQuadTree::DeactivateSubtree(TerrainQuadTreeNode& node)
{
    if (node.level == 0)
        return;
    for (int32_t i = 0; i < 4; ++i) {
        TerrainQuadTreeNode& child = *Child(node, i);
        // Read before the state is overwritten, as it tells whether anything below the child is
        // still active.
        const bool split = child.state == TerrainQuadTreeNode::Split;
        child.state = TerrainQuadTreeNode::Inactive;
        if (split)
            DeactivateSubtree(child);
    }
}

void TerrainQuadTree::MakeLeaf(TerrainQuadTreeNode& node, float distanceSquared)
{
    const bool split = node.state == TerrainQuadTreeNode::Split;
    node.state = TerrainQuadTreeNode::Leaf;
    // Set again on each call, so a patch that stays a leaf still changes sides when the camera
    // crosses the base-map distance.
    if (distanceSquared < basemapDistanceSquared)
        node.flags |= TerrainQuadTreeNode::NearFlag;
    else
        node.flags &= uint8_t(~TerrainQuadTreeNode::NearFlag);
    if (split)
        DeactivateSubtree(node);
}

void TerrainQuadTree::ChooseLOD(TerrainQuadTreeNode& node)
{
    const float d2 = DistanceSquared(node);
    const float projected = lodScale * node.error;
    // Stops when the error is small enough on screen or the finest allowed level is reached.
    // Squares are compared to avoid a root. For a camera inside the bounds the distance is 0, so
    // the node splits down to the limit whatever its error.
    if (d2 > projected * projected || node.level <= lodLimit) {
        MakeLeaf(node, d2);
        return;
    }
    node.state = TerrainQuadTreeNode::Split;
    for (int32_t i = 0; i < 4; ++i)
        ChooseLOD(*Child(node, i));
}

// ---- balancing

void TerrainQuadTree::BalanceAll()
{
    if (!nodes.empty())
        Balance(nodes.back());
}

// Looks at each leaf's four sides for a covering leaf two or more levels coarser. An inactive
// neighbour alone is allowed, being one level coarser; if its parent is inactive too, the gap is
// too wide and the parent is made a leaf. A level-0 leaf beside a level-3 leaf thus turns the
// touching area into level 1.
void TerrainQuadTree::Balance(TerrainQuadTreeNode& node)
{
    if (node.state == TerrainQuadTreeNode::Inactive)
        return;
    if (node.state == TerrainQuadTreeNode::Split) {
        for (int32_t i = 0; i < 4; ++i)
            Balance(*Child(node, i));
        return;
    }
    for (int32_t side = 0; side < 4; ++side) {
        TerrainQuadTree* owner = nullptr;
        TerrainQuadTreeNode* neighbour = FindSideNeighbour(node, side, owner);
        // A neighbour that is its tree's root has no parent to look up.
        if (neighbour == nullptr || neighbour->state != TerrainQuadTreeNode::Inactive || neighbour->level == owner->maxLevel)
            continue;
        TerrainQuadTreeNode& parent =
            owner->nodes[size_t(owner->NodeIndex(neighbour->x / 2, neighbour->y / 2, neighbour->level + 1))];
        if (parent.state == TerrainQuadTreeNode::Inactive)
            owner->ForceSplit(parent);
    }
}

// Makes an inactive node a leaf by splitting its parent, first doing the same for the parent if
// that is inactive as well. The climb ends at the leaf that covers the area.
void TerrainQuadTree::ForceSplit(TerrainQuadTreeNode& node)
{
    if (node.level >= maxLevel)
        return;
    TouchStates();
    TerrainQuadTreeNode& parent = nodes[size_t(NodeIndex(node.x / 2, node.y / 2, node.level + 1))];
    if (parent.state == TerrainQuadTreeNode::Inactive)
        ForceSplit(parent);
    // A parent that is already split has active children, so nothing is left to do.
    if (parent.state != TerrainQuadTreeNode::Leaf)
        return;
    for (int32_t i = 0; i < 4; ++i)
        MakeLeaf(*Child(parent, i));
    // The new leaves are finer than the one they replace and may now be too fine for their own
    // neighbours. Each split this sets off is of a coarser node than this parent, so the recursion
    // ends at the root at the latest.
    for (int32_t i = 0; i < 4; ++i)
        Balance(*Child(parent, i));
    parent.state = TerrainQuadTreeNode::Split;
}
