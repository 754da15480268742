#pragma once
// Skeletons and their poses as blob records, and the pose maths the rig blob, the value-set
// kernels and the rig and controller code share.
//
// A skeleton lists its nodes parents first: every node's parent index is below its own or -1
// (a root). Nodes of two skeletons are matched by equal node id. A pose holds one transform
// per node, local to the parent or global, as each operation says.
//
// Stream forms: SkeletonNode 8, JointAxes 76 (pre- and post-rotation 16 each, sign and the
// two limits 12 each, length, type), Skeleton its node array, the node ids (a second array
// over the node count) and its axes, SkeletonPose its transform array.

#include <cstdint>

#include "modules/animation/runtime/humanoid_pose.h"
#include "serialize/blob/blob_fields.h"
#include "serialize/blob/offset_ptr.h"

namespace SkeletonField {
inline constexpr const char* ParentIndex = "parentIndex";
inline constexpr const char* AxesIndex = "axesIndex";
inline constexpr const char* PreRotation = "preRotation";
inline constexpr const char* PostRotation = "postRotation";
inline constexpr const char* Sign = "sign";
inline constexpr const char* Limit = "limit";
inline constexpr const char* LimitMin = "limitMin";
inline constexpr const char* LimitMax = "limitMax";
inline constexpr const char* Length = "length";
inline constexpr const char* Type = "type";
inline constexpr const char* Nodes = "nodes";
inline constexpr const char* NodeIds = "nodeIds";
inline constexpr const char* Axes = "axes";
inline constexpr const char* Transforms = "transforms";
}  // namespace SkeletonField

struct SkeletonNode {
    int32_t parentIndex = -1;
    int32_t axesIndex = -1;

    static constexpr const char* TypeName = "SkeletonNode";
    static constexpr uint32_t MinimumStreamSize = 8;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32(SkeletonField::ParentIndex, parentIndex);
        visitor.Int32(SkeletonField::AxesIndex, axesIndex);
    }
};

struct AxesLimit {
    BlobFields::Float3Slot limitMin{1.0f, 1.0f, 1.0f, 1.0f};
    BlobFields::Float3Slot limitMax{0.0f, 0.0f, 0.0f, 0.0f};

    static constexpr const char* TypeName = "AxesLimit";
    static constexpr uint32_t MinimumStreamSize = 24;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record(SkeletonField::LimitMin, limitMin);
        visitor.Record(SkeletonField::LimitMax, limitMax);
    }
};

// The rotation frames of one joint (SkeletonAxes in the controller's pose maths).
struct JointAxes {
    BlobFields::Float4Slot preRotation{0.0f, 0.0f, 0.0f, 1.0f};
    BlobFields::Float4Slot postRotation{0.0f, 0.0f, 0.0f, 1.0f};
    BlobFields::Float3Slot sign{1.0f, 1.0f, 1.0f, 1.0f};
    AxesLimit limit;
    float length = 1.0f;
    // The joint types, the ways a DoF vector makes a rotation.
    static constexpr uint32_t SwingAfterTwistType = 1;
    static constexpr uint32_t TwistAfterSwingType = 2;
    static constexpr uint32_t EulerType = 3;
    uint32_t type = EulerType;

    static constexpr const char* TypeName = "JointAxes";
    static constexpr uint32_t MinimumStreamSize = 76;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record(SkeletonField::PreRotation, preRotation);
        visitor.Record(SkeletonField::PostRotation, postRotation);
        visitor.Record(SkeletonField::Sign, sign);
        visitor.Record(SkeletonField::Limit, limit);
        visitor.Float(SkeletonField::Length, length);
        visitor.UInt32(SkeletonField::Type, type);
    }

    // Conversions through the joint's frames (joint_axes.cpp). A DoF vector holds the three
    // normalised values in x, y, z (-1 and +1 are the limits); lane w carries nothing.
    // normalise(conj(preRotation) q postRotation) and back.
    static BlobFields::Float4Slot ToAxesSpace(const BlobFields::Float4Slot& q, const JointAxes& axes);
    static BlobFields::Float4Slot FromAxesSpace(const BlobFields::Float4Slot& q, const JointAxes& axes);
    // Angles to values lane by lane by the limit on the value's side: a limit of the wrong
    // sign leaves the lane unscaled, a zero limit locks that side to 0.
    static BlobFields::Float4Slot NormalizeByLimits(const AxesLimit& limits, const BlobFields::Float4Slot& angles);
    static BlobFields::Float4Slot DenormalizeByLimits(const AxesLimit& limits, const BlobFields::Float4Slot& values);
    // Type 0 half-angle tangent vector, 1 swing after twist, 2 twist after swing, 3 Euler
    // angles of rotation order 0 (no sign applied).
    static BlobFields::Float4Slot RotationToDof(const BlobFields::Float4Slot& q, const JointAxes& axes);
    static BlobFields::Float4Slot DofToRotation(const BlobFields::Float4Slot& dof, const JointAxes& axes);
    // The same for four joints at once, entry i through axes[i] (joint_axes_four.cpp): the
    // same bits as four single calls, at a fraction of their time when the calls are many.
    static void RotationsToDof(const JointAxes* const axes[4], const BlobFields::Float4Slot rotations[4],
                               BlobFields::Float4Slot dof[4]);
    static void DofToRotations(const JointAxes* const axes[4], const BlobFields::Float4Slot dof[4],
                               BlobFields::Float4Slot rotations[4]);
};
static_assert(sizeof(JointAxes) == 96);

