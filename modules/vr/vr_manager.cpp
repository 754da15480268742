/*
 * Owns the one VR device and passes the engine's calls on to it. StaticInit registers the module
 * callbacks; Create then makes the manager and hooks up its listeners. InitialiseDevices builds a
 * device from the list of names without initialising it, and EnsureDeviceLoaded initialises and
 * starts it before the first scene. A later RequestLoad only records its names, and the per-frame
 * Update does the loading and starting. The device pointer is shared by the whole file and can be
 * null at any time, so the forwarding methods test it first.
 */
#include "modules/vr/vr_manager.h"

#include <cstring>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/services/module_interface_slots.h"
#include "core/startup/command_line.h"
#include "core/startup/global_callbacks.h"
#include "core/startup/module_callbacks.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "modules/vr/bindings/vr_bindings.h"
#include "modules/vr/vr_builtin_providers.h"
#include "modules/vr/vr_device.h"
#include "modules/vr/vr_provider_registry.h"
#include "modules/vr/vr_settings.h"
#include "objects/build_configuration.h"
#include "runtime/frame_hook_table.h"
#include "runtime/input_manager.h"
#include "runtime/runtime_service_slots.h"

namespace {

VRManager* instance = nullptr;
// Kept outside the manager object, so the static listeners reach the device without going through
// instance.
VRDevice* currentDevice = nullptr;

// The compare stops after VR_PROVIDER_TEXT_BYTES characters, even if neither text has ended by
// then.
bool IsNoneDeviceName(const char* name) { return std::strncmp(name, VRSettings::NoneDeviceName, VR_PROVIDER_TEXT_BYTES) == 0; }

// The null device (kind 4) renders nothing a headset could show: a request waits for another.
bool GraphicsKindAllowsLoad()
{
    // A missing graphics device also holds the request back; it stays pending and Update asks
    // again next frame.
    const GraphicsDevice* device = GetRealGraphicsDevice();
    return device != nullptr && device->GetDeviceType() != GraphicsDeviceType::Null;
}

}  // namespace

VRManager::VRManager() : loadedName(VRSettings::NoneDeviceName) {}

VRManager::~VRManager()
{
    // Destroy clears instance before it deletes the manager, so this works on the shared device
    // pointer alone.
    DestroyCurrentDevice();
    loadedName = VRSettings::NoneDeviceName;
    loaded = 0;
}

// ---- Module callbacks --------------------------------------------------------------------------

void VRManager::StaticInit()
{
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    if (callbacks == nullptr)
        return;
    callbacks->Register<ModuleList::NativeBindingRegistration>(&RegisterNativeCalls);
    callbacks->Register<ModuleList::ModuleInitialise>(&ModuleInitialise);
    callbacks->Register<ModuleList::ModuleShutdown>(&ModuleShutdown);
}

void VRManager::RegisterNativeCalls() { VRBindings::RegisterAll(); }

void VRManager::ModuleInitialise() { Create(); }
void VRManager::ModuleShutdown() { Destroy(); }

void VRManager::Create()
{
    // A second call would otherwise register the listeners twice and lose the first manager.
    if (instance != nullptr)
        return;
    instance = NewLabelled<VRManager>(Label87);
    if (instance == nullptr)
        return;
    SetVrManager(instance);
    GlobalCallbacks& lists = GlobalCallbacks::Get();
    lists.Register<GlobalList::DeviceAboutToBeCreated>(&InitialiseDevices);
    lists.Register<GlobalList::QuitAccepted>(&OnQuitAccepted);
    lists.Register<GlobalList::FirstSceneStarting>(&EnsureDeviceLoaded);
    lists.Register<GlobalList::ReleaseRendererScene>(&OnTeardown);
    lists.Register<GlobalList::ApplicationPaused>(&OnFocusChanged);
    lists.Register<GlobalList::AudioConfigurationChanged>(&OnAudioConfigurationChanged);
    lists.Register<GlobalList::SceneIntegrating>(&OnSceneIntegrating);
    FrameHookTable::Get().FillHook(FrameHookSlot::VRManager, &Update, HookFiller);
    GetRuntimeServiceSlots().ReconfigureVR = &RequestEyeTextureRebuildOfCurrentDevice;
    VRProviderRegistry::PublishInterface();
}

