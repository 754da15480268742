/*
 * Opens sounds through the audio library, shares them between users by reference-counted handles
 * and plays them on channels. An entry is built by Create, given its details and a list by
 * Register, polled by Update while it opens, and kept in the loaded list once ready. Handles point
 * to a small box rather than to the entry, so an entry can go away while handles to it remain.
 * When the last handle is dropped, a settled entry moves to the released list, and a later Update
 * deletes it. Channels asked for before a sound is ready wait on its entry until Update starts
 * them.
 */
#include "modules/audio/sound_handle.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#include "core/hash/crc32.h"
#include "core/log/report.h"
#include "core/startup/global_callbacks.h"
#include "core/text/format_string.h"
#include "modules/audio/audio_channel.h"
#include "modules/audio/audio_error_string.h"
#include "modules/audio/audio_labels.h"
#include "modules/audio/pcm_conversion.h"

using namespace AudioEngine;

namespace {

// Added to a type-7 clip's loop end (frequency x length): the frames its encoder put in front.
constexpr float Type7LoopEndPadding = 2112.0f;
// In PCM frames, and equal to the padding on the end, so the loop keeps the clip's own length: 2
// seconds at 44100 Hz loop from 2112 to 90312.
constexpr uint32_t Type7LoopStart = 2112;

// Null when there is no audio manager; Create answers NotInitialised in that case.
AudioEngine::System* LibrarySystem()
{
    AudioManager* manager = AudioManager::Get();
    return manager != nullptr ? manager->GetSystem() : nullptr;
}

// Entries may have no clip, and reports about them then carry context 0.
int32_t ContextOf(const SoundEntry* entry)
{
    return entry != nullptr && entry->clip != nullptr ? entry->clip->ReportContext() : 0;
}

void ReportWithText(const char* what, int32_t result, uint32_t mode, int32_t context)
{
    const CoreString message = FormatString("%s: %s", what, AudioErrorString(result));
    ReportAt(message.c_str(), mode, context);
}

// Visitors move or delete the entry they are given, so the walk depends on AudioList::ForEach
// coping with the current node leaving the list.
template <class Visit>
void ForEachEntry(AudioList& list, Visit visit)
{
    list.ForEach([&](void* owner) { visit(*static_cast<SoundEntry*>(owner)); });
}

// An entry has one manager link and so sits in one of the opening, loaded and released lists at a
// time. Callers do not unlink it first: moving it relies on PushFront taking the node out of its
// former list.
void LinkInto(AudioList& list, SoundEntry& entry)
{
    entry.managerLink.owner = &entry;
    list.PushFront(entry.managerLink);
}

}  // namespace

uint32_t LibraryTagHash(const char* text) { return Crc32OfCString(text); }

// ---- Entries -------------------------------------------------------------------------------

SoundEntry::SoundEntry()
{
    // Hashed once for the whole program. The tag is a member whose address goes to the library as
    // user data, so an entry must stay at the address where it was built.
    static const uint32_t hash = LibraryTagHash(TagText);
    tag.hash = hash;
    tag.owner = this;
    tag.text = TagText;
    // The entry keeps one reference to its own box and handles add theirs, which is why
    // CheckRelease reads a count of 1 as no handle left.
    box = CreateRefCounted<SoundHandleBox>(AudioLabels::Module, this);
}

SoundEntry::~SoundEntry() { Destroy(); }

// Entries are built with placement new in MemAlloc storage, so the destructor is called by hand
// and the memory goes back under the same label; a plain delete would not match.
void SoundEntry::Delete(SoundEntry* entry)
{
    if (entry == nullptr)
        return;
    entry->~SoundEntry();
    MemFree(entry, AudioLabels::Module);
}

// Null means there is no subsound to use, and Register and UpdateLoadState then play the sound
// itself. A failed lookup of the index is an ordinary answer here and is not passed to
// AUDIO_CHECK.
AudioEngine::Sound* SoundEntry::GetSubSound(AudioEngine::Sound* sound, int32_t index)
{
    if (sound == nullptr)
        return nullptr;
    int32_t count = 0;
    if (AUDIO_CHECK(sound->GetNumSubSounds(&count)) != Result::Ok || count < 1)
        return nullptr;
    AudioEngine::Sound* sub = nullptr;
    return sound->GetSubSound(index, &sub) == Result::Ok ? sub : nullptr;
}

// The ring is circular and an entry on its own points at itself, so the neighbours need no null
// checks.
void SoundEntry::LeaveCloneRing()
{
    clonePrevious->cloneNext = cloneNext;
    cloneNext->clonePrevious = clonePrevious;
    // Pointing back at itself makes a second call harmless: ForceRelease leaves the ring, and
    // Destroy does so again later.
    clonePrevious = cloneNext = this;
}

// Inserts this entry right after the other one: with A and B in a ring, C joining A gives A, C, B.
// An entry already in a ring is left there, since relinking it would break its old neighbours'
// pointers.
void SoundEntry::JoinCloneRing(SoundEntry& other)
{
    if (&other == this || cloneNext != this)
        return;
    cloneNext = other.cloneNext;
    clonePrevious = &other;
    // The old successor is reached through other.cloneNext, so it must be updated before that
    // pointer is overwritten.
    other.cloneNext->clonePrevious = this;
    other.cloneNext = this;
}

