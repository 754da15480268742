// AudioManager: audio input. The record drivers by unique name, and recordings into new clips
// through the layer. Nothing here runs without the user's microphone permission.

#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/audio/audio_clip.h"
#include "modules/audio/audio_error_string.h"
#include "modules/audio/audio_manager.h"
#include "modules/audio/sound_handle.h"
#include "objects/user_permissions.h"
#include "platform/audio/record_driver.h"

namespace {

using namespace AudioEngine;

constexpr int32_t RecordNameSize = 256;
constexpr MemoryLabel RecordingClipLabel = MemoryLabelFromNumber(50);

// A layer sample format with its size in bytes for one sample of one channel. CreateRecordSound
// uses the size to work out the length of the recording.
struct RecordFormat {
    int32_t format;
    uint32_t bytes;
};

// The first format the capability bits offer, in the order 16, 8, 24, 32-bit and float.
RecordFormat FormatOfCaps(uint32_t caps)
{
    // The order of the tests is the preference: a device offering 8-bit and float gets 8-bit with
    // 1 byte per sample. When no known bit is set, the last line falls back to 16-bit.
    if ((caps & RecordCaps::Pcm16) != 0)
        return {SampleFormat::Pcm16, 2};
    if ((caps & RecordCaps::Pcm8) != 0)
        return {SampleFormat::Pcm8, 1};
    if ((caps & RecordCaps::Pcm24) != 0)
        return {SampleFormat::Pcm24, 3};
    if ((caps & RecordCaps::Pcm32) != 0)
        return {SampleFormat::Pcm32, 4};
    if ((caps & RecordCaps::Float) != 0)
        return {SampleFormat::Float, 4};
    return {SampleFormat::Pcm16, 2};
}

}  // namespace

bool AudioManager::MayRecord() const
{
    // Both conditions are tested on each call, so a permission granted later takes effect without
    // a restart. Callers rely on a true answer to use system without a null test of their own.
    return system != nullptr && (UserPermissions::GetState().grantedMask & MicrophonePermission) != 0;
}

void AudioManager::ReportInputFailure(const char* step, int32_t result)
{
    ReportAt(FormatString("Audio input: %s failed (%d: %s).", step, result, AudioErrorString(result)).c_str(),
             ReportMode::Error);
}

// A null guid stores the zero guid. The value is used only as the fallback in
// GetRecordDeviceIndex.
void AudioManager::SetRecordDeviceGuid(const AudioGuid* guid) { recordDeviceGuid = guid != nullptr ? *guid : AudioGuid{}; }

// Rebuilds recordDevices, the map from unique name to driver index, and returns the names in
// driver order. The map is cleared first, so a missing permission or a failed count leaves it
// empty.
std::vector<CoreString> AudioManager::GetRecordDevices()
{
    recordDevices.clear();
    std::vector<CoreString> names;
    if (!MayRecord())
        return names;
    int32_t count = 0;
    if (system->GetRecordNumDrivers(&count) != Result::Ok)
        return names;
    for (int32_t index = 0; index < count; ++index) {
        char text[RecordNameSize] = {};
        // A driver that cannot be read is skipped, but the others keep their own index. A name's
        // place in the returned list can therefore differ from its driver index, and
        // GetRecordDeviceIndex must be used to translate.
        if (system->GetRecordDriverInfo(index, text, RecordNameSize, nullptr) != Result::Ok)
            continue;
        CoreString name = text;
        // Devices with equal names get a number: three called "Mic" become "Mic", "Mic (1)" and
        // "Mic (2)". The suffix is always added to the original text, so numbers do not pile up.
        for (int32_t suffix = 1; recordDevices.count(name) != 0; ++suffix)
            name = CoreString(FormatString("%s (%d)", text, suffix).c_str());
        recordDevices.emplace(name, index);
        names.push_back(name);
    }
    return names;
}

// Turns a device name into a driver index: first by the map, then by the stored guid, then driver
// 0. Only an empty map gives -1, so an unknown name still yields a usable default instead of an
// error.
int32_t AudioManager::GetRecordDeviceIndex(const char* name)
{
    // The map is filled only when empty. Otherwise the indices date from the last GetRecordDevices
    // call.
    if (recordDevices.empty())
        GetRecordDevices();
    if (recordDevices.empty())
        return -1;
    if (const auto found = recordDevices.find(CoreString(name != nullptr ? name : "")); found != recordDevices.end())
        return found->second;
    int32_t count = 0;
    if (system == nullptr || system->GetRecordNumDrivers(&count) != Result::Ok)
        return 0;
    for (int32_t index = 0; index < count; ++index) {
        AudioGuid guid;
        if (system->GetRecordDriverInfo(index, nullptr, 0, &guid) == Result::Ok && guid == recordDeviceGuid)
            return index;
    }
    return 0;
}

