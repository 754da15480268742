// Fuzz target of the stored forms of the audio clip (class 83) and the audio source (class 82).
//
// Input: one selector byte, then the stored bytes. Selector modulo 3: 0 the stream read in
// this machine's byte order, 1 in the other, 2 the read by name against the class's own field
// tree; selector / 3 even reads a clip, odd a source. After the read the object is checked
// into its ranges and played on the memory output: the clip is asked for a channel (its
// resource path replaced by one that names no file, so that every run reads the same data),
// which must end in a reported refusal, or in a waiting channel when the clip opens without
// blocking; the source, on no entity, refuses to play with a warning and keeps its ranges.

#include <cstddef>
#include <cstdint>

#include "fuzz/audio_classes_startup.h"
#include "files/cache/byte_array_cache_providers.h"
#include "fuzz/fuzz_log_capture.h"
#include "modules/audio/audio_clip.h"
#include "modules/audio/audio_manager.h"
#include "modules/audio/audio_module.h"
#include "modules/audio/audio_source.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/global_manager_table.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "platform/audio/scripted_output.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/field_tree.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/transfer_by_name.h"

namespace {

constexpr size_t MaximumInputSize = 4096;

template <class Stored>
void ReadStream(Stored& clip, DynamicArray<uint8_t>& stored, bool swapped)
{
    ByteArrayReadProvider provider(stored);
    StreamReadTransfer transfer(0, 0, LabelCoreRecords);
    transfer.reader.Init(&provider, 0, stored.Size());
    if (swapped)
        clip.TransferReadSwapped(transfer);
    else
        clip.TransferRead(transfer);
    if (transfer.reader.blockIndex != BlockCacheReader::NoBlock)
        transfer.reader.End();
}

template <class Stored>
void ReadByName(Stored& clip, DynamicArray<uint8_t>& stored)
{
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(clip, tree, 0);
    ByteArrayReadProvider provider(stored);
    TransferByName transfer(0, 0, LabelCoreRecords);
    transfer.Init(tree, &provider, 0, stored.Size());
    clip.TransferByName(transfer);
    if (transfer.OpenFieldCount() != 0 || transfer.OpenArrayCount() != 0)
        __builtin_trap();
    if (transfer.reader.blockIndex != BlockCacheReader::NoBlock)
        transfer.End();
}

template <class Stored>
Stored* Read(const uint8_t selector, DynamicArray<uint8_t>& stored)
{
    auto* object = static_cast<Stored*>(ProduceObject(&Stored::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    object->Reset();
    switch (selector % 3) {
    case 0: ReadStream(*object, stored, false); break;
    case 1: ReadStream(*object, stored, true); break;
    default: ReadByName(*object, stored); break;
    }
    object->CheckConsistency();
    return object;
}

void PlaySource(DynamicArray<uint8_t>& stored, uint8_t selector)
{
    AudioSource* source = Read<AudioSource>(selector, stored);
    const bool inRange = source->volume >= 0.0f && source->volume <= 1.0f && source->priority >= 0 &&
                         source->priority <= 256 && source->pitch >= AudioSource::MinimumPitch &&
                         source->pitch <= AudioSource::MaximumPitch && source->minDistance >= 0.0f &&
                         source->maxDistance >= source->minDistance && !source->GetRolloffCurve().keys.Empty() &&
                         !source->GetSpatialBlendCurve().keys.Empty();
    if (!inRange)
        __builtin_trap();
    for (float distance : {0.0f, 1.0f, 1e6f})
        if (!(source->CalculateDistanceAttenuation(distance) >= 0.0f && source->CalculateDistanceAttenuation(distance) <= 1.0f))
            __builtin_trap();
    source->Play(0.0);
    if (source->IsPlaying())
        __builtin_trap();
    NativeObject::Destroy(source);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    if (size == 0 || size > MaximumInputSize)
        return 0;
    AudioManager* manager = AudioClassesStartup::StartOnce();
    const uint8_t selector = data[0];
    // Borrowed, so the sanitizers see any access past the input.
    DynamicArray<uint8_t> stored(const_cast<uint8_t*>(data + 1), uint32_t(size - 1), LabelTempThread);
    if ((selector / 3) % 2 == 1) {
        PlaySource(stored, selector);
        manager->Update();
        return 0;
    }
    AudioClip* clip = Read<AudioClip>(selector, stored);
    if (clip->loadType < 0 || clip->loadType > 2 || clip->channels < 0 || clip->frequency < 0 || !(clip->length >= 0.0f))
        __builtin_trap();
    const uint32_t mode = clip->ComputeSoundMode();
    const uint32_t kinds = mode & (AudioEngine::Mode::CreateSample | AudioEngine::Mode::CreateCompressedSample |
                                   AudioEngine::Mode::CreateStream);
    if (kinds == 0 || (kinds & (kinds - 1)) != 0)
        __builtin_trap();
    if (!clip->resource.path.empty())
        clip->resource.path = "fuzz_clip_that_names_no_file.wav";
    // A blocking open of the missing file fails at once; a non-blocking one gives a waiting
    // channel that never starts.
    AudioChannelHandle channel = clip->CreateChannel(true);
    if (!channel.IsEmpty() && (mode & AudioEngine::Mode::NonBlocking) == 0)
        __builtin_trap();
    if (!channel.IsEmpty())
        channel->Stop();
    channel.Reset();
    clip->ReleaseSound();
    manager->Update();
    NativeObject::Destroy(clip);
    return 0;
}