void VRManager::Destroy()
{
    if (instance == nullptr)
        return;
    // The listeners and the hook go first, so no event or frame reaches the manager while it is
    // taken apart. Each entry here matches one registered in Create; a new listener needs both.
    GlobalCallbacks& lists = GlobalCallbacks::Get();
    lists.Unregister<GlobalList::DeviceAboutToBeCreated>(&InitialiseDevices);
    lists.Unregister<GlobalList::QuitAccepted>(&OnQuitAccepted);
    lists.Unregister<GlobalList::FirstSceneStarting>(&EnsureDeviceLoaded);
    lists.Unregister<GlobalList::ReleaseRendererScene>(&OnTeardown);
    lists.Unregister<GlobalList::ApplicationPaused>(&OnFocusChanged);
    lists.Unregister<GlobalList::AudioConfigurationChanged>(&OnAudioConfigurationChanged);
    lists.Unregister<GlobalList::SceneIntegrating>(&OnSceneIntegrating);
    FrameHookTable::Get().ClearHooksOf(HookFiller);
    // The slot is emptied only while it still holds our function, so a replacement set by someone
    // else survives.
    if (GetRuntimeServiceSlots().ReconfigureVR == &RequestEyeTextureRebuildOfCurrentDevice)
        GetRuntimeServiceSlots().ReconfigureVR = nullptr;
    SetVrManager(nullptr);
    // The instance pointer is cleared before the delete, so a static call made while the device
    // shuts down finds no manager and returns.
    VRManager* closing = instance;
    instance = nullptr;
    DeleteLabelled(closing, Label87);
    // Comes after the delete, so the registry is still filled while the destructor shuts the
    // device down.
    VRProviderRegistry::Clear();
}

VRManager* VRManager::Instance() { return instance; }
VRDevice* VRManager::GetCurrentDevice() { return currentDevice; }

// ---- Selection ---------------------------------------------------------------------------------

CoreStringVector VRManager::BuildDeviceList()
{
    CoreStringVector names;
    if (const BuildConfiguration* configuration = BuildConfiguration::Get())
        names = configuration->vrDeviceNames;
    // An empty configuration ends here with the none device alone, before the command line is
    // looked at. The option can therefore replace a configured list but not supply a missing one.
    if (names.empty()) {
        names.push_back(CoreString(VRSettings::NoneDeviceName));
        return names;
    }
    if (!CommandLine::HasOption(VRSettings::DeviceListOption))
        return names;
    const CoreString value = CommandLine::GetOptionValue(VRSettings::DeviceListOption);
    if (value.empty())
        return names;
    // The option replaces the configured names instead of adding to them.
    names.clear();
    size_t start = 0;
    // Empty parts are dropped, so "A,,B" gives A and B. The test is <= because a trailing comma
    // puts start at the size; the search then finds no further comma and the loop ends.
    while (start <= value.size()) {
        const size_t comma = value.find(',', start);
        const size_t end = comma == CoreString::npos ? value.size() : comma;
        if (end > start)
            names.push_back(value.substr(start, end - start));
        if (comma == CoreString::npos)
            break;
        start = comma + 1;
    }
    return names;
}

CoreString VRManager::FirstConfiguredName()
{
    const CoreStringVector names = BuildDeviceList();
    // The list can be empty when the option holds nothing but commas.
    return names.empty() ? CoreString() : names.front();
}

void VRManager::DestroyCurrentDevice()
{
    VRDevice* device = currentDevice;
    if (device == nullptr)
        return;
    // Shutdown runs while the shared pointer is still set, and the pointer is cleared before the
    // memory goes. The name and the loaded flag are left to the callers.
    device->Shutdown();
    currentDevice = nullptr;
    DeleteLabelled(device, Label87);
}

