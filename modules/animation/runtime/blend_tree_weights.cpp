/*
 * Turns parameter values into a list of weighted clips. Evaluate gives the root a weight of 1,
 * splits the weight of each inner node among its children by the rule of its blend type, and
 * records the leaves that end up above zero together with their weighted average duration. Working
 * arrays and the leaf list are created beforehand with a fixed size, so an evaluation allocates
 * nothing. Arrays inside a node are indexed on the strength of an earlier ValidateBlendTree.
 */
#include "modules/animation/runtime/blend_tree_weights.h"

#include <cmath>
#include <cstring>
#include <new>

#include "modules/animation/runtime/skeleton_pose.h"
#include "modules/animation/runtime/value_set_ops.h"
#include "serialize/blob/blob_allocation.h"

namespace {

bool AtOrigin(const BlendPoint& point) { return point.x == 0.0f && point.y == 0.0f; }

float Length(float x, float y) { return std::sqrt(x * x + y * y); }

float ClipDuration(const BlendClipTable& clips, int32_t clipIndex)
{
    // An index outside the table or an empty slot counts as a clip of no length: its leaf keeps
    // its weight but adds nothing to the average duration.
    if (clipIndex < 0 || uint32_t(clipIndex) >= clips.count || clips.clips == nullptr)
        return 0.0f;
    const ClipRuntimeDefinition* clip = clips.clips[clipIndex];
    return clip == nullptr ? 0.0f : clip->stopTime - clip->startTime;
}

// Polar offsets of the input from each child: the signed angle between them and the
// difference of their lengths.
void PolarOffsets(const Blend2DData& data, uint32_t count, BlendPoint* offsets, float x, float y)
{
    const float magnitude = Length(x, y);
    const bool inputAtOrigin = x == 0.0f && y == 0.0f;
    for (uint32_t child = 0; child < count; ++child) {
        const BlendPoint& p = data.positions[child];
        const float rho = magnitude - data.magnitudes[child];
        // There is no angle to or from the origin, so it counts as 0. This also keeps a zero
        // length out of the division below.
        if (inputAtOrigin || AtOrigin(p)) {
            offsets[child] = BlendPoint{0.0f, rho};
            continue;
        }
        float cosine = (p.x * x + p.y * y) / (Length(p.x, p.y) * magnitude);
        // Rounding can push the cosine of parallel vectors slightly past 1, where acos returns
        // NaN.
        cosine = cosine < -1.0f ? -1.0f : cosine > 1.0f ? 1.0f : cosine;
        float theta = std::acos(cosine);
        // acos gives only 0 to pi, so the side comes from the cross product. For a child at (1,
        // 0), the input (0, 1) gives a cross product of 1 and an angle of +pi/2, while (0, -1)
        // gives -1 and -pi/2.
        if (p.x * y - p.y * x < 0.0f)
            theta = -theta;
        offsets[child] = BlendPoint{theta, rho};
    }
}

// Projects the input's offset from child j, its length part scaled by s, onto the pair vector (g,
// f). The result is 1 without an offset and 0 when the scaled offset equals the pair vector; with
// g = 1, f = 0 and theta = 0.25 it is 0.75.
float PolarPairWeight(const Blend2DData& data, uint32_t count, const BlendPoint* offsets, uint32_t j, uint32_t k,
                      bool inputAtOrigin)
{
    const BlendPoint& pair = data.pairVectors[j + k * count];
    float g = pair.x;
    const float f = pair.y;
    const float s = data.pairScales[j + k * count];
    float theta = offsets[j].x;
    // When one of the pair lies at the origin, the input's angle from the other child replaces the
    // stored one. If that is k, theta is the same angle and so equals g; the last branch reaches
    // the same equality by setting theta.
    if (AtOrigin(data.positions[j]))
        g = offsets[k].x;
    else if (AtOrigin(data.positions[k]))
        g = offsets[j].x;
    else if (g == PolarZeroAngle || inputAtOrigin)
        theta = g;
    const float denominator = g * g + f * f;
    // A pair vector of no length has no direction to project onto, so the result is that of no
    // offset.
    if (denominator == 0.0f)
        return 1.0f;
    return 1.0f - (g * theta + f * s * offsets[j].y) / denominator;
}

// Scales the weights to a sum of 1: 0.5, 1 and 0.5 become 0.25, 0.5 and 0.25. When the sum is not
// above zero each child gets an equal share, which avoids dividing by zero.
void Normalise(float* weights, uint32_t count)
{
    float sum = 0.0f;
    for (uint32_t child = 0; child < count; ++child)
        sum += weights[child];
    for (uint32_t child = 0; child < count; ++child)
        weights[child] = sum > 0.0f ? weights[child] / sum : 1.0f / float(count);
}

}  // namespace

