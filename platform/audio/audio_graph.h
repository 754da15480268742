#pragma once
// The mixing graph: units joined by connections, pulled once per block from the output end.
//
// A unit sums its inputs (each scaled by its connection's mix level) and, unless it is
// bypassed, inactive or has no process callback, runs its process callback from that sum into
// its own buffer. A channel group is a head unit (its fader: the group's volume) followed by
// the units added at its output end; its child groups and channels feed the head. A channel is
// a fader of its own in front of the one unit it plays, feeding its group's head.
//
// Threads: the graph belongs to its system. Every change (main thread) and every block mix
// (the output's thread) take the system's graph lock, so a block sees the graph whole before
// or after a change. Callbacks of units run under that lock and must not call back into the
// layer.

#include <cstdint>
#include <vector>

#include "platform/audio/audio_memory.h"
#include "platform/audio/audio_types.h"
#include "platform/audio/output_history.h"

namespace AudioEngine {

class Channel;
class ChannelGroup;
class Sound;
class System;
class Unit;
class Voice;
struct VoiceSettings;

// What a channel tells its callback: kind 0 it ended (on the owner's thread, from Stop, Close
// or the system's update), kind 1 it became virtual or real again (from the update).
namespace ChannelCallbackKind {
constexpr int32_t End = 0;
constexpr int32_t VirtualVoice = 1;
}  // namespace ChannelCallbackKind
using ChannelCallback = int32_t (*)(Channel* channel, int32_t kind, void* data1, void* data2);

// Channel delays, each two words (high, low) of a mixing-clock tick; type 0 is kept only.
namespace DelayType {
constexpr int32_t EndMs = 0;
constexpr int32_t ClockStart = 1;
constexpr int32_t ClockEnd = 2;
constexpr int32_t ClockPause = 3;
}  // namespace DelayType

// The settings an owner gives a sound's channel every frame, taken in one call under one lock:
// what the single setters of the same names take, in the same ranges.
struct ChannelSpatialState {
    float position[3] = {};
    float velocity[3] = {};
    float panLevel = 0.0f;  // 0 to 1
    float spread = 0.0f;    // 0 to 360 degrees
    float pan = 0.0f;       // clamped to -1 to 1
    int32_t reverb[3] = {};
    float volume = 1.0f;
    float frequency = 0.0f;  // finite; below 0 taken as 0
};

class Connection {
public:
    Unit* Input() const { return input; }
    Unit* Output() const { return output; }
    int32_t SetMix(float level);
    int32_t GetMix(float* level) const;

private:
    friend class Unit;
    friend class System;
    friend class ChannelGroup;
    friend class Channel;
    Unit* input = nullptr;
    Unit* output = nullptr;
    float mix = 1.0f;
};

class Unit {
public:
    // Adds input as an input of this unit; connection may be null when it is not wanted.
    // A unit cannot feed itself.
    int32_t AddInput(Unit* input, Connection** connection);
    int32_t DisconnectFrom(Unit* input);
    // Removes every connection on the chosen sides.
    int32_t DisconnectAll(bool inputs, bool outputs);
    int32_t GetNumInputs(int32_t* count) const;
    int32_t GetNumOutputs(int32_t* count) const;
    int32_t GetInput(int32_t index, Unit** unit, Connection** connection) const;
    int32_t GetOutput(int32_t index, Unit** unit, Connection** connection) const;
    // name: at least 32 bytes, or null.
    int32_t GetInfo(char* name, uint32_t* version, int32_t* channels) const;
    int32_t SetBypass(bool bypass);
    int32_t GetBypass(bool* bypass) const;
    // An inactive unit outputs silence and pulls nothing from its inputs.
    int32_t SetActive(bool active);
    int32_t GetActive(bool* active) const;
    int32_t SetUserData(void* data);
    int32_t GetUserData(void** data) const;
    int32_t Reset();
    int32_t SetParameter(int32_t index, float value);
    int32_t GetParameter(int32_t index, float* value, char* text);
    // Leaves the group chain it is in (its neighbours are joined) and drops every connection;
    // the unit stays the caller's. BadCommand for a unit a channel plays.
    int32_t Remove();
    // Disconnects, leaves its group, runs the description's release and frees the unit.
    int32_t Release();

