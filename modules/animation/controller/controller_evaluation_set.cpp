/*
 * Creates, binds and drops the records of one controller evaluation. Initialise has to come first:
 * Bind reads the rig, the optimised byte and the skeleton binding it leaves, and FillConstant then
 * hands the bound tables to the evaluation. The long-lived records and the bindings sit in
 * separate arenas, so ReleaseBindings can empty one while the other keeps its contents. Failure
 * paths destroy what was made before releasing its arena, and the fields that IsInitialised and
 * IsBound test are set only once everything else has succeeded.
 */
#include "modules/animation/controller/controller_evaluation_set.h"

#include <new>

#include "modules/animation/binding/clip_set_bindings.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/clip_set_runtime.h"
#include "modules/animation/runtime/humanoid_solver_slots.h"
#include "modules/animation/runtime/rig_definition.h"
#include "modules/animation/runtime/rig_workspaces.h"
#include "objects/transform/transform.h"

namespace {

// The binding writers only test whether a set was trimmed to its varying transforms: every
// binding is kept, so that the default values cover each transform a clip names.
constexpr bool KeepEveryTransformBinding = false;

// The set's per-clip curve maps as the clip nodes look them up; false when refused.
bool FillClipTable(const ClipSet& set, BlobAllocator& allocator, ClipBindingTableEntry*& clipTable,
                   uint32_t& clipTableCount)
{
    // A set without a runtime, or with no clips, is a success with a count of 0; clipTable is then
    // left as the caller had it, so readers must go by the count.
    const ClipSetRuntime* runtime = set.runtime;
    clipTableCount = runtime != nullptr ? runtime->clipCount : 0;
    if (clipTableCount == 0)
        return true;
    clipTable = static_cast<ClipBindingTableEntry*>(
        allocator.Allocate(sizeof(ClipBindingTableEntry) * clipTableCount, alignof(ClipBindingTableEntry)));
    if (clipTable == nullptr) {
        clipTableCount = 0;
        return false;
    }
    for (uint32_t index = 0; index < clipTableCount; ++index) {
        const ClipBindingEntry& source = runtime->clips[index];
        // The arena hands out raw bytes, so the entry is constructed in place before its fields
        // are assigned.
        ClipBindingTableEntry& entry = *new (&clipTable[index]) ClipBindingTableEntry();
        entry.clip = source.clip;
        entry.binding.positionCurve = source.positionCurve;
        entry.binding.rotationCurve = source.rotationCurve;
        entry.binding.eulerCurve = source.eulerCurve;
        entry.binding.rotationOrder = source.rotationOrder;
        entry.binding.scaleCurve = source.scaleCurve;
        entry.binding.floatCurve = source.floatCurve;
        entry.binding.intCurve = source.intCurve;
        // The table is passed on as bytes, so its length is given in bytes too: one stride per
        // bound object of the clip, hence three bound objects make 3 * ObjectTableStride. An entry
        // without a clip gets length 0.
        entry.binding.intTable = reinterpret_cast<const uint8_t*>(source.intTable);
        entry.binding.intTableBytes =
            source.clip != nullptr
                ? source.clip->bindings.boundObjects.Size() * uint32_t(ClipSetRuntime::ObjectTableStride)
                : 0;
    }
    return true;
}

// An empty skeleton counts as none, which lets Initialise treat such a rig like one without
// skeleton records.
bool HasSkeleton(const RigDefinition* rig)
{
    return rig != nullptr && !rig->skeleton.IsNull() && rig->skeleton->NodeCount() != 0;
}

// Room in the first block for the skeleton's records, whose parts point at each other by
// 32-bit offsets: per rig node three transforms (rig pose, bound pose, slack), a matrix and a
// transform pointer; per humanoid node three transforms; two humanoid poses; and an alignment
// allowance per record.
constexpr uint32_t RecordSlack = 64;
// Sixteen allowances of 64 bytes add 1024 bytes to the estimate, whatever the node count.
constexpr uint32_t SkeletonRecordCount = 16;

// Initialise adds this to RecordBlockSize before the first allocation, so a rig without a skeleton
// reserves just the 4096 bytes of the base size. The humanoid poses are counted for a generic rig
// as well, which only makes its block somewhat larger; the humanoid node count, by contrast, is
// read only when the rig has a humanoid part.
uint32_t SkeletonRecordBytes(const RigDefinition* rig)
{
    if (!HasSkeleton(rig))
        return 0;
    const uint32_t nodes = rig->skeleton->NodeCount();
    const uint32_t humanNodes = rig->IsHumanoid() ? rig->human->skeleton->NodeCount() : 0;
    return nodes * (3 * sizeof(TrsTransform) + sizeof(PoseMatrix) + sizeof(Transform*)) +
           humanNodes * 3 * sizeof(TrsTransform) + 2 * sizeof(HumanoidPose) + sizeof(HumanSkeletonPoses) +
           sizeof(RigScratch) + sizeof(SkeletonTransformBinding) + SkeletonRecordCount * RecordSlack;
}

// The exposed transforms' write records over the renderer records of the skeleton binding;
// the scale is written where the bindings scale the node or an ancestor outside the humanoid.
bool FillExposedRecords(const SkeletonTransformBinding& binding, const ClipSetBindings& bindings,
                        BlobAllocator& allocator, SkeletonTransformRecord*& records, uint32_t& count)
{
    count = 0;
    if (binding.rendererCount == 0)
        return true;
    records = static_cast<SkeletonTransformRecord*>(
        allocator.Allocate(sizeof(SkeletonTransformRecord) * binding.rendererCount, alignof(SkeletonTransformRecord)));
    if (records == nullptr)
        return false;
    // The count is raised only once the array exists, so a refused allocation leaves it at 0.
    count = binding.rendererCount;
    for (uint32_t index = 0; index < count; ++index) {
        const RigRendererRecord& exposed = binding.renderers[index];
        // The flags come from the clip bindings and the records from the skeleton binding, so the
        // two counts may differ. With five renderers and three flags, records 3 and 4 get 0 and
        // their scale is not written.
        const uint8_t scale = index < bindings.rendererCount ? bindings.rendererScaleFlags[index] : 0;
        records[index] = SkeletonTransformRecord{exposed.transform, scale, exposed.boneNodeIndex};
    }
    return true;
}

}  // namespace