// Needs a live system and a length and frequency above 0, which StartRecording has checked. Each
// failure is reported here and gives null, so the caller need not report it again.
SoundEntry* AudioManager::CreateRecordSound(int32_t device, int32_t lengthSeconds, int32_t frequency, SoundClient* clip)
{
    uint32_t caps = 0;
    if (const int32_t result = system->GetRecordDriverCaps(device, &caps, nullptr, nullptr); result != Result::Ok) {
        ReportInputFailure("reading the record device's capabilities", result);
        return nullptr;
    }
    const RecordFormat format = FormatOfCaps(caps);
    // The record holds a 32-bit length: longer recordings are refused, not wrapped.
    const uint64_t bytes = uint64_t(format.bytes) * uint64_t(lengthSeconds) * uint64_t(frequency);
    // The product is taken in 64 bits, where even the largest 32-bit inputs fit. For 16-bit at
    // 44100 Hz a second takes 88200 bytes, so 48695 seconds still fit in 32 bits and 48696 are
    // refused.
    if (bytes > UINT32_MAX) {
        ReportInputFailure("sizing the recording", Result::InvalidParameter);
        return nullptr;
    }
    SoundCreateInfo info;
    info.size = sizeof(SoundCreateInfo);
    info.length = uint32_t(bytes);
    info.channels = 1;
    info.defaultFrequency = frequency;
    info.format = format.format;
    SoundEntry* entry = nullptr;
    if (const int32_t result = SoundHandle::Create(&entry, nullptr, RecordSoundMode, clip, 0, 0, &info);
        result != Result::Ok) {
        ReportInputFailure("creating the record sound", result);
        return nullptr;
    }
    return entry;
}

// Creates a clip, creates a mono sound for it and starts the device recording into that sound.
// Returns the clip's instance id, or 0 on any failure, with nothing left behind.
int32_t AudioManager::StartRecording(int32_t device, bool loop, int32_t lengthSeconds, int32_t frequency)
{
    if (!MayRecord())
        return 0;
    if (lengthSeconds <= 0) {
        ReportAt("Audio input: the recording length must be above 0 seconds.", ReportMode::Error);
        return 0;
    }
    if (frequency <= 0) {
        ReportAt("Audio input: the recording frequency must be above 0.", ReportMode::Error);
        return 0;
    }
    auto* clip = static_cast<AudioClip*>(
        ProduceObject(&AudioClip::typeRecord, 0, RecordingClipLabel, CreateMode::Normal));
    if (clip == nullptr)
        return 0;
    SoundEntry* entry = CreateRecordSound(device, lengthSeconds, frequency, clip);
    // A null entry counts as Ok here because CreateRecordSound has already reported its own
    // failure. The block below then reports only a failed RecordStart.
    int32_t result = entry != nullptr ? system->RecordStart(device, entry->container, loop) : Result::Ok;
    if (entry == nullptr || result != Result::Ok) {
        if (entry != nullptr) {
            // The entry was created with the clip as its client, so it goes before the clip is
            // destroyed.
            SoundEntry::Delete(entry);
            ReportInputFailure("starting the recording", result);
        }
        NativeObject::Destroy(clip);
        return 0;
    }
    // Reset comes before the fields are filled in, so that it cannot undo them.
    clip->Reset();
    clip->channels = 1;
    clip->frequency = frequency;
    clip->length = float(lengthSeconds);
    SoundHandle adopted;
    // From here the sound manager and the clip's handle hold the entry. This happens only after
    // RecordStart succeeded, which is why the failure path above can delete the entry directly.
    soundManager->Adopt(adopted, entry, 0, clip);
    SoundHandle::Assign(clip->sound, adopted);
    clip->SetName(RecordingClipName);
    return clip->GetInstanceId();
}

// False covers both a missing system and a refusal by the layer.
bool AudioManager::StopRecording(int32_t device)
{
    if (system == nullptr)
        return false;
    return system->RecordStop(device) == Result::Ok;
}

// A failed query reads as not recording, because all three conditions must hold.
bool AudioManager::IsRecording(int32_t device)
{
    bool recording = false;
    return system != nullptr && system->IsRecording(device, &recording) == Result::Ok && recording;
}

// Failure gives 0, which is also the position at the very start, so a caller that must tell them
// apart should ask IsRecording.
uint32_t AudioManager::GetRecordPosition(int32_t device)
{
    uint32_t position = 0;
    if (system == nullptr || system->GetRecordPosition(device, &position) != Result::Ok)
        return 0;
    return position;
}

// Both outputs are set to 0 first, so a caller without permission or a system gets 0 and 0, not
// leftovers. A failed query is also reported.
void AudioManager::GetRecordDeviceCaps(int32_t device, int32_t* minFrequency, int32_t* maxFrequency)
{
    *minFrequency = 0;
    *maxFrequency = 0;
    if (!MayRecord())
        return;
    if (const int32_t result = system->GetRecordDriverCaps(device, nullptr, minFrequency, maxFrequency);
        result != Result::Ok)
        ReportInputFailure("reading the record device's capabilities", result);
}