bool VRManager::InitialiseCurrent()
{
    // Needs a current device. The argument is false in one case only: a pending script request
    // that did not ask for rendering to be enabled. LoadFromList must therefore clear loadPending
    // after this call, not before.
    return currentDevice->Initialise(loadPending == 0 || enableAfterLoad != 0);
}

void VRManager::LoadFromList(const CoreStringVector& names, bool start)
{
    // The old device goes before a new one is tried, so two never exist together, and the old one
    // is not brought back if the names all fail.
    if (currentDevice != nullptr) {
        DestroyCurrentDevice();
        loadedName = VRSettings::NoneDeviceName;
        loaded = 0;
    }
    for (const CoreString& name : names) {
        const VRProviderRecord* found = VRProviderRegistry::Find(name.c_str());
        if (found == nullptr)
            continue;
        // Works on a copy, so the steps below do not depend on the registry's own storage staying
        // unchanged.
        const VRProviderRecord record = *found;
        // The none entry ends the search and leaves no device: in "A,None,B" with A failing, B is
        // never tried. With start set it still counts as loaded.
        if (IsNoneDeviceName(record.name)) {
            loadPending = 0;
            loadedName = record.name;
            loaded = start ? 1 : 0;
            return;
        }
        currentDevice = NewLabelled<VRDevice>(Label87, record);
        if (currentDevice == nullptr)
            continue;
        // Without start the first known name wins untested; whether it initialises is found out
        // later, in EnsureDeviceLoaded.
        if (!start) {
            loadedName = record.name;
            loaded = 0;
            loadPending = 0;
            return;
        }
        if (InitialiseCurrent()) {
            loadedName = record.name;
            loaded = 1;
            loadPending = 0;
            LogInfo("VR device loaded: %s", record.name);
            return;
        }
        // A device that failed to initialise is removed before the next name is tried.
        DestroyCurrentDevice();
    }
}

void VRManager::RequestLoad(const CoreStringVector& names, bool enable)
{
    if (instance == nullptr)
        return;
    // Nothing is loaded here, so the caller's current device stays in place until Update runs. A
    // second request before then replaces the names and the enable wish of the first.
    instance->loadPending = 1;
    instance->requestedNames = names;
    instance->enableAfterLoad = enable ? 1 : 0;
}

// ---- Listeners and the hook --------------------------------------------------------------------

void VRManager::InitialiseDevices()
{
    if (instance == nullptr)
        return;
    // Has to come before the list is loaded, because a name is looked up in the registry and
    // skipped when it is not found.
    VRProviders::RegisterBuiltIns();
    instance->LoadFromList(BuildDeviceList(), false);
}

void VRManager::EnsureDeviceLoaded()
{
    if (instance == nullptr)
        return;
    VRManager& manager = *instance;
    // False too for a device that came from a later name in the list, so such a device is not
    // accepted as it stands below.
    const bool current = currentDevice != nullptr && currentDevice->GetDeviceName() == FirstConfiguredName();
    if (!(current && manager.loaded != 0)) {
        // The usual path at start: the device built by InitialiseDevices is initialised in place.
        // If that fails, or a loaded device is not the first configured one, the whole list is
        // tried again, which destroys the present device first.
        if (currentDevice != nullptr && manager.loaded == 0 && manager.InitialiseCurrent()) {
            manager.loaded = 1;
            currentDevice->StartRendering();
            return;
        }
        manager.LoadFromList(BuildDeviceList(), true);
    }
    // A device a script request started already renders; starting it again would restart it.
    if (currentDevice != nullptr && !currentDevice->IsActive())
        currentDevice->StartRendering();
}

void VRManager::KeepFocusOrUpdate(VRDevice& device)
{
    // A device that keeps the focus has both input flags set instead of having its own focus state
    // updated. Update repeats this each frame, so flags cleared elsewhere are set again.
    if (!device.KeepsFocus()) {
        device.UpdateFocus();
        return;
    }
    if (InputManager* input = InputManager::Get()) {
        input->platformFlagA = 1;
        input->platformFlagB = 1;
    }
}

