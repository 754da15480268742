// The mixer asset's runtime operations: the build on first need, the frame update, routing
// into another mixer's group, mute and solo, waking, and the exposed parameters.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/hash/crc32.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/audio/audio_dsp_host_clock.h"
#include "modules/audio/audio_error_string.h"
#include "modules/audio/mixer/mixer_asset.h"
#include "modules/audio/mixer/mixer_group.h"
#include "modules/audio/mixer/mixer_references.h"
#include "modules/audio/mixer/mixer_runtime.h"
#include "runtime/time_manager.h"

using namespace AudioEngine;

namespace {

// Audio counts as enabled when a manager exists, its disable flag is 0 and it has a system. The
// callers need just the one null check.
AudioManager* EnabledManager()
{
    AudioManager* manager = AudioManager::Get();
    return manager != nullptr && manager->disableAudio == 0 && manager->GetSystem() != nullptr ? manager : nullptr;
}

void ReportPreparingFailed(const MixerAsset& mixer)
{
    ReportAt(FormatString("Preparing the audio mixer '%s' failed", mixer.GetName()).c_str(), ReportMode::Error,
             mixer.GetInstanceId());
}

}  // namespace

void MixerAsset::Register()
{
    if (AudioManager* manager = AudioManager::Get())
        manager->AddMixer(managerNode);
}

void MixerAsset::WillDestroy()
{
    // Mixers that route into this one are found by resolving their output groups, so their
    // runtimes are taken down here, ahead of the base class's own teardown.
    DestroyRuntime();
    managerNode.Unlink();
    NamedObject::WillDestroy();
}

bool MixerAsset::EnsureRuntime()
{
    // This test comes before the one for an existing runtime, so a runtime built earlier is not
    // reported as usable while audio is disabled.
    AudioManager* manager = EnabledManager();
    if (manager == nullptr)
        return false;
    if (runtime != nullptr)
        return true;
    const MixerConstantData* data = CheckedConstantData();
    if (data == nullptr)
        return false;
    MixerRuntime::BuildSettings settings;
    settings.system = manager->GetSystem();
    settings.hostClock = &GetAudioDspHostClock();
    settings.label = GetMemoryLabel();
    settings.startSnapshot = SnapshotIndexOf(startSnapshot.Dereference());
    settings.suspendEnabled = suspendEnabled != 0;
    settings.mixerName = GetName();
    if (data->pluginNameTable.Size() != 0)  // only a mixer with plugin effects refreshes the list
        settings.plugins = manager->RefreshEffectPlugins(&settings.pluginCount);
    // The field has to be set before the calls below: ApplyMuteSolo leads to ReconnectOutput,
    // which calls EnsureRuntime again through PrepareRuntime. That inner call returns at once
    // because runtime is no longer null; otherwise it would start another build.
    runtime = MixerRuntime::Build(*data, settings);
    if (runtime == nullptr)
        return false;
    AfterRuntimeBuilt();
    ApplyMuteSolo();
    // The hook and the routing above run code in the manager and in other mixers, so both
    // conditions are tested again before the runtime is used.
    if (EnabledManager() != nullptr && runtime != nullptr)
        runtime->ApplyBypass();
    return runtime != nullptr;
}

bool MixerAsset::PrepareRuntime()
{
    if (EnabledManager() == nullptr)
        return false;
    if (EnsureRuntime())
        return true;
    ReportPreparingFailed(*this);
    return false;
}

void MixerAsset::Update(float delta)
{
    if (!PrepareRuntime())
        return;
    // A power ratio, as the smoothed squared level it is compared with.
    const float threshold = suspendEnabled != 0 ? std::pow(10.0f, suspendThreshold / 10.0f) : 0.0f;
    // The default of -80 decibels gives 10^-8. With suspending off the threshold is 0, which a
    // squared level cannot fall below.
    runtime->Advance(delta, threshold);
}

void MixerAsset::ReleaseRuntime()
{
    // Also reached with a null runtime, for example from the PrepareRead of a first load, so
    // Release has to accept null. Clearing the field lets EnsureRuntime build a new one.
    MixerRuntime::Release(runtime);
    runtime = nullptr;
}

void MixerAsset::DestroyRuntime()
{
    ReleaseRuntime();
    // Unlike after ReleaseRuntime alone, EnsureRuntime now fails until a read or
    // ProvideConstantData supplies constant data again.
    FreeConstantData();
    if (AudioManager* manager = AudioManager::Get()) {
        // The call recurses, so with A routing into B and B into C, destroying C also destroys B
        // and then A. ForEachMixer is therefore entered again from inside its own callback; the
        // teardown leaves the manager's list nodes linked meanwhile.
        manager->ForEachMixer([this](MixerAsset& other) {
            if (&other != this && other.OutputMixer() == this)
                other.DestroyRuntime();
        });
    }
}

MixerAsset* MixerAsset::OutputMixer() const
{
    const MixerGroup* group = ResolveAs<MixerGroup>(outputGroup);
    return group != nullptr ? ResolveAs<MixerAsset>(group->mixer) : nullptr;
}

