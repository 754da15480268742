#pragma once
// Blend trees: the nodes that spread a state's weight over its clips from one or two float
// parameters (one-dimensional, directional 2D, polar and cartesian gradient bands, direct),
// as blob records. Node 0 is the root; every child has a larger index than its parent.
//
// Stored forms follow the records' lists; a BlendTreeNode has version 2, the others 1. Read by
// name, a version-1 node held its thresholds itself: they move into its one-dimensional data.
//
// Trees from outside are checked once after load (ValidateBlendTree) before any evaluation:
// children below their parent's index or past the node count, and per-child arrays of another
// size than the children, are refused.

#include <cstdint>

#include "serialize/blob/blob_fields.h"
#include "serialize/blob/offset_ptr.h"

namespace BlendTreeField {
inline constexpr const char* X = "x";
inline constexpr const char* Y = "y";
inline constexpr const char* Thresholds = "thresholds";
inline constexpr const char* Indices = "indices";
inline constexpr const char* Positions = "positions";
inline constexpr const char* Magnitudes = "magnitudes";
inline constexpr const char* PairVectors = "pairVectors";
inline constexpr const char* PairScales = "pairScales";
inline constexpr const char* Neighbours = "neighbours";
inline constexpr const char* Parameters = "parameters";
inline constexpr const char* Normalize = "normalize";
inline constexpr const char* BlendType = "blendType";
inline constexpr const char* ParameterX = "parameterX";
inline constexpr const char* ParameterY = "parameterY";
inline constexpr const char* Children = "children";
inline constexpr const char* Data1D = "data1D";
inline constexpr const char* Data2D = "data2D";
inline constexpr const char* DataDirect = "dataDirect";
inline constexpr const char* ClipIndex = "clipIndex";
inline constexpr const char* DurationScale = "durationScale";
inline constexpr const char* CycleOffset = "cycleOffset";
inline constexpr const char* Mirror = "mirror";
inline constexpr const char* Nodes = "nodes";
}  // namespace BlendTreeField

struct BlendPoint {
    float x = 0.0f;
    float y = 0.0f;

    static constexpr const char* TypeName = "float2";
    static constexpr uint32_t MinimumStreamSize = 8;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float(BlendTreeField::X, x);
        visitor.Float(BlendTreeField::Y, y);
    }
};

struct Blend1DData {
    BlobArray<float> thresholds;

    static constexpr const char* TypeName = "Blend1DData";
    static constexpr uint32_t MinimumStreamSize = 4;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Array(visitor, BlendTreeField::Thresholds, thresholds, "the thresholds of a blend node");
    }
};

struct NeighbourList {
    BlobArray<uint32_t> indices;

    static constexpr const char* TypeName = "NeighbourList";
    static constexpr uint32_t MinimumStreamSize = 4;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Array(visitor, BlendTreeField::Indices, indices, "the neighbours of a blend child");
    }
};

struct Blend2DData {
    BlobArray<BlendPoint> positions;
    BlobArray<float> magnitudes;
    // One entry per ordered child pair (j, k), at j + k * child count.
    BlobArray<BlendPoint> pairVectors;
    BlobArray<float> pairScales;
    BlobArray<NeighbourList> neighbours;

    static constexpr const char* TypeName = "Blend2DData";
    static constexpr uint32_t MinimumStreamSize = 5 * 4;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Array(visitor, BlendTreeField::Positions, positions, "the positions of a 2D blend node");
        BlobFields::Array(visitor, BlendTreeField::Magnitudes, magnitudes, "the magnitudes of a 2D blend node");
        BlobFields::Array(visitor, BlendTreeField::PairVectors, pairVectors, "the pair vectors of a 2D blend node");
        BlobFields::Array(visitor, BlendTreeField::PairScales, pairScales, "the pair scales of a 2D blend node");
        BlobFields::Array(visitor, BlendTreeField::Neighbours, neighbours, "the neighbour lists of a 2D blend node");
    }
};

struct BlendDirectData {
    BlobArray<uint32_t> parameters;
    uint8_t normalize = 0;

    static constexpr const char* TypeName = "BlendDirectData";
    static constexpr uint32_t MinimumStreamSize = 8;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Array(visitor, BlendTreeField::Parameters, parameters, "the parameters of a direct blend node");
        visitor.Bool(BlendTreeField::Normalize, normalize);
        visitor.Align();
    }
};

enum class BlendType : uint32_t { OneDimensional = 0, Directional2D = 1, PolarBands = 2, CartesianBands = 3, Direct = 4 };

struct BlendTreeNode {
    static constexpr int32_t Version = 2;
    static constexpr uint32_t None = 0xFFFFFFFFu;

    uint32_t blendType = 0;
    uint32_t parameterX = None;
    uint32_t parameterY = None;
    BlobArray<uint32_t> children;
    OffsetPtr<Blend1DData> data1D;
    OffsetPtr<Blend2DData> data2D;
    OffsetPtr<BlendDirectData> dataDirect;
    uint32_t clipIndex = None;
    float durationScale = 0.0f;
    float cycleOffset = 0.0f;
    uint8_t mirror = 0;

    static constexpr const char* TypeName = "BlendTreeNode";
    static constexpr uint32_t MinimumStreamSize = 3 * 4 + 4 + 4 + 5 * 4 + 8 + 3 * 4 + 1;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32(BlendTreeField::BlendType, blendType);
        visitor.UInt32(BlendTreeField::ParameterX, parameterX);
        visitor.UInt32(BlendTreeField::ParameterY, parameterY);
        BlobFields::Array(visitor, BlendTreeField::Children, children, "the children of a blend node");
        BlobFields::Record(visitor, BlendTreeField::Data1D, data1D);
        BlobFields::Record(visitor, BlendTreeField::Data2D, data2D);
        BlobFields::Record(visitor, BlendTreeField::DataDirect, dataDirect);
        visitor.UInt32(BlendTreeField::ClipIndex, clipIndex);
        visitor.Float(BlendTreeField::DurationScale, durationScale);
        visitor.Float(BlendTreeField::CycleOffset, cycleOffset);
        visitor.Bool(BlendTreeField::Mirror, mirror);
        visitor.Align();
    }

    // A version-1 node kept its thresholds itself.
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (!visitor.StoredVersionEquals(1))
            return;
        Blend1DData* data = BlobFields::Detail::RecordOrDefault(data1D, visitor.context.GetBlobAllocator());
        if (data != nullptr)
            BlobFields::Array(visitor, BlendTreeField::Thresholds, data->thresholds, "the thresholds of a blend node");
    }

    bool IsLeaf() const { return clipIndex != None; }
};
static_assert(sizeof(BlendTreeNode) == 48);

struct BlendTreeDefinition {
    BlobArray<OffsetPtr<BlendTreeNode>> nodes;

    static constexpr const char* TypeName = "BlendTreeDefinition";
    static constexpr uint32_t MinimumStreamSize = 4;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Array(visitor, BlendTreeField::Nodes, nodes, "the nodes of a blend tree");
    }

    uint32_t NodeCount() const { return nodes.Size(); }
    const BlendTreeNode* Node(uint32_t index) const { return nodes[index].Get(); }
};

// Checks a tree read from outside once: every node present, each child above its parent and
// below the node count, the per-child data of each inner node's kind as long as its children
// (pair tables child count squared, neighbours within the children). A failure is reported
// once, naming the field and the node, with owner in the text; the answer is false.
bool ValidateBlendTree(const BlendTreeDefinition& tree, const char* owner);
