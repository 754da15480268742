/*
 * Gives an audio clip its playable sound, whichever way its samples arrive: from a resource file,
 * a download, a movie decoder's queue or a script handler. GetSound is the centre: it picks the
 * way from the stream record, fills the clip's sound handle when needed and hands out a reference,
 * and loading, reloading and channel creation go through it. The sound manager keeps the sound
 * entries, while the clip holds a handle and gives it up before asking the manager to unload. The
 * layer calls back through static functions, which find the clip from the sound's user data and
 * may run off the main thread. The AudioFile functions at the end let the layer read a download
 * like a file, with a cursor for each open.
 */
#include "modules/audio/audio_clip.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "core/text/path_utilities.h"
#include "core/threads/thread_identity.h"
#include "modules/audio/audio_error_string.h"
#include "modules/audio/audio_manager.h"
#include "modules/audio/audio_script_classes.h"
#include "modules/audio/script_sample_buffers.h"
#include "modules/audio/video/movie_decoder.h"
#include "objects/native_class_registration.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_api.h"
#include "scripting/script_invocation.h"
#include "scripting/script_thread.h"
#include "serialize/class_transfer_table.h"
#include "serialize/class_transfer_routines.h"

using namespace AudioEngine;

namespace {

// One lock for every clip's byte queue: the movie decoder feeds them on the main thread and the
// layer drains them on its stream thread.
std::mutex queueLock;

bool AudioDisabled()
{
    const AudioManager* manager = AudioManager::Get();
    return manager == nullptr || manager->GetSystem() == nullptr;
}

// The eight extensions the clips know, and their codes.
struct ExtensionType {
    // Lower case and without a dot: TypeFromExtension lowers its input but compares with this text
    // as it stands.
    const char* extension;
    int32_t type;
};
constexpr ExtensionType ExtensionTypes[] = {
    {"ogg", AudioType::OggVorbis},      {"mid", AudioType::Midi}, {"midi", AudioType::Midi},
    {"wav", AudioType::Wave},           {"mod", AudioType::Module}, {"it", AudioType::ImpulseTracker},
    {"s3m", AudioType::ScreamTracker}, {"xm", AudioType::Extended},
};

// The layer's file type for a clip's type code.
int32_t LayerTypeOf(int32_t type)
{
    // MIDI and the four tracker types have no case here, so the layer is told Unknown for them.
    switch (type) {
    case AudioType::Wave: return SoundType::Wav;
    case AudioType::OggVorbis: return SoundType::OggVorbis;
    case AudioType::RawSamples: return SoundType::Raw;
    default: return SoundType::Unknown;
    }
}

void ReportClip(const AudioClip& clip, uint32_t mode, const CoreString& message)
{
    ReportAt(message.c_str(), mode, clip.GetInstanceId());
}

}  // namespace

// ---- Registration ----------------------------------------------------------------------------

void AudioClipBase::RegisterClass() { RegisterNativeClass<AudioClipBase, NamedObject>("AudioClipBase"); }

void AudioClip::RegisterClass() { RegisterNativeClass<AudioClip, AudioClipBase>("AudioClip"); }

void AudioClip::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<AudioClip>::routines);
}

AudioClipBase::AudioClipBase(MemoryLabel label, CreateMode mode) : NamedObject(label, mode) {}

AudioClipBase::~AudioClipBase() = default;

AudioClip::AudioClip(MemoryLabel label, CreateMode mode) : AudioClipBase(label, mode) { pendingClipNode.owner = this; }

// The sound handle is given up before the stream source is deleted, because a download's sound
// reads its bytes from that source. The source belongs to the clip; the movie decoder is only
// borrowed and is left alone. A pendingSound still set here was never handed to the sound manager,
// so the clip deletes it.
AudioClip::~AudioClip()
{
    pendingClipNode.Unlink();
    if (pendingSound != nullptr)
        SoundEntry::Delete(pendingSound);
    SoundHandle::Reset(sound);
    if (streamRecord != nullptr) {
        delete streamRecord->streamSource;
        delete streamRecord;
    }
}

// Creating the record changes how the clip behaves: GetSound then chooses by the record's fields,
// and the getters ask the live sound instead of the kept description. Code that only wants to look
// should test streamRecord for null.
AudioClipStreamRecord& AudioClip::EnsureStreamRecord()
{
    if (streamRecord == nullptr)
        streamRecord = new AudioClipStreamRecord();
    return *streamRecord;
}

SoundResource AudioClip::Resource() const
{
    SoundResource location;
    location.path = resource.path;
    location.offset = resource.offset;
    location.size = resource.size;
    return location;
}

