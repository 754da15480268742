/*
 * Turns a mixer's constant data into live channel groups and units of the audio layer and keeps
 * them in step with snapshots, blends and overrides. Build makes the groups, hands out side-chain
 * buffers, creates the units, links their dry paths and ends with a first Advance. Advance works
 * in a fixed order: evaluate the value slots, lay the exposed overrides over them, mark what
 * differs from the applied values, push only that, then decide whether the mixer sleeps or wakes.
 * Gains reach the fader units through relaxed atomics in their states. Release takes down the
 * units before the handles and arrays they use.
 */
#include "modules/audio/mixer/mixer_runtime.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "modules/audio/audio_effect_plugin.h"
#include "modules/audio/audio_error_string.h"
#include "modules/audio/mixer/mixer_duck_unit.h"
#include "modules/audio/mixer/mixer_fader_unit.h"
#include "modules/audio/mixer/mixer_send_unit.h"
#include "modules/audio/mixer/mixer_transition.h"

using namespace AudioEngine;

namespace {

// The layer's answer of a unit parameter that does not take the value; it is ignored.
constexpr int32_t ParameterNotTaken = 35;

// A failing library call of the mixer is logged with its location and the layer's text, and
// the work goes on.
int32_t Logged(int32_t result, const char* call, int32_t line)
{
    if (result != Result::Ok)
        LogInfo("%s:%d: %s failed: %s", __FILE__, line, call, AudioErrorString(result));
    return result;
}
// A macro, so that the log shows the text of the call and the line it stands on.
#define MIXER_CALL(call) Logged((call), #call, __LINE__)

bool IsType(const MixerEffectConstant& effect, MixerEffectType type) { return effect.type == int32_t(type); }

// Negative codes other than the mixer's own units use the layer's type 1.
int32_t BuiltInTypeOf(int32_t code) { return code < 0 ? 1 : code; }

bool TakesSlice(const MixerEffectConstant& effect)
{
    return IsType(effect, MixerEffectType::Receive) || IsType(effect, MixerEffectType::DuckVolume);
}

// Silent, or its group's or its own bypass set; only library and plugin units, and a send
// at level 0, are bypassed: attenuation, receive, duck and type-1 units never are.
bool Bypassed(const MixerConstantData& data, const MixerEffectConstant& effect, float wet)
{
    // The exact comparison with zero works because DecibelToLinear returns a true 0 at or below
    // its floor. With wet at 0.5 and the group's bypass set, a library unit is bypassed but a send
    // keeps running.
    const bool wanted = wet == 0.0f || data.groups[effect.groupIndex].bypassEffects != 0 || effect.bypass != 0;
    return wanted && (effect.type >= 0 || (wet == 0.0f && IsType(effect, MixerEffectType::Send)));
}

// The listed plugin whose definition carries the effect's plugin name (exact bytes), or null.
AudioEffectPluginHandle* FindPlugin(const MixerConstantData& data, const MixerEffectConstant& effect,
                                    const MixerRuntime::BuildSettings& settings, const char** nameOut)
{
    // The name index is the type's distance from FirstPlugin: FirstPlugin + 2 looks up name 2. The
    // name handed out is never null, so an error message can print it even when the lookup fails.
    const char* name =
        MixerConstantData::NameAt(data.pluginNameTable, uint32_t(effect.type - int32_t(MixerEffectType::FirstPlugin)));
    *nameOut = name != nullptr ? name : "";
    if (name == nullptr)
        return nullptr;
    const size_t length = std::strlen(name);
    for (uint32_t index = 0; index < settings.pluginCount; ++index) {
        AudioEffectPluginHandle* handle = settings.plugins[index];
        if (handle == nullptr)
            continue;
        const char* defined = handle->Definition().name;
        // The name in a definition is a fixed array that may be full with no terminator, so its
        // length is bounded by the array size. Comparing lengths first keeps memcmp within both
        // names and stops a mere prefix from matching.
        if (strnlen(defined, sizeof(AudioEffectPluginDefinition::name)) == length &&
            std::memcmp(defined, name, length) == 0)
            return handle;
    }
    return nullptr;
}

}  // namespace