void SoundEntry::ApplyLoopPointsForType7()
{
    // While a non-blocking open is under way there is no playable yet, so the container takes the
    // loop points.
    AudioEngine::Sound* target = container != nullptr ? container : playable;
    if (target == nullptr || clip == nullptr)
        return;
    // Stored frequencies and lengths are outside data: the frame count is kept within 32 bits.
    const double frames = double(clip->SoundFrequency()) * double(clip->SoundLengthSeconds()) + Type7LoopEndPadding;
    // Converting a double outside the 32-bit range to an integer is undefined, so the clamp comes
    // before the cast. NaN and infinity both become 0, not the maximum. 10 seconds at 48000 Hz
    // give 482112.
    const auto end = uint32_t(std::clamp(std::isfinite(frames) ? frames : 0.0, 0.0, double(UINT32_MAX)));
    AUDIO_CHECK(target->SetLoopPoints(Type7LoopStart, TimeUnit::Pcm, end, TimeUnit::Pcm));
}

// Runs after a handle has let go. It retires the entry when the entry's own reference is the last
// one, and without a sound manager it does nothing.
void SoundEntry::CheckRelease()
{
    if (box == nullptr || box->RefCount() != 1)
        return;
    // An entry whose open has not settled stays in its list, where Update goes on polling it.
    if (loadState != SoundLoadState::Ready && loadState != SoundLoadState::Failed)
        return;
    if (SoundManager* manager = SoundManager::GetFromAudioManager())
        manager->MoveToReleased(*this);
}

// Takes the sound away from handles that still exist: they keep the box, but the box no longer
// names an entry. The entry itself is not freed here; Update deletes it once its open has settled.
void SoundEntry::ForceRelease()
{
    // This extra reference holds the count at 2 or more while the channels stop, so a handle
    // dropped on the way cannot make CheckRelease retire the entry halfway through. It also keeps
    // the box alive after the entry gives up its own reference.
    SoundHandle keep;
    SoundHandle::FromEntry(keep, this);
    channels.ForEach([](void* owner) { static_cast<AudioChannel*>(owner)->Stop(); });
    if (box != nullptr) {
        // Must come before Release, because other handles may share the box and would otherwise go
        // on reaching this entry.
        box->entry = nullptr;
        box->Release();
        box = nullptr;
    }
    LeaveCloneRing();
    if (SoundManager* manager = SoundManager::GetFromAudioManager())
        manager->MoveToReleased(*this);
    // The kept reference's box no longer names the entry: releasing it checks nothing more.
}

// Undoes everything that ties the entry to channels, handles, clones, the library and the
// manager's lists. It is run by the destructor, and is written to cope with an entry whose box
// ForceRelease has already taken.
void SoundEntry::Destroy()
{
    channels.ForEach([](void* owner) {
        auto* wrapper = static_cast<AudioChannel*>(owner);
        // A wrapper that has stopped, or never got a library channel, has nothing to stop and is
        // deleted directly.
        if (wrapper->stopped != 0 || wrapper->channel == nullptr)
            AudioChannel::Delete(wrapper);
        else
            wrapper->Stop();
    });
    if (box != nullptr) {
        box->entry = nullptr;
        box->Release();
        box = nullptr;
    }
    LeaveCloneRing();
    // With a container present, the playable is a subsound obtained from it, so just the container
    // is released. The playable is released by itself when it is the top-level sound, which is why
    // the code that promotes a container to playable also clears the container field.
    if (container != nullptr)
        AUDIO_CHECK(container->Release());
    else if (playable != nullptr)
        AUDIO_CHECK(playable->Release());
    container = playable = nullptr;
    // The links live inside the entry, so they must leave the lists before its memory is freed.
    managerLink.Unlink();
    channels.Clear();
    pendingChannels.Clear();
    resource.path.clear();
    resource.path.shrink_to_fit();
}

// ---- Handles -------------------------------------------------------------------------------

int32_t SoundHandle::Create(SoundEntry** out, const char* name, uint32_t mode, SoundClient* clip, uint32_t length,
                            uint32_t fileOffset, const SoundCreateInfo* info)
{
    // On success the new entry holds the sound as its container, has no playable and is in no
    // list; Register must follow to complete it. On failure the out pointer is null and the entry
    // has been deleted again.
    AssertMainThread("SoundHandle::Create");
    if (out == nullptr)
        return Result::InvalidParameter;
    *out = nullptr;
    AudioEngine::System* system = LibrarySystem();
    if (system == nullptr)
        return Result::NotInitialised;
    SoundCreateInfo defaults;
    defaults.size = sizeof(SoundCreateInfo);
    defaults.length = length;
    defaults.fileOffset = fileOffset;
    // A blocking open suggests WAV first. If the library answers with a format mismatch, the call
    // below is repeated with the type left for the library to find. A caller's own info block is
    // used as given, without that second try.
    if ((mode & Mode::NonBlocking) == 0)
        defaults.suggestedSoundType = SoundType::Wav;
    // A copy, because the user data and perhaps the suggested type are changed below while the
    // caller's block is const.
    SoundCreateInfo block = info != nullptr ? *info : defaults;

    void* storage = MemAlloc(sizeof(SoundEntry), 16, AudioLabels::Module, 0);
    if (storage == nullptr)
        return Result::OutOfMemory;
    auto* entry = new (storage) SoundEntry();
    // Provisional: Register overwrites the state when it completes the entry.
    entry->loadState = (mode & Mode::NonBlocking) != 0 ? SoundLoadState::Opening : SoundLoadState::OpeningSubSound;
    entry->mode = mode;
    entry->clip = clip;
    block.userData = &entry->tag;

    AudioEngine::Sound* sound = nullptr;
    int32_t result = system->CreateSound(name, mode, &block, &sound);
    if (result == Result::FormatMismatch && info == nullptr) {
        block.suggestedSoundType = SoundType::Unknown;
        result = system->CreateSound(name, mode, &block, &sound);
    }
    if (result != Result::Ok) {
        // With OpenMemory the name points at sound data rather than at text, so it must not be
        // printed as a string.
        const CoreString message = FormatString("The sound '%s' could not be created: %s",
                                                (mode & Mode::OpenMemory) != 0 || name == nullptr ? "(memory)" : name,
                                                AudioErrorString(result));
        ReportAt(message.c_str(), ReportMode::Error, clip != nullptr ? clip->ReportContext() : 0);
        // The container is still null at this point, so the destructor has no library sound to
        // release.
        SoundEntry::Delete(entry);
        return result;
    }
    entry->container = sound;
    entry->playable = nullptr;
    *out = entry;
    return Result::Ok;
}

