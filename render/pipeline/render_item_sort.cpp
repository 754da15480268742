/*
 * Orders two nodes by a chain of keys in which the first difference decides.
 */
#include "render/pipeline/render_item_sort.h"

#include "render/render_node.h"

using RenderItemSort::Ascending;

int CompareCombinedGeometry(const RenderNode& a, const RenderNode& b, int32_t materialA, int32_t materialB)
{
    const bool combinedA = a.staticBatch.submeshCount != 0;
    const bool combinedB = b.staticBatch.submeshCount != 0;
    if (combinedA != combinedB)
        return combinedA ? -1 : 1;
    if (!combinedA)
        return 0;
    // Compared unsigned, a negative id sorts after the others: -1 becomes 4294967295 and follows
    // 7.
    if (materialA != materialB)
        return Ascending(uint32_t(materialA), uint32_t(materialB));
    if (a.meshKey != b.meshKey)
        return Ascending(a.meshKey, b.meshKey);
    return Ascending(a.staticBatch.firstSubmesh, b.staticBatch.firstSubmesh);
}