float MixerRuntime::DecibelToLinear(float decibels)
{
    // Above the floor this is the amplitude scale: -20 gives 0.1 and -6 about 0.501.
    return decibels <= DecibelFloor ? 0.0f : std::pow(10.0f, decibels / 20.0f);
}

// ===== Build ==================================================================================

MixerRuntime* MixerRuntime::Build(const MixerConstantData& data, const BuildSettings& settings)
{
    System* system = settings.system;
    if (system == nullptr)
        return nullptr;
    const uint32_t groupCount = data.GroupCount();
    const uint32_t effectCount = data.EffectCount();
    auto* runtime = NewLabelled<MixerRuntime>(settings.label);
    MixerRuntime& r = *runtime;
    // Only a pointer is kept, so the constant data must outlive the runtime.
    r.constant = &data;
    r.system = system;
    r.label = settings.label;
    const int32_t last = int32_t(data.SnapshotCount()) - 1;
    // An index out of range picks the nearest snapshot: of three, 7 gives 2 and -1 gives 0. The
    // data must hold at least one, or the clamp's bounds would cross.
    r.currentSnapshot = std::clamp(settings.startSnapshot, 0, last);
    r.valueCount = data.ValueCount();
    const uint32_t exposedCount = data.ExposedCount();
    bool allocated = r.effectFaderStates.Allocate(groupCount, r.label) &&
                     r.headFaderStates.Allocate(groupCount, r.label) && r.channelGroups.Allocate(groupCount, r.label) &&
                     r.faderUnits.Allocate(groupCount, r.label) && r.effects.Allocate(effectCount, r.label) &&
                     r.groupMuted.Allocate(groupCount, r.label) && r.startValues.Allocate(r.valueCount, r.label) &&
                     r.currentValues.Allocate(r.valueCount, r.label) &&
                     r.appliedValues.Allocate(r.valueCount, r.label) && r.changed.Allocate(r.valueCount, r.label) &&
                     r.blendTargets.Allocate(r.valueCount, r.label) &&
                     r.exposedOverrides.Allocate(exposedCount, r.label);
    if (allocated)
        allocated = MIXER_CALL(system->CreateChannelGroup(HolderGroupName, &r.holderGroup)) == Result::Ok;
    if (!allocated) {
        ReportAt(FormatString("The audio mixer '%s' could not make its groups", settings.mixerName).c_str(),
                 ReportMode::Error);
        Release(runtime);
        return nullptr;
    }
    // The holder stays silent: the root group starts under it, and RoutingGroup names it for muted
    // groups.
    MIXER_CALL(r.holderGroup->SetVolume(0.0f));
    int32_t format = 0;
    int32_t maxInputChannels = 0;
    int32_t resampler = 0;
    int32_t bits = 0;
    int32_t rate = DefaultSampleRate;
    int32_t channels = DefaultOutputChannels;
    if (MIXER_CALL(system->GetSoftwareFormat(&rate, &format, &channels, &maxInputChannels, &resampler, &bits)) ==
        Result::Ok) {
        r.sampleRate = rate;
        r.outputChannels = channels;
    }
    uint32_t blockLength = 0;
    int32_t blockCount = 0;
    MIXER_CALL(system->GetDSPBufferSize(&blockLength, &blockCount));

    r.handles.fader = AudioEffectPluginHandle::Create(MixerFaderUnit::Definition());
    r.handles.send = AudioEffectPluginHandle::Create(MixerSendUnit::Definition());
    r.handles.receive = AudioEffectPluginHandle::Create(MixerReceiveUnit::Definition());
    r.handles.duck = AudioEffectPluginHandle::Create(MixerDuckUnit::Definition());

    for (uint32_t group = 0; group < groupCount; ++group) {
        // Until a gain other than unity is applied the signal passes at unity: the first change
        // ramps from there, not from the zero of a new state (which would dip into silence).
        r.headFaderStates[group].currentGain = 1.0f;
        r.effectFaderStates[group].currentGain = 1.0f;
        // Only the root's head fader meters and may detect silence, so only it needs the smoothing
        // coefficients; the others just apply gain. Its metering flag also keeps it in use when an
        // attenuation effect takes over the gain.
        if (group == 0) {
            MixerFaderUnit::Init(r.headFaderStates[0], r.sampleRate);
            r.headFaderStates[0].SetFlag(MixerFaderState::MeteringFlag);
        }
        r.headFaderStates[group].SetFlag(MixerFaderState::ApplyGainFlag);
        if (MIXER_CALL(system->CreateChannelGroup(data.GroupName(group), &r.channelGroups[group])) != Result::Ok) {
            ReportAt(FormatString("The audio mixer '%s' could not make its groups", settings.mixerName).c_str(),
                     ReportMode::Error);
            Release(runtime);
            return nullptr;
        }
    }
    MIXER_CALL(r.holderGroup->AddGroup(r.channelGroups[0]));
    // Linked in a second pass, so that a parent may stand at any index. Group 0 is the root and
    // its parentIndex is not read here.
    for (uint32_t group = 1; group < groupCount; ++group)
        MIXER_CALL(r.channelGroups[uint32_t(data.groups[group].parentIndex)]->AddGroup(r.channelGroups[group]));

    // Sends and the bridge write frames x input channels, the layer mixes frames x output
    // channels: a slice holds the wider of the two.
    r.sideChainSliceSamples = blockLength * uint32_t(std::max({r.outputChannels, maxInputChannels, 1}));
    // A failed allocation does not end the build: a slice size of 0 keeps the loop below from
    // handing out buffers, so sends find no target and are left out.
    if (data.sideChainBufferCount != 0 &&
        !r.sideChainBuffers.Allocate(data.sideChainBufferCount * r.sideChainSliceSamples, r.label))
        r.sideChainSliceSamples = 0;
    // Plugins are looked up before any unit is made, since the flag in a plugin's definition
    // decides whether its effect gets a side-chain slice.
    std::vector<AudioEffectPluginHandle*> plugins(effectCount, nullptr);
    std::vector<const char*> pluginNames(effectCount, "");
    for (uint32_t index = 0; index < effectCount; ++index)
        if (data.effects[index].type >= int32_t(MixerEffectType::FirstPlugin))
            plugins[index] = FindPlugin(data, data.effects[index], settings, &pluginNames[index]);
    // Slices go out in effect order until the buffers are used up; later readers stay without one.
    // With 1024 frames and 6 channels a slice is 6144 samples, so the second reader starts at
    // offset 6144. This precedes the unit loop because a send may target an effect with a higher
    // index.
    uint32_t nextSlice = 0;
    for (uint32_t index = 0; index < effectCount; ++index) {
        const bool readsSideChain =
            TakesSlice(data.effects[index]) ||
            (plugins[index] != nullptr &&
             (plugins[index]->Definition().flags & AudioEffectPluginDefinition::SideChainFlag) != 0);
        if (readsSideChain && nextSlice < data.sideChainBufferCount && r.sideChainSliceSamples != 0)
            r.effects[index].sideChainBuffer = r.sideChainBuffers.Data() + size_t(nextSlice++) * r.sideChainSliceSamples;
    }

    for (uint32_t index = 0; index < effectCount; ++index) {
        const MixerEffectConstant& effect = data.effects[index];
        MixerEffectRuntime& live = r.effects[index];
        ChannelGroup* group = r.channelGroups[effect.groupIndex];
        Unit* unit = nullptr;
        bool skipped = false;
        if (IsType(effect, MixerEffectType::Send)) {
            // A send shares its target's slice. Without one it gets no unit, and skipped keeps
            // that from being reported as an error.
            float* target = effect.sendTarget != MixerNoIndex ? r.effects[effect.sendTarget].sideChainBuffer : nullptr;
            skipped = target == nullptr;
            if (!skipped) {
                live.sideChainBuffer = target;
                unit = r.handles.send->Instantiate(system, &live, settings.hostClock, target);
            }
        } else if (IsType(effect, MixerEffectType::Receive)) {
            unit = r.handles.receive->Instantiate(system, &live, settings.hostClock, live.sideChainBuffer);
        } else if (IsType(effect, MixerEffectType::DuckVolume)) {
            unit = r.handles.duck->Instantiate(system, &live, settings.hostClock, live.sideChainBuffer);
        } else if (IsType(effect, MixerEffectType::Attenuation)) {
            // The gain moves from the head fader to this unit, at the effect's own place in the
            // chain. Clearing the head's flag keeps the volume from being applied twice.
            MixerFaderState& fader = r.effectFaderStates[effect.groupIndex];
            MixerFaderUnit::Init(fader, r.sampleRate);
            fader.SetFlag(MixerFaderState::ApplyGainFlag);
            r.headFaderStates[effect.groupIndex].ClearFlag(MixerFaderState::ApplyGainFlag);
            unit = r.handles.fader->Instantiate(system, &fader, settings.hostClock);
        } else if (effect.type < int32_t(MixerEffectType::FirstPlugin) && effect.type != 0) {
            if (MIXER_CALL(system->CreateUnitByType(UnitType(BuiltInTypeOf(effect.type)), &unit)) != Result::Ok)
                ReportAt(FormatString("The audio mixer '%s' could not create its built-in effect of type %d",
                                      settings.mixerName, BuiltInTypeOf(effect.type))
                             .c_str(),
                         ReportMode::Error);
        } else if (effect.type >= int32_t(MixerEffectType::FirstPlugin)) {
            if (plugins[index] == nullptr) {
                ReportAt(FormatString("The audio mixer '%s' uses the effect '%s', whose plugin is not registered",
                                      settings.mixerName, pluginNames[index])
                             .c_str(),
                         ReportMode::Error);
            } else {
                // A plugin gets no user data from the mixer, unlike the mixer's own units. The
                // plugin mark tells SetGroupMuted which units can be sent the muted state.
                unit = plugins[index]->Instantiate(system, nullptr, settings.hostClock, live.sideChainBuffer);
                live.plugin = unit != nullptr;
                if (unit == nullptr)
                    ReportAt(FormatString("The audio mixer '%s' could not instantiate the effect plugin '%s'",
                                          settings.mixerName, pluginNames[index])
                                 .c_str(),
                             ReportMode::Error);
            }
        }
        if (unit != nullptr) {
            // Types -5 to -1 other than BuiltInDefault wait bypassed while the graph is put
            // together; a loop near the end of Build clears the bypass of every unit.
            if (effect.type < 0 && !IsType(effect, MixerEffectType::BuiltInDefault) && effect.type >= -5)
                MIXER_CALL(unit->SetBypass(true));
            MIXER_CALL(group->AddUnit(unit, nullptr));
        } else if (!skipped) {
            ReportAt(FormatString("The audio mixer '%s' has no unit for its effect %u (built-in type %d)",
                                  settings.mixerName, index,
                                  effect.type >= int32_t(MixerEffectType::FirstPlugin) ? 0 : BuiltInTypeOf(effect.type))
                         .c_str(),
                     ReportMode::Error);
        }
        live.unit = unit;
    }

    // This follows the effects because an attenuation effect clears its group's gain flag. A head
    // fader left with neither flag has nothing to do, so its faderUnits entry stays null.
    for (uint32_t group = 0; group < groupCount; ++group) {
        MixerFaderState& head = r.headFaderStates[group];
        if (!head.HasFlag(MixerFaderState::ApplyGainFlag) && !head.HasFlag(MixerFaderState::MeteringFlag))
            continue;
        Unit* fader = r.handles.fader->Instantiate(system, &head, settings.hostClock);
        if (fader == nullptr)
            continue;
        MIXER_CALL(fader->SetBypass(true));
        MIXER_CALL(r.channelGroups[group]->AddUnit(fader, nullptr));
        r.faderUnits[group] = fader;
    }

    for (uint32_t index = 0; index < effectCount; ++index) {
        const MixerEffectConstant& effect = data.effects[index];
        MixerEffectRuntime& live = r.effects[index];
        live.wetLevel.store(live.unit != nullptr ? 1.0f : 0.0f, std::memory_order_relaxed);
        // Send, receive and duck units get no dry path; their level is only stored in wetLevel.
        // The links are read after the last AddUnit, when each unit's neighbours are final.
        if (live.unit == nullptr || effect.wetLevelSlot == MixerNoIndex || IsType(effect, MixerEffectType::Send) ||
            IsType(effect, MixerEffectType::Receive) || IsType(effect, MixerEffectType::DuckVolume))
            continue;
        // The wet path is the unit's own output link; a second link from the unit's input
        // past it to the same output is the dry path.
        Unit* input = nullptr;
        Connection* ignored = nullptr;
        Unit* output = nullptr;
        if (MIXER_CALL(live.unit->GetInput(0, &input, &ignored)) != Result::Ok ||
            MIXER_CALL(live.unit->GetOutput(0, &output, &live.wetConnection)) != Result::Ok)
            continue;
        MIXER_CALL(output->AddInput(input, &live.dryConnection));
    }

    // The marker makes the first Advance see every slot as changed, unless its value is the marker
    // itself, so the whole state is pushed once. In the overrides it means that the slot is not
    // overridden.
    std::fill(r.appliedValues.Data(), r.appliedValues.Data() + r.valueCount, UnsetMarker);
    std::fill(r.exposedOverrides.Data(), r.exposedOverrides.Data() + exposedCount, UnsetMarker);
    const MixerSnapshotConstant& first = data.snapshots[0];
    for (uint32_t slot = 0; slot < r.valueCount; ++slot)
        r.startValues[slot] = first.values[slot];

    // The graph is complete by now. The Advance below may bypass units again according to their
    // wet level and bypass settings, so it has to come after these loops.
    for (uint32_t index = 0; index < effectCount; ++index)
        if (r.effects[index].unit != nullptr)
            MIXER_CALL(r.effects[index].unit->SetBypass(false));
    for (uint32_t group = 0; group < groupCount; ++group)
        if (r.faderUnits[group] != nullptr)
            MIXER_CALL(r.faderUnits[group]->SetBypass(false));
    if (settings.suspendEnabled)
        r.headFaderStates[0].SetFlag(MixerFaderState::SilenceDetectionFlag);
    r.Advance(0.0f, BuildThreshold);
    return runtime;
}