BlendParameters* BlendParameters::Create(BlobAllocator& allocator)
{
    void* piece = AllocateBlobRecord(&allocator, sizeof(BlendParameters), alignof(BlendParameters));
    return piece == nullptr ? nullptr : new (piece) BlendParameters();
}

float BlendParameters::Value(uint32_t id) const
{
    if (id == BlendTreeNode::None || values == nullptr)
        return 0.0f;
    // The lookup takes two steps: the id finds a descriptor, and the descriptor's index addresses
    // the float array. The order of the ids therefore need not be that of the values.
    const int32_t found = FindIdIn12ByteTable(layout, id);
    if (found < 0)
        return 0.0f;
    const uint32_t index = layout->descriptors[uint32_t(found)].index;
    return index < values->floats.Size() ? values->floats[index] : 0.0f;
}

BlendLeafList* BlendLeafList::Create(uint32_t n, BlobAllocator& allocator)
{
    void* piece = AllocateBlobRecord(&allocator, sizeof(BlendLeafList), 4);
    if (piece == nullptr)
        return nullptr;
    auto* list = new (piece) BlendLeafList();
    if (n != 0) {
        auto* leaves = static_cast<BlendLeaf*>(
            OffsetPtrArray::AllocateZeroed(RefOf(list->leaves, &allocator), n, sizeof(BlendLeaf), 4));
        if (leaves == nullptr) {
            // The list record goes back as well, so a failed creation leaves nothing allocated.
            allocator.Deallocate(list);
            return nullptr;
        }
        // The allocated bytes are only zeroed; constructing each leaf gives its members their
        // defaults.
        for (uint32_t index = 0; index < n; ++index)
            new (&leaves[index]) BlendLeaf();
    }
    list->capacity = n;
    return list;
}

void BlendLeafList::Release(BlendLeafList* list, BlobAllocator& allocator)
{
    if (list == nullptr)
        return;
    // The array is found through the list, so it has to be released before it.
    Blob::ReleaseIfNotNull(list->leaves.Data(), allocator);
    allocator.Deallocate(list);
}

BlendScratch* BlendScratch::Create(uint32_t n, BlobAllocator& allocator)
{
    void* piece = AllocateBlobRecord(&allocator, sizeof(BlendScratch), 4);
    if (piece == nullptr)
        return nullptr;
    auto* scratch = new (piece) BlendScratch();
    // The chain stops at the first allocation that fails, and Release then returns the arrays made
    // so far along with the record. Evaluate needs n to be at least the node count of the tree.
    if (n != 0 &&
        (OffsetPtrArray::AllocateFloats(RefOf(scratch->nodeWeights, &allocator), n) == nullptr ||
         OffsetPtrArray::AllocateFloats(RefOf(scratch->childWeights, &allocator), n) == nullptr ||
         OffsetPtrArray::AllocateWords(RefOf(scratch->nearest, &allocator), n) == nullptr ||
         OffsetPtrArray::AllocateVector2(RefOf(scratch->offsets, &allocator), n) == nullptr)) {
        Release(scratch, allocator);
        return nullptr;
    }
    return scratch;
}

void BlendScratch::Release(BlendScratch* scratch, BlobAllocator& allocator)
{
    if (scratch == nullptr)
        return;
    Blob::ReleaseIfNotNull(scratch->nodeWeights.Data(), allocator);
    Blob::ReleaseIfNotNull(scratch->childWeights.Data(), allocator);
    Blob::ReleaseIfNotNull(scratch->nearest.Data(), allocator);
    Blob::ReleaseIfNotNull(scratch->offsets.Data(), allocator);
    allocator.Deallocate(scratch);
}