void MixerAsset::ApplyMuteSolo()
{
    if (runtime == nullptr)
        return;
    const MixerConstantData& data = *runtime->constant;
    // One soloed group anywhere switches the whole mixer to the solo rule, and the mute flags are
    // then ignored.
    bool anySolo = false;
    for (const MixerGroupConstant& group : data.groups)
        anySolo = anySolo || group.solo != 0;
    for (uint32_t index = 0; index < data.GroupCount(); ++index) {
        // The first group on the way up that has the flag decides.
        bool flagged = false;
        // The climb ends at a negative parentIndex. Say group 0 is the root, 1 and 2 are its
        // children, 3 is a child of 1, and only 1 is soloed: 3 finds the flag at 1 and stays
        // audible, while 2 climbs to the root without finding one and is muted.
        for (int32_t at = int32_t(index); at >= 0 && !flagged; at = data.groups[uint32_t(at)].parentIndex)
            flagged = anySolo ? data.groups[uint32_t(at)].solo != 0 : data.groups[uint32_t(at)].mute != 0;
        runtime->SetGroupMuted(index, anySolo ? !flagged : flagged);
    }
    if (outputGroup.instanceId == 0) {
        ReconnectOutput();
        return;
    }
    MixerAsset* owner = OutputMixer();
    // The owning mixer is connected first, which also builds its runtime when needed, and this
    // mixer is then attached to it.
    if (owner != nullptr && owner != this)
        owner->ReconnectOutput();
    ReconnectOutput();
}

void MixerAsset::ReconnectOutput()
{
    if (!PrepareRuntime())
        return;
    AudioManager* manager = AudioManager::Get();
    // The main group is the fallback. An output reference that resolves to no group uses it
    // silently. A group whose mixer is gone, is this mixer itself or does not know the Guid uses
    // it after an error.
    ChannelGroup* target = manager->GetMainGroup();
    if (const MixerGroup* group = ResolveAs<MixerGroup>(outputGroup)) {
        MixerAsset* owner = ResolveAs<MixerAsset>(group->mixer);
        ChannelGroup* found = owner != nullptr && owner != this ? owner->GetGroupChannelGroup(group->guid) : nullptr;
        if (found != nullptr)
            target = found;
        else
            ReportAt(FormatString("The audio mixer '%s' routes into a group that its mixer does not have; it plays "
                                  "through the main group",
                                  GetName())
                         .c_str(),
                     ReportMode::Error, GetInstanceId());
    }
    if (target != nullptr)
        AUDIO_CHECK(target->AddGroup(runtime->channelGroups[0]));
    manager->RerouteSources();
}

void MixerAsset::SetOutputGroup(ObjectRef group)
{
    // Choosing the group already set returns before any reconnection, so it does not reroute the
    // sources.
    if (group.instanceId == outputGroup.instanceId)
        return;
    // Follow the chain of output groups from the new one: reaching this mixer is a cycle.
    ObjectRef next = group;
    // If A already routes into B, giving B a group of A visits A first, then follows A's output
    // back to B and is refused. The limit of 1024 steps ends the walk when mixers further along
    // form a loop that does not contain this one.
    for (uint32_t steps = 0; steps < 1024; ++steps) {
        const MixerGroup* target = ResolveAs<MixerGroup>(next);
        MixerAsset* owner = target != nullptr ? ResolveAs<MixerAsset>(target->mixer) : nullptr;
        if (owner == nullptr)
            break;
        if (owner == this) {
            ReportAt(FormatString("The audio mixer '%s' cannot route into that group: the routing would form a cycle",
                                  GetName())
                         .c_str(),
                     ReportMode::Error, GetInstanceId());
            return;
        }
        next = owner->outputGroup;
    }
    // The reference is stored even while audio is disabled. ReconnectOutput then returns early,
    // and the next build connects the group through ApplyMuteSolo.
    outputGroup = group;
    ReconnectOutput();
}

void MixerAsset::Wake()
{
    MixerAsset* mixer = this;
    // Walks down the output chain and builds missing runtimes on the way. A mixer that cannot be
    // prepared ends the walk, leaving those before it awake. The step limit stops a routing loop
    // from running forever.
    for (uint32_t steps = 0; mixer != nullptr && steps < 1024; ++steps) {
        if (!mixer->EnsureRuntime()) {
            ReportPreparingFailed(*mixer);
            return;
        }
        mixer->runtime->Wake();
        mixer = mixer->OutputMixer();
    }
}

ChannelGroup* MixerAsset::GetGroupChannelGroup(const Guid& guid)
{
    if (!EnsureRuntime())
        return nullptr;
    const int32_t index = runtime->constant->FindGroupByGuid(guid);
    // A Guid that this mixer lacks gives null, which ReconnectOutput turns into an error and a
    // route through the main group.
    return index >= 0 ? runtime->RoutingGroup(uint32_t(index)) : nullptr;
}

// ===== Exposed parameters =====================================================================

