/*
 * Ties the audio module to the engine's start-up, frame loop and shut-down. Static initialisation
 * registers the classes at once and leaves callbacks for the rest; the initialise callback then
 * publishes one interface object and installs the frame hooks. Each hook looks that object up
 * again on every call and does nothing when the slot is empty, so the slot is the link between
 * start-up, frames and shut-down. Shut-down takes things apart from the outside in: hooks, script
 * filters, slot, then the object.
 */
#include "modules/audio/audio_module.h"

#include "core/memory/labelled_new.h"
#include "core/startup/module_callbacks.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "modules/audio/audio_clip.h"
#include "modules/audio/audio_filters.h"
#include "modules/audio/audio_labels.h"
#include "modules/audio/audio_listener.h"
#include "modules/audio/audio_source.h"
#include "modules/audio/low_pass_filter.h"
#include "modules/audio/reverb_filter.h"
#include "modules/audio/reverb_zone.h"
#include "modules/audio/audio_manager.h"
#include "modules/audio/audio_module_interface.h"
#include "modules/audio/script_filter_unit.h"
#include "modules/audio/mixer/mixer_asset.h"
#include "modules/audio/mixer/mixer_group.h"
#include "modules/audio/bindings/audio_bindings.h"
#include "modules/audio/video/capture_texture.h"
#include "modules/audio/video/video_texture.h"
#include "modules/audio/video/video_texture_base.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"

namespace AudioModule {

void StaticInitialise()
{
    RegisterClasses();
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    // The classes are already registered at this point; without the callback table only the
    // bindings, Initialise and Shutdown go unscheduled.
    if (callbacks == nullptr)
        return;
    callbacks->Register<ModuleList::NativeBindingRegistration>(&RegisterBindings);
    callbacks->Register<ModuleList::ModuleInitialise>(&Initialise);
    callbacks->Register<ModuleList::ModuleShutdown>(&Shutdown);
}

// The module's other classes join here, in their order after the manager, as they come.
void RegisterClasses()
{
    // Sorting these calls by the numbers beside them would break the base-first rule: 181 stands
    // ahead of 164 because the filters need their base registered.
    AudioManager::RegisterClass();
    AudioClipBase::RegisterClass();  // 271
    AudioClip::RegisterClass();      // 83
    AudioComponentBase::RegisterClass();  // 180
    AudioListener::RegisterClass();       // 81
    AudioSource::RegisterClass();         // 82
    // The filters' base first: a class registers after its base.
    AudioFilterBase::RegisterClass();   // 181
    ReverbFilter::RegisterClass();      // 164
    HighPassFilter::RegisterClass();    // 165
    ChorusFilter::RegisterClass();      // 166
    ReverbZone::RegisterClass();        // 167
    EchoFilter::RegisterClass();        // 168
    LowPassFilter::RegisterClass();     // 169
    DistortionFilter::RegisterClass();  // 170
    MixerAsset::RegisterClass();          // 240
    MixerSnapshot::RegisterClass();       // 272
    MixerGroup::RegisterClass();          // 273
    // The texture base of the video textures belongs to the graphics classes, which register
    // after the modules' and before the class numbering.
    VideoTextureBase::RegisterClass();  // 237
    VideoTexture::RegisterClass();      // 152
    CaptureTexture::RegisterClass();    // 239
}

void RegisterTransfers()
{
    // Called from Initialise, not from StaticInitialise, so that a second start-up after a
    // shut-down finds the table filled again. A new class with a transfer needs a line here as
    // well as in RegisterClasses.
    AudioManager::RegisterTransfers();
    AudioClip::RegisterTransfers();
    AudioListener::RegisterTransfers();
    AudioSource::RegisterTransfers();
    ReverbFilter::RegisterTransfers();
    HighPassFilter::RegisterTransfers();
    ChorusFilter::RegisterTransfers();
    ReverbZone::RegisterTransfers();
    EchoFilter::RegisterTransfers();
    LowPassFilter::RegisterTransfers();
    DistortionFilter::RegisterTransfers();
    MixerAsset::RegisterTransfers();
    MixerSnapshot::RegisterTransfers();
    MixerGroup::RegisterTransfers();
    VideoTexture::RegisterTransfers();
}

// The audio script bindings register here once they exist.
void RegisterBindings() { AudioBindings::RegisterAll(); }

void Initialise()
{
    // The memory is taken under AudioLabels::Module and the object built in place, because
    // Shutdown releases it through DeleteLabelled with that same label; change both together.
    void* storage = MemAlloc(sizeof(AudioModuleOperations), 16, AudioLabels::Module, 0);
    SetAudioModuleInterface(new (storage) AudioModuleOperations());
    // Every start-up fills the transfer table anew (the shut-down empties it).
    RegisterTransfers();
    FrameHookTable& hooks = FrameHookTable::Get();
    // The filler name is what Shutdown clears by, so a hook filled here under another name would
    // not be covered by that call.
    hooks.FillHook(FrameHookSlot::AudioFixedUpdate, &FixedUpdateHook, HookFiller);
    hooks.FillHook(FrameHookSlot::AudioUpdate, &UpdateHook, HookFiller);
    hooks.FillHook(FrameHookSlot::AudioVideoTextures, &VideoTexturesHook, HookFiller);
}

void Shutdown()
{
    // Hooks go first, so that the frame loop no longer enters the module while the rest is taken
    // down.
    FrameHookTable::Get().ClearHooksOf(HookFiller);
    // Behaviours that outlive the module find no filter under their keys.
    ScriptFilterUnit::ForEach([](ScriptFilterUnit& filter) { ScriptFilterUnit::Destroy(&filter); });
    // The pointer is fetched before the slot is emptied, since the slot is where this function
    // gets it from. Emptying comes before deletion so that a lookup yields null and not a deleted
    // object.
    AudioModuleInterface* audio = GetAudioModuleInterface();
    SetAudioModuleInterface(nullptr);
    DeleteLabelled(audio, AudioLabels::Module);
}

void FixedUpdateHook()
{
    // The flag holds back the fixed update alone: UpdateHook has no such test and runs in inactive
    // frames too.
    if (!GetFrameActiveFlag())
        return;
    if (AudioModuleInterface* audio = GetAudioModuleInterface())
        audio->FixedUpdate();
}

void UpdateHook()
{
    if (AudioModuleInterface* audio = GetAudioModuleInterface())
        audio->Update();
}

void VideoTexturesHook()
{
    if (!IsGraphicsActive())
        return;
    GraphicsDevice* device = GetMainGraphicsDevice();
    // The null test has to stay on the left, as the short circuit keeps IsDeviceReady off a null
    // device. A skipped update is not remembered; the textures wait for a later call that passes
    // the tests.
    if (device == nullptr || !device->IsDeviceReady())
        return;
    if (AudioModuleInterface* audio = GetAudioModuleInterface())
        audio->UpdateVideoTextures();
}

}  // namespace AudioModule