void BlendTree::Weights1D(const Blend1DData& data, uint32_t count, float* weights, float x)
{
    const float* t = data.thresholds.Data();
    if (count == 0 || t == nullptr)
        return;
    // Beyond either end the input counts as the end threshold, so the outermost child takes the
    // full weight. The thresholds must ascend.
    const float c = x < t[0] ? t[0] : x > t[count - 1] ? t[count - 1] : x;
    // Each child's weight is 1 at its own threshold and falls in a straight line to 0 at the next
    // one on either side. With thresholds 0, 1, 3 and an input of 1.5, child 1 gets (1.5 - 3) / (1
    // - 3) = 0.75, child 2 gets (1.5 - 1) / (3 - 1) = 0.25 and child 0 gets 0.
    for (uint32_t i = 0; i < count; ++i) {
        float w = 0.0f;
        if (c >= t[i]) {
            if (i == count - 1)
                w = 1.0f;
            else if (c <= t[i + 1])
                w = t[i] == t[i + 1] ? 1.0f : (c - t[i + 1]) / (t[i] - t[i + 1]);
        } else if (i == 0) {
            // With ascending thresholds the clamp keeps c from falling below the first one, so
            // only a NaN input comes here; the first child then takes the full weight.
            w = 1.0f;
        } else if (c >= t[i - 1]) {
            w = t[i] == t[i - 1] ? 1.0f : (c - t[i - 1]) / (t[i] - t[i - 1]);
        }
        weights[i] = w;
    }
}

void BlendTree::WeightsDirectional2D(const Blend2DData& data, uint32_t count, float* weights, float x, float y)
{
    // The paths below write only the children they choose, so all the others must already be 0.
    for (uint32_t child = 0; child < count; ++child)
        weights[child] = 0.0f;
    if (count == 0)
        return;
    if (count == 1) {
        weights[0] = 1.0f;
        return;
    }
    int32_t centre = -1;
    // An input at the origin has no direction. The first child placed there takes everything, or
    // all children share equally if there is none.
    if (x == 0.0f && y == 0.0f) {
        for (uint32_t child = 0; child < count && centre < 0; ++child) {
            if (AtOrigin(data.positions[child]))
                centre = int32_t(child);
        }
        for (uint32_t child = 0; child < count; ++child)
            weights[child] = centre >= 0 ? (int32_t(child) == centre ? 1.0f : 0.0f) : 1.0f / float(count);
        return;
    }
    // Two children bracket the input's direction. a is the closest in angle among those from which
    // the input lies counterclockwise, with y pointing up; b is the closest among those on the
    // other side or exactly in line.
    int32_t a = -1;
    int32_t b = -1;
    float bestA = -INFINITY;
    float bestB = -INFINITY;
    for (uint32_t child = 0; child < count; ++child) {
        const BlendPoint& p = data.positions[child];
        if (AtOrigin(p)) {
            if (centre >= 0)
                return;
            centre = int32_t(child);
            continue;
        }
        const float length = Length(p.x, p.y);
        const float dx = p.x / length;
        const float dy = p.y / length;
        // The child's direction has unit length, so the score ranks children by angle and not by
        // their distance from the origin.
        const float score = dx * x + dy * y;
        const float cross = dx * y - dy * x;
        if (cross > 0.0f) {
            if (score > bestA) {
                bestA = score;
                a = int32_t(child);
            }
        } else if (score > bestB) {
            bestB = score;
            b = int32_t(child);
        }
    }
    float remainder = 1.0f;
    if (a >= 0 && b >= 0) {
        const BlendPoint& pa = data.positions[uint32_t(a)];
        const BlendPoint& pb = data.positions[uint32_t(b)];
        // Solves wa * pa + wb * pb = (x, y). For pa = (1, 0), pb = (0, 1) and the input (0.5,
        // 0.25) this gives 0.5 and 0.25, with 0.25 remaining. A zero determinant means both lie on
        // one line through the origin; neither is then weighted here and the whole 1 remains.
        const float determinant = pa.x * pb.y - pa.y * pb.x;
        if (determinant != 0.0f) {
            const float wa = (x * pb.y - y * pb.x) / determinant;
            const float wb = (pa.x * y - pa.y * x) / determinant;
            remainder = 1.0f - wa - wb;
            // The input lies beyond the line through both children. For the points above, (1, 1)
            // gives two weights of 1 and a remainder of -1; dividing by their sum makes them 0.5
            // each.
            if (remainder < 0.0f) {
                weights[a] = wa / (wa + wb);
                weights[b] = wb / (wa + wb);
                remainder = 0.0f;
            } else if (remainder > 1.0f) {
                // The two weights sum to less than zero, so neither is used and the full weight is
                // handed out below.
                remainder = 1.0f;
            } else {
                weights[a] = wa;
                weights[b] = wb;
            }
        }
    }
    // What the pair leaves over goes to the child at the origin. Without one it is spread over all
    // children, the pair included: 0.25 over 4 children adds 0.0625 to each.
    if (centre >= 0) {
        weights[centre] += remainder;
    } else {
        for (uint32_t child = 0; child < count; ++child)
            weights[child] += remainder / float(count);
    }
}