// Units go first, then the groups, then the layer gets an Update; the handles and the memory go
// last because the units were given pointers into the state arrays. Entries may be null, since
// Build also comes here when a group cannot be made.
void MixerRuntime::Release(MixerRuntime* runtime)
{
    if (runtime == nullptr)
        return;
    MixerRuntime& r = *runtime;
    for (uint32_t index = 0; index < r.effects.Size(); ++index)
        if (r.effects[index].unit != nullptr)
            MIXER_CALL(r.effects[index].unit->Release());
    for (uint32_t group = 0; group < r.channelGroups.Size(); ++group) {
        if (r.faderUnits[group] != nullptr)
            MIXER_CALL(r.faderUnits[group]->Release());
        if (r.channelGroups[group] != nullptr)
            MIXER_CALL(r.channelGroups[group]->Release());
    }
    if (r.holderGroup != nullptr)
        MIXER_CALL(r.holderGroup->Release());
    if (r.system != nullptr)
        MIXER_CALL(r.system->Update());
    for (AudioEffectPluginHandle* handle : {r.handles.fader, r.handles.send, r.handles.receive, r.handles.duck})
        if (handle != nullptr)
            handle->Release();
    DeleteLabelled(runtime, r.label);
}

// ===== Frames =================================================================================

void MixerRuntime::Evaluate()
{
    // A blend runs in a straight line to its targets: from -20 to 0, progress 0.25 gives -15.
    if (blendMode) {
        for (uint32_t slot = 0; slot < valueCount; ++slot) {
            const float start = startValues[slot];
            const float target = blendTargets[slot];
            // Equal ends skip the arithmetic: for two negative infinities the difference would be
            // NaN.
            currentValues[slot] = start == target ? target : start + (target - start) * progress;
        }
        return;
    }
    const MixerSnapshotConstant& snapshot = constant->snapshots[uint32_t(currentSnapshot)];
    for (uint32_t slot = 0; slot < valueCount; ++slot)
        currentValues[slot] = MixerTransition::Interpolate(snapshot.defaultTransitionType, startValues[slot],
                                                           snapshot.values[slot], progress);
    // Overridden slots are worked out again from the start value with their own curve, replacing
    // the default result of the loop above. If a slot is listed twice, the last entry wins.
    for (uint32_t index = 0; index < snapshot.OverrideCount(); ++index) {
        const uint32_t slot = snapshot.overrideSlots.Get()[index];
        currentValues[slot] =
            MixerTransition::Interpolate(snapshot.overrideTypes[index], startValues[slot], snapshot.values[slot], progress);
    }
}

