/*
 * Checks a stored blend tree so that the evaluator can index its arrays without testing them
 * again. Nodes are taken in index order, child links before blend data, and the first fault ends
 * the walk with one report. As a child must have a larger index than its parent, an accepted tree
 * has no cycles and one forward pass meets parents before children.
 */
#include "modules/animation/runtime/blend_tree.h"

#include "core/log/report.h"
#include "core/text/format_string.h"

namespace {

bool Refuse(const char* owner, const char* what)
{
    ReportAt(FormatString("%s: the blend tree is refused: %s", owner, what).c_str(), ReportMode::Error);
    return false;
}

// A per-child array of an inner node must hold one entry per child (or per ordered pair).
bool SizeFits(const char* owner, uint32_t node, const char* field, uint32_t count, uint32_t expected)
{
    if (count == expected)
        return true;
    return Refuse(owner, FormatString("node %u: %s holds %u entries where %u are needed", node, field, count, expected)
                             .c_str());
}

// Looks only at the record that the node's blend type uses; records of other types may be absent
// or of any size.
bool CheckNodeData(const char* owner, uint32_t index, const BlendTreeNode& node)
{
    const uint32_t children = node.children.Size();
    switch (static_cast<BlendType>(node.blendType)) {
    case BlendType::OneDimensional:
        return node.data1D.IsNull() ? Refuse(owner, FormatString("node %u has no data1D", index).c_str())
                                    : SizeFits(owner, index, "data1D thresholds", node.data1D->thresholds.Size(), children);
    case BlendType::Directional2D:
    case BlendType::PolarBands:
    case BlendType::CartesianBands: {
        if (node.data2D.IsNull())
            return Refuse(owner, FormatString("node %u has no data2D", index).c_str());
        const Blend2DData& data = *node.data2D;
        // The pair tables are square and include each child paired with itself: 3 children need 9
        // entries, the last at 2 + 2 * 3 = 8.
        const uint32_t pairs = children * children;
        if (!SizeFits(owner, index, "data2D positions", data.positions.Size(), children) ||
            !SizeFits(owner, index, "data2D magnitudes", data.magnitudes.Size(), children))
            return false;
        // The directional blend needs no pair tables or neighbour lists, so they are not asked
        // for.
        if (static_cast<BlendType>(node.blendType) == BlendType::Directional2D)
            return true;
        if (!SizeFits(owner, index, "data2D pairVectors", data.pairVectors.Size(), pairs) ||
            !SizeFits(owner, index, "data2D pairScales", data.pairScales.Size(), pairs) ||
            !SizeFits(owner, index, "data2D neighbours", data.neighbours.Size(), children))
            return false;
        for (uint32_t child = 0; child < children; ++child) {
            const NeighbourList& list = data.neighbours[child];
            for (uint32_t at = 0; at < list.indices.Size(); ++at) {
                // A neighbour serves as k in the pair index j + k * children, so a larger value
                // would read outside the pair tables. A child listed as its own neighbour passes,
                // because the weight loops skip it.
                if (list.indices[at] >= children)
                    return Refuse(owner, FormatString("node %u: neighbour %u of child %u is %u, past %u children", index,
                                                      at, child, list.indices[at], children)
                                             .c_str());
            }
        }
        return true;
    }
    case BlendType::Direct:
        return node.dataDirect.IsNull()
                   ? Refuse(owner, FormatString("node %u has no dataDirect", index).c_str())
                   : SizeFits(owner, index, "dataDirect parameters", node.dataDirect->parameters.Size(), children);
    }
    // Only a number outside the enumeration gets here. Left in the tree, it would match no case in
    // the evaluator and the child weights would stay unwritten.
    return Refuse(owner, FormatString("node %u has blend type %u", index, node.blendType).c_str());
}

}  // namespace

bool ValidateBlendTree(const BlendTreeDefinition& tree, const char* owner)
{
    const uint32_t count = tree.NodeCount();
    for (uint32_t index = 0; index < count; ++index) {
        const BlendTreeNode* node = tree.Node(index);
        if (node == nullptr)
            return Refuse(owner, FormatString("node %u is missing", index).c_str());
        const uint32_t children = node->children.Size();
        for (uint32_t at = 0; at < children; ++at) {
            const uint32_t child = node->children[at];
            // With 5 nodes, node 2 may have only 3 and 4 as children. The last node can have none,
            // as no index passes both tests.
            if (child <= index || child >= count)
                return Refuse(owner, FormatString("children[%u] of node %u is %u, outside %u to %u", at, index, child,
                                                  index + 1, count - 1)
                                         .c_str());
        }
        // A node without children is never blended, so neither its blend type nor its data is
        // examined.
        if (children != 0 && !CheckNodeData(owner, index, *node))
            return false;
    }
    return true;
}