    System* GetSystem() const { return system; }

private:
    friend class System;
    friend class ChannelGroup;
    friend class Channel;
    friend class Connection;
    enum class Role : uint8_t { Described, Mixer, Fader, Output };

    // Under the graph lock, on the mixing thread: this block's output, computed once.
    const float* Pull(uint64_t block, uint32_t frames);
    // Adds this block's output times level into target, or stores it there while *written is
    // false (then sets it). A fader or pass-through unit with one output streams its inputs
    // straight into the target with its gain folded into their level, so a chain of faders
    // costs one multiply-add per sample instead of one buffer per unit.
    void MixInto(uint64_t block, uint32_t frames, float* target, float level, bool* written);
    // Whether the channel's unit is heard in this block at all; partial is set when its start
    // falls inside the block.
    bool HeardInBlock(uint32_t frames, uint32_t* silentFrames) const;
    bool Processes() const { return role == Role::Described && description.process != nullptr && active && !bypass; }
    // Sums the inputs into the unit's input buffer and runs the process callback from it into
    // destination (the input, copied, when the callback fails).
    void Process(uint64_t block, uint32_t frames, float* destination);
    bool EnsureBuffers(uint32_t samples);
    // The history of the group whose output end this unit is, when that group keeps one: the
    // unit then mixes through its own buffer so that the history sees every block.
    OutputHistory* KeptHistory() const;
    void Unlink(std::vector<Connection*, LayerAllocator<Connection*>>& list, Connection* connection);

    System* system = nullptr;
    Role role = Role::Described;
    UnitDescription description;
    UnitState state;
    void* userData = nullptr;
    bool bypass = false;
    bool active = true;
    bool visiting = false;
    float volume = 1.0f;            // faders
    ChannelGroup* group = nullptr;  // the group whose chain holds the unit
    ChannelGroup* headOf = nullptr;  // the group whose head (fader) the unit is
    Channel* channel = nullptr;     // the channel that plays it
    std::vector<Connection*, LayerAllocator<Connection*>> inputs;
    std::vector<Connection*, LayerAllocator<Connection*>> outputs;
    uint64_t mixedBlock = UINT64_MAX;
    float* sum = nullptr;
    float* out = nullptr;
    uint32_t bufferSamples = 0;
    uint32_t sumSilent = 0;  // leading samples of sum known to be zero
};

class ChannelGroup {
public:
    // Makes child a child of this group: its output end feeds this group's head. A group has
    // one parent; the master group has none.
    int32_t AddGroup(ChannelGroup* child);
    int32_t SetVolume(float volume);
    int32_t GetVolume(float* volume) const;
    // Kept for the sounds played in the group: units run at the mixing rate whatever it is.
    int32_t SetPitch(float pitch);
    int32_t GetPitch(float* pitch) const;
    // Appends unit at the group's output end; connection may be null.
    int32_t AddUnit(Unit* unit, Connection** connection);
    int32_t GetHead(Unit** head) const;
    int32_t GetNumGroups(int32_t* count) const;
    int32_t GetGroup(int32_t index, ChannelGroup** group) const;
    // The playing channels whose group this is, in the system's channel order.
    int32_t GetNumChannels(int32_t* count) const;
    int32_t GetChannel(int32_t index, Channel** channel) const;
    int32_t GetParent(ChannelGroup** parent) const;
    // name: at least size bytes.
    int32_t GetName(char* name, int32_t size) const;
    // The latest count frames the group passed on for one output channel, oldest first, and
    // their spectrum, as the system's queries of the whole output answer them. The group keeps
    // what it passes on from its first query on: before that, and in blocks in which it was
    // not mixed, it reads silence.
    int32_t GetWaveData(float* wave, int32_t count, int32_t channel);
    int32_t GetSpectrum(float* spectrum, int32_t count, int32_t channel, int32_t window);
    // Detaches from the parent (the children move to the master group), stops its channels
    // and frees the group. The master group is the system's and refuses.
    int32_t Release();

private:
    friend class System;
    friend class Channel;
    friend class Unit;
    Unit* OutputEnd() const { return chain.empty() ? head : chain.back(); }
    void Reconnect(ChannelGroup* newParent);