void MixerRuntime::Advance(float delta, float threshold)
{
    // delta and duration share one unit: with a duration of 2, a delta of 0.5 adds 0.25. A
    // duration of 0 or less completes the transition at once.
    progress = duration > 0.0f ? progress + delta / duration : 1.0f;
    progress = std::min(progress, 1.0f);
    Evaluate();
    // Overrides come after the evaluation so that they win over the snapshot or blend. Evaluate
    // rewrites every slot each time, so an entry set back to the marker releases its slot at the
    // next Advance.
    for (uint32_t index = 0; index < exposedOverrides.Size(); ++index)
        if (exposedOverrides[index] != UnsetMarker)
            currentValues[constant->exposedValueSlots.Get()[index]] = exposedOverrides[index];
    // Compared exactly: a NaN counts as changed on every call.
    for (uint32_t slot = 0; slot < valueCount; ++slot)
        changed[slot] = !(currentValues[slot] == appliedValues[slot]);
    ApplyChanges();

    ChannelGroup* top = channelGroups[0];
    MixerFaderState& fader = headFaderStates[0];
    Unit* head = nullptr;
    if (MIXER_CALL(top->GetHead(&head)) != Result::Ok)
        return;
    // While a channel plays anywhere below the root, each call goes through Wake. Otherwise, with
    // detection on, the mixer sleeps once the countdown is 0 and the smoothed level is under the
    // threshold. Both are squared values: a steady amplitude of 0.0001 stands at about 1e-8.
    if (IsPlaying(top)) {
        Wake();
    } else if (fader.HasFlag(MixerFaderState::SilenceDetectionFlag) && threshold > fader.silenceLevel &&
               fader.silenceCountdown.load(std::memory_order_relaxed) == 0) {
        fader.silenceCountdown.store(MixerFaderState::Suspended, std::memory_order_relaxed);
        MIXER_CALL(head->SetActive(false));
    }
}