void AudioClip::CheckConsistency()
{
    loadType = std::clamp(loadType, 0, 2);
    channels = std::max(channels, 0);
    frequency = std::max(frequency, 0);
    // Written as a negated comparison so that a NaN length also becomes 0; a plain length < 0
    // would let it through.
    if (!(length >= 0.0f))
        length = 0.0f;
}

// ---- Sound -----------------------------------------------------------------------------------

uint32_t AudioClip::ComputeSoundMode() const
{
    // The layer mode is built from the kept settings only, so equal settings give equal modes.
    // LoadSound and OnLoaded also derive the sharing flags from it.
    uint32_t mode = Mode::ThreeD | Mode::LoopNormal;
    mode |= compressionFormat == 4 || compressionFormat == 5 || compressionFormat == 8 ? Mode::Hardware : Mode::Software;
    // An accurate length wins over loading in the background: with both set the error is reported
    // and NonBlocking is left out, so the sound opens blocking.
    if (accurateLength != 0) {
        mode |= Mode::AccurateTime;
        if (loadInBackground != 0)
            ReportClip(*this, ReportMode::Error,
                       FormatString("The clip '%s' keeps an accurate length and cannot load in the background.",
                                    GetName()));
    } else if (loadInBackground != 0) {
        mode |= Mode::NonBlocking;
    }
    // The load type is 0 for a decoded sample, 1 for a compressed sample and 2 for a stream. Two
    // cases are moved: a 6-channel clip with a nonzero compression format and type 1 becomes a
    // stream, and a stereo clip of type 2 shorter than ShortClipSeconds becomes a compressed
    // sample. The stored loadType is not changed.
    int32_t effective = loadType;
    if (channels > 2 && compressionFormat != 0 && loadType == 1)
        effective = 2;
    else if (channels <= 2 && loadType == 2 && length < ShortClipSeconds)
        effective = 1;
    mode |= effective == 0 ? Mode::CreateSample : effective == 1 ? Mode::CreateCompressedSample : Mode::CreateStream;
    return mode;
}

// A stream has one read position, so its sound can drive one channel at a time. A clip of type 1
// with an accurate length gets the same flag.
uint32_t AudioClip::HandleFlags(uint32_t mode) const
{
    const bool oneChannel = (mode & Mode::CreateStream) != 0 || (accurateLength != 0 && loadType == 1);
    return oneChannel ? SoundSharing::OneChannel : 0;
}

// Without audio or without a resource path this leaves the current handle as it is. The new sound
// is first taken in a local handle and then assigned, so the old reference is held until the
// manager has answered.
void AudioClip::LoadSound()
{
    if (AudioDisabled() || resource.path.empty())
        return;
    SoundManager* manager = SoundManager::GetFromAudioManager();
    if (manager == nullptr)
        return;
    const uint32_t mode = ComputeSoundMode();
    SoundHandle made;
    manager->GetOrCreate(made, Resource(), subSoundIndex, mode, HandleFlags(mode), this, false);
    SoundHandle::Assign(sound, made);
}

// Needs an existing stream record; GetSound calls it only after testing for one. A stream source
// is preferred, otherwise the sound is fed by the movie queue.
void AudioClip::CreateResourceSound()
{
    // A download read through the AudioFile callbacks, or the raw samples a movie decoder
    // queues; the sound manager adopts what the audio manager makes.
    SoundManager* manager = SoundManager::GetFromAudioManager();
    AudioManager* audio = AudioManager::Get();
    if (manager == nullptr || audio == nullptr)
        return;
    SoundEntry* entry =
        streamRecord->streamSource != nullptr
            ? audio->CreateResourceSound(streamRecord->streamSource, LayerTypeOf(streamRecord->audioType),
                                         streamRecord->sampleFormat, frequency, channels,
                                         streamRecord->streamMode != 0, streamRecord->streamCompressed != 0, this)
            : audio->CreateDecoderStreamSound(this, frequency, channels);
    // On failure the handle stays empty, which makes the next GetSound try again.
    if (entry == nullptr)
        return;
    SoundHandle adopted;
    manager->Adopt(adopted, entry, 0, this);
    SoundHandle::Assign(sound, adopted);
}