// Empties the slot before anything else can run, so a nested call sees no stale box. The entry is
// read from the box first, since the box may be gone once the reference is dropped.
void SoundHandle::Release(SoundHandle& slot)
{
    SoundHandleBox* box = slot.box;
    if (box == nullptr)
        return;
    SoundEntry* entry = box->entry;
    slot.box = nullptr;
    box->Release();
    if (entry != nullptr)
        entry->CheckRelease();
}

// The new reference is taken before the old one is dropped, and the former entry is checked last,
// when the destination already names its new box. Two handles on the same box need no work, as the
// count would not change.
void SoundHandle::Assign(SoundHandle& destination, const SoundHandle& source)
{
    if (destination.box == source.box)
        return;
    SoundEntry* formerEntry = destination.Entry();
    if (source.box != nullptr)
        source.box->Retain();
    SoundHandleBox* former = destination.box;
    destination.box = source.box;
    if (former != nullptr)
        former->Release();
    if (formerEntry != nullptr)
        formerEntry->CheckRelease();
}

void SoundHandle::Reset(SoundHandle& slot)
{
    const SoundHandle empty;
    Assign(slot, empty);
    Release(slot);
}

// A null entry, or one that lost its box in ForceRelease, gives an empty handle. Whatever the out
// handle held before is released through Assign, including its CheckRelease.
void SoundHandle::FromEntry(SoundHandle& out, SoundEntry* entry)
{
    SoundHandle fresh;
    if (entry != nullptr && entry->box != nullptr) {
        entry->box->Retain();
        fresh.box = entry->box;
    }
    Assign(out, fresh);
}

// Advances an open by at most one step a call. Opening polls the container and then looks for the
// subsound; OpeningSubSound polls that subsound. A sound with subsounds therefore needs at least
// two calls to become Ready, and one without can be Ready after the first. Entries in other states
// are left alone.
void SoundHandle::UpdateLoadState(SoundEntry& entry)
{
    int32_t state = OpenState::Loading;
    // An open that ended in error answers its code: one error names the clip's sound.
    const auto failed = [&entry](int32_t answer) {
        const CoreString message = FormatString("The sound '%s' could not be opened: %s", entry.resource.path.c_str(),
                                                AudioErrorString(answer));
        ReportAt(message.c_str(), ReportMode::Error, ContextOf(&entry));
        entry.loadState = SoundLoadState::Failed;
    };
    if (entry.loadState == SoundLoadState::Opening) {
        if (entry.container == nullptr)
            return;
        const int32_t answer = entry.container->GetOpenState(&state, nullptr, nullptr, nullptr);
        // The error state is tested before the answer: for a failed open the answer is the reason,
        // and it is reported once with the clip's path rather than through AUDIO_CHECK. If the
        // query itself fails, the state stays unchanged and the next update asks again.
        if (state == OpenState::Error) {
            failed(answer);
        } else if (AUDIO_CHECK(answer) != Result::Ok) {
            return;
        } else if (state == OpenState::Ready) {
            entry.playable = SoundEntry::GetSubSound(entry.container, entry.subSoundIndex);
            if (entry.playable != nullptr) {
                entry.loadState = SoundLoadState::OpeningSubSound;
            } else {
                // The sound changes fields instead of being held in both, so that Destroy releases
                // it once.
                entry.playable = entry.container;
                entry.container = nullptr;
                entry.loadState = SoundLoadState::Ready;
            }
        }
    } else if (entry.loadState == SoundLoadState::OpeningSubSound) {
        if (entry.playable == nullptr)
            return;
        const int32_t answer = entry.playable->GetOpenState(&state, nullptr, nullptr, nullptr);
        if (state == OpenState::Error) {
            failed(answer);
        } else if (AUDIO_CHECK(answer) != Result::Ok) {
            return;
        } else if (state == OpenState::Ready) {
            // The tag given at creation went to the container; the subsound is a separate library
            // object and needs it set as well.
            AUDIO_CHECK(entry.playable->SetUserData(&entry.tag));
            entry.loadState = SoundLoadState::Ready;
        }
    }
}

int32_t SoundHandle::GetLoadState(const SoundEntry* entry) { return entry != nullptr ? entry->loadState : 0; }

// Answers 0 for no entry, a sound not yet ready and a failed query alike, so 0 does not prove that
// the sound is empty.
uint32_t SoundHandle::GetLengthSamples(const SoundEntry* entry)
{
    AssertMainThread("SoundHandle::GetLengthSamples");
    uint32_t length = 0;
    if (entry == nullptr || entry->loadState != SoundLoadState::Ready || entry->playable == nullptr ||
        AUDIO_CHECK(entry->playable->GetLength(&length, TimeUnit::Pcm)) != Result::Ok)
        return 0;
    return length;
}

