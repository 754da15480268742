/*
 * Maintains what an animation clip derives from its curves and events: the runtime definition with
 * its bindings, and the cached time range. Editing goes through MarkModified, which discards both
 * and tells the users and the hook, while AnnounceChange only tells them. GetRange rebuilds the
 * range on demand and keeps it until the next reset. The rest converts rotations to and from their
 * packed form and renames old controller attributes. The two hooks are shared by all clips.
 */
#include "modules/animation/clips/animation_clip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/animation/clips/animation_messages.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"
#include "serialize/transfer_rename.h"

namespace {

AnimationClip::ClipChangedHook clipChangedHook = nullptr;
AnimationClip::ClipDestroyedHook clipDestroyedHook = nullptr;

// The attribute names of the animation controller's float curves before version 5, and what
// they read as now. Compared whole, first match in table order.
constexpr const char* ControllerAttributeRenames[][2] = {
    {"RootPos.x", "RootT.x"}, {"RootPos.y", "RootT.y"}, {"RootPos.z", "RootT.z"}, {"RootRot.x", "RootQ.x"},
    {"RootRot.y", "RootQ.y"}, {"RootRot.z", "RootQ.z"}, {"RootRot.w", "RootQ.w"},
};

void RegisterFormerFieldNames()
{
    TransferRename::RegisterRenamedField(AnimationClip::typeRecord.name, AnimationClip::FormerCompressedFieldName,
                                         "compressed");
}

// Only ever widens the pair, so calls for different curve kinds can follow one another and build
// up one range.
template <class Record>
void ExtendRange(const CurveRecordArray<Record>& records, float& start, float& stop)
{
    for (const Record& record : records) {
        const CurveRange range = record.curve.GetRange();
        if (range.first < start)
            start = range.first;
        if (range.last > stop)
            stop = range.last;
    }
}

bool Finite(float value) { return std::isfinite(value); }

}  // namespace

void AnimationClip::RegisterClass()
{
    AnimationMessages::Register();
    RegisterNativeClass<AnimationClip, AnimationAsset>("AnimationClip", {.initialise = &RegisterFormerFieldNames});
}

void AnimationClip::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<AnimationClip>::routines);
}

AnimationClip::AnimationClip(MemoryLabel label, CreateMode mode) : AnimationAsset(label, mode) {}

AnimationClip::~AnimationClip()
{
    ClearRuntimeData();
    // The states own their nodes: the hook makes them forget the clip and leave the ring.
    if (clipDestroyedHook != nullptr && !stateList.Empty())
        clipDestroyedHook(stateList);
    // A head that points at itself is the empty ring, so the clip ends without links to states
    // that outlive it.
    stateList.previous = &stateList;
    stateList.next = &stateList;
}

// The runtime definition lives in the blob allocator's memory, so the pointer must be dropped
// whenever that memory is released. The bindings go with it, as they describe the same runtime.
void AnimationClip::ClearRuntimeData()
{
    runtime = nullptr;
    runtimeSize = 0;
    blobAllocator.Release();
    bindings.curveBindings = DynamicArray<CurveBindingRecord>(Label68);
    bindings.boundObjects = DynamicArray<ObjectRef>(Label68);
}

void AnimationClip::DropUnsampleableRuntime()
{
    if (runtime == nullptr || runtime->clipData.IsNull())
        return;
    // Clip data that fails validation takes the whole runtime with it, so later code finds no
    // runtime instead of one it cannot sample. The clip's name is passed along for the message.
    if (!ClipData::Validate(*runtime->clipData, FormatString("The animation clip '%s'", GetName()).c_str()))
        ClearRuntimeData();
}

void AnimationClip::SetClipChangedHook(ClipChangedHook hook) { clipChangedHook = hook; }

void AnimationClip::SetClipDestroyedHook(ClipDestroyedHook hook) { clipDestroyedHook = hook; }

AnimationClip::ClipChangedHook AnimationClip::GetClipChangedHook() { return clipChangedHook; }

void AnimationClip::AnnounceChange()
{
    NotifyUsers(ClipChangedMessage);
    if (clipChangedHook != nullptr)
        clipChangedHook(*this, stateList);
}

void AnimationClip::MarkModified()
{
    ClearRuntimeData();
    NotifyUsers(ClipChangedMessage);
    ResetRange();
    // Called after the reset, so a hook that asks for the range has it worked out from the present
    // curves.
    if (clipChangedHook != nullptr)
        clipChangedHook(*this, stateList);
}

void AnimationClip::ResetRange()
{
    // Start above stop is impossible for a real range, so the inverted pair marks one not yet
    // worked out. It is also the right seed for widening, as the first time found replaces both
    // ends.
    rangeStart = ClipConstants::RangeReset;
    rangeStop = -ClipConstants::RangeReset;
    eventOrder = EventOrder::Unknown;
}