// Main thread only. The branches are tried in order: no record means a resource file, then a fed
// download, a fed movie, a generated clip, and last the file again for a record that matches none
// of these. The out handle may come back empty, so callers must test it.
void AudioClip::GetSound(SoundHandle& out)
{
    AssertMainThread("AudioClip::GetSound");
    if (AudioDisabled()) {
        // Clears what the caller's handle held before, so that it cannot keep an older sound while
        // audio is off.
        SoundHandle::Reset(out);
        return;
    }
    if (streamRecord == nullptr) {
        // Unlike the other branches this one does not test for an empty handle: each call asks the
        // manager again with the mode worked out from the current settings.
        LoadSound();
    } else if (streamRecord->fed != 0 && streamRecord->streamSource != nullptr) {
        // A download that is not streamed has to be complete before its sound is made. Until then
        // the handle stays empty and a later call tries again.
        if (sound.IsEmpty() && (streamRecord->streamMode != 0 || streamRecord->streamSource->IsComplete()))
            CreateResourceSound();
    } else if (streamRecord->fed != 0 && streamRecord->movieDecoder != nullptr) {
        if (sound.IsEmpty())
            CreateResourceSound();
    } else if (streamRecord->generated != 0) {
        if (sound.IsEmpty()) {
            SoundManager* manager = SoundManager::GetFromAudioManager();
            SoundCreateInfo info;
            info.size = sizeof(SoundCreateInfo);
            // In bytes: channels times frames times 4 for a float sample. One second of stereo at
            // 44100 Hz gives 2 * 44100 * 4 = 352800.
            info.length = uint32_t(channels) * streamRecord->generatedLength * 4u;
            info.channels = channels;
            info.defaultFrequency = frequency;
            info.format = streamRecord->sampleFormat;
            info.pcmRead = &AudioClip::GenerateReadCallback;
            info.pcmSetPosition = &AudioClip::GenerateSetPositionCallback;
            info.suggestedSoundType = streamRecord->audioType;
            const uint32_t mode = streamRecord->generatedStreams != 0 ? GeneratedStreamMode : GeneratedSampleMode;
            if (manager != nullptr)
                AUDIO_CHECK(manager->CreateUserSound(sound, GetName(), mode, info, 0, this));
        }
    } else if (sound.IsEmpty()) {
        LoadSound();
    }
    SoundHandle::Assign(out, sound);
}

// The result is true even when audio is off or the sound could not be made; GetLoadState tells how
// the load went. A clip that is not preloaded goes on the manager's pending list, from which
// PendingStep unloads it again.
bool AudioClip::LoadAudioData()
{
    if (AudioDisabled())
        return true;
    SoundHandle made;
    GetSound(made);
    if (preloadAudioData == 0)
        if (SoundManager* manager = SoundManager::GetFromAudioManager())
            manager->AddPendingClip(*this);
    return true;
}

bool AudioClip::UnloadAudioData()
{
    SoundManager* manager = SoundManager::GetFromAudioManager();
    if (manager == nullptr)
        return true;
    // The warning is for a sound caught between the start of its load and its end; Ready and
    // Failed are both finished states. The unload goes ahead either way.
    const int32_t state = SoundHandle::GetLoadState(sound.Entry());
    if (!sound.IsEmpty() && state != SoundLoadState::Ready && state != SoundLoadState::Failed)
        ReportClip(*this, ReportMode::Warning,
                   FormatString("The clip '%s' is unloaded while its sound still loads.", GetName()));
    // The clip's own reference goes first, so that it is not the one keeping the entry in use when
    // the manager unloads.
    SoundHandle::Reset(sound);
    manager->UnloadClip(*this, Resource());
    if (preloadAudioData != 0)
        manager->AddPendingClip(*this);
    return true;
}

int32_t AudioClip::GetLoadState() const { return AudioDisabled() ? 0 : SoundHandle::GetLoadState(sound.Entry()); }

// Main thread only. Returns an empty handle when audio is off. A sound is requested first if the
// clip has none, so a clip that was never loaded can still be played.
AudioChannelHandle AudioClip::CreateChannel(bool paused, uint32_t startDelayLow, uint32_t startDelayHigh)
{
    AssertMainThread("AudioClip::CreateChannel");
    AudioChannelHandle channel;
    if (AudioDisabled())
        return channel;
    if (sound.IsEmpty()) {
        SoundHandle made;
        GetSound(made);
    }
    SoundHandle::CreateChannel(sound, channel, paused);
    // A delay of zero in both words means start at once, so none is set. SetDelay takes the high
    // word first, the reverse of this method's parameter order. While the sound still opens, the
    // wrapper keeps the delay pending.
    if (!channel.IsEmpty() && (startDelayLow != 0 || startDelayHigh != 0))
        channel->SetDelay(DelayType::ClockStart, startDelayHigh, startDelayLow);
    return channel;
}