void MixerRuntime::Wake()
{
    Unit* head = nullptr;
    if (MIXER_CALL(channelGroups[0]->GetHead(&head)) != Result::Ok)
        return;
    bool active = false;
    MIXER_CALL(head->GetActive(&active));
    // The countdown is in frames and starts at one second's worth: at 48000 Hz with 1024 frames a
    // block it reaches 0 in the 47th block. A head found inactive is only switched on; a later
    // call that finds it active sets the countdown.
    if (active)
        headFaderStates[0].silenceCountdown.store(sampleRate, std::memory_order_relaxed);
    MIXER_CALL(head->SetActive(true));
}

bool MixerRuntime::IsSuspended() const
{
    return headFaderStates.Size() != 0 &&
           headFaderStates[0].silenceCountdown.load(std::memory_order_relaxed) == MixerFaderState::Suspended;
}

// Searches depth first and stops at the first playing channel. A channel or child that cannot be
// fetched counts as not playing and is passed over without a log entry.
bool MixerRuntime::IsPlaying(ChannelGroup* group) const
{
    int32_t channels = 0;
    MIXER_CALL(group->GetNumChannels(&channels));
    for (int32_t index = 0; index < channels; ++index) {
        Channel* channel = nullptr;
        bool playing = false;
        if (group->GetChannel(index, &channel) == Result::Ok && channel->IsPlaying(&playing) == Result::Ok && playing)
            return true;
    }
    int32_t children = 0;
    MIXER_CALL(group->GetNumGroups(&children));
    for (int32_t index = 0; index < children; ++index) {
        ChannelGroup* child = nullptr;
        if (group->GetGroup(index, &child) == Result::Ok && IsPlaying(child))
            return true;
    }
    return false;
}