void VRManager::Update()
{
    if (instance == nullptr)
        return;
    if (currentDevice != nullptr) {
        KeepFocusOrUpdate(*currentDevice);
        currentDevice->PollPresence();
    }
    if (instance->loadPending != 0 && GraphicsKindAllowsLoad()) {
        // A copy, because a RequestLoad made while devices are being initialised would overwrite
        // requestedNames under the loop that reads it.
        const CoreStringVector names = instance->requestedNames;
        instance->LoadFromList(names, true);
    }
    // Rendering may not start at the first try: the wish is kept and StartRendering is called
    // again each frame until the device reports itself active.
    if (instance->enableAfterLoad != 0 && currentDevice != nullptr) {
        currentDevice->StartRendering();
        if (currentDevice->IsActive())
            instance->enableAfterLoad = 0;
    }
    // Tested again because the load above may have replaced the device or left none.
    if (currentDevice != nullptr)
        currentDevice->StepSplash();
}

void VRManager::OnQuitAccepted()
{
    if (currentDevice != nullptr)
        currentDevice->OnQuit();
}

void VRManager::OnTeardown()
{
    if (instance == nullptr || currentDevice == nullptr)
        return;
    // Resetting the name and the flag with the device makes a later EnsureDeviceLoaded go through
    // the list again.
    instance->DestroyCurrentDevice();
    instance->loadedName = VRSettings::NoneDeviceName;
    instance->loaded = 0;
}

void VRManager::OnFocusChanged(bool /*paused*/)
{
    // The paused value is not used: what happens depends on the device's own focus rule, as in
    // Update.
    if (currentDevice != nullptr)
        KeepFocusOrUpdate(*currentDevice);
}

void VRManager::OnAudioConfigurationChanged(bool /*deviceChanged*/)
{
    if (currentDevice != nullptr)
        currentDevice->ApplyAudioDevices();
}

// Only a load that replaces the scenes: the tracked transforms may be among what goes.
void VRManager::OnSceneIntegrating(int32_t /*sceneHandle*/, LoadQueue* /*queue*/, int32_t mode)
{
    if (currentDevice != nullptr && mode == 0)
        currentDevice->RestoreTrackedTransforms();
}

void VRManager::RequestEyeTextureRebuildOfCurrentDevice()
{
    // Reached through the ReconfigureVR slot that Create fills; without a device the request is
    // dropped, not kept for the next one.
    if (currentDevice != nullptr)
        currentDevice->RequestEyeTextureRebuild();
}

// ---- VrManager roles ---------------------------------------------------------------------------

bool VRManager::IsDeviceActive() const { return currentDevice != nullptr && currentDevice->IsActive(); }

int32_t VRManager::GetEyeTextureWidth() const { return currentDevice != nullptr ? currentDevice->GetEyeTextureWidth() : 0; }

int32_t VRManager::GetEyeTextureHeight() const
{
    return currentDevice != nullptr ? currentDevice->GetEyeTextureHeight() : 0;
}

void VRManager::RegisterCamera(Camera& camera)
{
    // Cameras enabled while there is no device are not remembered here, so a device loaded later
    // is not told of them by the manager.
    if (currentDevice != nullptr)
        currentDevice->OnCameraEnabled(camera);
}

void VRManager::UnregisterCamera(Camera& camera)
{
    if (currentDevice != nullptr)
        currentDevice->OnCameraDisabled(camera);
}

CoreString VRManager::GetDeviceName() const
{
    return currentDevice != nullptr ? currentDevice->GetDeviceName() : CoreString();
}

CoreString VRManager::GetDeviceModel() const { return currentDevice != nullptr ? currentDevice->GetModel() : CoreString(); }

// Without a device the camera keeps the eye matrices it holds, as it does without a manager.
void VRManager::GetEyeViewMatrix(Matrix4x4f& out, Camera& camera, int32_t eye)
{
    if (currentDevice != nullptr)
        currentDevice->GetEyeViewMatrix(out, camera, eye);
}

