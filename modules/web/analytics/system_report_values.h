#pragma once
// The values that describe the machine, the graphics device and the project, shared by the
// system report and the device-information event. Each getter asks its source again and
// answers a fresh value; a missing source gives the empty text or 0: the system information
// slots (core/services/system_info.h), the graphics capabilities and the real device, the
// screen manager, the project settings (slot 0), the build configuration (slot 10), the VR
// manager and the analytics manager (slot 22). Main thread (the graphics and screen sources
// belong to it).

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/text/string_utilities.h"

namespace SystemReportValues {

// The engine's version text (7 characters).
constexpr const char* EngineVersion = "5.6.0f1";
// The machine kinds the enumeration index names.
constexpr int32_t MachineKindCount = 40;
extern const char* const MachineKindNames[MachineKindCount];
// The four words of RuntimeModeWord: X alone, Z alone, both, neither.
constexpr const char* RuntimeModeWords[4] = {"dev", "headless", "dev-headless", "standard"};
constexpr const char* DesktopModeFormat = "%d x %d";
// ProjectDisplayText: the company name, a slash, the product name.

CoreString SystemInfoText1();
CoreString SystemInfoText2();
CoreString SystemInfoText3();
CoreString SystemInfoText4();
int32_t SystemInfoNumber1();
int32_t SystemInfoNumber2();
int32_t SystemInfoNumber3();
CoreString SystemEnumName();
int32_t RuntimePlatformNumber();
CoreString PlatformNameText();

CoreString CapsText1();
CoreString CapsText2();
CoreString CapsText3();
CoreString CapsText4();
// CapsText3 without its first CapsText4 and the character before it, when that occurrence
// starts at position 2 or later.
CoreString CapsText3Short();
int32_t CapsValueA();
int32_t CapsValueB();
// True while a real graphics device exists; RendererKind is its kind, else 0.
bool HasRealDevice();
int32_t RendererKind();
uint32_t CapsFeatureMaskA();
uint32_t CapsFeatureMaskB();
uint32_t CapsFeatureMaskC();
uint32_t PlatformFeatureMask();
uint32_t RuntimeFeatureMask();

CoreString DesktopModeText();
int32_t ScreenValue();
CoreString EngineVersionText();

CoreString ProjectIdText();
CoreString ProjectGuidText();
CoreString ProjectDisplayText();
CoreString AppVersionText();
CoreString AppIdentifierText();

CoreString RuntimeText();
CoreStringVector RuntimeTexts();
CoreString RuntimeModeWord();
bool BuildFlag();

CoreString VrDeviceText1();
CoreString VrDeviceText2();

}  // namespace SystemReportValues
