// The system's sound work: creating sounds, playing them on channels with voices, ranking the
// voices for the real channels, and the update's per-channel work on the owner's thread.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/audio/audio_system.h"
#include "platform/audio/audio_voice.h"
#include "platform/audio/call_log.h"
#include "platform/audio/sound_decoder.h"
#include "platform/audio/stream_feed.h"

namespace AudioEngine {

using Lock = std::lock_guard<std::mutex>;

// A blocking open decodes here and answers with the decoder's result. A non-blocking one answers
// Ok as soon as its thread exists; a failure to decode is then kept in the sound and comes back
// from PlaySound.
int32_t System::CreateSound(const char* name, uint32_t mode, const SoundCreateInfo* info, Sound** out)
{
    int32_t answer = 0;
    if (LogCall("System::CreateSound", &answer))
        return answer;
    // The record's size field must match exactly, which turns away a record of another layout
    // before it is copied.
    if (out == nullptr || (info != nullptr && info->size != sizeof(SoundCreateInfo)))
        return Result::InvalidParameter;
    *out = nullptr;
    Sound* sound = LayerNew<Sound>();
    if (sound == nullptr)
        return Result::OutOfMemory;
    // Decode reads the mode from the sound, so it is set before either path gets there.
    sound->system = this;
    sound->mode = mode;
    SoundSource source;
    if (info != nullptr)
        source.info = *info;
    source.open = fileOpen;
    source.close = fileClose;
    source.read = fileRead;
    source.seek = fileSeek;
    sound->userData = source.info.userData;

    if ((mode & Mode::NonBlocking) == 0) {
        source.name = name;
        const int32_t result = SoundDecoder::Decode(*sound, source);
        if (result != Result::Ok) {
            LayerDelete(sound);
            return result;
        }
        // The release pairs with the acquire in PlaySound: whoever sees Ready also sees what
        // Decode wrote.
        sound->openState.store(OpenState::Ready, std::memory_order_release);
        *out = sound;
        return Result::Ok;
    }
    // The path is the caller's only for this call: the opener keeps a copy.
    std::string path = (mode & Mode::OpenMemory) == 0 && name != nullptr ? std::string(name) : std::string();
    // An in-memory file is not copied, only its pointer is kept, so the caller's bytes must last
    // until the open has finished.
    const char* bytes = (mode & Mode::OpenMemory) != 0 ? name : nullptr;
    const bool named = name != nullptr;
    try {
        sound->opener = std::thread([sound, source, path = std::move(path), bytes, named]() mutable {
            // Cancelling ends only this wait; Decode is still called and the state still set.
            while (OpensHeld() && !sound->cancelled.load(std::memory_order_acquire))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Points into the thread's own copy of the path. The named flag keeps a null name null
            // instead of turning it into an empty path.
            source.name = bytes != nullptr ? bytes : named ? path.c_str() : nullptr;
            const int32_t result = SoundDecoder::Decode(*sound, source);
            // Stored before the state, because PlaySound reads it without a lock once it has seen
            // Error.
            sound->openResult = result;
            sound->openState.store(result == Result::Ok ? OpenState::Ready : OpenState::Error, std::memory_order_release);
        });
    } catch (...) {
        // No thread was made, so nothing else holds the sound.
        LayerDelete(sound);
        return Result::OutOfMemory;
    }
    *out = sound;
    return Result::Ok;
}

// Takes the first channel that is not playing, or makes one, then builds a voice and its unit,
// publishes them on the channel and joins them to the mix. Nothing is marked as playing until both
// exist, so a failure before that leaves the channel free.
int32_t System::PlaySound(int32_t index, Sound* sound, bool paused, Channel** out)
{
    int32_t answer = 0;
    if (LogCall("System::PlaySound", &answer))
        return answer;
    if (out != nullptr)
        *out = nullptr;
    if (sound == nullptr || sound->system != this || index < -1)
        return Result::InvalidParameter;
    if (!initialised)
        return Result::NotInitialised;
    const int32_t state = sound->openState.load(std::memory_order_acquire);
    if (state == OpenState::Loading)
        return Result::NotReady;
    if (state == OpenState::Error)
        return sound->openResult != Result::Ok ? sound->openResult : Result::FileBadFormat;

    Channel* channel = nullptr;
    {
        Lock lock(graphLock);
        // The larger of the two counts bounds the channels: 64 virtual and 32 software allow 64 to
        // play, of which RankVoices lets 32 be heard.
        const size_t limit = size_t(std::max(virtualChannels, softwareChannels));
        for (size_t at = 0; at < channels.size() && at < limit && channel == nullptr; ++at)
            if (!channels[at]->playing)
                channel = channels[at];
        if (channel == nullptr && channels.size() < limit) {
            channel = LayerNew<Channel>();
            if (channel == nullptr)
                return Result::OutOfMemory;
            channel->system = this;
            channels.push_back(channel);
        }
        if (channel == nullptr)
            return Result::NoChannelForSound;
        // These are made once and kept for later sounds. If making one fails, the channel stays in
        // the list and the next play that picks it tries again.
        if (channel->settings == nullptr)
            channel->settings = LayerNew<VoiceSettings>();
        if (channel->fader == nullptr) {
            channel->fader = NewUnit();
            if (channel->fader != nullptr) {
                channel->fader->role = Unit::Role::Fader;
                channel->fader->channel = channel;
                CopyName(channel->fader->description.name, "Channel fader", 32);
            }
        }
        if (channel->settings == nullptr || channel->fader == nullptr)
            return Result::OutOfMemory;
    }
    Voice* voice = Voice::Create(channel, sound, outputChannels);
    if (voice == nullptr)
        return Result::OutOfMemory;
    UnitDescription description;
    CopyName(description.name, "Voice", sizeof(description.name));
    description.process = &System::ProcessVoice;
    Unit* unit = nullptr;
    if (CreateUnit(&description, &unit) != Result::Ok) {
        LayerDelete(voice);
        return Result::OutOfMemory;
    }
    // ProcessVoice gets only the unit's state and finds the channel, and through it the voice,
    // from here.
    unit->state.instance = channel;
    {
        // All that the mix and the update read of a channel changes under one hold of the lock, so
        // neither meets the new sound with the last one's settings.
        Lock lock(graphLock);
        *channel->settings = VoiceSettings();
        channel->settings->frequency = sound->frequency;
        channel->settings->loop = (sound->mode & Mode::LoopNormal) != 0;
        channel->settings->threeD = (sound->mode & Mode::ThreeD) != 0;
        channel->fader->volume = 1.0f;
        channel->unit = unit;
        channel->group = master;
        channel->paused = paused;
        // Zero means no tick is set: ProcessVoice and UpdateSounds ignore a zero pause or end
        // tick, and a zero start is never ahead of the clock.
        channel->startTick = channel->endTick = channel->pauseTick = 0;
        channel->sound = sound;
        channel->voice = voice;
        channel->voiceUnit = unit;
        channel->callback = nullptr;
        channel->userData = nullptr;
        channel->isVirtual = channel->virtualChanged = false;
        channel->playing = true;
        unit->channel = channel;
    }
    // Joined from the source outwards, so the fader already has its input when the master group
    // begins to pull from it.
    channel->fader->AddInput(unit, nullptr);
    master->head->AddInput(channel->fader, nullptr);
    channel->RefreshAttenuation();
    if (sound->feed != nullptr) {
        // A file stream played again starts again from its beginning; a user stream goes on
        // from where its callback is.
        if (!sound->IsUserStream() && sound->feed->EverResumed())
            sound->feed->Seek(0, 0, TimeUnit::Pcm);
        // Given before Resume, so that the first chunk a fresh feed reads already follows this
        // loop.
        sound->feed->SetLoop(channel->settings->loop, sound->loopStart, sound->loopEnd);
        if (!sound->feed->Resume()) {
            // The channel is playing and in the mix by now, so it has to be stopped; the caller's
            // pointer is still null.
            channel->Stop();
            return Result::OutOfMemory;
        }
    }
    if (out != nullptr)
        *out = channel;
    return Result::Ok;
}

// Takes the sound's parts off the channel under the lock and disposes of them after it. Clearing
// the voice first matters because ProcessVoice gives silence for a channel without one.
void System::FinishSoundChannel(Channel* channel)
{
    Unit* unit = nullptr;
    Voice* voice = nullptr;
    ChannelCallback callback = nullptr;
    StreamFeed* idleFeed = nullptr;
    {
        Lock lock(graphLock);
        if (Sound* played = channel->sound; played != nullptr && played->feed != nullptr) {
            idleFeed = played->feed;
            // The feed belongs to the sound, not to the channel, so it may be parked only when no
            // other playing channel uses it.
            for (const Channel* other : channels)
                if (other != channel && other->playing && other->sound == played)
                    idleFeed = nullptr;
        }
        voice = channel->voice;
        unit = channel->voiceUnit;
        channel->voice = nullptr;
        channel->voiceUnit = nullptr;
        channel->sound = nullptr;
        callback = channel->callback;
        channel->callback = nullptr;
    }
    // The unit goes before the voice, since its process call is what uses the voice.
    if (unit != nullptr)
        unit->Release();
    LayerDelete(voice);
    // Park may wait for a read under way, so it runs without the graph lock, and before the end
    // callback, which may then find the stream's callbacks no longer in use by an idle feed.
    if (idleFeed != nullptr)
        idleFeed->Park();
    // The callback was cleared above, so the end is told once; userData is cleared only afterwards
    // so that the callback can still read it.
    if (callback != nullptr)
        callback(channel, ChannelCallbackKind::End, nullptr, nullptr);
    channel->userData = nullptr;
}

int32_t System::ProcessVoice(UnitState* state, const float*, float* output, uint32_t length, int32_t,
                             int32_t outChannels)
{
    auto* channel = static_cast<Channel*>(state->instance);
    System* system = channel->system;
    Voice* voice = channel->voice;
    const size_t samples = size_t(length) * size_t(outChannels);
    if (voice == nullptr) {
        std::fill(output, output + samples, 0.0f);
        return Result::Ok;
    }
    const uint64_t now = system->clock.load(std::memory_order_relaxed);
    // The flag goes up in the block that reaches the tick, and that block is still processed: at
    // clock 48000 with 512 frames, a tick of 48100 sets it now.
    if (channel->pauseTick != 0 && now + length > channel->pauseTick) {
        channel->paused = true;
        channel->pauseTick = 0;
    }
    if (channel->endTick != 0 && now >= channel->endTick) {
        std::fill(output, output + samples, 0.0f);
        // Running the voice past everything it has left lets it end; UpdateSounds stops the
        // channel by the same tick.
        voice->Skip(UINT32_MAX, system->sampleRate);
        return Result::Ok;
    }
    // Frames to leave silent before the sound starts: a start at 1200 with the clock at 1024 gives
    // 176 of a 512-frame block, and a start beyond the block gives all 512.
    const uint32_t silent = channel->startTick > now ? uint32_t(std::min<uint64_t>(channel->startTick - now, length)) : 0;
    if (channel->isVirtual) {
        std::fill(output, output + samples, 0.0f);
        // A virtual voice is not heard but moves on by the frames it would have played, so it is
        // in the right place when it becomes real again.
        voice->Skip(length - silent, system->sampleRate);
        return Result::Ok;
    }
    voice->Render(output, length, silent, system->sampleRate, system->listener);
    return Result::Ok;
}

void System::RankVoices()
{
    // The most important voices (lowest priority number, then loudest) take the real channels.
    Channel* ranked[4096];
    size_t count = 0;
    for (Channel* channel : channels)
        if (channel->playing && channel->voice != nullptr && count < std::size(ranked))
            ranked[count++] = channel;
    const size_t real = size_t(std::max(softwareChannels, 0));
    // When all fit on the real channels their order does not matter, so the sort is left out.
    if (count > real) {
        // A stable sort keeps equals in channel order, so they do not trade places from one
        // ranking to the next.
        std::stable_sort(ranked, ranked + count, [](const Channel* a, const Channel* b) {
            if (a->settings->priority != b->settings->priority)
                return a->settings->priority < b->settings->priority;
            return a->voice->Audibility() * a->fader->volume > b->voice->Audibility() * b->fader->volume;
        });
    }
    for (size_t at = 0; at < count; ++at) {
        // With 32 real channels and 40 voices, places 0 to 31 are real and the last 8 virtual.
        const bool isVirtual = at >= real;
        if (ranked[at]->isVirtual != isVirtual) {
            ranked[at]->isVirtual = isVirtual;
            // Only noted here; UpdateSounds clears it and tells the channel's callback.
            ranked[at]->virtualChanged = true;
        }
    }
}

void System::UpdateSounds()
{
    Channel* ended[4096];
    Channel* changed[4096];
    size_t endedCount = 0, changedCount = 0;
    {
        // Channels are only gathered under the lock. A callback may call PlaySound, which takes
        // this same mutex, and a std::mutex must not be locked twice by one thread.
        Lock lock(graphLock);
        for (Channel* channel : channels) {
            if (!channel->playing || channel->voice == nullptr)
                continue;
            const bool over = channel->voice->Ended() ||
                              (channel->endTick != 0 && clock.load(std::memory_order_relaxed) >= channel->endTick);
            // A channel that finds the list full keeps its state and is met again at the next
            // update.
            if (over && endedCount < std::size(ended))
                ended[endedCount++] = channel;
            else if (channel->virtualChanged && changedCount < std::size(changed)) {
                channel->virtualChanged = false;
                changed[changedCount++] = channel;
            }
        }
    }
    for (size_t at = 0; at < endedCount; ++at)
        ended[at]->Stop();
    // Playing is tested again because an earlier Stop or callback may have ended this channel
    // since it was gathered.
    for (size_t at = 0; at < changedCount; ++at)
        if (changed[at]->playing && changed[at]->callback != nullptr)
            changed[at]->callback(changed[at], ChannelCallbackKind::VirtualVoice, nullptr, nullptr);
    // Comes last, so that it passes over the channels stopped above.
    for (Channel* channel : channels)
        if (channel->playing && channel->voice != nullptr)
            channel->RefreshAttenuation();
}

}  // namespace AudioEngine