struct DefaultBoneAxes;
struct SkeletonPose;

struct Skeleton {
    BlobArray<SkeletonNode> nodes;
    // One id per node: its count is the node count.
    OffsetPtr<uint32_t> nodeIds;
    BlobArray<JointAxes> axes;

    static constexpr const char* TypeName = "Skeleton";
    static constexpr uint32_t MinimumStreamSize = 12;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Array(visitor, SkeletonField::Nodes, nodes, "the nodes of a skeleton");
        BlobFields::SharedCountArray(visitor, SkeletonField::NodeIds, nodes.count, nodeIds,
                                     "the node ids of a skeleton");
        BlobFields::Array(visitor, SkeletonField::Axes, axes, "the joint axes of a skeleton");
    }

    uint32_t NodeCount() const { return nodes.Size(); }
    uint32_t NodeId(uint32_t node) const { return nodeIds.IsNull() ? 0 : nodeIds.Get()[node]; }

    // Every node {-1, -1} with id 0, and axesCount default axes; a zero count gets a null
    // pointer. Null when the allocator refuses a piece.
    static Skeleton* Create(uint32_t nodeCount, uint32_t axesCount, BlobAllocator& allocator);
    // Nodes, ids and axes into a destination whose arrays hold as many entries (the counts of
    // the smaller side are copied, so a short destination is never overrun).
    static void Copy(const Skeleton& source, Skeleton& destination);
    // The node's joint axes from a bone template over a pose of global transforms
    // (joint_axes.cpp): limits in radians, the template's signs by the chosen sign set, its
    // type; the bone frame's x axis points toward the child node (its offset times
    // lengthFactor) with its y axis normalise(mainAxis x that direction), or along the
    // template's fixed axis when it names one, and the length is |lengthFactor| times the
    // length of that scaled offset (times the default length without a child). The post-rotation is the frame in the
    // node's global frame, the pre-rotation the template rotation then the frame in the
    // parent's, so that at this pose the bone reads as its template rotation alone. Answers
    // the axes index, or -1 when the node has no axes.
    static int32_t SetupNodeAxes(Skeleton& skeleton, const SkeletonPose& globalPose,
                                 const DefaultBoneAxes& boneTemplate, int32_t node, int32_t childNode,
                                 bool useFirstSignSet, float lengthFactor);
};
static_assert(sizeof(Skeleton) == 20);

struct MatrixPose;

struct SkeletonPose {
    BlobArray<TrsTransform> transforms;