AnimationClip::Range AnimationClip::GetRange()
{
    // One end differing from its reset value is enough to show that the range is cached.
    if (rangeStart != ClipConstants::RangeReset || rangeStop != -ClipConstants::RangeReset)
        return Range{rangeStart, rangeStop};
    float start = ClipConstants::RangeReset;
    float stop = -ClipConstants::RangeReset;
    // Legacy clips ignore the runtime's times and rely on their curves and events alone.
    if (!IsLegacy() && runtime != nullptr) {
        start = runtime->startTime;
        stop = runtime->stopTime;
    }
    ExtendRange(rotationCurves, start, stop);
    ExtendRange(eulerCurves, start, stop);
    ExtendRange(positionCurves, start, stop);
    ExtendRange(scaleCurves, start, stop);
    ExtendRange(floatCurves, start, stop);
    for (const ObjectRefCurveRecord& record : objectRefCurves) {
        if (record.curve.Empty())
            continue;
        const float first = record.curve[0].time;
        // The last object key must stay visible for a while, so the range runs on past it by
        // FramePass divided by the sample rate: a key at 2 s in a 50 Hz clip ends at 2 + FramePass
        // / 50. Taking the first and last keys as the ends relies on the keys being in time order.
        const float last = float(double(record.curve[record.curve.Size() - 1].time) +
                                 ClipConstants::FramePass / double(sampleRate));
        if (first < start)
            start = first;
        if (last > stop)
            stop = last;
    }
    // Only the first and last events are read, which relies on time order too. A time that is
    // infinite or not a number is skipped so that it cannot spoil the cached range.
    if (!events.empty()) {
        if (Finite(events.front().time) && events.front().time < start)
            start = events.front().time;
        if (Finite(events.back().time) && events.back().time > stop)
            stop = events.back().time;
    }
    // Both ends untouched means that nothing supplied a time, and the clip gets a default length.
    // A lone event at 0.5 gives the range 0.5 to 0.5 instead.
    if (start == ClipConstants::RangeReset && stop == -ClipConstants::RangeReset) {
        start = 0.0f;
        stop = ClipConstants::DefaultStop;
    }
    rangeStart = start;
    rangeStop = stop;
    return Range{start, stop};
}

// The definition is built in place inside the blob allocator, which owns its memory, so it must
// never be deleted by itself. On failure the runtime pointer stays as it was.
bool AnimationClip::CreateDefaultRuntime(uint32_t reserve)
{
    blobAllocator.Reserve(reserve);
    void* storage = blobAllocator.Allocate(sizeof(ClipRuntimeDefinition), alignof(ClipRuntimeDefinition));
    if (storage == nullptr)
        return false;
    runtime = new (storage) ClipRuntimeDefinition();
    return true;
}

void AnimationClip::PackRotations(CurveRecordArray<PackedRotationCurveRecord>& packed)
{
    packed.resize(rotationCurves.size());
    bool told = false;
    for (size_t index = 0; index < rotationCurves.size(); ++index) {
        const QuaternionCurveRecord& record = rotationCurves[index];
        // The flag limits the report to one per call, however many curves start early. Looking at
        // the first key alone is enough when keys are in time order, and the curve is packed
        // either way.
        if (!told && !record.curve.keys.Empty() &&
            record.curve.keys[0].time < ClipConstants::CompressionMinimumKeyTime) {
            told = true;
            ReportAt(FormatString("The animation clip '%s' has rotation keys before time 0; compressed, its "
                                  "rotations start at 0",
                                  GetName())
                         .c_str(),
                     ReportMode::Log, GetInstanceId());
        }
        packed[index].FromCurve(record);
    }
}

void AnimationClip::UnpackRotations(CurveRecordArray<PackedRotationCurveRecord>& packed)
{
    // The list is resized to match, so rotation curves held before are overwritten or dropped, not
    // added to.
    rotationCurves.resize(packed.size());
    for (size_t index = 0; index < packed.size(); ++index)
        packed[index].ToCurve(rotationCurves[index]);
}

void AnimationClip::RenameControllerAttributes()
{
    constexpr int32_t ControllerClassId = 95;
    for (FloatCurveRecord& record : floatCurves) {
        if (record.classId != ControllerClassId)
            continue;
        // A controller curve named RootPos.y becomes RootT.y, while a longer name that merely
        // starts that way stays. No new name is also an old one, so running this twice changes
        // nothing further.
        for (const auto& rename : ControllerAttributeRenames) {
            if (record.attribute == rename[0]) {
                record.attribute = rename[1];
                break;
            }
        }
    }
}