void BlendTree::WeightsCartesianBands(const Blend2DData& data, uint32_t count, float* weights, float x, float y)
{
    for (uint32_t j = 0; j < count; ++j) {
        const float ox = x - data.positions[j].x;
        const float oy = y - data.positions[j].y;
        float w = 1.0f;
        const NeighbourList& neighbours = data.neighbours[j];
        for (uint32_t at = 0; at < neighbours.indices.Size(); ++at) {
            const uint32_t k = neighbours.indices[at];
            if (k == j)
                continue;
            const BlendPoint& pair = data.pairVectors[j + k * count];
            // h is 1 when the input sits on child j and changes linearly with the offset along the
            // pair vector. A pair vector (2, 0) with scale 0.25 and an offset of (0.5, 0) gives 1
            // - 1 * 0.25 = 0.75. The smallest h over the neighbours becomes the weight.
            const float h = 1.0f - (pair.x * ox + pair.y * oy) * data.pairScales[j + k * count];
            // A negative h rules the child out whatever the remaining neighbours say, so the loop
            // can stop.
            if (h < 0.0f) {
                w = 0.0f;
                break;
            }
            w = h < w ? h : w;
        }
        weights[j] = w;
    }
    // Each child was weighed on its own, so the sum is not yet 1.
    Normalise(weights, count);
}

void BlendTree::WeightsPolarBands(const Blend2DData& data, uint32_t count, BlendScratch& scratch, float* weights,
                                  float x, float y)
{
    if (count == 0 || scratch.offsets.Size() < count)
        return;
    BlendPoint* offsets = scratch.offsets.Data();
    // The offsets of all children are needed before the loop, because a pair weight can read those
    // of k as well as those of j.
    PolarOffsets(data, count, offsets, x, y);
    const bool inputAtOrigin = x == 0.0f && y == 0.0f;
    for (uint32_t j = 0; j < count; ++j) {
        // The angle to the child limits its weight from the start, even where no neighbour does.
        float w = 1.0f - std::fabs(offsets[j].x) * PolarAngularFactor;
        const NeighbourList& neighbours = data.neighbours[j];
        for (uint32_t at = 0; at < neighbours.indices.Size(); ++at) {
            const uint32_t k = neighbours.indices[at];
            if (k == j)
                continue;
            const float h = PolarPairWeight(data, count, offsets, j, k, inputAtOrigin);
            if (h <= 0.0f) {
                w = 0.0f;
                break;
            }
            w = h < w ? h : w;
        }
        weights[j] = w;
    }
    Normalise(weights, count);
}

void BlendTree::ComputeChildWeights(const BlendTreeNode& node, BlendScratch& scratch, float* weights, float x, float y)
{
    const uint32_t count = node.children.Size();
    switch (static_cast<BlendType>(node.blendType)) {
    case BlendType::OneDimensional:
        if (!node.data1D.IsNull())
            Weights1D(*node.data1D, count, weights, x);
        break;
    case BlendType::Directional2D:
        if (!node.data2D.IsNull())
            WeightsDirectional2D(*node.data2D, count, weights, x, y);
        break;
    case BlendType::PolarBands:
        if (!node.data2D.IsNull())
            WeightsPolarBands(*node.data2D, count, scratch, weights, x, y);
        break;
    case BlendType::CartesianBands:
        if (!node.data2D.IsNull())
            WeightsCartesianBands(*node.data2D, count, weights, x, y);
        break;
    // Direct nodes take one parameter per child, which two inputs cannot carry, so Evaluate weighs
    // them itself.
    case BlendType::Direct: break;
    }
}

