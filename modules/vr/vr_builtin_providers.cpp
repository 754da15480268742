/*
 * Describes each built-in VR provider as a plain record and hands it to the published addProvider
 * entry. A record starts zeroed, with the ABI version and two names, and then receives only the
 * flags and entries that provider has. VRDevice later works on a copy of a record and tests its
 * initialise, presence and audio entries for null before calling them, so an entry left out here
 * is a valid answer.
 */
#include "modules/vr/vr_builtin_providers.h"

#include <cstring>

#include "modules/vr/abi/vr_device_interface.h"
#include "modules/vr/abi/vr_provider_record.h"
#include "modules/vr/plugin_device.h"
#include "modules/vr/runtime_device_provider.h"
#include "modules/vr/vr_provider_registry.h"
#include "modules/vr/vr_settings.h"

namespace {

// Needed even with no hardware to ask about: VRDevice takes a null isPresent as absent and would
// not start rendering.
int32_t AlwaysPresent() { return 1; }

// VRDevice zeroes the interface before this call, so only the fields that differ from zero are
// set. With enginePacesFrames set, VRDevice::PacesFrames answers false. A nonzero result accepts
// the device.
int32_t InitialiseStereoDisplay(VRDeviceInterface* deviceInterface)
{
    deviceInterface->enginePacesFrames = 1;
    deviceInterface->swapEyeOffsets = 1;
    return 1;
}

int32_t InitialiseSplitScreen(VRDeviceInterface* deviceInterface)
{
    // The layouts are bits of one mask, so this provider offers both. It installs no interface
    // entries; without an idleQuery, for instance, VRDevice::UpdateFocus returns at once.
    deviceInterface->textureLayouts = VR_LAYOUT_SEPARATE | VR_LAYOUT_DOUBLE_WIDE;
    deviceInterface->textureSetCount = 1;
    deviceInterface->keepExactWidth = 1;
    deviceInterface->mirrorMode = 3;
    return 1;
}

// Copies at most one character less than the field holds and writes no terminator, so the field
// must already be zeroed. With a field of 4 bytes, "abcdef" would leave "abc" and the zero at
// index 3.
void CopyText(char (&field)[VR_PROVIDER_TEXT_BYTES], const char* text)
{
    for (uint32_t index = 0; index + 1 < VR_PROVIDER_TEXT_BYTES && text[index] != '\0'; ++index)
        field[index] = text[index];
}

VRProviderRecord MakeRecord(const char* name, const char* secondName)
{
    VRProviderRecord record;
    // Gives CopyText its terminators and makes each entry and flag that is not set later null or
    // 0.
    std::memset(&record, 0, sizeof(record));
    record.abiVersion = VR_ABI_VERSION;
    CopyText(record.name, name);
    CopyText(record.secondName, secondName);
    return record;
}

}  // namespace

void VRProviders::RegisterBuiltIns()
{
    const VRProviderInterface* providers = VRProviderRegistry::LookUpInterface();
    if (providers == nullptr || providers->addProvider == nullptr)
        return;

    VRProviderRecord pluginLibrary = MakeRecord(VRSettings::PluginLibraryName, VRSettings::PluginLibrarySecondName);
    CopyText(pluginLibrary.library, VRSettings::PluginLibraryLibrary);
    CopyText(pluginLibrary.fourthText, VRSettings::PluginLibraryFourthText);
    pluginLibrary.flagA = 1;
    // VRDevice::WantsSplash reads this flag while rendering, so this provider and the runtime one
    // get a splash and the two screen-based ones do not.
    pluginLibrary.flagB = 1;
    pluginLibrary.initialise = &PluginDevice::Initialise;
    pluginLibrary.isPresent = &PluginDevice::IsPresent;
    pluginLibrary.adapterQuery = &PluginDevice::AdapterQuery;
    // The other built-in records leave the audio entries null, and VRDevice::ApplyAudioDevices
    // then leaves the audio devices alone.
    pluginLibrary.audioOutputId = &PluginDevice::AudioOutputId;
    pluginLibrary.audioInputId = &PluginDevice::AudioInputId;
    providers->addProvider(pluginLibrary);

    VRProviderRecord stereoDisplay = MakeRecord(VRSettings::StereoDisplayName, VRSettings::StereoDisplaySecondName);
    stereoDisplay.rendersToScreen = 1;
    stereoDisplay.initialise = &InitialiseStereoDisplay;
    stereoDisplay.isPresent = &AlwaysPresent;
    providers->addProvider(stereoDisplay);

    VRProviderRecord splitScreen = MakeRecord(VRSettings::SplitScreenName, VRSettings::SplitScreenSecondName);
    splitScreen.flagA = 1;
    splitScreen.initialise = &InitialiseSplitScreen;
    splitScreen.isPresent = &AlwaysPresent;
    providers->addProvider(splitScreen);

    VRProviderRecord runtime = MakeRecord(VRSettings::RuntimeName, VRSettings::RuntimeSecondName);
    CopyText(runtime.library, VRSettings::RuntimeLibrary);
    runtime.flagA = 1;
    runtime.flagB = 1;
    runtime.initialise = &RuntimeDeviceProvider::Initialise;
    runtime.isPresent = &RuntimeDeviceProvider::IsPresent;
    runtime.adapterQuery = &RuntimeDeviceProvider::AdapterQuery;
    providers->addProvider(runtime);

    // Carries no entries: a VRDevice built on it would initialise, since a null initialise is no
    // refusal, but would count as absent and never start rendering.
    providers->addProvider(MakeRecord(VRSettings::NoneDeviceName, VRSettings::NoneDeviceName));
}