    System* system = nullptr;
    char name[32] = {};
    Unit* head = nullptr;
    std::vector<Unit*, LayerAllocator<Unit*>> chain;  // after the head, toward the output
    ChannelGroup* parent = nullptr;
    std::vector<ChannelGroup*, LayerAllocator<ChannelGroup*>> children;
    float pitch = 1.0f;
    bool isMaster = false;
    // Made by the first waveform or spectrum query; written by the output end's mix, both
    // under the graph lock.
    OutputHistory* history = nullptr;
};

class Channel {
public:
    int32_t SetVolume(float volume);
    int32_t GetVolume(float* volume) const;
    int32_t SetPaused(bool paused);
    int32_t GetPaused(bool* paused) const;
    // The unit is heard from this mixing-clock frame on; 0 at once.
    int32_t SetStartTick(uint64_t tick);
    int32_t SetChannelGroup(ChannelGroup* group);
    int32_t GetChannelGroup(ChannelGroup** group) const;
    int32_t IsPlaying(bool* playing) const;
    // Disconnects the unit (which stays the caller's) and frees the channel slot; a sound's
    // channel frees its voice. Either tells its callback it ended.
    int32_t Stop();
    int32_t SetCallback(ChannelCallback callback);
    int32_t SetUserData(void* data);
    int32_t GetUserData(void** data) const;

    // ---- Channels that play a sound (the others answer BadCommand) -------------------------
    int32_t SetFrequency(float frequency);
    int32_t GetFrequency(float* frequency) const;
    int32_t SetPan(float pan);
    int32_t SetMute(bool mute);
    int32_t SetPriority(int32_t priority);
    // unit: TimeUnit (ms, PCM frames or PCM bytes).
    int32_t SetPosition(uint32_t position, uint32_t unit);
    int32_t GetPosition(uint32_t* position, uint32_t unit) const;
    // Mode::LoopOff or Mode::LoopNormal.
    int32_t SetMode(uint32_t mode);
    // Three words: instance, room level (hundredths of a decibel), flags.
    int32_t SetReverbProperties(const int32_t* properties);
    int32_t GetReverbProperties(int32_t* properties) const;
    int32_t SetDelay(int32_t type, uint32_t high, uint32_t low);
    int32_t GetDelay(int32_t type, uint32_t* high, uint32_t* low) const;
    // Either may be null. The attenuation follows in the next update (or at once through
    // Set3DConeOrientation), which asks the distance callback.
    int32_t Set3DAttributes(const float* position, const float* velocity);
    int32_t Get3DAttributes(float* position, float* velocity) const;
    int32_t Set3DConeOrientation(const float* orientation);
    int32_t Get3DConeOrientation(float* orientation) const;
    int32_t Set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume);
    int32_t Set3DDopplerLevel(float level);
    int32_t Set3DMinMaxDistance(float minimum, float maximum);
    int32_t Set3DPanLevel(float level);
    int32_t Set3DSpread(float angle);
    // All of the state or, when a value is out of its range, none of it (InvalidParameter).
    int32_t SetSpatialState(const ChannelSpatialState& state);
    int32_t Get3DPanLevel(float* level) const;
    int32_t Get3DMinMaxDistance(float* minimum, float* maximum) const;
    int32_t GetAttenuation(float* level) const;
    // Real channels are mixed; virtual ones advance silently.
    int32_t IsVirtual(bool* isVirtual) const;
    int32_t GetCurrentSound(Sound** sound) const;

private:
    friend class System;
    friend class Unit;
    friend class ChannelGroup;
    friend class Voice;
    friend class Sound;
    // Whether the channel plays a sound; else the answer for the caller.
    int32_t CheckSound(const char* call) const;
    void RefreshAttenuation();

    System* system = nullptr;
    Unit* fader = nullptr;
    Unit* unit = nullptr;
    ChannelGroup* group = nullptr;
    uint64_t startTick = 0;
    uint64_t endTick = 0;    // 0: none
    uint64_t pauseTick = 0;  // 0: none
    bool paused = false;
    bool playing = false;
    // A sound's channel.
    Sound* sound = nullptr;
    Voice* voice = nullptr;
    Unit* voiceUnit = nullptr;
    VoiceSettings* settings = nullptr;
    ChannelCallback callback = nullptr;
    void* userData = nullptr;
    bool isVirtual = false;
    bool virtualChanged = false;  // under the graph lock; the update tells the callback
};

}  // namespace AudioEngine