// This can do work, not just answer: a fed clip whose creationState is not 0 is reloaded here, so
// polling it retries a sound that could not be made earlier. Generated clips are ready at once,
// and clips without a record follow their sound's load state.
bool AudioClip::IsSoundReady()
{
    if (streamRecord == nullptr)
        return !sound.IsEmpty() && SoundHandle::GetLoadState(sound.Entry()) == SoundLoadState::Ready;
    if ((streamRecord->streamSource != nullptr || streamRecord->movieDecoder != nullptr) && streamRecord->generated == 0 &&
        streamRecord->creationState != 0) {
        ReloadSound();
        return streamRecord->creationState == 0;
    }
    return true;
}

// The handle has to be emptied first, because GetSound makes a new sound for a fed or generated
// clip only when the handle is empty.
bool AudioClip::ReloadSound()
{
    SoundManager* manager = SoundManager::GetFromAudioManager();
    SoundHandle::Reset(sound);
    if (manager != nullptr && !resource.path.empty())
        manager->UnloadClip(*this, Resource());
    SoundHandle made;
    GetSound(made);
    if (streamRecord != nullptr) {
        // State 0 means the sound was made and 3 that it has to be tried again. For example, an
        // unfinished download that is not streamed gives an empty handle, the state becomes 3, and
        // the next IsSoundReady comes back here.
        streamRecord->creationState = 0;
        if (streamRecord->fed != 0 && made.IsEmpty()) {
            streamRecord->creationState = 3;
            return false;
        }
    }
    return !made.IsEmpty();
}

void AudioClip::ReleaseSound()
{
    SoundHandle::Reset(sound);
    if (SoundManager* manager = SoundManager::GetFromAudioManager())
        if (!resource.path.empty())
            manager->UnloadClip(*this, Resource());
}

void AudioClip::OnLoaded(LoadMode mode)
{
    NamedObject::OnLoaded(mode);
    if (AudioDisabled())
        return;
    // A sound already created during loading is registered instead of being loaded a second time.
    // Once registered it is the manager's, and clearing pendingSound keeps the destructor from
    // deleting it. If there is no manager the pointer stays, and the destructor frees it.
    if ((static_cast<int32_t>(mode) & static_cast<int32_t>(LoadMode::Bit2)) != 0 && pendingSound != nullptr) {
        if (SoundManager* manager = SoundManager::GetFromAudioManager()) {
            const uint32_t soundMode = ComputeSoundMode();
            SoundHandle registered;
            manager->Register(registered, *pendingSound, Resource(), HandleFlags(soundMode), subSoundIndex,
                              SoundLoadState::Opening);
            SoundHandle::Assign(sound, registered);
            pendingSound = nullptr;
        }
        return;
    }
    // Streams (type 2) are not opened in advance; their sound is made when it is first asked for.
    if (preloadAudioData != 0 && loadType != 2)
        ReloadSound();
}

// ---- Description -----------------------------------------------------------------------------

int32_t AudioClip::GetFrequency() const
{
    // Without a stream record the kept value already describes the clip. With one, the live sound
    // is asked once it exists.
    if (AudioDisabled() || streamRecord == nullptr || sound.IsEmpty())
        return frequency;
    return int32_t(SoundHandle::GetDefaultFrequency(sound.Entry()));
}

int32_t AudioClip::GetChannels() const
{
    const SoundEntry* entry = sound.Entry();
    // An entry can exist without a playable sound, in which case the kept count is the answer.
    if (AudioDisabled() || streamRecord == nullptr || entry == nullptr || entry->playable == nullptr)
        return channels;
    int32_t count = 0;
    AUDIO_CHECK(entry->playable->GetFormat(nullptr, &count, nullptr));
    return count;
}

float AudioClip::GetLength() const
{
    // The decoder is asked first, even when audio is off, since its duration does not depend on a
    // sound.
    if (streamRecord != nullptr && streamRecord->movieDecoder != nullptr)
        return streamRecord->movieDecoder->GetDuration();
    if (AudioDisabled() || streamRecord == nullptr || sound.IsEmpty())
        return length;
    // From milliseconds to seconds: 1500 becomes 1.5.
    return float(uint32_t(SoundHandle::GetLengthMs(sound.Entry()))) / 1000.0f;
}

uint32_t AudioClip::GetSampleCount() const
{
    if (streamRecord != nullptr && streamRecord->movieDecoder != nullptr) {
        const float movieLength = streamRecord->movieDecoder->GetDuration();
        // A negative duration counts as no samples. Otherwise channels are counted in: 2 seconds
        // at 44100 Hz in stereo give 176400.
        return movieLength < 0.0f ? 0u : uint32_t(float(frequency) * movieLength * float(channels));
    }
    if (AudioDisabled() || streamRecord == nullptr || sound.IsEmpty())
        return uint32_t(float(frequency) * length);
    return SoundHandle::GetLengthSamples(sound.Entry());
}