float SoundHandle::GetLengthMs(const SoundEntry* entry)
{
    AssertMainThread("SoundHandle::GetLengthMs");
    uint32_t length = 0;
    if (entry == nullptr || entry->loadState != SoundLoadState::Ready || entry->playable == nullptr ||
        AUDIO_CHECK(entry->playable->GetLength(&length, TimeUnit::Ms)) != Result::Ok)
        return 0.0f;
    // A float holds whole milliseconds exactly up to 16777216, about 4.6 hours; longer sounds are
    // rounded.
    return float(length);
}

float SoundHandle::GetDefaultFrequency(const SoundEntry* entry)
{
    AssertMainThread("SoundHandle::GetDefaultFrequency");
    float frequency = 0.0f;
    if (entry == nullptr || entry->loadState != SoundLoadState::Ready || entry->playable == nullptr ||
        AUDIO_CHECK(entry->playable->GetDefaults(&frequency, nullptr)) != Result::Ok)
        return 0.0f;
    return frequency;
}

bool SoundHandle::IsStreamWithSize(const SoundHandle& slot)
{
    const SoundEntry* entry = slot.Entry();
    return entry != nullptr && (entry->mode & Mode::CreateStream) != 0 && entry->resource.size != 0;
}

void SoundHandle::NotifyClipChannelEnded(const SoundHandle& slot)
{
    SoundEntry* entry = slot.Entry();
    if (entry == nullptr || entry->clip == nullptr)
        return;
    // The clip gets a handle of its own, so what it does with that reference leaves the caller's
    // slot as it was.
    SoundHandle reference(slot);
    entry->clip->OnSoundChannelEnded(reference);
}

// ---- Sample data ---------------------------------------------------------------------------

namespace {

// The checks GetData and SetData share; the layer sound, its format and the frames to move
// (clamped with a warning), or null.
AudioEngine::Sound* SampleAccess(const SoundEntry* entry, const char* operation, uint32_t* frames, uint32_t offset,
                                 int32_t* format, int32_t* channels, bool writing)
{
    // Null covers both refusals and a request that ends up with no frames. A request for zero
    // frames thus fails without a report, while one starting at or past the end fails after a
    // warning.
    if (entry == nullptr || entry->playable == nullptr)
        return nullptr;
    const int32_t context = ContextOf(entry);
    if ((entry->mode & Mode::CreateStream) != 0) {
        ReportAt(FormatString("%s: the samples of a streamed clip cannot be reached.", operation).c_str(),
                 ReportMode::Error, context);
        return nullptr;
    }
    // GetOrCreate hands a shareable entry to each matching request, so a write for one clip would
    // be heard in the others.
    if (writing && (entry->sharing & SoundSharing::Shareable) != 0) {
        ReportAt(FormatString("%s: the samples of a shared clip cannot be written.", operation).c_str(),
                 ReportMode::Error, context);
        return nullptr;
    }
    int32_t bits = 0;
    if (AUDIO_CHECK(entry->playable->GetFormat(format, channels, &bits)) != Result::Ok)
        return nullptr;
    if (*format != SampleFormat::Pcm8 && *format != SampleFormat::Pcm16 && *format != SampleFormat::Pcm24 &&
        *format != SampleFormat::Float) {
        ReportAt(FormatString("%s: the clip's sample format %d is not supported.", operation, *format).c_str(),
                 ReportMode::Error, context);
        return nullptr;
    }
    uint32_t length = 0;
    if (AUDIO_CHECK(entry->playable->GetLength(&length, TimeUnit::Pcm)) != Result::Ok)
        return nullptr;
    // The frames after the offset, counted in 64 bits so that no sum wraps.
    const uint64_t available = offset < length ? uint64_t(length) - offset : 0;
    // With a length of 1000 frames, an offset of 900 and 300 frames asked for, 100 are available:
    // the warning names 200 and the request shrinks to 100.
    if (*frames > available) {
        ReportAt(FormatString("%s: %u frames were asked for beyond the clip's length; %llu are used.", operation,
                              uint32_t(*frames - available), static_cast<unsigned long long>(available))
                     .c_str(),
                 ReportMode::Warning, context);
        *frames = uint32_t(available);
    }
    return *frames != 0 ? entry->playable : nullptr;
}

// The byte range of frames from offset, or false when it does not fit the layer's 32 bits.
bool ByteRange(uint32_t offset, uint32_t frames, int32_t format, int32_t channels, uint32_t* start, uint32_t* bytes)
{
    // The products are made in 64 bits so they can be compared with the limit before narrowing.
    // For 4-byte frames, offset 1000 and 500 frames give start 4000 and 2000 bytes, and the
    // highest offset that fits is 1073741823.
    const uint64_t frameBytes = uint64_t(channels) * uint64_t(BytesOfSampleFormat(format));
    const uint64_t first = uint64_t(offset) * frameBytes;
    const uint64_t count = uint64_t(frames) * frameBytes;
    if (first > UINT32_MAX || count > UINT32_MAX)
        return false;
    *start = uint32_t(first);
    *bytes = uint32_t(count);
    return true;
}

}  // namespace