// Tests the created records as well as the rig, because the retarget and IK steps need all of
// them. Initialise sets rig near its end, so this stays false while the records are still being
// made.
bool ControllerEvaluationSet::IsHumanoid() const
{
    return rig != nullptr && rig->IsHumanoid() && rigScratch != nullptr && rigScratch->targetPose != nullptr &&
           rigScratch->rigPose != nullptr && humanPoses != nullptr && humanPoses->localPose != nullptr;
}

bool ControllerEvaluationSet::RetargetsHumanoid() const
{
    return IsHumanoid() && GetHumanoidSolverSlots().poseToSkeleton != nullptr;
}

bool ControllerEvaluationSet::Initialise(const RigDefinition* rigDefinition, Transform& root, Transform& bindingRoot,
                                         bool optimisedHierarchy)
{
    // Initialising again starts from an empty set, so the early exits below have only this call's
    // records to give back.
    Release();
    records.Reserve(RecordBlockSize + SkeletonRecordBytes(rigDefinition));
    frame = EvaluationFrameState::Create(records);
    rigInput = HumanoidInputRecord::Create(records, alignof(HumanoidInputRecord));
    if (frame == nullptr || rigInput == nullptr) {
        Release();
        return false;
    }
    optimised = optimisedHierarchy ? 1 : 0;
    if (HasSkeleton(rigDefinition)) {
        rigScratch = RigScratch::Create(*rigDefinition, !optimisedHierarchy, records);
        if (rigDefinition->IsHumanoid())
            humanPoses = HumanSkeletonPoses::Create(*rigDefinition, records);
        // A generic rig with its whole hierarchy present gets no skeleton binding, and that null
        // is expected. needsBinding below tells it apart from a null that means the binding was
        // refused.
        skeletonBinding = optimisedHierarchy ? ClipSetBinding::BindRigRenderers(bindingRoot, *rigDefinition, records)
                                             : rigDefinition->IsHumanoid()
                                                   ? ClipSetBinding::BindSkeletonTransforms(bindingRoot, *rigDefinition,
                                                                                            records)
                                                   : nullptr;
        const bool needsBinding = optimisedHierarchy || rigDefinition->IsHumanoid();
        if (rigScratch == nullptr || (rigDefinition->IsHumanoid() && humanPoses == nullptr) ||
            (needsBinding && skeletonBinding == nullptr)) {
            Release();
            return false;
        }
    }
    rig = rigDefinition;
    const Vector3f position = root.GetPosition();
    const Quaternionf rotation = root.GetRotation();
    const Vector3f scale = root.GetWorldScaleDiagonal();
    // Slot 0 carries the root's world transform as it is at this moment; moving the root later
    // does not change it here. The unused fourth components are 0 for the position and 1 for the
    // scale.
    TrsTransform& rootTransform = rigInput->transforms[0];
    rootTransform.position = {position.x, position.y, position.z, 0.0f};
    rootTransform.rotation = {rotation.x, rotation.y, rotation.z, rotation.w};
    rootTransform.scale = {scale.x, scale.y, scale.z, 1.0f};
    initialised = 1;
    return true;
}