void MixerRuntime::ApplyChanges()
{
    const MixerConstantData& data = *constant;
    for (uint32_t index = 0; index < channelGroups.Size(); ++index) {
        const MixerGroupConstant& group = data.groups[index];
        if (changed[group.volumeSlot]) {
            // The fader ramps the gain over a block; the group's own volume stays at unity, so
            // that the two do not multiply.
            const float gain = DecibelToLinear(currentValues[group.volumeSlot]);
            // Just one of the two states carries the gain flag: the head's, or the effect's once
            // Build has moved it to an attenuation unit.
            for (MixerFaderState* fader : {&headFaderStates[index], &effectFaderStates[index]})
                if (fader->HasFlag(MixerFaderState::ApplyGainFlag))
                    fader->targetGain.store(gain, std::memory_order_relaxed);
        }
        if (changed[group.pitchSlot])
            MIXER_CALL(channelGroups[index]->SetPitch(currentValues[group.pitchSlot]));
    }
    for (uint32_t index = 0; index < effects.Size(); ++index) {
        const MixerEffectConstant& effect = data.effects[index];
        MixerEffectRuntime& live = effects[index];
        if (live.unit == nullptr)
            continue;
        if (effect.wetLevelSlot != MixerNoIndex && changed[effect.wetLevelSlot]) {
            const float wet = DecibelToLinear(currentValues[effect.wetLevelSlot]);
            live.wetLevel.store(wet, std::memory_order_relaxed);
            // Sends, receives and ducks have no wet link, so for them only the stored level
            // changes.
            if (live.wetConnection != nullptr) {
                MIXER_CALL(live.wetConnection->SetMix(wet));
                if (live.dryConnection != nullptr) {
                    float linked = 0.0f;
                    if (effect.linkedEffect != MixerNoIndex && effects[effect.linkedEffect].dryConnection != nullptr)
                        linked = effects[effect.linkedEffect].wetLevel.load(std::memory_order_relaxed);
                    MIXER_CALL(live.dryConnection->SetMix((1.0f - wet) * DecibelToLinear(linked)));
                }
            }
            const bool bypass = Bypassed(data, effect, wet);
            bool current = false;
            MIXER_CALL(live.unit->GetBypass(&current));
            if (current != bypass)
                MIXER_CALL(live.unit->SetBypass(bypass));
        }
        for (uint32_t parameter = 0; parameter < effect.parameterSlots.Size(); ++parameter) {
            // A parameter's number on the unit is its position in this list; the slot only says
            // where its value lies.
            const uint32_t slot = effect.parameterSlots[parameter];
            if (!changed[slot])
                continue;
            const int32_t result = live.unit->SetParameter(int32_t(parameter), currentValues[slot]);
            if (result != ParameterNotTaken)
                MIXER_CALL(result);
        }
    }
    // Every value is recorded, even where a call failed or the effect has no unit, so such a value
    // is sent again only after it changes.
    for (uint32_t slot = 0; slot < valueCount; ++slot)
        appliedValues[slot] = currentValues[slot];
}