namespace {

// The samples of a GetData or SetData request, locked.
struct LockedSamples {
    // The library may return the locked range in two pieces; the second pointer is null when one
    // piece is enough. There is no destructor to unlock, so after a successful Lock each path out
    // must call Unlock once.
    AudioEngine::Sound* sound = nullptr;
    int32_t format = 0;
    uint32_t bytes = 0;  // requested
    void* first = nullptr;
    void* second = nullptr;
    uint32_t firstLength = 0;
    uint32_t secondLength = 0;

    // The frame count is a local copy that SampleAccess may shrink, so the requested bytes
    // describe the shortened range and the caller learns of it through the warning alone. When
    // this returns false nothing is locked and Unlock must not be called.
    bool Lock(const SoundEntry* entry, const char* operation, uint32_t frames, uint32_t offset, bool writing)
    {
        int32_t channels = 0;
        sound = SampleAccess(entry, operation, &frames, offset, &format, &channels, writing);
        uint32_t start = 0;
        return sound != nullptr && ByteRange(offset, frames, format, channels, &start, &bytes) &&
               AUDIO_CHECK(sound->Lock(start, bytes, &first, &second, &firstLength, &secondLength)) == Result::Ok;
    }
    // Counts single channel values, not frames: 2000 bytes of 2-byte samples are 1000 samples, or
    // 500 stereo frames.
    uint32_t FirstSamples() const { return firstLength / uint32_t(BytesOfSampleFormat(format)); }
    uint32_t SecondSamples() const { return secondLength / uint32_t(BytesOfSampleFormat(format)); }
    void Unlock() { AUDIO_CHECK(sound->Unlock(first, second, firstLength, secondLength)); }
};

}  // namespace

// The buffer must hold frames times channels floats. If the request is shortened to the clip's
// length, the result is still true and the rest of the buffer is left untouched.
bool SoundHandle::GetData(const SoundEntry* entry, float* out, uint32_t frames, uint32_t offsetFrames)
{
    AssertMainThread("SoundHandle::GetData");
    LockedSamples locked;
    if (out == nullptr || !locked.Lock(entry, "GetData", frames, offsetFrames, false))
        return false;
    const uint64_t total = uint64_t(locked.firstLength) + uint64_t(locked.secondLength);
    bool converted = false;
    if (locked.second != nullptr && total > locked.bytes) {
        // Reading on would write past what the caller's buffer was asked to hold.
        ReportAt(FormatString("GetData: the locked samples exceed the request by %llu bytes; nothing was read.",
                              static_cast<unsigned long long>(total - locked.bytes))
                     .c_str(),
                 ReportMode::Warning, ContextOf(entry));
    } else {
        ConvertPcmToFloat(locked.first, out, locked.FirstSamples(), locked.format);
        // The second piece continues the first, so its output starts right after the samples
        // already converted.
        if (locked.second != nullptr)
            ConvertPcmToFloat(locked.second, out + locked.FirstSamples(), locked.SecondSamples(), locked.format);
        converted = true;
    }
    // Reached whether or not the samples were converted, so the lock does not outlive the call.
    locked.Unlock();
    return converted;
}

// Takes frames times channels floats and refuses streamed and shareable sounds through
// SampleAccess. Both locked pieces are measured before the first write, so a refused request
// changes no samples.
bool SoundHandle::SetData(const SoundEntry* entry, const float* in, uint32_t frames, uint32_t offsetFrames)
{
    AssertMainThread("SoundHandle::SetData");
    LockedSamples locked;
    if (in == nullptr || !locked.Lock(entry, "SetData", frames, offsetFrames, true))
        return false;
    if (uint64_t(locked.firstLength) + uint64_t(locked.secondLength) > locked.bytes) {
        // Writing on would read past the caller's samples.
        ReportAt("SetData: the locked samples exceed the request; nothing was written.", ReportMode::Warning,
                 ContextOf(entry));
        locked.Unlock();
        return false;
    }
    ConvertFloatToPcm(in, locked.first, locked.FirstSamples(), locked.format);
    if (locked.second != nullptr)
        ConvertFloatToPcm(in + locked.FirstSamples(), locked.second, locked.SecondSamples(), locked.format);
    locked.Unlock();
    return true;
}

// ---- Channels ------------------------------------------------------------------------------

void SoundHandle::CreateChannel(SoundHandle& slot, AudioChannelHandle& out, bool paused)
{
    SoundEntry* entry = slot.Entry();
    if (entry == nullptr || entry->loadState == SoundLoadState::Failed) {
        out.Reset();
        return;
    }
    // The slot goes along as the requester, so it may name a different entry, a clone, when this
    // returns.
    CreateChannel(entry, out, slot, paused);
}