// ---- Samples ---------------------------------------------------------------------------------

bool AudioClip::GetData(float* out, uint32_t frames, uint32_t offset)
{
    const bool read = SoundHandle::GetData(sound.Entry(), out, frames, offset);
    // A successful read puts the clip on the pending list. PendingStep then unloads it unless it
    // is preloaded, so data touched once does not stay loaded.
    if (read)
        if (SoundManager* manager = SoundManager::GetFromAudioManager())
            manager->AddPendingClip(*this);
    return read;
}

bool AudioClip::SetData(const float* in, uint32_t frames, uint32_t offset)
{
    return SoundHandle::SetData(sound.Entry(), in, frames, offset);
}

// Takes the whole block or nothing. False without a report means the queue is full, and the caller
// can offer the same bytes again later.
bool AudioClip::QueueMovieAudio(const void* bytes, uint32_t size)
{
    if (streamRecord == nullptr) {
        ReportClip(*this, ReportMode::Error, FormatString("The clip '%s' is not fed by a movie.", GetName()));
        return false;
    }
    std::lock_guard<std::mutex> lock(queueLock);
    std::vector<uint8_t>& queue = streamRecord->queue;
    // The sum is made in 64 bits so that a large size cannot wrap round the limit. A block that
    // would exactly reach QueueLimit is refused too.
    if (uint64_t(queue.size()) + size >= QueueLimit)
        return false;
    const auto* first = static_cast<const uint8_t*>(bytes);
    queue.insert(queue.end(), first, first + size);
    return true;
}

// Delivers exactly size bytes or none. A short queue is left untouched, so the layer can ask again
// for the same amount without losing samples.
bool AudioClip::ReadQueued(void* destination, uint32_t size)
{
    if (streamRecord == nullptr) {
        ReportClip(*this, ReportMode::Error, FormatString("The clip '%s' is not fed by a movie.", GetName()));
        return false;
    }
    std::lock_guard<std::mutex> lock(queueLock);
    std::vector<uint8_t>& queue = streamRecord->queue;
    if (queue.size() < size)
        return false;
    std::memcpy(destination, queue.data(), size);
    // Erasing at the front moves the remaining bytes down, so each read costs time in proportion
    // to what stays queued, with the lock held.
    queue.erase(queue.begin(), queue.begin() + size);
    return true;
}

void AudioClip::ClearQueuedAudio()
{
    if (streamRecord == nullptr) {
        ReportClip(*this, ReportMode::Error, FormatString("The clip '%s' is not fed by a movie.", GetName()));
        return;
    }
    std::lock_guard<std::mutex> lock(queueLock);
    streamRecord->queue.clear();
}

