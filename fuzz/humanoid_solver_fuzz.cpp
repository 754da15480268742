// Fuzz target of the humanoid solver over a rig read from outside: the rig definition is read
// through the rig reader (the native stream form) and checked; an accepted humanoid rig then
// takes a human pose onto its skeleton (HumanPoseToSkeletonPose), solves the pose's goals and
// look-at there (SolveGoalsAndLookAt), and reads the human pose back (SkeletonPoseToHumanPose).
//
// Input: the first PoseBytes bytes give the human pose, each byte a signed value over 32 (so
// within +-4) in the order of Decode below (missing bytes read as 0); the rest is the stored
// rig definition.
//
// The target traps when a read went past the input, and when a rig whose every number is
// modest (Modest below: the scale of a real character, well inside float range however deep
// the skeleton) ends with a number that is not finite. The sanitizers watch the rest.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/containers/common_string_set.h"
#include "fuzz/blob_record_read.h"
#include "fuzz/fuzz_log_capture.h"
#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/runtime/humanoid_goal_solver.h"
#include "modules/animation/runtime/rig_definition.h"
#include "serialize/stored_type_conversion.h"

namespace {

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;

constexpr size_t PoseBytes = 128;

class PoseBytesReader {
public:
    PoseBytesReader(const uint8_t* data, size_t size) : data(data), size(size < PoseBytes ? size : PoseBytes) {}