// Leaves the out handle empty unless a wrapper was made and linked to an entry. The wrapper either
// plays at once or waits in the entry's pending list. For a one-channel sound that is already in
// use, the requester is moved to a new entry.
void SoundHandle::CreateChannel(SoundEntry* entry, AudioChannelHandle& out, SoundHandle& requester, bool paused)
{
    AssertMainThread("SoundHandle::CreateChannel");
    out.Reset();
    SoundManager* manager = SoundManager::GetFromAudioManager();
    if (entry == nullptr || entry->loadState == SoundLoadState::Failed || manager == nullptr)
        return;
    // A released entry is waiting for deletion by Update, so no new channel may be tied to it.
    if (entry->released != 0) {
        ReportAt("A channel was asked for a sound that has been released.", ReportMode::Error, ContextOf(entry));
        return;
    }
    if ((entry->sharing & SoundSharing::OneChannel) != 0 && !entry->channels.IsEmpty()) {
        // The sound drives one channel at a time: a second channel gets an entry of its own.
        SoundHandle clone;
        // The final argument forces a new entry; without it the search could hand back the very
        // entry that is busy.
        manager->GetOrCreate(clone, entry->resource, entry->subSoundIndex, entry->mode, entry->sharing, entry->clip,
                             true);
        SoundEntry* made = clone.Entry();
        if (made == nullptr)
            return;
        made->JoinCloneRing(*entry);
        if (made->loadState == SoundLoadState::Failed) {
            // Nothing will play from a failed clone, so it goes to the released list for Update to
            // delete.
            manager->MoveToReleased(*made);
            return;
        }
        // From here the caller's slot keeps the clone alive, and the original loses this reference
        // and is checked for release.
        Assign(requester, clone);
        if (made->loadState == SoundLoadState::Ready) {
            // Recurses one level at most: the clone is new and has no channels, so the one-channel
            // branch is not taken again.
            CreateChannel(made, out, requester, paused);
            return;
        }
        // The clone is still opening. Its wrapper joins the pending list, from which Update starts
        // it, and the channel list, through which it is stopped or deleted with the entry.
        AudioChannel* wrapper = AudioChannel::Make(requester, paused);
        if (wrapper == nullptr)
            return;
        wrapper->pendingLink.owner = wrapper;
        made->pendingChannels.PushFront(wrapper->pendingLink);
        wrapper->entryLink.owner = wrapper;
        made->channels.PushFront(wrapper->entryLink);
        out = AudioChannelHandle(wrapper->box);
        return;
    }

    AudioChannel* wrapper = AudioChannel::Make(requester, paused);
    if (wrapper == nullptr)
        return;
    if (entry->loadState == SoundLoadState::Ready) {
        AudioEngine::Channel* channel = nullptr;
        // Started paused, so that the wrapper can take over the channel before anything is heard.
        const int32_t result = LibrarySystem()->PlaySound(-1, entry->playable, true, &channel);
        if (result == Result::NoChannelForSound) {
            ReportWithText("No channel was free for the sound", result, ReportMode::Warning, ContextOf(entry));
            AudioChannel::Delete(wrapper);
            return;
        }
        if (result == Result::NotReady) {
            ReportWithText("The sound is not ready to play yet; it starts in the next update", result,
                           ReportMode::Warning, ContextOf(entry));
            wrapper->pendingLink.owner = wrapper;
            entry->pendingChannels.PushFront(wrapper->pendingLink);
        } else if (result != Result::Ok || channel == nullptr) {
            // A success code without a channel is reported as an invalid handle; otherwise the
            // message would give success as the reason for the failure.
            ReportWithText("The sound could not be played", result != Result::Ok ? result : Result::InvalidHandle,
                           ReportMode::Error, ContextOf(entry));
            AudioChannel::Delete(wrapper);
            return;
        } else {
            wrapper->Attach(channel);
        }
    } else {
        // The sound is still opening, so the channel waits for Update to find the entry ready.
        wrapper->pendingLink.owner = wrapper;
        entry->pendingChannels.PushFront(wrapper->pendingLink);
    }
    // Linked after the failure branches above, which delete the wrapper while the entry's channel
    // list does not yet know it.
    wrapper->entryLink.owner = wrapper;
    entry->channels.PushFront(wrapper->entryLink);
    out = AudioChannelHandle(wrapper->box);
}

// ---- The manager ---------------------------------------------------------------------------

namespace {

void ProcessPendingClipsOfManager(void* userData) { static_cast<SoundManager*>(userData)->ProcessPendingClips(); }

}  // namespace

SoundManager::SoundManager()
{
    // The callback list now holds a raw pointer to this manager. Shutdown must unregister the same
    // function and pointer pair before the manager goes away.
    GlobalCallbacks::Get().RegisterWithUserData<GlobalList::ReleaseRendererScene>(&ProcessPendingClipsOfManager, this);
}

SoundManager::~SoundManager() { Shutdown(); }

SoundManager* SoundManager::GetFromAudioManager()
{
    AudioManager* manager = AudioManager::Get();
    return manager != nullptr ? manager->GetSoundManager() : nullptr;
}

void SoundManager::GetOrCreate(SoundHandle& out, const SoundResource& resource, int32_t subSoundIndex, uint32_t mode,
                               uint32_t sharing, SoundClient* clip, bool forceNew)
{
    // Reuses a shareable entry with the same resource, subsound and mode, or opens a new one. The
    // loaded list alone is searched, so a request made while the same sound is still opening
    // creates another entry. On failure the out handle is emptied.
    AssertMainThread("SoundManager::GetOrCreate");
    if (!forceNew) {
        SoundEntry* found = nullptr;
        ForEachEntry(loadedList, [&](SoundEntry& entry) {
            if (found == nullptr && entry.resource == resource && entry.subSoundIndex == subSoundIndex &&
                entry.mode == mode && (entry.sharing & SoundSharing::Shareable) != 0)
                found = &entry;
        });
        if (found != nullptr) {
            SoundHandle::FromEntry(out, found);
            return;
        }
    }
    // Create takes 32-bit values. Without this test an offset of 4294967297 would be cut to 1 and
    // the wrong bytes of the file would be opened.
    if (resource.offset > UINT32_MAX || resource.size > UINT32_MAX) {
        ReportAt(FormatString("The sound '%s' lies beyond the 4 GB the audio engine can address.", resource.path.c_str())
                     .c_str(),
                 ReportMode::Error, clip != nullptr ? clip->ReportContext() : 0);
        SoundHandle::Reset(out);
        return;
    }
    SoundEntry* entry = nullptr;
    if (SoundHandle::Create(&entry, resource.path.c_str(), mode, clip, uint32_t(resource.size), uint32_t(resource.offset),
                            nullptr) != Result::Ok) {
        SoundHandle::Reset(out);
        return;
    }
    Register(out, *entry, resource, sharing, subSoundIndex, SoundLoadState::Opening);
}