namespace {

// The checks the three exposed-parameter calls share: -1 when the call is refused.
int32_t ExposedIndex(MixerAsset& mixer, const char* name)
{
    // Success implies a live runtime, which is why the three callers use runtime without a check
    // once the index is not negative. Reading a value goes through this test as well, so it is
    // also refused while the asset takes no changes.
    if (!mixer.PrepareChange())
        return -1;
    const int32_t index = mixer.GetRuntime()->constant->FindExposedParameter(name != nullptr ? name : "");
    if (index < 0)
        ReportAt(FormatString("The audio mixer '%s' exposes no parameter named '%s'", mixer.GetName(),
                              name != nullptr ? name : "")
                     .c_str(),
                 ReportMode::Warning, mixer.GetInstanceId());
    return index;
}

}  // namespace

bool MixerAsset::SetExposedFloat(const char* name, float value)
{
    const int32_t index = ExposedIndex(*this, name);
    if (index < 0)
        return false;
    // Only the override is written; currentValues is not touched here. Passing UnsetMarker itself
    // as the value has the same effect as ClearExposedFloat.
    runtime->exposedOverrides[uint32_t(index)] = value;
    return true;
}

bool MixerAsset::ClearExposedFloat(const char* name)
{
    const int32_t index = ExposedIndex(*this, name);
    if (index < 0)
        return false;
    runtime->exposedOverrides[uint32_t(index)] = MixerRuntime::UnsetMarker;
    return true;
}

bool MixerAsset::GetExposedFloat(const char* name, float* value)
{
    if (value == nullptr)
        return false;
    const int32_t index = ExposedIndex(*this, name);
    if (index < 0)
        return false;
    float found = runtime->exposedOverrides[uint32_t(index)];
    // An override wins. Without one, the parameter's index is mapped to its value slot: if
    // parameter 2 has slot 17, currentValues[17] is read, not currentValues[2].
    if (found == MixerRuntime::UnsetMarker)
        found = runtime->currentValues[runtime->constant->exposedValueSlots.Get()[index]];
    // Neither place holds a value, so the call fails and leaves the caller's variable as it was.
    if (found == MixerRuntime::UnsetMarker)
        return false;
    *value = found;
    return true;
}

// ===== Finding groups and snapshots ===========================================================

void MixerAsset::FindMatchingGroups(const char* subPath, DynamicArray<int32_t>& out)
{
    // Cleared before the runtime is tested, so a failed call leaves an empty list and no results
    // of an earlier one.
    out.Resize(0);
    if (!EnsureRuntime())
        return;
    const MixerConstantData& data = *runtime->constant;
    const std::string wanted = subPath != nullptr ? subPath : "";
    constexpr char Separator = '/';
    // Paths in walk order: children in record order, depth first.
    std::vector<Guid> matched;
    std::vector<std::string> paths(data.GroupCount());
    // The walk starts at group 0. A child is pushed only after its parent has been popped, so the
    // parent's path is complete when the child's is built from it.
    std::vector<uint32_t> stack{0};
    while (!stack.empty()) {
        const uint32_t index = stack.back();
        stack.pop_back();
        const int32_t parent = data.groups[index].parentIndex;
        paths[index] = (parent >= 0 ? paths[uint32_t(parent)] : std::string()) + Separator + data.GroupName(index);
        // The sub-path may begin anywhere: "Mus" matches "/Master/Music". Every group below a
        // match matches too, because its path contains the parent's, and a null sub-path matches
        // all groups visited.
        if (paths[index].find(wanted) != std::string::npos)
            matched.push_back(data.groupGuids.Get()[index]);
        // Pushed from the highest index down, so the lowest child is popped first and the walk
        // keeps record order.
        for (uint32_t child = data.GroupCount(); child-- > 0;)
            if (data.groups[child].parentIndex == int32_t(index))
                stack.push_back(child);
    }
    // The constant data knows groups by Guid, but the caller wants instance ids, so a second walk
    // goes through the group objects. The order of the results is the order of this walk.
    std::vector<const MixerGroup*> walk;
    if (const MixerGroup* master = ResolveAs<MixerGroup>(masterGroup))
        walk.push_back(master);
    // The limit ends the walk if the child references lead back to a group already visited.
    for (uint32_t steps = 0; !walk.empty() && steps < 65536; ++steps) {
        const MixerGroup* group = walk.back();
        walk.pop_back();
        for (const Guid& guid : matched)
            if (guid == group->guid) {
                out.PushBack(group->GetInstanceId());
                break;
            }
        for (uint32_t child = group->children.Size(); child-- > 0;)
            if (const MixerGroup* next = ResolveAs<MixerGroup>(group->children[child]))
                walk.push_back(next);
    }
}

int32_t MixerAsset::FindSnapshot(const char* name) const
{
    // References that do not resolve are skipped, and of several snapshots with the same name the
    // first listed one wins. The comparison is case-sensitive.
    for (const ObjectRef& reference : snapshots) {
        const NativeObject* snapshot = reference.Dereference();
        if (snapshot != nullptr && name != nullptr && std::strcmp(snapshot->GetName(), name) == 0)
            return snapshot->GetInstanceId();
    }
    return 0;
}
