// Fuzz target of the audio manager's stored settings (the global managers file).
//
// Input: one selector byte, then the stored bytes. Selector modulo 3: 0 the stream read in
// this machine's byte order, 1 in the other, 2 the read by name against the class's own field
// tree. After the read the settings are checked into their ranges and the manager is loaded,
// which starts the audio engine layer on its memory output: every input must leave the
// settings inside their ranges and start (or, with audio disabled, not start) cleanly.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/containers/common_string_set.h"
#include "files/cache/byte_array_cache_providers.h"
#include "fuzz/fuzz_log_capture.h"
#include "modules/audio/audio_manager.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "platform/audio/scripted_output.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/field_tree.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/transfer_by_name.h"

namespace {

constexpr size_t MaximumInputSize = 4096;

void StartOnce()
{
    static const bool started = [] {
        FuzzLog::Capture();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        AudioManager::RegisterClass();
        TypeRegistry::Finalise();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        AudioManager::RegisterTransfers();
        AudioEngine::SetDefaultOutputType(AudioEngine::OutputType::Memory);
        return true;
    }();
    (void)started;
}

void ReadStream(AudioManager& manager, DynamicArray<uint8_t>& stored, bool swapped)
{
    ByteArrayReadProvider provider(stored);
    StreamReadTransfer transfer(0, 0, LabelCoreRecords);
    transfer.reader.Init(&provider, 0, stored.Size());
    if (swapped)
        manager.TransferReadSwapped(transfer);
    else
        manager.TransferRead(transfer);
    if (transfer.reader.blockIndex != BlockCacheReader::NoBlock)
        transfer.reader.End();
}

void ReadByName(AudioManager& manager, DynamicArray<uint8_t>& stored)
{
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(manager, tree, 0);
    ByteArrayReadProvider provider(stored);
    TransferByName transfer(0, 0, LabelCoreRecords);
    transfer.Init(tree, &provider, 0, stored.Size());
    manager.TransferByName(transfer);
    if (transfer.OpenFieldCount() != 0 || transfer.OpenArrayCount() != 0)
        __builtin_trap();
    if (transfer.reader.blockIndex != BlockCacheReader::NoBlock)
        transfer.End();
}

bool InRange(const AudioManager& manager)
{
    return manager.volume >= 0.0f && manager.volume <= AudioManager::UnitLevel && manager.rolloffScale >= 0.0f &&
           manager.rolloffScale <= AudioManager::RolloffLimit && manager.dopplerFactor >= 0.0f &&
           manager.dopplerFactor <= AudioManager::RolloffLimit && manager.speakerMode >= 1 &&
           manager.speakerMode <= 7 && manager.sampleRate >= 0 && manager.sampleRate <= 96000 &&
           manager.dspBufferSize >= 0 && manager.dspBufferSize <= 8192 && manager.virtualVoiceCount >= 1 &&
           manager.virtualVoiceCount <= 4095 && manager.realVoiceCount >= 1 && manager.realVoiceCount <= 255;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    if (size == 0 || size > MaximumInputSize)
        return 0;
    StartOnce();
    const uint8_t selector = data[0];
    // Borrowed, so the sanitizers see any access past the input.
    DynamicArray<uint8_t> stored(const_cast<uint8_t*>(data + 1), uint32_t(size - 1), LabelTempThread);
    auto* manager =
        static_cast<AudioManager*>(ProduceObject(&AudioManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    manager->Reset();
    switch (selector % 3) {
    case 0: ReadStream(*manager, stored, false); break;
    case 1: ReadStream(*manager, stored, true); break;
    default: ReadByName(*manager, stored); break;
    }
    manager->CheckConsistency();
    if (!InRange(*manager))
        __builtin_trap();
    const bool disabled = manager->disableAudio != 0;
    manager->OnLoaded(LoadMode::AfterRead);
    if (!InRange(*manager) || (disabled && manager->GetSystem() != nullptr))
        __builtin_trap();
    if (manager->GetSystem() != nullptr && manager->GetSystem()->MixFrames(64, nullptr) != AudioEngine::Result::Ok)
        __builtin_trap();
    NativeObject::Destroy(manager);
    return 0;
}