void VRManager::GetEyeProjectionMatrix(Matrix4x4f& out, Camera& camera, int32_t eye)
{
    if (currentDevice != nullptr)
        currentDevice->GetEyeProjectionMatrix(out, camera, eye);
}

void VRManager::GetCombinedCullingMatrices(Camera& camera, Matrix4x4f& outView, Matrix4x4f& outProjection,
                                           float& outValue)
{
    if (currentDevice != nullptr) {
        currentDevice->GetCullingMatrices(camera, outView, outProjection, outValue);
        return;
    }
    // Unlike the two calls above, this one fills its outputs without a device too, so the caller
    // does not read stale culling values.
    outView = Matrix4x4f();
    outProjection = Matrix4x4f();
    outValue = 0.0f;
}

float VRManager::GetAspect(const Rectf& viewport, int32_t firstEye, int32_t stereoMode)
{
    // Without a device the ratio is 1, not 0, so a caller that divides by it still gets a finite
    // result.
    return currentDevice != nullptr ? currentDevice->GetEyeAspect(viewport, firstEye, stereoMode) : 1.0f;
}

void VRManager::BeginCamera(Camera& camera, bool combined)
{
    // The manager keeps no state between the begin and end calls of a camera. If the device is
    // replaced in between, the remaining calls go to the new one, which never saw the beginning.
    if (currentDevice != nullptr)
        currentDevice->BeginCamera(camera, combined);
}

void VRManager::BeginEye(Camera& camera, int32_t eye, int32_t stereoMode)
{
    if (currentDevice != nullptr)
        currentDevice->SetupEye(camera, eye, stereoMode);
}

void VRManager::EndEye(Camera& camera, int32_t eye)
{
    if (currentDevice != nullptr)
        currentDevice->EndEye(camera, eye);
}

void VRManager::EndCamera(Camera& camera)
{
    if (currentDevice != nullptr)
        currentDevice->FinishCamera(camera);
}

bool VRManager::GetEyeViewport(int32_t eye, const Rectf& cameraViewport, Rectf& out)
{
    // Without a device the result is false and out is left as the caller passed it.
    return currentDevice != nullptr && currentDevice->GetEyeViewport(eye, cameraViewport, out);
}

bool VRManager::HasFieldOfView() const { return currentDevice != nullptr && currentDevice->SuppliesFieldOfView(); }
// A 0 here can simply mean no device, so HasFieldOfView is the one to ask first; the stereo
// separation pair below works the same way.
float VRManager::GetFieldOfView() const { return currentDevice != nullptr ? currentDevice->GetFieldOfView() : 0.0f; }

bool VRManager::HasStereoSeparation() const
{
    return currentDevice != nullptr && currentDevice->HasFixedStereoSeparation();
}

float VRManager::GetStereoSeparation() const
{
    return currentDevice != nullptr ? currentDevice->GetStereoSeparation() : 0.0f;
}

bool VRManager::OverridesFrameRate() const { return currentDevice != nullptr && currentDevice->PacesFrames(); }

bool VRManager::AcceptsStateChange(int32_t newState)
{
    // Without a device each change is accepted; only a device can refuse one.
    return currentDevice == nullptr || currentDevice->AllowPauseChange(newState);
}

bool VRManager::OverridesRunInBackground() const
{
    return currentDevice != nullptr && currentDevice->RunsInBackground();
}

void VRManager::OnApplicationPaused(bool paused)
{
    if (currentDevice != nullptr)
        currentDevice->OnPause(paused);
}

// Asks the same question as ShouldSkipSplashScreen, so for one device state the two agree.
bool VRManager::TakesOverFirstScene() { return currentDevice != nullptr && currentDevice->WantsSplash(); }

void VRManager::StartFirstSceneTakeover()
{
    if (currentDevice != nullptr)
        currentDevice->StartSplash();
}

bool VRManager::ShouldSkipSplashScreen() const { return currentDevice != nullptr && currentDevice->WantsSplash(); }
