/*
 * Converts between a flat array of humanoid values and the transforms of a live hierarchy. Reading
 * takes the bound transforms into a rig pose, carries them to the human skeleton and lets the
 * solver derive the values; writing runs the solver the other way and scatters its result over a
 * rig pose that goes to the transforms. Both directions first call Current, which binds again when
 * the definition's version has moved on. They share the same scratch poses, so nothing in those
 * poses survives from one call to the next.
 */
#include "modules/animation/rig/rig_pose_converter.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#include "core/memory/memory_manager.h"
#include "modules/animation/rig/human_index.h"
#include "modules/animation/rig/rig_asset.h"
#include "modules/animation/runtime/humanoid_solver_slots.h"
#include "modules/animation/runtime/quaternion_lanes.h"
#include "modules/animation/runtime/rig_workspaces.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;

namespace {

constexpr uint32_t HumanRootNode = 0;
constexpr int32_t HumanFirstNode = 1;
constexpr uint32_t FingerValueCount = uint32_t(HumanTables::HandDofCount);

// All three slots are tested together although each direction uses only some of them, so a partly
// filled table refuses both reading and writing.
bool SolverPresent()
{
    const HumanoidSolverSlots& solver = GetHumanoidSolverSlots();
    return solver.skeletonToPose != nullptr && solver.poseToSkeleton != nullptr && solver.distributeTwists != nullptr;
}

// The type test comes before the cast, so a reference that resolves to another kind of object
// gives null, just like one that resolves to nothing.
RigAsset* RigOf(const ObjectRef& reference)
{
    NativeObject* object = reference.Dereference();
    return object != nullptr && object->IsDerivedFrom(RigAsset::typeRecord) ? static_cast<RigAsset*>(object) : nullptr;
}

Transform* TransformOf(const ObjectRef& reference)
{
    return static_cast<Transform*>(GetTransformOfObject(reference.Dereference()));
}

}  // namespace

RigPoseConverter* RigPoseConverter::Create(RigAsset& rig, Transform& root)
{
    if (!rig.IsHuman() || !SolverPresent())
        return nullptr;
    // This allocation is allowed to fail, hence the null test before the placement new.
    void* piece = MemAlloc(sizeof(RigPoseConverter), alignof(RigPoseConverter), Label25, AllocOptionAllowFailure);
    if (piece == nullptr)
        return nullptr;
    auto* converter = new (piece) RigPoseConverter(rig, root);
    // A failed Bind may have built the binding and some of the poses; Destroy runs the destructor,
    // whose Unbind gives them back before the object's own memory goes.
    if (!converter->Bind()) {
        Destroy(converter);
        return nullptr;
    }
    return converter;
}

void RigPoseConverter::Destroy(RigPoseConverter* converter)
{
    if (converter == nullptr)
        return;
    // The object was made by placement new in MemAlloc memory, so the destructor is called by hand
    // and MemFree gets the label used at allocation.
    converter->~RigPoseConverter();
    MemFree(converter, Label25);
}

// Only the two instance ids are stored here. Binding can fail and a constructor has no result to
// say so, so Create calls Bind afterwards.
RigPoseConverter::RigPoseConverter(RigAsset& rigAsset, Transform& rootTransform)
{
    rig.instanceId = rigAsset.GetInstanceId();
    root.instanceId = rootTransform.GetInstanceId();
}

RigPoseConverter::~RigPoseConverter() { Unbind(); }

// Expects an unbound converter, since it overwrites the pointers without releasing them. On false
// it can leave a half-built state, which the caller must clear with Unbind.
bool RigPoseConverter::Bind()
{
    RigAsset* asset = RigOf(rig);
    Transform* rootTransform = TransformOf(root);
    if (asset == nullptr || rootTransform == nullptr || !asset->IsHuman() || asset->GetDefinition()->skeleton.IsNull())
        return false;
    definition = asset->GetDefinition();
    // Stored together with the definition pointer: Current compares this number with the asset's
    // to learn that the pointer is out of date.
    boundVersion = asset->GetDefinitionVersion();
    // The rig and human poses and the binding's node table, each record beside its array.
    constexpr uint32_t RecordSlack = 64;
    constexpr uint32_t PoseNodeBytes = uint32_t(sizeof(TrsTransform));
    const Skeleton& rigSkeleton = *definition->skeleton;
    const Skeleton& humanSkeleton = *definition->human->skeleton;
    const uint32_t rigNodes = rigSkeleton.NodeCount();
    const uint32_t humanNodes = humanSkeleton.NodeCount();
    // The array sizes come from std::size, so adding a scratch pose enlarges the sum by itself.
    // For 60 rig nodes and 25 human nodes it is 2 * 60 + 5 * 25 = 245 transforms plus 7 * 64 = 448
    // bytes of slack.
    const uint32_t poseBytes = uint32_t(std::size(rigPoses)) * (PoseNodeBytes * rigNodes + RecordSlack) +
                               uint32_t(std::size(humanPoses)) * (PoseNodeBytes * humanNodes + RecordSlack);
    // The binding holds a rig pose of its own besides its node table.
    const uint32_t bindingBytes = uint32_t(sizeof(Transform*)) * rigNodes + PoseNodeBytes * rigNodes + 3 * RecordSlack;
    // Reserved once, before the first record is placed, for the binding and all seven poses.
    // Whatever else is to be built in the arena must be added to this sum.
    arena.Reserve(poseBytes + bindingBytes);
    binding = ClipSetBinding::BindSkeletonTransforms(*rootTransform, *definition, arena);
    if (binding == nullptr)
        return false;
    for (SkeletonPose*& pose : rigPoses)
        if ((pose = SkeletonPose::Create(rigSkeleton, arena)) == nullptr)
            return false;
    for (SkeletonPose*& pose : humanPoses)
        if ((pose = SkeletonPose::Create(humanSkeleton, arena)) == nullptr)
            return false;
    return true;
}