bool ControllerEvaluationSet::Bind(const ClipSet& set, Transform& root, const ControllerDefinition* definition,
                                   bool throughSkeleton, bool rootMotion)
{
    bindingArena.Reserve(BindingBlockSize);
    // Asking for the skeleton without having a rig falls back to binding by paths. The skeleton
    // binding is passed along only for an optimised hierarchy, where it holds the exposed
    // transforms.
    ClipSetBindings* made =
        throughSkeleton && rig != nullptr
            ? ClipSetBinding::BindClipSetToSkeleton(set, root, *rig, definition, optimised != 0 ? skeletonBinding : nullptr,
                                                    KeepEveryTransformBinding, bindingArena)
            : ClipSetBinding::BindClipSetToHierarchy(set, root, rig, definition, KeepEveryTransformBinding,
                                                     bindingArena);
    if (made == nullptr || made->valueBinding == nullptr || made->valueBinding->valueLayout == nullptr) {
        // Destroy has to precede the arena release, since the bindings it takes apart live in that
        // arena.
        ClipSetBindings::Destroy(made, bindingArena);
        bindingArena.Release();
        return false;
    }
    // Curves that drive the root move it through the motion record, whether or not the
    // controller applies root motion.
    const bool withMotion = rootMotion || IsHumanoid() || ClipSetBinding::HasRootTransformBinding(*made, false);
    // The value buffers are sized from the layout just bound, so they can be made only after the
    // bindings, and they have to be dropped together with them.
    if (!ValueBufferSet::Fill(workspace, withMotion, *made->valueBinding->valueLayout, bindingArena)) {
        ClipSetBindings::Destroy(made, bindingArena);
        bindingArena.Release();
        return false;
    }
    // Only an optimised hierarchy with a skeleton binding needs exposed records. In the other
    // cases the tests short-circuit to true and the count stays 0.
    const bool exposed = optimised == 0 || skeletonBinding == nullptr ||
                         FillExposedRecords(*skeletonBinding, *made, bindingArena, exposedRecords, exposedCount);
    if (!exposed || !FillClipTable(set, bindingArena, clipTable, clipTableCount)) {
        ClipSetBindings::Destroy(made, bindingArena);
        bindingArena.Release();
        // The buffers and the exposed records pointed into the arena that was just released, so
        // their pointers are reset along with it.
        workspace = ValueBufferSet{};
        exposedRecords = nullptr;
        exposedCount = 0;
        return false;
    }
    // IsBound looks at this pointer, so it is set only after the last step that can be refused.
    bindings = made;
    bindingSet = &set;
    writesProperties = made->floatCount > 0 || made->objectRefCount > 0 ? 1 : 0;
    return true;
}

void ControllerEvaluationSet::ReleaseBindings()
{
    // The bindings watch their targets through listeners, which only Destroy removes.
    ClipSetBindings::Destroy(bindings, bindingArena);
    bindings = nullptr;
    bindingSet = nullptr;
    clipTable = nullptr;
    clipTableCount = 0;
    writesProperties = 0;
    exposedRecords = nullptr;
    exposedCount = 0;
    // Like the clip table and the exposed records, the buffers lie in the binding arena; the
    // pointers to them have to go before its memory does.
    workspace = ValueBufferSet{};
    bindingArena.Release();
}

void ControllerEvaluationSet::Release()
{
    ReleaseBindings();
    // The skeleton's transforms are watched through listeners, which only Destroy removes.
    SkeletonTransformBinding::Destroy(skeletonBinding, records);
    skeletonBinding = nullptr;
    rigScratch = nullptr;
    humanPoses = nullptr;
    goalState = GoalLimitState{};
    optimised = 0;
    ikPass = 0;
    ikEnabled = 0;
    rig = nullptr;
    frame = nullptr;
    // A standalone output lies outside the records arena, so releasing the arena would not free
    // it. It goes back to its owner here, while outputOwner and rigInput are still set; with mode
    // 0 it disappears with the records below.
    if (outputMode != 0)
        outputOwner->Deallocate(rigInput);
    outputMode = 0;
    outputOwner = nullptr;
    rigInput = nullptr;
    initialised = 0;
    records.Release();
}

void ControllerEvaluationSet::FillConstant(EvaluationConstant& constant) const
{
    constant = EvaluationConstant{};
    constant.rig = rig;
    constant.humanoid = IsHumanoid() ? 1 : 0;
    // An unbound set still reports its rig and humanoid byte, while the layout, defaults, clip
    // table and root motion keep their empty values.
    if (bindings == nullptr)
        return;
    constant.valueLayout = bindings->valueBinding->valueLayout;
    constant.defaultValues = bindings->valueBinding->defaultValues;
    constant.clipBindings = clipTable;
    constant.clipBindingCount = clipTableCount;
    // Taken from the buffers and not from the controller's setting: a generic controller bound
    // with rootMotion false still gets 1 when its curves drive the root, because Bind then asked
    // for a motion record.
    constant.rootMotion = workspace.motion != nullptr ? 1 : 0;
}