void BlendTree::Evaluate(const BlendTreeDefinition& tree, const BlendParameters& parameters, BlendLeafList& leaves,
                         BlendScratch& scratch, const BlendClipTable& clips)
{
    const uint32_t leafCapacity = leaves.leaves.Size() < leaves.capacity ? leaves.leaves.Size() : leaves.capacity;
    // Slots are filled from the front without gaps, so the first -1 marks the end of the result.
    for (uint32_t slot = 0; slot < leafCapacity; ++slot)
        leaves.leaves[slot].clipIndex = -1;
    leaves.averageDuration = 0.0f;
    const uint32_t nodeCount = tree.NodeCount();
    // Without nodes or with too small a scratch the list stays empty, and the duration is 1 as in
    // the case below where no leaf counts.
    if (nodeCount == 0 || scratch.nodeWeights.Size() < nodeCount || scratch.childWeights.Size() < nodeCount) {
        leaves.averageDuration = 1.0f;
        return;
    }
    float* nodeWeights = scratch.nodeWeights.Data();
    float* childWeights = scratch.childWeights.Data();
    // A node that no parent reaches keeps this zero and is therefore never recorded as a leaf.
    std::memset(nodeWeights, 0, sizeof(float) * nodeCount);
    nodeWeights[0] = 1.0f;
    uint32_t cursor = 0;
    int32_t leafCounter = 0;
    float weightSum = 0.0f;

    // A child's index is above its parent's, so its weight has been set by the time the loop gets
    // to it.
    for (uint32_t index = 0; index < nodeCount; ++index) {
        const BlendTreeNode& node = *tree.Node(index);
        if (node.IsLeaf()) {
            const float weight = nodeWeights[index];
            if (weight > 0.0f && cursor < leafCapacity) {
                BlendLeaf& leaf = leaves.leaves[cursor++];
                leaf.weight = weight;
                leaf.clipIndex = int32_t(node.clipIndex);
                // The speed is the inverse of the duration scale: a clip stretched to twice its
                // length plays at 0.5. A scale of 0 has no inverse and gives 1.
                leaf.speed = node.durationScale == 0.0f ? 1.0f : 1.0f / node.durationScale;
                leaf.cycleOffset = node.cycleOffset;
                leaf.mirror = node.mirror;
                leaf.leafIndex = leafCounter;
                // A negative scale yields a negative speed, but a length has no sign, hence the
                // absolute value. Clips of 1 and 2 seconds at weights 0.25 and 0.75 add up to 0.25
                // + 1.5 = 1.75.
                leaves.averageDuration += std::fabs(ClipDuration(clips, leaf.clipIndex) * node.durationScale) * weight;
                weightSum += weight;
            }
            // Leaves left out for lack of weight are counted too, so leafIndex is the leaf's place
            // in the tree and does not shift as weights change, unlike its slot in the list.
            ++leafCounter;
            continue;
        }
        const uint32_t children = node.children.Size();
        // The weight of a node with neither clip nor children goes nowhere, which is one way for
        // the leaf weights to sum to less than 1.
        if (children == 0)
            continue;
        if (static_cast<BlendType>(node.blendType) == BlendType::Direct) {
            float rawSum = 0.0f;
            for (uint32_t k = 0; k < children; ++k) {
                const uint32_t id = node.dataDirect.IsNull() ? BlendTreeNode::None : node.dataDirect->parameters[k];
                const float value = parameters.Value(id);
                childWeights[k] = value > 0.0f ? value : 0.0f;
                rawSum += value;
            }
            // Normalising only ever scales down: values of 1.5 and 0.5 become 0.75 and 0.25, while
            // a sum of 1 or less stays as it is.
            if (!node.dataDirect.IsNull() && node.dataDirect->normalize != 0 && rawSum > 1.0f) {
                for (uint32_t k = 0; k < children; ++k)
                    childWeights[k] /= rawSum;
            }
        } else {
            // A parameter missing from the layout weighs as 0: the weights never come from the
            // node before.
            ComputeChildWeights(node, scratch, childWeights, parameters.Value(node.parameterX),
                                parameters.Value(node.parameterY));
        }
        for (uint32_t k = 0; k < children; ++k) {
            const uint32_t child = node.children[k];
            // Weights multiply down the tree: a share of 0.5 under a node of weight 0.4 gives the
            // child 0.2.
            if (child < nodeCount)
                nodeWeights[child] = childWeights[k] * nodeWeights[index];
        }
    }
    // Dividing by a sum below 1 turns the total into a true average: a lone 2-second leaf at
    // weight 0.5 added 1, and 1 / 0.5 restores 2. Sums of 1 or more are left undivided.
    if (weightSum == 0.0f)
        leaves.averageDuration = 1.0f;
    else if (weightSum < 1.0f)
        leaves.averageDuration /= weightSum;
}

