#include "modules/web/analytics/device_info_event.h"

#include <cstdio>
#include <vector>

#include "core/hash/spooky_hash.h"
#include "modules/web/analytics/system_report_values.h"
#include "serialize/json_forms.h"
#include "serialize/json_write.h"

namespace {

constexpr int32_t DeviceInfoKind = 2;

void WriteUnsigned(JsonWrite& writer, int32_t value, const char* name)
{
    const auto bits = static_cast<uint32_t>(value);
    writer.TransferUInt32(bits, name);
}

void WriteBool(JsonWrite& writer, bool value, const char* name)
{
    const uint8_t byte = value ? 1 : 0;
    writer.TransferBool(byte, name);
}

}  // namespace

DeviceInfoEvent::DeviceInfoEvent() : AnalyticsEvent(TypeName, DeviceInfoKind) {}

DeviceInfoEvent DeviceInfoEvent::ConstructIdentity(const CoreString& engineVersion, const CoreString& appVersion)
{
    namespace Values = SystemReportValues;
    DeviceInfoEvent event;
    event.systemText1 = Values::SystemInfoText1();
    event.appVersion = appVersion;
    event.engineVersion = engineVersion;
    event.platformFlag = false;
    event.buildFlag = Values::BuildFlag();
    event.vrText1 = Values::VrDeviceText1();
    event.vrText2 = Values::VrDeviceText2();
    event.identityHash = ComputeIdentityHash(event);
    return event;
}

DeviceInfoEvent DeviceInfoEvent::ConstructRaw(const CoreString& text, int32_t code)
{
    DeviceInfoEvent event;
    event.rawText = text;
    event.rawFlag = code;
    return event;
}

uint32_t DeviceInfoEvent::ComputeIdentityHash(const DeviceInfoEvent& identity)
{
    const int needed = std::snprintf(nullptr, 0, IdentityFormat, identity.systemText1.c_str(),
                                     identity.appVersion.c_str(), identity.engineVersion.c_str(),
                                     identity.platformFlag ? 1 : 0, identity.buildFlag ? 1 : 0,
                                     identity.vrText1.c_str(), identity.vrText2.c_str());
    std::vector<char> text(static_cast<size_t>(needed > 0 ? needed : 0) + 1);
    std::snprintf(text.data(), text.size(), IdentityFormat, identity.systemText1.c_str(), identity.appVersion.c_str(),
                  identity.engineVersion.c_str(), identity.platformFlag ? 1 : 0, identity.buildFlag ? 1 : 0,
                  identity.vrText1.c_str(), identity.vrText2.c_str());
    uint64_t first = IdentitySeed;
    uint64_t second = IdentitySeed;
    SpookyHash128(text.data(), text.size() - 1, &first, &second);
    return static_cast<uint32_t>(first);
}

void DeviceInfoEvent::FillBody()
{
    namespace Values = SystemReportValues;
    runtimeTexts = Values::RuntimeTexts();
    platformName = Values::PlatformNameText();
    systemText4 = Values::SystemInfoText4();
    systemText2 = Values::SystemInfoText2();
    systemNumber1 = Values::SystemInfoNumber1();
    systemNumber2 = Values::SystemInfoNumber2();
    systemNumber3 = Values::SystemInfoNumber3();
    capsValueB = Values::CapsValueB();
    desktopMode = Values::DesktopModeText();
    screenValue = Values::ScreenValue();
    platformNumber = Values::RuntimePlatformNumber();
    systemEnumName = Values::SystemEnumName();
    platformFeatureMask = Values::PlatformFeatureMask();
    runtimeFeatureMask = Values::RuntimeFeatureMask();
    systemText3 = Values::SystemInfoText3();
    appIdentifier = Values::AppIdentifierText();
    // No platform word and no installer text on this platform.
    platformWord.clear();
    installerText.clear();
    runtimeText = Values::RuntimeText();
    runtimeModeWord = Values::RuntimeModeWord();
    capsText1 = Values::CapsText1();
    capsText2 = Values::CapsText2();
    capsText3Short = Values::CapsText3Short();
    capsText4 = Values::CapsText4();
    capsValueA = Values::CapsValueA();
    rendererKind = Values::RendererKind();
    capsFeatureMaskA = Values::CapsFeatureMaskA();
    capsFeatureMaskB = Values::CapsFeatureMaskB();
    capsFeatureMaskC = Values::CapsFeatureMaskC();
}