// ApplyChanges looks at the bypass settings only when a wet level changes, so a change to the
// settings alone reaches the units through this pass. It uses the last stored wet level and writes
// to each unit without asking for its present state.
void MixerRuntime::ApplyBypass()
{
    const MixerConstantData& data = *constant;
    for (uint32_t index = 0; index < effects.Size(); ++index) {
        const MixerEffectConstant& effect = data.effects[index];
        MixerEffectRuntime& live = effects[index];
        if (live.unit == nullptr)
            continue;
        const float wet = live.wetLevel.load(std::memory_order_relaxed);
        MIXER_CALL(live.unit->SetBypass(Bypassed(data, effect, wet)));
    }
}

// Keeps a flag per group that RoutingGroup reads; groups below this one are not touched. The
// caller must pass an index below the group count.
void MixerRuntime::SetGroupMuted(uint32_t group, bool muted)
{
    // Effect plugins hear it through their state's muted bit; built-in units have no such state.
    groupMuted[group] = muted ? 1 : 0;
    const MixerConstantData& data = *constant;
    for (uint32_t index = 0; index < effects.Size(); ++index)
        if (effects[index].plugin && data.effects[index].groupIndex == group)
            AudioEffectPluginHandle::SetMuted(effects[index].unit, muted);
}

// The holder has volume 0, so what is routed there while the group is muted is not heard.
ChannelGroup* MixerRuntime::RoutingGroup(uint32_t group) const
{
    return groupMuted[group] != 0 ? holderGroup : channelGroups[group];
}
