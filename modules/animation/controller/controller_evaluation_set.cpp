#include "modules/animation/controller/controller_evaluation_set.h"

#include <new>

#include "modules/animation/binding/clip_set_bindings.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/clip_set_runtime.h"
#include "modules/animation/runtime/rig_definition.h"
#include "objects/transform/transform.h"

namespace {

// The binding writers only test whether a set was trimmed to its varying transforms: every
// binding is kept, so that the default values cover each transform a clip names.
constexpr bool KeepEveryTransformBinding = false;

// The set's per-clip curve maps as the clip nodes look them up; false when refused.
bool FillClipTable(const ClipSet& set, BlobAllocator& allocator, ClipBindingTableEntry*& clipTable,
                   uint32_t& clipTableCount)
{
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
        ClipBindingTableEntry& entry = *new (&clipTable[index]) ClipBindingTableEntry();
        entry.clip = source.clip;
        entry.binding.positionCurve = source.positionCurve;
        entry.binding.rotationCurve = source.rotationCurve;
        entry.binding.eulerCurve = source.eulerCurve;
        entry.binding.rotationOrder = source.rotationOrder;
        entry.binding.scaleCurve = source.scaleCurve;
        entry.binding.floatCurve = source.floatCurve;
        entry.binding.intCurve = source.intCurve;
        entry.binding.intTable = reinterpret_cast<const uint8_t*>(source.intTable);
        entry.binding.intTableBytes =
            source.clip != nullptr
                ? source.clip->bindings.boundObjects.Size() * uint32_t(ClipSetRuntime::ObjectTableStride)
                : 0;
    }
    return true;
}

}  // namespace

bool ControllerEvaluationSet::Initialise(const RigDefinition* rigDefinition, Transform& root)
{
    Release();
    records.Reserve(RecordBlockSize);
    frame = EvaluationFrameState::Create(records);
    rigInput = HumanoidInputRecord::Create(records, alignof(HumanoidInputRecord));
    if (frame == nullptr || rigInput == nullptr) {
        Release();
        return false;
    }
    rig = rigDefinition;
    const Vector3f position = root.GetPosition();
    const Quaternionf rotation = root.GetRotation();
    const Vector3f scale = root.GetWorldScaleDiagonal();
    TrsTransform& rootTransform = rigInput->transforms[0];
    rootTransform.position = {position.x, position.y, position.z, 0.0f};
    rootTransform.rotation = {rotation.x, rotation.y, rotation.z, rotation.w};
    rootTransform.scale = {scale.x, scale.y, scale.z, 1.0f};
    initialised = 1;
    return true;
}

bool ControllerEvaluationSet::Bind(const ClipSet& set, Transform& root, const ControllerDefinition* definition,
                                   bool throughSkeleton)
{
    bindingArena.Reserve(BindingBlockSize);
    ClipSetBindings* made =
        throughSkeleton && rig != nullptr
            ? ClipSetBinding::BindClipSetToSkeleton(set, root, *rig, definition, nullptr, KeepEveryTransformBinding,
                                                    bindingArena)
            : ClipSetBinding::BindClipSetToHierarchy(set, root, rig, definition, KeepEveryTransformBinding,
                                                     bindingArena);
    if (made == nullptr || made->valueBinding == nullptr || made->valueBinding->valueLayout == nullptr) {
        ClipSetBindings::Destroy(made, bindingArena);
        bindingArena.Release();
        return false;
    }
    if (!ValueBufferSet::Fill(workspace, false, *made->valueBinding->valueLayout, bindingArena)) {
        ClipSetBindings::Destroy(made, bindingArena);
        bindingArena.Release();
        return false;
    }
    if (!FillClipTable(set, bindingArena, clipTable, clipTableCount)) {
        ClipSetBindings::Destroy(made, bindingArena);
        bindingArena.Release();
        workspace = ValueBufferSet{};
        return false;
    }
    bindings = made;
    bindingSet = &set;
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
    workspace = ValueBufferSet{};
    bindingArena.Release();
}

void ControllerEvaluationSet::Release()
{
    ReleaseBindings();
    rig = nullptr;
    frame = nullptr;
    rigInput = nullptr;
    initialised = 0;
    records.Release();
}

void ControllerEvaluationSet::FillConstant(EvaluationConstant& constant) const
{
    constant = EvaluationConstant{};
    constant.rig = rig;
    constant.humanoid = rig != nullptr && rig->IsHumanoid() ? 1 : 0;
    if (bindings == nullptr)
        return;
    constant.valueLayout = bindings->valueBinding->valueLayout;
    constant.defaultValues = bindings->valueBinding->defaultValues;
    constant.clipBindings = clipTable;
    constant.clipBindingCount = clipTableCount;
}
