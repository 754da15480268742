// Engine.Core.AudioMixer, AudioMixerSnapshot and AudioMixerGroup: the mixer's output, its
// exposed parameters, its snapshots and groups found by name, and transitions to snapshots of
// this mixer only.

#include <string>

#include "modules/audio/bindings/audio_bindings.h"
#include "modules/audio/mixer/mixer_asset.h"
#include "modules/audio/mixer/mixer_group.h"
#include "modules/audio/mixer/mixer_references.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_array.h"
#include "scripting/script_core.h"
#include "scripting/script_wrapper.h"

namespace {

using Binding::ThisOrThrow;

// The calls on a mixer resolve their script object here and get a reference, so none of them tests
// for null. Snapshots and groups are other native types and are resolved by ThisOrThrow directly.
MixerAsset& MixerOf(ScriptObjectPtr self) { return ThisOrThrow<MixerAsset>(self); }

// The output group is held as a reference by instance id, not as a pointer, so it is resolved
// again on every read.
ScriptObjectPtr GetOutputAudioMixerGroup(ScriptObjectPtr self) { return Binding::WrapperOf(MixerOf(self).outputGroup.Dereference()); }
// A null group is accepted: it becomes instance id zero, the reference to no object, which is how
// a script takes the output group away.
void SetOutputAudioMixerGroup(ScriptObjectPtr self, ScriptObjectPtr group)
{
    MixerAsset& mixer = MixerOf(self);
    mixer.SetOutputGroup(ObjectRef{NativeObject::InstanceIdOrZero(Binding::ObjectOrNull<MixerGroup>(group))});
}
int32_t GetUpdateMode(ScriptObjectPtr self) { return MixerOf(self).updateMode; }
void SetUpdateMode(ScriptObjectPtr self, int32_t mode) { MixerOf(self).updateMode = mode; }

// The converted name is a temporary that lives until the end of the full call expression, so its
// c_str() pointer is good during the call but must not be kept after it. The result tells the
// script whether the mixer accepted the value.
bool SetFloat(ScriptObjectPtr self, ScriptStringArg name, float value)
{
    MixerAsset& mixer = MixerOf(self);
    return mixer.SetExposedFloat(name.ToStdString().c_str(), value);
}
bool ClearFloat(ScriptObjectPtr self, ScriptStringArg name)
{
    MixerAsset& mixer = MixerOf(self);
    return mixer.ClearExposedFloat(name.ToStdString().c_str());
}
bool GetFloat(ScriptObjectPtr self, ScriptStringArg name, float* value)
{
    // The value is the script's output variable. It is checked before anything else, because the
    // mixer is given the pointer to write through.
    ScriptException::ThrowIfNullArgument(value);
    MixerAsset& mixer = MixerOf(self);
    return mixer.GetExposedFloat(name.ToStdString().c_str(), value);
}

// The mixer answers with an instance id and not with a pointer, so the wrapper is looked up by id.
ScriptObjectPtr FindSnapshot(ScriptObjectPtr self, ScriptStringArg name)
{
    MixerAsset& mixer = MixerOf(self);
    return ScriptObject::WrapperOfInstanceId(mixer.FindSnapshot(name.ToStdString().c_str()));
}

// Works in two stages: the mixer fills a list of instance ids, then a script array of exactly that
// size receives their wrappers in the same order. When nothing matches, the array is made with
// length zero, so a script can loop over it without a special case.
ScriptArrayPtr FindMatchingGroups(ScriptObjectPtr self, ScriptStringArg subPath)
{
    MixerAsset& mixer = MixerOf(self);
    DynamicArray<int32_t> ids{LabelTempThread};
    mixer.FindMatchingGroups(subPath.ToStdString().c_str(), ids);
    const ScriptCore* core = ScriptCore::Get();
    // An absent script core and an unknown class both end as a null class, so the one throw below
    // covers both. The class is needed before the array can be made, as it gives the element type.
    const ScriptClassPtr klass = core != nullptr ? core->ScriptClassOfNative(MixerGroup::typeRecord) : nullptr;
    if (klass == nullptr)
        ScriptException::ThrowD("The script class of the mixer group is missing from %s", ScriptCore::CoreAssemblyName);
    ScriptArrayPtr array = ScriptArray::New(klass, sizeof(ScriptObjectPtr), ids.Size());
    // The null test sits in the loop condition, so if no array could be made the loop does nothing
    // and null is returned.
    for (uint32_t index = 0; array != nullptr && index < ids.Size(); ++index)
        ScriptArray::SetRef(array, index, ScriptObject::WrapperOfInstanceId(ids[index]));
    return array;
}

// Every snapshot must be one of this mixer's, and every snapshot must have its weight.
void TransitionToSnapshots(ScriptObjectPtr self, ScriptArrayPtr snapshots, ScriptArrayPtr weights, float time)
{
    // The arguments are checked before the mixer is resolved. The code below relies on these
    // throws not returning, since it reads both arrays without another test.
    if (snapshots == nullptr)
        ScriptException::ThrowArgumentNull("snapshots");
    if (weights == nullptr)
        ScriptException::ThrowArgumentNull("weights");
    MixerAsset& mixer = MixerOf(self);
    const uint32_t count = ScriptArray::Length(snapshots);
    DynamicArray<ObjectRef> references{LabelTempThread};
    // Every snapshot is checked and collected before the mixer is touched, so a bad entry in the
    // middle of the array cannot leave a transition half started.
    for (uint32_t index = 0; index < count; ++index) {
        const MixerSnapshot* snapshot = Binding::ObjectOrNull<MixerSnapshot>(ScriptArray::GetRef(snapshots, index));
        if (snapshot == nullptr)
            ScriptException::ThrowC("Snapshot %u of the transition of the mixer '%s' is null", index, mixer.GetName());
        // Ownership is decided by comparing instance ids, so the snapshot's mixer reference does
        // not have to be resolved.
        if (snapshot->mixer.instanceId != mixer.GetInstanceId())
            ScriptException::ThrowC("The snapshot '%s' is not one of the mixer '%s'", snapshot->GetName(), mixer.GetName());
        references.PushBack(ObjectRef{snapshot->GetInstanceId()});
    }
    // This must come before the weights are read, because the loop below takes its count from the
    // snapshots: three snapshots with two weights throw here instead of reading a third float past
    // the end.
    if (ScriptArray::Length(weights) != count)
        ScriptException::ThrowC("The transition of the mixer '%s' has %u snapshots but %u weights", mixer.GetName(), count,
                                ScriptArray::Length(weights));
    DynamicArray<float> weightList{LabelTempThread};
    // The weights lie side by side as floats, so the address of the first is enough to index the
    // rest.
    const auto* first = reinterpret_cast<const float*>(ScriptArray::ElementAddress(weights, 0, sizeof(float)));
    for (uint32_t index = 0; index < count; ++index)
        weightList.PushBack(first[index]);
    // The two lists are paired by position: the weight at index 1 belongs to the snapshot at index
    // 1.
    mixer.TransitionToSnapshots(references, weightList, time);
}

ScriptObjectPtr GetSnapshotMixer(ScriptObjectPtr self)
{
    return Binding::WrapperOf(ThisOrThrow<MixerSnapshot>(self).mixer.Dereference());
}

// The mixer comes from the snapshot itself, so the ownership check of TransitionToSnapshots is not
// needed here. If the mixer reference does not resolve, the call does nothing and reports nothing.
void TransitionTo(ScriptObjectPtr self, float time)
{
    MixerSnapshot& snapshot = ThisOrThrow<MixerSnapshot>(self);
    if (MixerAsset* mixer = ResolveAs<MixerAsset>(snapshot.mixer))
        mixer->TransitionToSnapshot(ObjectRef{snapshot.GetInstanceId()}, time);
}

ScriptObjectPtr GetGroupMixer(ScriptObjectPtr self) { return Binding::WrapperOf(ThisOrThrow<MixerGroup>(self).mixer.Dereference()); }

// The C++ function name is also the script method name, made into a string by the preprocessor.
// Renaming one of these functions therefore changes the name that is bound.
#define MIXER_CALL(function) BindNativeCall<&function>(AUDIO_MIXER_CLASS #function)

const NativeCallBinding MixerTable[] = {
    MIXER_CALL(GetOutputAudioMixerGroup),
    MIXER_CALL(SetOutputAudioMixerGroup),
    MIXER_CALL(GetUpdateMode),
    MIXER_CALL(SetUpdateMode),
    MIXER_CALL(SetFloat),
    MIXER_CALL(ClearFloat),
    MIXER_CALL(GetFloat),
    MIXER_CALL(FindSnapshot),
    MIXER_CALL(FindMatchingGroups),
    MIXER_CALL(TransitionToSnapshots),
    NativeCallBinding::EndMark(),
};

// These names are written out because snapshots and groups both expose GetAudioMixer, and two C++
// functions with that name and the same parameters could not share this namespace.
const NativeCallBinding SnapshotTable[] = {
    BindNativeCall<&GetSnapshotMixer>(AUDIO_SNAPSHOT_CLASS "GetAudioMixer"),
    BindNativeCall<&TransitionTo>(AUDIO_SNAPSHOT_CLASS "TransitionTo"),
    NativeCallBinding::EndMark(),
};

const NativeCallBinding GroupTable[] = {
    BindNativeCall<&GetGroupMixer>(AUDIO_GROUP_CLASS "GetAudioMixer"),
    NativeCallBinding::EndMark(),
};

}  // namespace

// Each script class has its own table and accessor, so an entry for a snapshot or a group must not
// be put in the mixer's table.
std::span<const NativeCallBinding> AudioBindings::MixerEntries() { return MixerTable; }
std::span<const NativeCallBinding> AudioBindings::SnapshotEntries() { return SnapshotTable; }
std::span<const NativeCallBinding> AudioBindings::GroupEntries() { return GroupTable; }
