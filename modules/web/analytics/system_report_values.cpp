#include "modules/web/analytics/system_report_values.h"

#include <cinttypes>
#include <cstdio>

#include "core/services/module_interface_slots.h"
#include "core/services/system_info.h"
#include "core/services/vr_manager.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/screen_manager.h"
#include "objects/build_configuration.h"
#include "runtime/project_settings.h"

namespace SystemReportValues {

const char* const MachineKindNames[MachineKindCount] = {
    "unknown",       "desktop",        "notebook",     "server",        "workstation", "tablet",
    "phone",         "console",        "television",   "embedded",      "virtual",     "container",
    "kiosk",         "handheld",       "headset",      "vehicle",       "appliance",   "router",
    "storage",       "blade",          "mini-pc",      "all-in-one",    "convertible", "detachable",
    "stick",         "single-board",   "thin-client",  "terminal",      "rack",        "tower",
    "low-profile",   "pizza-box",      "lunch-box",    "sealed",        "industrial",  "medical",
    "point-of-sale", "signage",        "simulator",    "other",
};

namespace {

// The build configuration's flags that this engine gives meaning in the reports.
constexpr int32_t DevelopmentBuildFlag = 14;      // BuildFlag, and flag X of the masks
constexpr int32_t HeadlessFlag = 13;              // flag Z of RuntimeModeWord
constexpr int32_t ScriptDebuggingFlag = 1;        // flag Y of RuntimeFeatureMask
constexpr int32_t FirstSwitchFlag = 2;            // the ten switches: flags 2 to 11

CoreString SlotText(CoreString (*slot)()) { return slot != nullptr ? slot() : CoreString(); }
int32_t SlotNumber(int32_t (*slot)()) { return slot != nullptr ? slot() : 0; }

uint32_t Bit(bool set, uint32_t value) { return set ? value : 0u; }

}  // namespace

CoreString SystemInfoText1() { return SlotText(GetSystemInfoSlots().operatingSystem); }
CoreString SystemInfoText2() { return SlotText(GetSystemInfoSlots().processorName); }
CoreString SystemInfoText3() { return SlotText(GetSystemInfoSlots().deviceText); }
CoreString SystemInfoText4() { return SlotText(GetSystemInfoSlots().machineType); }
int32_t SystemInfoNumber1() { return SlotNumber(GetSystemInfoSlots().processorCount); }
int32_t SystemInfoNumber2() { return SlotNumber(GetSystemInfoSlots().memoryMegabytes); }
int32_t SystemInfoNumber3() { return SlotNumber(GetSystemInfoSlots().processorMegahertz); }

CoreString SystemEnumName()
{
    const int32_t index = SlotNumber(GetSystemInfoSlots().machineKindIndex);
    if (index < 0 || index >= MachineKindCount)
        return CoreString();
    return CoreString(MachineKindNames[index]);
}

int32_t RuntimePlatformNumber() { return LinuxPlayerPlatformNumber; }
CoreString PlatformNameText() { return CoreString("LinuxPlayer"); }

CoreString CapsText1() { return GetGraphicsCaps().deviceName; }
CoreString CapsText2() { return GetGraphicsCaps().vendorName; }
CoreString CapsText3() { return GetGraphicsCaps().versionText; }
CoreString CapsText4() { return GetGraphicsCaps().driverText; }

CoreString CapsText3Short()
{
    CoreString text = CapsText3();
    const CoreString part = CapsText4();
    if (part.empty())
        return text;
    const size_t found = text.find(part);
    if (found != CoreString::npos && found >= 2)
        text.erase(found - 1, part.size() + 1);
    return text;
}

int32_t CapsValueA() { return GetGraphicsCaps().shaderLevel; }
int32_t CapsValueB() { return GetGraphicsCaps().maxTextureSize; }

bool HasRealDevice() { return GetRealGraphicsDevice() != nullptr; }

int32_t RendererKind()
{
    const GraphicsDevice* device = GetRealGraphicsDevice();
    return device != nullptr ? static_cast<int32_t>(device->GetDeviceType()) : 0;
}

uint32_t CapsFeatureMaskA()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return (caps.supportsInstancing != 0 ? 3u : 1u) | Bit(caps.supports3DTextures != 0, 4) |
           Bit(caps.supports2DArrayTextures != 0, 8) | Bit(caps.supportsCubeArrayTextures != 0, 16) |
           Bit(caps.supportsSparseTextures != 0, 32) | Bit(caps.supportsIndirectArguments != 0, 64) |
           Bit(caps.supportsMultisample != 0, 128) | Bit(caps.supportsNativeQuads != 0, 256) |
           Bit(caps.supportsComputePrograms != 0, 512);
}

uint32_t CapsFeatureMaskB()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return (caps.usesIntermediateTexture != 0 ? 3u : 1u) | Bit(caps.needsSwappedVertexColors != 0, 4) |
           Bit(caps.hasFloat16VertexChannels != 0, 8) | Bit(caps.hasSNorm8VertexChannels != 0, 16) |
           Bit(caps.editsTexturesOnCpu != 0, 32) | Bit(caps.projectionFlag != 0, 64) |
           Bit(caps.reversedDepthFlag != 0, 128);
}