// Also runs after a partial Bind and can run twice in a row, so the binding and any pose may be
// null here. Each pointer is cleared once released, which keeps a second run from releasing it
// again.
void RigPoseConverter::Unbind()
{
    SkeletonTransformBinding::Destroy(binding, arena);
    binding = nullptr;
    for (SkeletonPose*& pose : rigPoses) {
        SkeletonPoses::Release(pose, arena);
        pose = nullptr;
    }
    for (SkeletonPose*& pose : humanPoses) {
        SkeletonPoses::Release(pose, arena);
        pose = nullptr;
    }
    definition = nullptr;
    // Comes last, because the binding and the poses released above lie in this arena.
    arena.Release();
}

const RigDefinition* RigPoseConverter::Current()
{
    RigAsset* asset = RigOf(rig);
    // A rig that has gone frees the bound memory at once, but the converter stays usable: with the
    // definition null, a later call that finds the rig and the solver binds again.
    if (asset == nullptr || !SolverPresent()) {
        Unbind();
        return nullptr;
    }
    // The rig was rebuilt: the old definition's memory is gone, so bind its new one.
    if (definition == nullptr || asset->GetDefinitionVersion() != boundVersion) {
        Unbind();
        // Bind sets the definition before it builds anything, so a failure has to be unbound;
        // otherwise the next call would see a matching version and use missing poses.
        if (!Bind()) {
            Unbind();
            return nullptr;
        }
    }
    return definition;
}

// The outputs are written only after the solver has run, so a refused call leaves the caller's
// variables as they were.
bool RigPoseConverter::GetHumanoidPose(Float3Slot& bodyPosition, Float4Slot& bodyRotation, float (&values)[ValueCount])
{
    const RigDefinition* rigDefinition = Current();
    // An empty map is refused here because its entry for the human root is read below without
    // another test.
    if (rigDefinition == nullptr || rigDefinition->humanToRig.Size() == 0)
        return false;
    const HumanoidDescription& description = *rigDefinition->human;
    const Skeleton& skeleton = *rigDefinition->skeleton;
    const Skeleton& humanSkeleton = *description.skeleton;
    SkeletonPose& rigLocal = *rigPoses[0];
    SkeletonPose& rigGlobal = *rigPoses[1];
    const int32_t hr = rigDefinition->humanToRig[HumanRootNode];

    ClipSetBinding::ReadTransformsIntoPose(*binding, rigLocal);
    SkeletonPose::CopyById(skeleton, rigLocal, humanSkeleton, *humanPoses[0]);
    // Replaces the root entry that CopyById filled, so it must follow that call. The global
    // transform brings in the rig nodes above the mapped one, which its local transform leaves
    // out. A negative index means no counterpart, and the root then keeps the copied value.
    if (hr >= 0 && uint32_t(hr) < rigGlobal.Count()) {
        SkeletonPose::NodeLocalToGlobal(skeleton, rigLocal, rigGlobal, hr, 0);
        (*humanPoses[0])[HumanRootNode] = rigGlobal[uint32_t(hr)];
    }
    HumanoidPose pose;
    HumanoidPose::Init(pose);
    // Pose 0 is the solver's input, so the four work poses start at 1; this is why five human
    // poses are kept.
    SkeletonPose* const work[SkeletonToPoseWorkPoseCount] = {humanPoses[1], humanPoses[2], humanPoses[3],
                                                             humanPoses[4]};
    GetHumanoidSolverSlots().skeletonToPose(description, *humanPoses[0], pose, work);

    bodyPosition = Float3Slot{pose.root.position.x, pose.root.position.y, pose.root.position.z, 0.0f};
    const Float4Slot& q = pose.root.rotation;
    const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Scales the rotation to unit length: (0, 0, 0, 2) has squared length 4, is multiplied by 0.5
    // and becomes (0, 0, 0, 1). A length near zero, or a NaN, fails the comparison and gives the
    // identity instead of a useless division.
    if (squared > RotationLengthEpsilon) {
        const float inverse = 1.0f / std::sqrt(squared);
        bodyRotation = Float4Slot{q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse};
    } else {
        bodyRotation = TrsTransform::Identity().rotation;
    }
    // The three copies fill the array without overlap: 52 body values, then 20 for each hand, 92
    // in all. SetHumanoidPose splits it at the same offsets, so both must change together.
    std::memcpy(values, pose.bodyValues, sizeof(pose.bodyValues));
    std::memcpy(values + HumanIndex::FirstHandDof, pose.hands[0].fingerValues, sizeof(float) * FingerValueCount);
    std::memcpy(values + HumanIndex::SecondHandDof, pose.hands[1].fingerValues, sizeof(float) * FingerValueCount);
    return true;
}