    float Next() { return at < size ? float(int8_t(data[at++])) / 32.0f : (++at, 0.0f); }
    Float3Slot Vector() { return Float3Slot{Next(), Next(), Next(), 0.0f}; }
    Float4Slot Quaternion() { return Float4Slot{Next(), Next(), Next(), Next()}; }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

// Root 7, look-at 7, goals 4 x 13, body values 52: 118 of the 128 bytes.
void Decode(PoseBytesReader& reader, HumanoidPose& pose)
{
    HumanoidPose::Init(pose);
    pose.root.position = reader.Vector();
    pose.root.rotation = reader.Quaternion();
    pose.lookAtPosition = reader.Vector();
    pose.lookAtWeights = reader.Quaternion();
    for (HumanoidGoal& goal : pose.goals) {
        goal.target.position = reader.Vector();
        goal.target.rotation = reader.Quaternion();
        goal.hintPosition = reader.Vector();
        goal.positionWeight = reader.Next();
        goal.rotationWeight = reader.Next();
        goal.hintWeight = reader.Next();
    }
    for (float& value : pose.bodyValues)
        value = reader.Next();
}

bool Within(const float* lanes, uint32_t count, float bound)
{
    for (uint32_t lane = 0; lane < count; ++lane)
        if (!(std::fabs(lanes[lane]) <= bound))
            return false;
    return true;
}

bool ModestTransform(const TrsTransform& t)
{
    // Scales near 1 keep a deep chain's products in range.
    for (const float s : {t.scale.x, t.scale.y, t.scale.z})
        if (!(std::fabs(s) >= 0.8f && std::fabs(s) <= 1.25f))
            return false;
    return Within(&t.position.x, 3, 100.0f) && Within(&t.rotation.x, 4, 2.0f);
}

bool Modest(const HumanoidDescription& human)
{
    const Skeleton& skeleton = *human.skeleton;
    if (skeleton.NodeCount() > 128 || !ModestTransform(human.rootTransform))
        return false;
    for (const TrsTransform& t : human.skeletonPose->transforms)
        if (!ModestTransform(t))
            return false;
    for (const JointAxes& axes : skeleton.axes) {
        if (!Within(&axes.preRotation.x, 4, 2.0f) || !Within(&axes.postRotation.x, 4, 2.0f) ||
            !Within(&axes.limit.limitMin.x, 3, 10.0f) || !Within(&axes.limit.limitMax.x, 3, 10.0f) ||
            !Within(&axes.sign.x, 3, 10.0f) || !Within(&axes.length, 1, 100.0f))
            return false;
    }
    const float tuning[] = {human.scale, human.tuningA, human.tuningB, human.tuningC, human.tuningD, human.tuningE,
                            human.tuningF, human.sideOffset};
    return Within(tuning, sizeof(tuning) / sizeof(float), 10.0f);
}

bool Finite(const SkeletonPose& pose)
{
    for (const TrsTransform& t : pose.transforms)
        if (!Within(&t.position.x, 3, 3.0e38f) || !Within(&t.rotation.x, 4, 3.0e38f) || !Within(&t.scale.x, 3, 3.0e38f))
            return false;
    return true;
}

bool Finite(const HumanoidPose& pose)
{
    const auto finite = [](const TrsTransform& t) {
        return Within(&t.position.x, 3, 3.0e38f) && Within(&t.rotation.x, 4, 3.0e38f);
    };
    if (!finite(pose.root) || !Within(pose.bodyValues, uint32_t(HumanTables::BodyDofCount), 3.0e38f))
        return false;
    for (const HumanoidGoal& goal : pose.goals)
        if (!finite(goal.target))
            return false;
    return true;
}

void Run(const RigDefinition& rig, const HumanoidPose& pose, BlobArena& arena)
{
    const HumanoidDescription& human = *rig.human;
    const Skeleton& skeleton = *human.skeleton;
    SkeletonPose* local = SkeletonPose::Create(skeleton, arena);
    SkeletonPose* global = SkeletonPose::Create(skeleton, arena);
    SkeletonPose* scratch = SkeletonPose::Create(skeleton, arena);
    SkeletonPose* work[3] = {SkeletonPose::Create(skeleton, arena), SkeletonPose::Create(skeleton, arena),
                             SkeletonPose::Create(skeleton, arena)};
    if (local == nullptr || global == nullptr || scratch == nullptr || work[0] == nullptr || work[1] == nullptr ||
        work[2] == nullptr)
        return;
    // The retarget places the goals and leaves the weights, hints and look-at of its work pose.
    HumanoidPose target = pose;
    HumanoidDescription::HumanPoseToSkeletonPose(human, pose, nullptr, TrsTransform::Identity(), target, *local,
                                                 *global);
    HumanoidDescription::SolveGoalsAndLookAt(human, target, *local, *global, *scratch);
    SkeletonPose::LocalToGlobal(skeleton, *local, *global);
    HumanoidPose back;
    HumanoidPose::Init(back);
    HumanoidDescription::SkeletonPoseToHumanPose(human, *local, back, *global, *work[0], *work[1], *work[2], nullptr);
    if (Modest(human) && (!Finite(*local) || !Finite(*global) || !Finite(back)))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    static const bool ready = (CommonStringSet::Create(), StoredTypeConversions::RegisterAll(), true);
    (void)ready;
    if (size > (1u << 20))
        return 0;
    PoseBytesReader reader(data, size);
    HumanoidPose pose;
    Decode(reader, pose);
    DynamicArray<uint8_t> bytes{LabelTempThread};
    const size_t rigSize = size > PoseBytes ? size - PoseBytes : 0;
    if (!bytes.Resize(uint32_t(rigSize)))
        return 0;
    if (rigSize != 0)
        std::memcpy(bytes.Data(), data + PoseBytes, rigSize);
    BlobArena arena(4096);
    auto* rig = new (arena.Allocate(sizeof(RigDefinition), alignof(RigDefinition))) RigDefinition();
    if (ReadBlobRecord(*rig, bytes, BlobReadContext::Native, false, &arena) > ((bytes.Size() + 3u) & ~3u))
        __builtin_trap();
    if (!ValidateRigDefinition(*rig, "the fuzzed rig") || !rig->IsHumanoid() || rig->human->skeletonPose.IsNull())
        return 0;
    Run(*rig, pose, arena);
    return 0;
}