uint32_t CapsFeatureMaskC()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const uint8_t flags[12] = {caps.supportsRenderTextures,     caps.needsFullClear,
                               caps.supportsLinearColorSpace,   caps.lightmapSecondEncoding,
                               caps.supportsRenderingPath2,     caps.supportsRenderingPath3,
                               caps.multisampleUnusableForBackBuffer, caps.supportsMultisampledIntermediates,
                               caps.supportsDeferredWithHdr,    caps.compressedTexturesNeedPowerOfTwo,
                               caps.supportsHalfFiltering,      caps.supportsFloatFiltering};
    uint32_t mask = caps.npotLevel == 2 ? 3u : 1u;
    for (int32_t index = 0; index < 12; ++index)
        mask |= Bit(flags[index] != 0, 4u << index);
    if (GetGraphicsDeviceMode() == 1)
        mask |= 0xC000u;
    return mask;
}

uint32_t PlatformFeatureMask()
{
    // The six platform flags (1, 2, 4, 8, 32, 64) never hold on this platform; 16 says
    // whether the machine runs more than one processor.
    return Bit(SystemInfoNumber1() > 1, 16);
}

uint32_t RuntimeFeatureMask()
{
    const BuildConfiguration* build = BuildConfiguration::Get();
    if (build == nullptr)
        return 0;
    uint32_t mask = build->Flag(DevelopmentBuildFlag) != 0 ? 2u : 1u;
    mask |= Bit(build->Flag(ScriptDebuggingFlag) == 0, 8);
    mask |= 64;
    // Ten switches on bits 128 .. 131072, leaving out 2048.
    constexpr uint32_t SwitchBits[10] = {128, 256, 512, 1024, 4096, 8192, 16384, 32768, 65536, 131072};
    for (int32_t index = 0; index < 10; ++index)
        mask |= Bit(build->Flag(FirstSwitchFlag + index) != 0, SwitchBits[index]);
    const GraphicsCaps& caps = GetGraphicsCaps();
    mask |= Bit(caps.supportsInstancing != 0, 16777216u);
    mask |= Bit(caps.supportsComputePrograms != 0, 33554432u);
    return mask;
}

CoreString DesktopModeText()
{
    const ScreenManager* screen = ScreenManager::Get();
    if (screen == nullptr)
        return CoreString();
    const DisplayMode mode = screen->GetCurrentDisplayMode();
    char text[32];
    std::snprintf(text, sizeof text, DesktopModeFormat, mode.width, mode.height);
    return CoreString(text);
}

int32_t ScreenValue()
{
    // The screen manager here answers no fractional query; the current mode's refresh rate
    // stands in for it.
    const ScreenManager* screen = ScreenManager::Get();
    return screen != nullptr ? screen->GetCurrentDisplayMode().refreshRate : 0;
}

CoreString EngineVersionText() { return CoreString(EngineVersion); }

CoreString ProjectIdText()
{
    const ProjectSettings* settings = GetProjectSettings();
    return settings != nullptr ? settings->identifierText1 : CoreString();
}

CoreString ProjectGuidText()
{
    const ProjectSettings* settings = GetProjectSettings();
    if (settings == nullptr)
        return CoreString();
    char text[40];
    const uint32_t* data = settings->projectGuid.data;
    std::snprintf(text, sizeof text, "%08" PRIx32 "%08" PRIx32 "%08" PRIx32 "%08" PRIx32, data[0], data[1], data[2],
                  data[3]);
    return CoreString(text);
}

CoreString ProjectDisplayText()
{
    const ProjectSettings* settings = GetProjectSettings();
    if (settings == nullptr)
        return CoreString();
    CoreString text = settings->companyName;
    text += '/';
    text += settings->productName;
    return text;
}

CoreString AppVersionText()
{
    const ProjectSettings* settings = GetProjectSettings();
    return settings != nullptr ? settings->settingsText2 : CoreString();
}

CoreString AppIdentifierText()
{
    const ProjectSettings* settings = GetProjectSettings();
    return settings != nullptr ? settings->identifierText2 : CoreString();
}

CoreString RuntimeText()
{
    const BuildConfiguration* build = BuildConfiguration::Get();
    return build != nullptr ? build->versionText : CoreString();
}

CoreStringVector RuntimeTexts()
{
    const BuildConfiguration* build = BuildConfiguration::Get();
    return build != nullptr ? build->vrDeviceNames : CoreStringVector();
}

CoreString RuntimeModeWord()
{
    const BuildConfiguration* build = BuildConfiguration::Get();
    const bool x = build != nullptr && build->Flag(DevelopmentBuildFlag) != 0;
    const bool z = build != nullptr && build->Flag(HeadlessFlag) != 0;
    const int32_t word = x && z ? 2 : (x ? 0 : (z ? 1 : 3));
    return CoreString(RuntimeModeWords[word]);
}

bool BuildFlag()
{
    const BuildConfiguration* build = BuildConfiguration::Get();
    return build != nullptr && build->Flag(DevelopmentBuildFlag) != 0;
}

CoreString VrDeviceText1()
{
    const VrManager* vr = GetVrManager();
    return vr != nullptr && vr->IsDeviceActive() ? vr->GetDeviceName() : CoreString();
}

CoreString VrDeviceText2()
{
    const VrManager* vr = GetVrManager();
    return vr != nullptr && vr->IsDeviceActive() ? vr->GetDeviceModel() : CoreString();
}

}  // namespace SystemReportValues