BlendTreeDefinition* BlendTree::CreateSingleClip(uint32_t clipIndex, BlobAllocator& allocator)
{
    void* piece = AllocateBlobRecord(&allocator, sizeof(BlendTreeDefinition), 4);
    if (piece == nullptr)
        return nullptr;
    auto* tree = new (piece) BlendTreeDefinition();
    // An offset pointer is as large as a 32-bit index, so the index allocation serves for the
    // single node slot.
    auto* nodes = static_cast<OffsetPtr<BlendTreeNode>*>(OffsetPtrArray::AllocateIndices(RefOf(tree->nodes, &allocator), 1));
    void* nodePiece = AllocateBlobRecord(&allocator, sizeof(BlendTreeNode), 4);
    if (nodes == nullptr || nodePiece == nullptr)
        return nullptr;
    auto* node = new (nodePiece) BlendTreeNode();
    node->clipIndex = clipIndex;
    // The default scale of 0 would make the average duration 0; with 1 the clip keeps its own
    // length and speed.
    node->durationScale = 1.0f;
    if (!nodes[0].Set(node))
        return nullptr;
    return tree;
}

namespace {

// Frees the node's own arrays and records, each array before the record through which it is found.
// Child nodes are not followed, because children holds indices and the caller walks the node
// array, freeing each node from its slot.
void ReleaseNode(BlendTreeNode* node, BlobAllocator& allocator)
{
    if (node == nullptr)
        return;
    Blob::ReleaseIfNotNull(node->children.Data(), allocator);
    if (Blend1DData* data = node->data1D.Get()) {
        Blob::ReleaseIfNotNull(data->thresholds.Data(), allocator);
        allocator.Deallocate(data);
    }
    if (BlendDirectData* data = node->dataDirect.Get()) {
        Blob::ReleaseIfNotNull(data->parameters.Data(), allocator);
        allocator.Deallocate(data);
    }
    if (Blend2DData* data = node->data2D.Get()) {
        Blob::ReleaseIfNotNull(data->positions.Data(), allocator);
        Blob::ReleaseIfNotNull(data->magnitudes.Data(), allocator);
        Blob::ReleaseIfNotNull(data->pairVectors.Data(), allocator);
        Blob::ReleaseIfNotNull(data->pairScales.Data(), allocator);
        // Each neighbour list owns a separate array, which is out of reach once the array of lists
        // is gone.
        for (NeighbourList& list : data->neighbours)
            Blob::ReleaseIfNotNull(list.indices.Data(), allocator);
        Blob::ReleaseIfNotNull(data->neighbours.Data(), allocator);
        allocator.Deallocate(data);
    }
    allocator.Deallocate(node);
}

}  // namespace

void BlendTree::Release(BlendTreeDefinition* tree, BlobAllocator& allocator)
{
    if (tree == nullptr)
        return;
    // The nodes are reached through the array and the array through the tree, so they are released
    // in that order, with the allocator the tree was made with.
    for (OffsetPtr<BlendTreeNode>& node : tree->nodes)
        ReleaseNode(node.Get(), allocator);
    Blob::ReleaseIfNotNull(tree->nodes.Data(), allocator);
    allocator.Deallocate(tree);
}
