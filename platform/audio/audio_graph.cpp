/*
 * Builds the mixing graph and renders it one block at a time. Sound is pulled from the output
 * side: Pull fills a unit's own buffer once per block, while MixInto lets a unit with a single
 * consumer add itself straight to that consumer's buffer. A channel's fader feeds its group's
 * head, the head feeds the group's chain of units, and the chain's end feeds the parent group's
 * head. Graph edits take the system's graph lock, a non-recursive std::mutex, so methods that call
 * AddInput, DisconnectFrom or DisconnectAll let go of it first. The rendering methods take no lock
 * themselves.
 */
#include "platform/audio/audio_graph.h"

#include <algorithm>
#include <cstring>

#include "platform/audio/audio_output.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/call_log.h"

namespace AudioEngine {

using Lock = std::lock_guard<std::mutex>;

// ---- Connections ---------------------------------------------------------------------------

int32_t Connection::SetMix(float level)
{
    Lock lock(input->system->GraphLock());
    mix = level;
    return Result::Ok;
}

int32_t Connection::GetMix(float* level) const
{
    if (level == nullptr)
        return Result::InvalidParameter;
    *level = mix;
    return Result::Ok;
}

// ---- Units: connections --------------------------------------------------------------------

namespace {

// Whether target is reached walking the inputs upstream from start.
bool ReachesUpstream(const Unit* start, const Unit* target, int32_t depth)
{
    // Comparing first means that a unit cannot feed itself either. With A feeding B, a request to
    // make B an input of A walks from B to its input A and is refused.
    if (start == target)
        return true;
    if (depth > 4096)
        return true;  // deeper than any graph the engine builds: refuse rather than recurse on
    int32_t count = 0;
    start->GetNumInputs(&count);
    for (int32_t index = 0; index < count; ++index) {
        Unit* input = nullptr;
        start->GetInput(index, &input, nullptr);
        if (ReachesUpstream(input, target, depth + 1))
            return true;
    }
    return false;
}

}  // namespace

void Unit::Unlink(std::vector<Connection*, LayerAllocator<Connection*>>& list, Connection* connection)
{
    // Takes the connection out of one list and does not free it. A connection sits in two lists,
    // its input's outputs and its output's inputs, so it has to leave both before LayerDelete.
    list.erase(std::remove(list.begin(), list.end(), connection), list.end());
}

int32_t Unit::AddInput(Unit* input, Connection** connection)
{
    if (input == nullptr || input->system != system)
        return Result::InvalidParameter;
    // Held from the loop check to the last link, so no other locked edit can close a loop in
    // between.
    Lock lock(system->GraphLock());
    // A connection that would close a loop is refused: the pull would never end.
    if (ReachesUpstream(input, this, 0))
        return Result::InvalidParameter;
    auto* made = LayerNew<Connection>();
    if (made == nullptr)
        return Result::OutOfMemory;
    // Nothing stops a second connection between the same two units; the input is then mixed twice.
    made->input = input;
    made->output = this;
    inputs.push_back(made);
    input->outputs.push_back(made);
    if (connection != nullptr)
        *connection = made;
    return Result::Ok;
}

int32_t Unit::DisconnectFrom(Unit* input)
{
    if (input == nullptr)
        return Result::InvalidParameter;
    Lock lock(system->GraphLock());
    // Drops the first match only, so a unit joined twice stays joined once. Unlink changes the
    // list being walked, which is why the loop has to return at once.
    for (Connection* connection : inputs) {
        if (connection->input != input)
            continue;
        Unlink(inputs, connection);
        Unlink(input->outputs, connection);
        LayerDelete(connection);
        return Result::Ok;
    }
    return Result::InvalidParameter;
}

int32_t Unit::DisconnectAll(bool fromInputs, bool fromOutputs)
{
    Lock lock(system->GraphLock());
    if (fromInputs) {
        while (!inputs.empty()) {
            Connection* connection = inputs.back();
            inputs.pop_back();
            Unlink(connection->input->outputs, connection);
            LayerDelete(connection);
        }
    }
    if (fromOutputs) {
        while (!outputs.empty()) {
            Connection* connection = outputs.back();
            outputs.pop_back();
            Unlink(connection->output->inputs, connection);
            LayerDelete(connection);
        }
    }
    return Result::Ok;
}

int32_t Unit::GetNumInputs(int32_t* count) const
{
    if (count == nullptr)
        return Result::InvalidParameter;
    *count = static_cast<int32_t>(inputs.size());
    return Result::Ok;
}

int32_t Unit::GetNumOutputs(int32_t* count) const
{
    if (count == nullptr)
        return Result::InvalidParameter;
    *count = static_cast<int32_t>(outputs.size());
    return Result::Ok;
}

int32_t Unit::GetInput(int32_t index, Unit** unit, Connection** connection) const
{
    if (index < 0 || static_cast<size_t>(index) >= inputs.size())
        return Result::InvalidParameter;
    if (unit != nullptr)
        *unit = inputs[static_cast<size_t>(index)]->input;
    if (connection != nullptr)
        *connection = inputs[static_cast<size_t>(index)];
    return Result::Ok;
}

int32_t Unit::GetOutput(int32_t index, Unit** unit, Connection** connection) const
{
    if (index < 0 || static_cast<size_t>(index) >= outputs.size())
        return Result::InvalidParameter;
    if (unit != nullptr)
        *unit = outputs[static_cast<size_t>(index)]->output;
    if (connection != nullptr)
        *connection = outputs[static_cast<size_t>(index)];
    return Result::Ok;
}

// ---- Units: settings -----------------------------------------------------------------------

int32_t Unit::GetInfo(char* name, uint32_t* version, int32_t* channels) const
{
    if (name != nullptr)
        CopyName(name, description.name, 32);
    if (version != nullptr)
        *version = LayerVersion;
    if (channels != nullptr)
        *channels = system->OutputChannels();
    return Result::Ok;
}

int32_t Unit::SetBypass(bool value)
{
    Lock lock(system->GraphLock());
    bypass = value;
    return Result::Ok;
}

int32_t Unit::GetBypass(bool* value) const
{
    if (value == nullptr)
        return Result::InvalidParameter;
    *value = bypass;
    return Result::Ok;
}

int32_t Unit::SetActive(bool value)
{
    Lock lock(system->GraphLock());
    active = value;
    return Result::Ok;
}

int32_t Unit::GetActive(bool* value) const
{
    if (value == nullptr)
        return Result::InvalidParameter;
    *value = active;
    return Result::Ok;
}

int32_t Unit::SetUserData(void* data)
{
    userData = data;
    return Result::Ok;
}

int32_t Unit::GetUserData(void** data) const
{
    if (data == nullptr)
        return Result::InvalidParameter;
    *data = userData;
    return Result::Ok;
}

int32_t Unit::Reset()
{
    // The description's callbacks run under the graph lock, here and for parameters and release,
    // so they must not call a method that takes it. A missing callback counts as success.
    Lock lock(system->GraphLock());
    return description.reset != nullptr ? description.reset(&state) : Result::Ok;
}

int32_t Unit::SetParameter(int32_t index, float value)
{
    if (index < 0 || index >= description.parameterCount)
        return Result::InvalidParameter;
    Lock lock(system->GraphLock());
    return description.setParameter != nullptr ? description.setParameter(&state, index, value) : Result::Ok;
}

int32_t Unit::GetParameter(int32_t index, float* value, char* text)
{
    if (index < 0 || index >= description.parameterCount)
        return Result::InvalidParameter;
    Lock lock(system->GraphLock());
    return description.getParameter != nullptr ? description.getParameter(&state, index, value, text) : Result::Ok;
}

int32_t Unit::Remove()
{
    if (role == Role::Fader || role == Role::Output)
        return Result::BadCommand;
    if (channel != nullptr)
        return Result::BadCommand;  // a played unit leaves with its channel
    // Leaving a group's chain joins the unit's neighbours, so the group's sound goes on.
    Unit* before = nullptr;
    // The consumers that will need a new source. With chain A, B, C, removing B joins A to C;
    // removing C joins B to whatever C fed; removing A joins the group's head to B.
    std::vector<Unit*, LayerAllocator<Unit*>> fed;
    if (group != nullptr) {
        Lock lock(system->GraphLock());
        auto& chain = group->chain;
        const auto at = std::find(chain.begin(), chain.end(), this);
        before = at == chain.begin() ? group->head : *(at - 1);
        if (at + 1 != chain.end())
            fed.push_back(*(at + 1));
        else
            for (Connection* connection : outputs)
                fed.push_back(connection->output);
        chain.erase(at);
        group = nullptr;
    }
    // Takes the lock itself, hence the closed scope above. Outside a group fed is empty, so the
    // null before is never used.
    DisconnectAll(true, true);
    for (Unit* target : fed)
        target->AddInput(before, nullptr);
    return Result::Ok;
}

int32_t Unit::Release()
{
    if (role == Role::Fader || role == Role::Output)
        return Result::BadCommand;  // the system's own units go with their group or channel
    // Remove refuses a unit that still belongs to a channel, so the channel is stopped first.
    if (channel != nullptr)
        channel->Stop();
    Remove();
    int32_t result = Result::Ok;
    {
        Lock lock(system->GraphLock());
        // The callback's result is only passed on: the unit is forgotten and freed whatever it
        // answers, and the caller's pointer is dead afterwards.
        if (description.release != nullptr)
            result = description.release(&state);
        system->ForgetUnit(this);
    }
    LayerFree(sum, MemoryType::Normal);
    LayerFree(out, MemoryType::Normal);
    LayerDelete(this);
    return result;
}

// ---- Units: the block pull -----------------------------------------------------------------

bool Unit::EnsureBuffers(uint32_t samples)
{
    // Buffers only grow, and growing discards their contents. If either allocation fails the size
    // is set to 0, so the next call tries again instead of using half a pair.
    if (samples <= bufferSamples)
        return true;
    LayerFree(sum, MemoryType::Normal);
    LayerFree(out, MemoryType::Normal);
    sum = static_cast<float*>(LayerAlloc(samples * sizeof(float), MemoryType::Normal));
    out = static_cast<float*>(LayerAlloc(samples * sizeof(float), MemoryType::Normal));
    bufferSamples = sum != nullptr && out != nullptr ? samples : 0;
    // No sample of the new sum is known to be zero yet; Process reads this count to decide whether
    // to clear.
    sumSilent = 0;
    return bufferSamples != 0;
}

namespace {

void AddScaled(float* __restrict target, const float* __restrict in, uint32_t samples, float level, bool* written)
{
    // The first input overwrites and later ones add, so the target needs no clearing beforehand:
    // 0.2 and then 0.3 at level 1 leave 0.5. If nobody writes, the flag stays false and the caller
    // has to fill in silence.
    if (*written) {
        for (uint32_t index = 0; index < samples; ++index)
            target[index] += in[index] * level;
    } else {
        for (uint32_t index = 0; index < samples; ++index)
            target[index] = in[index] * level;
        *written = true;
    }
}

}  // namespace

bool Unit::HeardInBlock(uint32_t frames, uint32_t* silentFrames) const
{
    *silentFrames = 0;
    // An inactive unit is silent, and nothing that feeds it is pulled.
    if (!active)
        return false;
    if (channel == nullptr || role != Role::Fader)
        return true;
    // Ticks count frames. With the clock at 1000 and 256 frames, a start at 1256 or later is
    // silent for this block, a start at 1100 gives 100 silent frames and a start at 900 gives
    // none.
    const uint64_t now = system->clock.load(std::memory_order_relaxed);
    if (!channel->playing || channel->paused || channel->startTick >= now + frames)
        return false;
    if (channel->startTick > now)
        *silentFrames = static_cast<uint32_t>(channel->startTick - now);
    return true;
}

OutputHistory* Unit::KeptHistory() const
{
    // A group's history records what leaves the group, so only the unit at its output end keeps
    // it; when the chain's end changes, that role moves to another unit.
    const ChannelGroup* owner = group != nullptr ? group : headOf;
    return owner != nullptr && owner->history != nullptr && owner->OutputEnd() == this ? owner->history : nullptr;
}

void Unit::MixInto(uint64_t block, uint32_t frames, float* target, float level, bool* written)
{
    const uint32_t samples = frames * static_cast<uint32_t>(system->OutputChannels());
    if (KeptHistory() != nullptr) {
        if (const float* in = Pull(block, frames))
            AddScaled(target, in, samples, level, written);
        return;
    }
    // With a single consumer the result is not needed again, so it is rendered into a scratch
    // buffer shared by the whole system. Nested units may use the same scratch while the inputs
    // are summed; Process writes its own result after that, and the size is already sufficient, so
    // the pointer passed stays valid.
    if (outputs.size() == 1 && Processes()) {
        std::vector<float, LayerAllocator<float>>& scratch = system->processScratch;
        if (scratch.size() < samples)
            scratch.resize(samples);
        if (!EnsureBuffers(samples))
            return;
        Process(block, frames, scratch.data());
        AddScaled(target, scratch.data(), samples, level, written);
        return;
    }
    const bool streams = outputs.size() == 1 && !Processes() && role != Role::Output;
    uint32_t silentFrames = 0;
    // Leaving written untouched tells the consumer that this input added nothing.
    if (streams && !HeardInBlock(frames, &silentFrames))
        return;
    // A start inside the block silences the frames before it: that needs a buffer of its own.
    if (streams && silentFrames == 0) {
        // No buffer is used here: levels multiply along the path. A fader at 0.5, asked for level
        // 1 and with an input mix of 0.8, has that input add itself at 0.4.
        const float gain = role == Role::Fader ? volume : 1.0f;
        for (Connection* connection : inputs)
            connection->input->MixInto(block, frames, target, level * connection->mix * gain, written);
        return;
    }
    // Units with several consumers come here, so that they are rendered once. A null answer means
    // there was no memory for the buffers, and the input is left out.
    if (const float* in = Pull(block, frames))
        AddScaled(target, in, samples, level, written);
}

void Unit::Process(uint64_t block, uint32_t frames, float* destination)
{
    const int32_t channels = system->OutputChannels();
    const uint32_t samples = frames * static_cast<uint32_t>(channels);
    bool written = false;
    for (Connection* connection : inputs)
        connection->input->MixInto(block, frames, sum, connection->mix, &written);
    // A generator's input stays silent block after block: it is cleared once.
    if (!written && sumSilent < samples)
        std::fill(sum, sum + samples, 0.0f);
    // Counts the leading samples of sum known to be zero. After a silent block of 1024 samples,
    // one of 512 needs no clearing; a written input sets the count back to 0. This relies on the
    // process callback leaving its input buffer alone.
    sumSilent = written ? 0 : std::max(sumSilent, samples);
    // The output starts as the input: a callback that writes nothing (a script filter that
    // skipped or failed its block) passes the block through instead of repeating the last one.
    std::memcpy(destination, sum, samples * sizeof(float));
    // A failed callback may have written part of the block, so the input is copied over it again.
    if (description.process(&state, sum, destination, frames, channels, channels) != Result::Ok)
        std::memcpy(destination, sum, samples * sizeof(float));
}

const float* Unit::Pull(uint64_t block, uint32_t frames)
{
    // A further consumer in the same block gets the finished buffer, so a unit with two outputs
    // processes once.
    if (mixedBlock == block)
        return out;
    const int32_t channels = system->OutputChannels();
    const uint32_t samples = frames * static_cast<uint32_t>(channels);
    if (!EnsureBuffers(samples))
        return nullptr;
    // Set after the buffers exist: a failed allocation leaves the block unclaimed, and the next
    // consumer tries again.
    mixedBlock = block;

    OutputHistory* history = KeptHistory();
    uint32_t silentFrames = 0;
    if (!HeardInBlock(frames, &silentFrames)) {
        std::fill(out, out + samples, 0.0f);
        if (history != nullptr)
            history->Append(out, frames);
        return out;
    }
    if (Processes()) {
        Process(block, frames, out);
    } else {
        // Faders and pass-through units sum straight into their output, a fader's volume
        // folded into each input's level.
        const float gain = role == Role::Fader ? volume : 1.0f;
        bool written = false;
        for (Connection* connection : inputs)
            connection->input->MixInto(block, frames, out, connection->mix * gain, &written);
        if (!written)
            std::fill(out, out + samples, 0.0f);
    }
    // Frames times channels: 100 silent frames in stereo clear the first 200 samples. This
    // precedes the history append, so the history records what is heard.
    if (silentFrames != 0)
        std::fill(out, out + silentFrames * static_cast<uint32_t>(channels), 0.0f);
    if (history != nullptr)
        history->Append(out, frames);
    return out;
}

// ---- Channel groups ------------------------------------------------------------------------

void ChannelGroup::Reconnect(ChannelGroup* newParent)
{
    // The caller holds the graph lock, so AddInput and DisconnectFrom, which take it, cannot be
    // used here. A null newParent only detaches the group.
    Unit* end = OutputEnd();
    // Under the lock already: drop the output end's downstream links by hand.
    while (!end->outputs.empty()) {
        Connection* connection = end->outputs.back();
        end->outputs.pop_back();
        end->Unlink(connection->output->inputs, connection);
        LayerDelete(connection);
    }
    if (parent != nullptr) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    parent = newParent;
    if (newParent == nullptr)
        return;
    newParent->children.push_back(this);
    // Without memory for the link the group is listed under its new parent but feeds nothing;
    // AddGroup detects that by the empty outputs.
    Connection* connection = LayerNew<Connection>();
    if (connection == nullptr)
        return;
    connection->input = end;
    connection->output = newParent->head;
    newParent->head->inputs.push_back(connection);
    end->outputs.push_back(connection);
}

int32_t ChannelGroup::AddGroup(ChannelGroup* child)
{
    if (child == nullptr || child == this || child->isMaster || child->system != system)
        return Result::InvalidParameter;
    // A group may not be put below itself: if child is this group's parent or a higher ancestor,
    // the walk up meets it.
    for (const ChannelGroup* above = this; above != nullptr; above = above->parent)
        if (above == child)
            return Result::InvalidParameter;
    Lock lock(system->GraphLock());
    child->Reconnect(this);
    return child->parent == this && !child->OutputEnd()->outputs.empty() ? Result::Ok : Result::OutOfMemory;
}

int32_t ChannelGroup::SetVolume(float value)
{
    Lock lock(system->GraphLock());
    // The head comes before the chain, so the chain's units receive the sound already scaled.
    head->volume = value;
    return Result::Ok;
}

int32_t ChannelGroup::GetVolume(float* value) const
{
    if (value == nullptr)
        return Result::InvalidParameter;
    *value = head->volume;
    return Result::Ok;
}

int32_t ChannelGroup::SetPitch(float value)
{
    // Written as a negated comparison so that NaN is refused along with negative values.
    if (!(value >= 0.0f))
        return Result::InvalidParameter;
    pitch = value;
    return Result::Ok;
}

int32_t ChannelGroup::GetPitch(float* value) const
{
    if (value == nullptr)
        return Result::InvalidParameter;
    *value = pitch;
    return Result::Ok;
}

int32_t ChannelGroup::AddUnit(Unit* unit, Connection** connection)
{
    if (unit == nullptr || unit->system != system || unit->group != nullptr || unit->channel != nullptr ||
        (unit->role != Unit::Role::Described && unit->role != Unit::Role::Mixer))
        return Result::InvalidParameter;
    std::vector<Unit*, LayerAllocator<Unit*>> fed;
    // Read before the push, after which the end would be the new unit. With A at the end feeding
    // P, adding B turns A to P into A to B to P.
    Unit* end = OutputEnd();
    {
        Lock lock(system->GraphLock());
        for (Connection* link : end->outputs)
            fed.push_back(link->output);
        chain.push_back(unit);
        unit->group = this;
    }
    for (Unit* target : fed)
        target->DisconnectFrom(end);
    const int32_t result = unit->AddInput(end, connection);
    for (Unit* target : fed)
        target->AddInput(unit, nullptr);
    return result;
}

int32_t ChannelGroup::GetHead(Unit** unit) const
{
    if (unit == nullptr)
        return Result::InvalidParameter;
    *unit = head;
    return Result::Ok;
}

int32_t ChannelGroup::GetNumGroups(int32_t* count) const
{
    if (count == nullptr)
        return Result::InvalidParameter;
    *count = static_cast<int32_t>(children.size());
    return Result::Ok;
}

int32_t ChannelGroup::GetGroup(int32_t index, ChannelGroup** group) const
{
    if (group == nullptr || index < 0 || static_cast<size_t>(index) >= children.size())
        return Result::InvalidParameter;
    *group = children[static_cast<size_t>(index)];
    return Result::Ok;
}

int32_t ChannelGroup::GetNumChannels(int32_t* count) const
{
    if (count == nullptr)
        return Result::InvalidParameter;
    int32_t playing = 0;
    for (const Channel* channel : system->channels)
        if (channel->playing && channel->group == this)
            ++playing;
    *count = playing;
    return Result::Ok;
}

int32_t ChannelGroup::GetChannel(int32_t index, Channel** out) const
{
    if (out == nullptr || index < 0)
        return Result::InvalidParameter;
    for (Channel* channel : system->channels) {
        if (!channel->playing || channel->group != this)
            continue;
        // The index counts matching channels only, so it can shift when a channel stops or changes
        // group.
        if (index-- == 0) {
            *out = channel;
            return Result::Ok;
        }
    }
    return Result::InvalidParameter;
}

int32_t ChannelGroup::GetParent(ChannelGroup** group) const
{
    if (group == nullptr)
        return Result::InvalidParameter;
    *group = parent;
    return Result::Ok;
}

int32_t ChannelGroup::GetName(char* text, int32_t size) const
{
    if (text == nullptr || size <= 0)
        return Result::InvalidParameter;
    CopyName(text, name, size);
    return Result::Ok;
}

int32_t ChannelGroup::Release()
{
    if (isMaster)
        return Result::BadCommand;
    for (Channel* channel : system->channels)
        if (channel->playing && channel->group == this)
            channel->Stop();
    // The chain's units stay alive and their owners' to release; they leave the group.
    std::vector<Unit*, LayerAllocator<Unit*>> kept(chain);
    {
        Lock lock(system->GraphLock());
        // Reconnect takes the child out of this list, which ends the loop.
        while (!children.empty())
            children.back()->Reconnect(system->master);
        // Has to precede clearing the chain, since the link to the parent hangs on the output end,
        // which depends on the chain.
        Reconnect(nullptr);
        chain.clear();
    }
    for (Unit* unit : kept) {
        unit->DisconnectAll(true, true);
        unit->group = nullptr;
    }
    head->DisconnectAll(true, true);
    {
        Lock lock(system->GraphLock());
        // Forgotten under the lock before the memory goes. The head is freed by hand below,
        // because Unit::Release refuses faders.
        system->ForgetUnit(head);
        system->ForgetGroup(this);
    }
    LayerFree(head->sum, MemoryType::Normal);
    LayerFree(head->out, MemoryType::Normal);
    LayerDelete(head);
    if (history != nullptr)
        LayerDelete(history);
    LayerDelete(this);
    return Result::Ok;
}

int32_t ChannelGroup::GetWaveData(float* wave, int32_t count, int32_t channel)
{
    if (wave == nullptr || count < 1 || uint32_t(count) > OutputHistory::Capacity)
        return Result::InvalidParameter;
    Lock lock(system->GraphLock());
    // Recording starts with the first request: KeptHistory then finds the object, and Pull appends
    // later blocks to it.
    if (history == nullptr) {
        history = LayerNew<OutputHistory>();
        history->Reset(system->OutputChannels());
    }
    return history->Latest(channel, uint32_t(count), wave) ? Result::Ok : Result::InvalidParameter;
}

int32_t ChannelGroup::GetSpectrum(float* spectrum, int32_t count, int32_t channel, int32_t window)
{
    // Powers of two from 64 to 8192 pass: 512 & 511 is 0, while 768 & 767 is 512 and is refused.
    if (spectrum == nullptr || count < 64 || count > 8192 || (count & (count - 1)) != 0)
        return Result::InvalidParameter;
    // A spectrum of count values is computed from twice as many samples, 2048 for 1024, so
    // GetWaveData's capacity limit applies to the doubled figure.
    std::vector<float, LayerAllocator<float>> latest(size_t(count) * 2);
    const int32_t result = GetWaveData(latest.data(), count * 2, channel);
    if (result != Result::Ok)
        return result;
    return ComputeSpectrum(latest.data(), uint32_t(count) * 2, window, spectrum);
}

// ---- Channels ------------------------------------------------------------------------------

int32_t Channel::SetVolume(float value)
{
    // When LogCall returns true its answer is handed back and the channel is left untouched; the
    // other logged calls work the same way.
    int32_t answer = 0;
    if (LogCall("Channel::SetVolume", &answer))
        return answer;
    if (!playing)
        return Result::InvalidHandle;
    Lock lock(system->GraphLock());
    fader->volume = value;
    return Result::Ok;
}

int32_t Channel::GetVolume(float* value) const
{
    if (!playing)
        return Result::InvalidHandle;
    if (value == nullptr)
        return Result::InvalidParameter;
    *value = fader->volume;
    return Result::Ok;
}

int32_t Channel::SetPaused(bool value)
{
    int32_t answer = 0;
    if (LogCall("Channel::SetPaused", &answer))
        return answer;
    if (!playing)
        return Result::InvalidHandle;
    Lock lock(system->GraphLock());
    paused = value;
    return Result::Ok;
}

int32_t Channel::GetPaused(bool* value) const
{
    if (!playing)
        return Result::InvalidHandle;
    if (value == nullptr)
        return Result::InvalidParameter;
    *value = paused;
    return Result::Ok;
}

int32_t Channel::SetStartTick(uint64_t tick)
{
    if (!playing)
        return Result::InvalidHandle;
    Lock lock(system->GraphLock());
    // Compared with the system clock at each block; a tick already past lets the channel sound at
    // once unless it is paused.
    startTick = tick;
    return Result::Ok;
}

int32_t Channel::SetChannelGroup(ChannelGroup* target)
{
    int32_t answer = 0;
    if (LogCall("Channel::SetChannelGroup", &answer))
        return answer;
    if (!playing)
        return Result::InvalidHandle;
    if (target == nullptr || target->system != system)
        return Result::InvalidParameter;
    // The target has been checked by now, so a call refused for its target leaves the channel
    // where it was. DisconnectFrom and AddInput each take the lock themselves.
    if (ChannelGroup* old = group)
        old->head->DisconnectFrom(fader);
    group = target;
    return target->head->AddInput(fader, nullptr);
}

int32_t Channel::GetChannelGroup(ChannelGroup** target) const
{
    if (!playing)
        return Result::InvalidHandle;
    if (target == nullptr)
        return Result::InvalidParameter;
    *target = group;
    return Result::Ok;
}

int32_t Channel::IsPlaying(bool* value) const
{
    if (value == nullptr)
        return Result::InvalidParameter;
    *value = playing;
    return Result::Ok;
}

int32_t Channel::Stop()
{
    int32_t answer = 0;
    if (LogCall("Channel::Stop", &answer))
        return answer;
    if (!playing)
        return Result::InvalidHandle;
    {
        Lock lock(system->GraphLock());
        system->StopChannelLocked(this);
    }
    // A channel with a voice plays a sound and the rest play a unit; the lock is released before
    // either finish.
    if (voice != nullptr)
        system->FinishSoundChannel(this);
    else
        system->FinishUnitChannel(this);
    return Result::Ok;
}

}  // namespace AudioEngine