    static constexpr const char* TypeName = "SkeletonPose";
    static constexpr uint32_t MinimumStreamSize = 4;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Array(visitor, SkeletonField::Transforms, transforms, "the transforms of a skeleton pose");
    }

    uint32_t Count() const { return transforms.Size(); }
    TrsTransform& operator[](uint32_t index) const { return transforms[index]; }

    // One identity transform per node of the skeleton; null when refused.
    static SkeletonPose* Create(const Skeleton& skeleton, BlobAllocator& allocator);
    // The first min(source, destination) transforms; counts unchanged.
    static void Copy(const SkeletonPose& source, SkeletonPose& destination);
    // For each node of A, the first node of B with the same id gets A's transform.
    static void CopyById(const Skeleton& skeletonA, const SkeletonPose& poseA, const Skeleton& skeletonB,
                         SkeletonPose& poseB);
    // global[0] = local[0], then each node its parent's global composed with its local.
    static void LocalToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
    // The node's global transform from local ones: a root is copied; otherwise its ancestors
    // are made global first, up to stopNode, whose parent's destination transform is taken as
    // global already. Source and destination may be one pose.
    static void NodeLocalToGlobal(const Skeleton& skeleton, const SkeletonPose& source, SkeletonPose& destination,
                                  int32_t node, int32_t stopNode);
    // The inverse walk: the node and then each ancestor up to stopNode (inclusive) become local
    // to their parents' source transforms; a root is copied. A scale lane near zero takes
    // reciprocal 1.
    static void NodeGlobalToLocal(const Skeleton& skeleton, const SkeletonPose& source, SkeletonPose& destination,
                                  int32_t node, int32_t stopNode);
    // From the node up to stopNode (inclusive) or the root: local = inverse(parent global) *
    // global. The two poses may be one.
    static void NodeTransformLoop(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
                                  int32_t node, int32_t stopNode);
    // The rotation-only forms of the two single-node walks: each product normalised, a root's
    // rotation copied, positions and scales untouched.
    static void NodeLocalToGlobalRotation(const Skeleton& skeleton, const SkeletonPose& source,
                                          SkeletonPose& destination, int32_t node, int32_t stopNode);
    static void NodeGlobalToLocalRotation(const Skeleton& skeleton, const SkeletonPose& source,
                                          SkeletonPose& destination, int32_t node, int32_t stopNode);
    // Every node but the root local to its parent's global, then local[0] = global[0]. The
    // poses must differ: a parent's global is read after its child is written.
    static void GlobalToLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local);
    // Rotations only, from the last node down, so that global and local may be one pose.
    static void GlobalToLocalRotations(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local);
    // AlignBoneAxis of the node's rotation in pose onto its rotation in referencePose
    // (joint_axes.cpp).
    static void AlignNodeAxis(const Skeleton& skeleton, const SkeletonPose& referencePose, SkeletonPose& pose,
                              int32_t node);
    // The node's rotation in skeleton space from a local pose, where an ancestor whose scale
    // mirrors (an odd count of negative lanes on two axes) flips the rotation's components on
    // the other axes before its own rotation applies. Not normalised.
    static BlobFields::Float4Slot NodeGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local,
                                                     int32_t node);
    // The first min(pose, matrices) transforms as column matrices: the rotation's axes scaled
    // by the scale lanes, then the position as stored.
    static void ToMatrices(const SkeletonPose& pose, MatrixPose& matrices);
    // destination[map[i]] = source[i] for i below count; entries outside the destination are
    // skipped.
    static void ScatterByIndex(const SkeletonPose& source, SkeletonPose& destination, uint32_t count,
                               const int32_t* indexMap);

    // Limb solvers over a three-node chain root, middle, end (limb_solvers.cpp). They read the
    // chain's global transforms from globalPose (relative to whatever frame the caller last
    // refreshed it in) and write local transforms; a degenerate chain (a collapsed limb, a zero
    // axis or offset) ends the step with the pose unchanged.
    // Lengthens middle and end (their local positions) so that the limb reaches target, softly
    // from (1 - stretch) of its length on. Answers whether it changed them.
    static bool StretchLimb(int32_t root, int32_t middle, int32_t end, const BlobFields::Float3Slot& target,
                            float stretch, SkeletonPose& localPose, const SkeletonPose& globalPose);
    // Bends the middle joint and turns the root so that the end reaches the goal's target,
    // blended from the current rotations by weight. Leaves the chain's globals stale.
    static void SolveTwoBoneLimb(const Skeleton& skeleton, int32_t root, int32_t middle, int32_t end,
                                 const HumanoidGoal& goal, float weight, SkeletonPose& localPose,
                                 SkeletonPose& globalPose);
    // The same with the middle's rotation already reduced to its bend (MaskedNodeRotations with
    // the middle mask), as a caller that solves several limbs makes them for all at once.
    static void SolveTwoBoneLimb(const Skeleton& skeleton, int32_t root, int32_t middle, int32_t end,
                                 const HumanoidGoal& goal, float weight, const BlobFields::Float4Slot& bentMiddle,
                                 SkeletonPose& localPose, SkeletonPose& globalPose);
    // Turns the root about the limb axis so that the middle joint bends toward the hint.
    static void RotateLimbTowardHint(const Skeleton& skeleton, int32_t root, int32_t middle, int32_t end,
                                     const BlobFields::Float3Slot& hintPosition, float hintWeight,
                                     SkeletonPose& localPose, SkeletonPose& globalPose, float bendFactor);
};
static_assert(sizeof(SkeletonPose) == 8);

struct alignas(16) PoseMatrix {
    float m[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
};
static_assert(sizeof(PoseMatrix) == 64);

struct MatrixPose {
    BlobArray<PoseMatrix> matrices;

    // One identity matrix per node; null when refused.
    static MatrixPose* Create(const Skeleton& skeleton, BlobAllocator& allocator);
    // global[0] = local[0], then each node its parent's global times its local (affine: the
    // local fourth row is not read). May run in place.
    static void LocalToGlobal(const Skeleton& skeleton, const MatrixPose& local, MatrixPose& global);
};

// out[i] = the first node of B with A's id of node i, or -1. out holds A's node count.
void MapNodesById(int32_t* out, const Skeleton& skeletonA, const Skeleton& skeletonB);
// out (target node count) all -1, then out[map[i]] = i for every source node whose entry is
// a target node; other entries are skipped.
void InvertIndexMap(int32_t* out, const int32_t* indexMap, const Skeleton& source, const Skeleton& target);
// The index of the first id equal to id, or -1.
int32_t FindIdInOffsetArray(const BlobArray<uint32_t>& ids, uint32_t id);
int32_t FindIdInOffsetArray(const uint32_t* ids, uint32_t count, uint32_t id);

namespace Blob {
// Gives a block back through its allocator; null is accepted.
inline void ReleaseIfNotNull(void* block, BlobAllocator& allocator)
{
    if (block != nullptr)
        allocator.Deallocate(block);
}
}  // namespace Blob