void SoundManager::Register(SoundHandle& out, SoundEntry& entry, const SoundResource& resource, uint32_t sharing,
                            int32_t subSoundIndex, int32_t requestedState)
{
    // Completes an entry from Create: settles its playable, records its details, links it into a
    // list and gives out a handle. Until then Update does not see the entry.
    AssertMainThread("SoundManager::Register");
    int32_t state = requestedState;
    // A blocking open has finished by now, so the subsound lookup that UpdateLoadState does for
    // the other kind is done here and the entry goes straight to the loaded list.
    if ((entry.mode & Mode::NonBlocking) == 0 && state == SoundLoadState::Opening) {
        entry.playable = SoundEntry::GetSubSound(entry.container, subSoundIndex);
        if (entry.playable == nullptr) {
            entry.playable = entry.container;
            entry.container = nullptr;
        }
        state = SoundLoadState::Ready;
    }
    entry.subSoundIndex = subSoundIndex;
    entry.sharing = sharing;
    entry.loadState = state;
    entry.resource = resource;
    // Covers a subsound found just above, which has not been given the tag. A non-blocking open
    // has no playable yet and gets this step in UpdateLoadState.
    if (entry.playable != nullptr)
        AUDIO_CHECK(entry.playable->SetUserData(&entry.tag));
    LinkInto(state == SoundLoadState::Ready ? loadedList : openingList, entry);
    if (entry.clip != nullptr && entry.clip->SoundCompressionFormat() == 7)
        entry.ApplyLoopPointsForType7();
    SoundHandle::FromEntry(out, &entry);
}

void SoundManager::Adopt(SoundHandle& out, SoundEntry* entry, uint32_t sharing, SoundClient* clip)
{
    // Brings an entry made outside GetOrCreate under the manager. If a ready entry already plays
    // the same library sound, a handle to that one is returned, so adopting twice does not
    // register twice.
    AssertMainThread("SoundManager::Adopt");
    AudioEngine::Sound* sound = entry != nullptr ? (entry->playable != nullptr ? entry->playable : entry->container) : nullptr;
    if (sound == nullptr) {
        SoundHandle::Reset(out);
        return;
    }
    SoundEntry* existing = nullptr;
    ForEachEntry(loadedList, [&](SoundEntry& candidate) {
        if (existing == nullptr && candidate.loadState == SoundLoadState::Ready && candidate.playable == sound)
            existing = &candidate;
    });
    if (existing != nullptr) {
        SoundHandle::FromEntry(out, existing);
        return;
    }
    // Puts the entry back into the shape Create leaves, with the sound as container, because
    // Register and UpdateLoadState expect to find it there.
    entry->playable = nullptr;
    entry->container = sound;
    entry->clip = clip;
    Register(out, *entry, SoundResource(), sharing, -1, SoundLoadState::Opening);
}

int32_t SoundManager::CreateUserSound(SoundHandle& slot, const char* name, uint32_t mode, const SoundCreateInfo& info,
                                      uint32_t sharing, SoundClient* clip)
{
    AssertMainThread("SoundManager::CreateUserSound");
    SoundEntry* entry = nullptr;
    // Passing the info block means that neither the WAV suggestion nor the second try applies.
    const int32_t result = SoundHandle::Create(&entry, name, mode, clip, info.length, 0, &info);
    if (result != Result::Ok) {
        SoundHandle::Reset(slot);
        return result;
    }
    // A user sound is played as a whole, so it skips the subsound lookup and is registered as
    // ready, straight into the loaded list.
    entry->playable = entry->container;
    entry->container = nullptr;
    Register(slot, *entry, SoundResource(), sharing, -1, SoundLoadState::Ready);
    return Result::Ok;
}

// Expects a ready entry, since the playable is used directly. On success the wrapper owns the
// channel and leaves the pending list; on failure it stays linked there.
bool SoundManager::StartPending(SoundEntry& entry, AudioChannel& wrapper)
{
    AudioEngine::Channel* channel = nullptr;
    const int32_t result = LibrarySystem()->PlaySound(-1, entry.playable, true, &channel);
    const int32_t context = ContextOf(&entry);
    if (result == Result::NoChannelForSound) {
        ReportWithText("No channel was free for the sound", result, ReportMode::Warning, context);
        return false;
    }
    if (result == Result::NotReady) {
        ReportWithText("The sound is not ready to play yet", result, ReportMode::Warning, context);
        return false;
    }
    if (result != Result::Ok || channel == nullptr) {
        ReportWithText("The sound could not be played", result != Result::Ok ? result : Result::InvalidHandle,
                       ReportMode::Error, context);
        return false;
    }
    wrapper.Attach(channel);
    wrapper.pendingLink.Unlink();
    return true;
}