uint32_t AudioClip::QueuedBytes() const
{
    if (streamRecord == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(queueLock);
    return uint32_t(streamRecord->queue.size());
}

MovieDecoder* AudioClip::GetMovieDecoder() const
{
    if (streamRecord == nullptr) {
        ReportClip(*this, ReportMode::Error, FormatString("The clip '%s' is not fed by a movie.", GetName()));
        return nullptr;
    }
    return streamRecord->movieDecoder;
}

// ---- Clips without a file --------------------------------------------------------------------

bool AudioClip::CreateGenerated(const char* clipName, uint32_t frames, int32_t channelCount, int32_t clipFrequency,
                                bool streams)
{
    if (AudioDisabled())
        return false;
    AudioClipStreamRecord& record = EnsureStreamRecord();
    Reset();
    SoundHandle::Reset(sound);
    channels = channelCount;
    frequency = clipFrequency;
    bitsPerSample = 32;
    record.generated = 1;
    record.generatedLength = frames;
    record.generatedStreams = streams ? 1 : 0;
    record.sampleFormat = SampleFormat::Float;
    SetName(clipName);
    // Must come before GetSound: the sound made there is given GenerateReadCallback, which uses
    // the handlers stored here.
    CaptureScriptCallbacks();
    SoundHandle made;
    GetSound(made);
    // True does not promise a sound. If the handle is still empty, the next GetSound tries again,
    // since the record is now marked as generated.
    return true;
}

// The type checks come before the source is stored, so when this returns false the source still
// belongs to the caller and the record keeps its earlier one. When it is accepted, the clip owns
// it. A decoder given as well takes over: SetMovieDecoder deletes the source and the sound is made
// again from the queue.
bool AudioClip::LoadStream(AudioStreamSource* source, const char* text, MovieDecoder* decoder, bool streamMode,
                           bool compressed, int32_t typeOverride)
{
    AudioClipStreamRecord& record = EnsureStreamRecord();
    if (source != nullptr) {
        CoreString extension = PathGetExtension(text != nullptr ? text : "");
        for (char& character : extension)
            character = char(std::tolower(static_cast<unsigned char>(character)));
        // A given type wins over the extension, which serves addresses that end in no known one.
        const int32_t type = typeOverride != 0 ? typeOverride : TypeFromExtension(extension.c_str());
        if (type == AudioType::Unknown) {
            ReportClip(*this, ReportMode::Error,
                       FormatString("The audio type of '%s' is not known.", text != nullptr ? text : ""));
            return false;
        }
        // The four tracker types are refused only for streaming; the same file is accepted when
        // streamMode is false.
        if (streamMode && (type == AudioType::Module || type == AudioType::Extended || type == AudioType::ScreamTracker ||
                           type == AudioType::ImpulseTracker)) {
            ReportClip(*this, ReportMode::Error, FormatString("Audio of type %d cannot be streamed.", type));
            return false;
        }
        if (type == AudioType::Midi) {
            ReportClip(*this, ReportMode::Error,
                       FormatString("The audio extension '%s' is not supported.", extension.c_str()));
            return false;
        }
        delete record.streamSource;
        record.streamSource = source;
        record.audioType = type;
        record.fed = 1;
        record.streamMode = streamMode ? 1 : 0;
        record.streamCompressed = compressed ? 1 : 0;
        {
            std::lock_guard<std::mutex> lock(queueLock);
            record.queue.reserve(QueueLimit);
        }
        ReloadSound();
    }
    SetMovieDecoder(decoder);
    if (decoder != nullptr) {
        record.fed = 1;
        ReloadSound();
    }
    return true;
}

// Makes the queue the clip's source of samples but does not create the sound. A null decoder only
// clears the pointer; the rest of the record stays.
void AudioClip::SetMovieDecoder(MovieDecoder* decoder)
{
    AudioClipStreamRecord& record = EnsureStreamRecord();
    record.movieDecoder = decoder;
    if (decoder == nullptr)
        return;
    // The clip plays the decoder's 16-bit raw samples from the queue, at its rate and channels.
    record.fed = 1;
    delete record.streamSource;
    record.streamSource = nullptr;
    // CreateResourceSound hands these two values on when it makes the decoder's sound, so they
    // must match the decoder's output.
    channels = decoder->GetAudioChannels();
    frequency = decoder->GetAudioSampleRate();
    bitsPerSample = 16;
    record.sampleFormat = SampleFormat::Pcm16;
    record.audioType = AudioType::RawSamples;
    // Marks the sound as still to be made, so IsSoundReady will reload the clip.
    record.creationState = 3;
}

// ---- Types -----------------------------------------------------------------------------------

int32_t AudioClip::TypeFromExtension(const char* extension)
{
    if (extension == nullptr)
        return AudioType::Unknown;
    CoreString lower(extension);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold. "OGG" becomes "ogg" and matches; ".ogg" matches nothing.
    for (char& character : lower)
        character = char(std::tolower(static_cast<unsigned char>(character)));
    for (const ExtensionType& known : ExtensionTypes)
        if (lower == known.extension)
            return known.type;
    return AudioType::Unknown;
}

// MIDI is in the table, so LoadStream can name it in its error, but it cannot be played and counts
// as unsupported.
bool AudioClip::IsSupportedType(const char* extension)
{
    const int32_t type = TypeFromExtension(extension);
    return type != AudioType::Unknown && type != AudioType::Midi;
}

// ---- Callbacks -------------------------------------------------------------------------------

AudioClip* AudioClip::ClipOfSound(Sound* sound)
{
    static const uint32_t entryHash = LibraryTagHash(SoundEntry::TagText);
    void* data = nullptr;
    if (sound == nullptr || sound->GetUserData(&data) != Result::Ok || data == nullptr)
        return nullptr;
    const auto* tag = static_cast<const LibraryUserDataTag*>(data);
    // Other wrappers, such as AudioChannel, have tag texts of their own. Comparing the hash
    // confirms that the owner is a SoundEntry before the cast. The result can still be null when
    // the entry has no clip.
    if (tag->hash != entryHash || tag->owner == nullptr)
        return nullptr;
    return static_cast<AudioClip*>(static_cast<SoundEntry*>(tag->owner)->clip);
}

int32_t AudioClip::StreamReadCallback(Sound* sound, void* data, uint32_t length)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return Result::FileNotFound;
    if (clip->streamRecord == nullptr) {
        ReportClip(*clip, ReportMode::Error, FormatString("The clip '%s' has no queue to read.", clip->GetName()));
        return Result::FileNotFound;
    }
    // NotReady tells the layer that the movie has not queued enough yet; the queued bytes stay for
    // the next read.
    return clip->ReadQueued(data, length) ? Result::Ok : Result::NotReady;
}