void DeviceInfoEvent::WriteJson(JsonWrite& writer) const
{
    namespace Name = DeviceInfoJsonName;
    AnalyticsEvent::WriteJson(writer);
    if (!rawText.empty()) {
        writer.TransferString(rawText, Name::RawText);
        WriteBool(writer, rawFlag != 0, Name::RawFlag);
        return;
    }
    writer.TransferString(systemText1, Name::SystemText1);
    writer.TransferString(appVersion, Name::AppVersion);
    writer.TransferString(engineVersion, Name::EngineVersion);
    WriteBool(writer, platformFlag, Name::PlatformFlag);
    WriteBool(writer, buildFlag, Name::BuildFlag);
    if (!vrText1.empty())
        writer.TransferString(vrText1, Name::VrText1);
    if (!vrText2.empty())
        writer.TransferString(vrText2, Name::VrText2);
    if (!runtimeTexts.empty())
        writer.TransferArray(runtimeTexts, Name::RuntimeTexts);
    writer.TransferUInt32(identityHash, Name::IdentityHash);
    writer.TransferString(platformName, Name::PlatformName);
    writer.TransferString(systemText4, Name::SystemText4);
    writer.TransferString(systemText2, Name::SystemText2);
    WriteUnsigned(writer, systemNumber1, Name::SystemNumber1);
    WriteUnsigned(writer, systemNumber2, Name::SystemNumber2);
    WriteUnsigned(writer, systemNumber3, Name::SystemNumber3);
    WriteUnsigned(writer, capsValueB, Name::CapsValueB);
    writer.TransferString(desktopMode, Name::DesktopMode);
    WriteUnsigned(writer, screenValue, Name::ScreenValue);
    WriteUnsigned(writer, platformNumber, Name::PlatformNumber);
    writer.TransferString(systemEnumName, Name::SystemEnumName);
    writer.TransferUInt32(platformFeatureMask, Name::PlatformFeatureMask);
    writer.TransferUInt32(runtimeFeatureMask, Name::RuntimeFeatureMask);
    writer.TransferString(systemText3, Name::SystemText3);
    writer.TransferString(appIdentifier, Name::AppIdentifier);
    writer.TransferString(platformWord, Name::PlatformWord);
    writer.TransferString(installerText, Name::InstallerText);
    writer.TransferString(runtimeText, Name::RuntimeText);
    writer.TransferString(runtimeModeWord, Name::RuntimeModeWord);
    writer.TransferString(capsText1, Name::CapsText1);
    writer.TransferString(capsText2, Name::CapsText2);
    writer.TransferString(capsText3Short, Name::CapsText3Short);
    writer.TransferString(capsText4, Name::CapsText4);
    WriteUnsigned(writer, capsValueA, Name::CapsValueA);
    WriteUnsigned(writer, rendererKind, Name::RendererKind);
    writer.TransferUInt32(capsFeatureMaskA, Name::CapsFeatureMaskA);
    writer.TransferUInt32(capsFeatureMaskB, Name::CapsFeatureMaskB);
    writer.TransferUInt32(capsFeatureMaskC, Name::CapsFeatureMaskC);
}

bool DeviceInfoKey::TakeFrom(const DeviceInfoEvent& event)
{
    const bool same = systemText1 == event.systemText1 && appVersion == event.appVersion &&
                      engineVersion == event.engineVersion && platformFlag == event.platformFlag &&
                      buildFlag == event.buildFlag;
    systemText1 = event.systemText1;
    appVersion = event.appVersion;
    engineVersion = event.engineVersion;
    platformFlag = event.platformFlag;
    buildFlag = event.buildFlag;
    return same;
}