// Every refusal comes before the first write to a transform, so false means the hierarchy was not
// moved.
bool RigPoseConverter::SetHumanoidPose(const Float3Slot& bodyPosition, const Float4Slot& bodyRotation,
                                       const float (&values)[ValueCount])
{
    const RigDefinition* rigDefinition = Current();
    Transform* rootTransform = TransformOf(root);
    if (rigDefinition == nullptr || rootTransform == nullptr || rigDefinition->humanToRig.Size() == 0)
        return false;
    const HumanoidDescription& description = *rigDefinition->human;
    const Skeleton& skeleton = *rigDefinition->skeleton;
    const Skeleton& humanSkeleton = *description.skeleton;
    const HumanoidSolverSlots& solver = GetHumanoidSolverSlots();

    TrsTransform world;
    world.position = QuaternionLanes::ToSlot(rootTransform->GetPosition());
    world.rotation = QuaternionLanes::ToSlot(rootTransform->GetRotation());
    world.scale = QuaternionLanes::ToSlot(rootTransform->GetWorldScaleDiagonal());

    HumanoidPose pose;
    HumanoidPose target;
    HumanoidPose::Init(pose);
    HumanoidPose::Init(target);
    pose.root.position = Float3Slot{bodyPosition.x, bodyPosition.y, bodyPosition.z, 0.0f};
    pose.root.rotation = bodyRotation;
    std::memcpy(pose.bodyValues, values, sizeof(pose.bodyValues));
    std::memcpy(pose.hands[0].fingerValues, values + HumanIndex::FirstHandDof, sizeof(float) * FingerValueCount);
    std::memcpy(pose.hands[1].fingerValues, values + HumanIndex::SecondHandDof, sizeof(float) * FingerValueCount);

    SkeletonPose& humanLocal = *humanPoses[0];
    SkeletonPose& humanPlaced = *humanPoses[1];
    SkeletonPose& rigPose = *rigPoses[0];
    solver.poseToSkeleton(description, pose, nullptr, world, target, humanLocal, humanPlaced);
    // From here humanPlaced holds the local pose and no longer what the solver stored in it. The
    // twists are spread in this copy, which leaves humanLocal as the solver made it.
    SkeletonPose::Copy(humanLocal, humanPlaced);
    solver.distributeTwists(description, humanPlaced, *humanPoses[2]);

    // The scatter below reaches only rig nodes with a human counterpart. The others take the
    // default pose here, in place of what an earlier call left in this shared pose.
    if (!rigDefinition->defaultPose.IsNull())
        SkeletonPose::Copy(*rigDefinition->defaultPose, rigPose);
    // Must follow the default pose copy, which would overwrite it. With the root's world transform
    // in node 0, the chain down to the mapped node is worked out from where the hierarchy stands
    // now.
    if (rigPose.Count() != 0)
        rigPose[0] = world;
    const int32_t hr = rigDefinition->humanToRig[HumanRootNode];
    const bool hasFirst = humanSkeleton.NodeCount() > uint32_t(HumanFirstNode);
    if (hr >= 0 && uint32_t(hr) < rigPose.Count()) {
        SkeletonPose::NodeLocalToGlobal(skeleton, rigPose, rigPose, hr, 0);
        // Has to run before the human root is replaced, since node 1 is to be resolved against the
        // root the solver produced. A human skeleton with a root alone has no node 1 and skips
        // this.
        if (hasFirst)
            SkeletonPose::NodeLocalToGlobal(humanSkeleton, humanPlaced, humanPlaced, HumanFirstNode, HumanFirstNode);
        humanPlaced[HumanRootNode] = rigPose[uint32_t(hr)];
        SkeletonPose::NodeTransformLoop(skeleton, rigPose, rigPose, hr, 0);
        if (hasFirst)
            SkeletonPose::NodeTransformLoop(humanSkeleton, humanPlaced, humanPlaced, HumanFirstNode, HumanFirstNode);
        // The root is taken a second time because NodeTransformLoop has changed the rig entry in
        // place since the first. The scatter then puts this same value back into that entry, so
        // the human root does not move it.
        humanPlaced[HumanRootNode] = rigPose[uint32_t(hr)];
    }
    SkeletonPose::ScatterByIndex(humanPlaced, rigPose, rigDefinition->humanToRig.Size(),
                                 rigDefinition->humanToRig.Data());
    ClipSetBinding::WritePoseToTransforms(*binding, rigPose, true);
    // Sent once, after the whole pose has been written.
    Transform::SendDeferredChanges(rootTransform);
    return true;
}
