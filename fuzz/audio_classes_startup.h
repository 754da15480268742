#pragma once
// Once per process, for the fuzz targets of the audio module's stored classes and records: logs
// kept quiet, the object system with the core and audio classes and their transfers registered,
// and the audio manager started on the memory output (no sound device), in its global slot.

#include "core/containers/common_string_set.h"
#include "fuzz/fuzz_log_capture.h"
#include "graphics/texture/texture_classes.h"
#include "modules/audio/audio_manager.h"
#include "modules/audio/audio_module.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/global_manager_table.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "platform/audio/scripted_output.h"
#include "serialize/class_transfer_registration.h"

namespace AudioClassesStartup {

inline AudioManager* StartOnce()
{
    static AudioManager* manager = [] {
        FuzzLog::Capture();
        CommonStringSet::Create();
        ObjectSystem::Startup();
        RegisterCoreClasses();
        // The texture classes the video textures derive from.
        RegisterGraphicsClasses();
        AudioModule::RegisterClasses();
        TypeRegistry::Finalise();
        TypeRegistry::RunInitialise();
        RegisterClassTransfers();
        RegisterGraphicsClassTransfers();
        AudioModule::RegisterTransfers();
        AudioEngine::SetDefaultOutputType(AudioEngine::OutputType::Memory);
        auto* made = static_cast<AudioManager*>(
            ProduceObject(&AudioManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        made->Reset();
        SetGlobalManager(AudioManager::GlobalManagerSlot, made);
        made->OnLoaded(LoadMode::AfterRead);
        // Without its system the manager reads nothing worth fuzzing: stop at once.
        if (made->GetSystem() == nullptr)
            __builtin_trap();
        return made;
    }();
    return manager;
}

}  // namespace AudioClassesStartup