// Runs one script handler for this clip, on whichever thread the layer calls from. Prepare pushes
// the arguments and may refuse; finish runs only when the handler returned without an exception.
// The result is true only if all of that happened. The caller must have checked that streamRecord
// exists.
template <class Prepare, class Finish>
bool AudioClip::RunScriptHandler(const ScriptMethodHandle& handler, Prepare prepare, Finish finish)
{
    const AudioManager* manager = AudioManager::Get();
    ScriptSampleBuffers* buffers = manager != nullptr ? manager->ExistingScriptSampleBuffers() : nullptr;
    auto* wrapper = static_cast<ScriptObjectPtr>(GetScriptWrapper());
    if (handler.IsEmpty() || buffers == nullptr || wrapper == nullptr)
        return false;
    // The library's threads run script code only while attached to the runtime.
    const bool attach = !CurrentThreadIsMainThread();
    if (attach && ScriptThread::Attach(streamRecord->scriptDomain) == 0)
        return false;
    bool ran = false;
    {
        // One handler at a time, and never one of a generation the class cache has dropped.
        std::lock_guard<std::mutex> guard(buffers->ClipLock());
        // Handlers captured under an earlier generation are skipped, so the clip stays silent
        // until CaptureScriptCallbacks runs again.
        if (streamRecord->scriptGeneration == AudioScriptClasses::Generation()) {
            ScriptInvocation invocation;
            invocation.InitWithTarget(wrapper, handler);
            invocation.context = GetInstanceId();
            ran = prepare(invocation, *buffers);
            if (ran) {
                ScriptObjectPtr exception = nullptr;
                invocation.Invoke(&exception);
                ran = exception == nullptr;
            }
            // Still under the lock: the sample array is shared between clips, and another handler
            // could overwrite it before finish has copied it out.
            if (ran)
                finish();
        }
    }
    // After the block, so that the invocation and the lock are gone before the thread leaves the
    // runtime.
    if (attach)
        ScriptThread::Detach();
    return ran;
}

int32_t AudioClip::GenerateReadCallback(Sound* sound, void* data, uint32_t length)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return Result::FileEndOfFile;
    if (clip->streamRecord == nullptr) {
        ReportClip(*clip, ReportMode::Error, FormatString("The clip '%s' is not generated.", clip->GetName()));
        return Result::Ok;
    }
    // Silence unless the script's handler fills the samples: without one, or when it throws,
    // the layer gets no stale bytes.
    std::memset(data, 0, length);
    // Whole floats only: 4096 bytes ask the script for 1024 samples. Any odd bytes at the end stay
    // zero.
    const uint32_t count = length / uint32_t(sizeof(float));
    ScriptArrayPtr array = nullptr;
    clip->RunScriptHandler(
        clip->streamRecord->readHandler,
        [&](ScriptInvocation& invocation, ScriptSampleBuffers& buffers) {
            // Set while preparing and read again in the finish step, which is why the array is
            // captured by reference. A null array stops the call, and the zeroed buffer is played.
            array = buffers.GetClipArray(count);
            return array != nullptr && invocation.PushObject(array) >= 0;
        },
        [&] { std::memcpy(data, ScriptArray::ElementAddress(array, 0, sizeof(float)), size_t(count) * sizeof(float)); });
    // Ok even when no handler ran, so that a failing script gives silence and not a read error.
    return Result::Ok;
}

int32_t AudioClip::GenerateSetPositionCallback(Sound* sound, int32_t, uint32_t position, uint32_t)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return Result::FileCannotSeek;
    if (clip->streamRecord == nullptr) {
        ReportClip(*clip, ReportMode::Error, FormatString("The clip '%s' is not generated.", clip->GetName()));
        return Result::Ok;
    }
    clip->RunScriptHandler(
        clip->streamRecord->positionHandler,
        [&](ScriptInvocation& invocation, ScriptSampleBuffers&) {
            // The script takes a signed int, so larger positions are capped: 3000000000 arrives as
            // 2147483647, not as a negative number.
            return invocation.PushInt(int32_t(std::min<uint32_t>(position, INT32_MAX))) >= 0;
        },
        [] {});
    return Result::Ok;
}