// Advances the opening entries first and the released ones second, so an entry whose open fails in
// this pass is already deleted in the same call. Callers must not keep raw entry pointers across
// it.
void SoundManager::Update()
{
    AssertMainThread("SoundManager::Update");
    channelList.ForEach([](void* owner) { static_cast<AudioChannel*>(owner)->RetryPositions(); });
    uint32_t processed = 0;
    ForEachEntry(openingList, [&](SoundEntry& entry) {
        ++processed;
        ++entry.updateCount;
        SoundHandle::UpdateLoadState(entry);
        if (entry.loadState == SoundLoadState::Ready) {
            const bool hadPending = !entry.pendingChannels.IsEmpty();
            bool tried = false;
            entry.pendingChannels.ForEach([&](void* owner) {
                auto* wrapper = static_cast<AudioChannel*>(owner);
                // The channel was stopped while it waited, so it is dropped from the list instead
                // of being started.
                if (wrapper->stopped != 0) {
                    wrapper->pendingLink.Unlink();
                    return;
                }
                tried = true;
                StartPending(entry, *wrapper);
            });
            // An entry nobody waited for was loaded for later use and is kept. If channels did
            // wait but each had been stopped, the sound is no longer wanted and is released. One
            // attempt is enough to keep it, even if that attempt fails.
            if (!hadPending || tried)
                LinkInto(loadedList, entry);
            else
                MoveToReleased(entry);
        } else if (entry.loadState == SoundLoadState::Failed) {
            MoveToReleased(entry);
        }
    });
    uint32_t stillOpening = 0;
    ForEachEntry(releasedList, [&](SoundEntry& entry) {
        // The sound is kept until its open has ended, well or badly. An entry that settles during
        // this poll is deleted by the next Update, not this one.
        if (entry.loadState != SoundLoadState::Ready && entry.loadState != SoundLoadState::Failed) {
            ++stillOpening;
            SoundHandle::UpdateLoadState(entry);
            return;
        }
        SoundEntry::Delete(&entry);
    });
    processedAtLastUpdate = processed;
    // Counted after both walks, so the figures include this pass's moves and deletions.
    loadedCount = 0;
    releasedCount = 0;
    loadedList.ForEach([&](void*) { ++loadedCount; });
    releasedList.ForEach([&](void*) { ++releasedCount; });
    releasedOpeningCount = stillOpening;
}

// The first call wins and later ones do nothing. Deletion is left to Update, so callers may go on
// using the entry, or walking a list that holds it, after this returns.
void SoundManager::MoveToReleased(SoundEntry& entry)
{
    if (entry.released != 0)
        return;
    LinkInto(releasedList, entry);
    entry.released = 1;
}

void SoundManager::Flush()
{
    // Empties the released list by running whole updates, which also advance entries that are
    // still opening and may start their waiting channels.
    AssertMainThread("SoundManager::Flush");
    // An open that never ends (a file callback that blocks) must not hold the caller forever:
    // after the last pass the entries stay in the released list for later updates.
    constexpr int32_t MaximumPasses = 2000;
    AudioEngine::System* system = LibrarySystem();
    for (int32_t pass = 0; pass < MaximumPasses && !releasedList.IsEmpty(); ++pass) {
        // The first pass does not wait, so entries that have settled go at once. With an open that
        // never ends, the sleeps add up to about 2 seconds before this gives up.
        if (pass != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Update();
        if (system != nullptr)
            AUDIO_CHECK(system->Update());
    }
}

void SoundManager::UnloadClip(SoundClient& clip, const SoundResource& resource)
{
    AssertMainThread("SoundManager::UnloadClip");
    // Matches by resource, not by clip: other clips that use the same resource lose their sound
    // too. Entries still opening are included.
    for (AudioList* list : {&openingList, &loadedList})
        ForEachEntry(*list, [&](SoundEntry& entry) {
            if (entry.resource == resource)
                entry.ForceRelease();
        });
    Flush();
    // Takes the clip off the pending list, so that ProcessPendingClips no longer steps it.
    clip.pendingClipNode.Unlink();
}

void SoundManager::Shutdown()
{
    // Comes first, so the callback can no longer reach a manager that is being emptied.
    GlobalCallbacks::Get().Unregister<GlobalList::ReleaseRendererScene>(&ProcessPendingClipsOfManager, this);
    AudioEngine::System* system = LibrarySystem();
    constexpr int32_t MaximumPasses = 2000;
    // Gives running opens a bounded time to finish, since an entry that is still opening cannot be
    // deleted by Update.
    for (int32_t pass = 0; pass < MaximumPasses && !openingList.IsEmpty(); ++pass) {
        if (pass != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Update();
        if (system != nullptr)
            AUDIO_CHECK(system->Update());
    }
    // Entries that never finished opening are released with the rest.
    ForEachEntry(openingList, [&](SoundEntry& entry) { MoveToReleased(entry); });
    // Handles may still exist. Deleting an entry clears the pointer in its box, so they end up
    // naming no entry instead of freed memory.
    ForEachEntry(loadedList, [&](SoundEntry& entry) { MoveToReleased(entry); });
    Flush();
    // What is left could not finish: it goes now, with its layer sound.
    ForEachEntry(releasedList, [&](SoundEntry& entry) { SoundEntry::Delete(&entry); });
    channelList.Clear();
    pendingClips.Clear();
}

// The list node is a member of the clip, so a clip must be unlinked before it is destroyed.
void SoundManager::AddPendingClip(SoundClient& clip)
{
    clip.pendingClipNode.owner = &clip;
    pendingClips.PushFront(clip.pendingClipNode);
}

// Driven by the callback registered in the constructor, independently of Update.
void SoundManager::ProcessPendingClips()
{
    pendingClips.ForEach([](void* owner) { static_cast<SoundClient*>(owner)->PendingStep(); });
}