// The old handlers are cleared first, so each early return leaves them empty and RunScriptHandler
// refuses to run. The domain is kept because the layer's threads need it to attach. The generation
// is stored with the handlers it belongs to.
void AudioClip::CaptureScriptCallbacks()
{
    AudioClipStreamRecord& record = EnsureStreamRecord();
    record.scriptDomain = nullptr;
    record.readHandler = ScriptMethodHandle{};
    record.positionHandler = ScriptMethodHandle{};
    if (!ScriptRuntimeApiInstalled())
        return;
    record.scriptDomain = ScriptApi::GetDomain();
    if (GetScriptWrapper() == nullptr)
        return;
    const AudioScriptClasses& classes = AudioScriptClasses::Get();
    record.readHandler = classes.clipReadHandler;
    record.positionHandler = classes.clipPositionHandler;
    record.scriptGeneration = AudioScriptClasses::Generation();
    // The layer's threads find the shared array already made.
    if (AudioManager* manager = AudioManager::Get())
        manager->GetScriptSampleBuffers();
}

void AudioClip::OnSoundChannelEnded(SoundHandle& slot)
{
    // A stream drives one channel at a time: its entry is done once the channel ended.
    if (slot.Entry() != nullptr && slot.Entry() != sound.Entry())
        if (SoundManager* manager = SoundManager::GetFromAudioManager())
            manager->MoveToReleased(*slot.Entry());
}

// Called for a clip on the pending list. A preloaded clip keeps its sound and just leaves the
// list; any other gives its sound up.
void AudioClip::PendingStep()
{
    if (preloadAudioData != 0)
        pendingClipNode.Unlink();
    else
        UnloadAudioData();
}

// ---- The stream source's file callbacks ------------------------------------------------------

namespace AudioFile {

// Answers NotReady until the first bytes have arrived. Then it reports the full size, even if the
// download is still running, and makes a cursor that the layer holds until Close.
int32_t Open(void* user, uint32_t* size, void** handle, void** cursorOut)
{
    auto* source = static_cast<AudioStreamSource*>(user);
    if (source == nullptr || size == nullptr || handle == nullptr || cursorOut == nullptr)
        return Result::InvalidParameter;
    source->Lock();
    if (source->AvailableSize() == 0) {
        source->Unlock();
        return Result::NotReady;
    }
    *size = source->TotalSize();
    *cursorOut = new AudioFileCursor{source, 0, source->TotalSize()};
    *handle = source;
    source->Unlock();
    return Result::Ok;
}

int32_t Close(void* handle, void* cursor)
{
    if (handle == nullptr)
        return Result::InvalidParameter;
    // Only the cursor is freed. The handle is the stream source, which belongs to the clip and can
    // be opened again.
    delete static_cast<AudioFileCursor*>(cursor);
    return Result::Ok;
}

int32_t Read(void* handle, void* buffer, uint32_t size, uint32_t* bytesRead, void* user)
{
    auto* cursor = static_cast<AudioFileCursor*>(user);
    if (handle == nullptr || cursor == nullptr)
        return Result::InvalidParameter;
    AudioStreamSource* source = cursor->source;
    // Held across the size check and the copy, so that the available size and the data belong to
    // the same moment.
    source->Lock();
    const uint32_t available = source->AvailableSize();
    // Keeps the unsigned subtraction below from wrapping.
    if (available < cursor->position) {
        source->Unlock();
        return Result::NotReady;
    }
    const uint32_t count = std::min(available - cursor->position, size);
    if (count != 0)
        std::memcpy(buffer, source->Data() + cursor->position, count);
    cursor->position += count;
    source->Unlock();
    if (bytesRead != nullptr)
        *bytesRead = count;
    // A short read still delivers its bytes. With a complete source of 1000 bytes and the cursor
    // at 900, a request for 200 copies 100, moves the cursor to 1000 and returns FileEndOfFile.
    return count < size ? Result::FileEndOfFile : Result::Ok;
}

int32_t Seek(void* handle, uint32_t position, void* user)
{
    auto* cursor = static_cast<AudioFileCursor*>(user);
    if (handle == nullptr || cursor == nullptr)
        return Result::InvalidParameter;
    AudioStreamSource* source = cursor->source;
    source->Lock();
    // A position beyond the bytes received so far is refused and the cursor stays where it was.
    // Seeking exactly to the end of the available bytes is allowed.
    if (source->AvailableSize() < position || source->TotalSize() < position) {
        source->Unlock();
        return Result::FileCannotSeek;
    }
    cursor->position = position;
    source->Unlock();
    return Result::Ok;
}

}  // namespace AudioFile
