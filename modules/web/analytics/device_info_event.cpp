/*
 * Collects a description of the device, hashes the part that identifies it and writes the whole as
 * JSON members. ConstructIdentity fills the identity fields and their hash, FillBody adds the
 * remaining values, and WriteJson then writes both, so FillBody has to run before a full report is
 * written. An event from ConstructRaw takes a separate, short path through WriteJson.
 * DeviceInfoKey remembers part of the identity, so a caller can tell whether it differs from the
 * previous event.
 */
#include "modules/web/analytics/device_info_event.h"

#include <cstdio>
#include <vector>

#include "core/hash/spooky_hash.h"
#include "modules/web/analytics/system_report_values.h"
#include "serialize/json_stream_writer.h"

namespace {

constexpr int32_t DeviceInfoKind = 2;

// The counts and sizes the getters give as signed travel as their unsigned bits.
void WriteUnsigned(JsonStreamWriter& writer, int32_t value, const char* name)
{
    // The conversion wraps modulo 2^32: -1 is written as 4294967295, while values from zero up are
    // unchanged.
    writer.UInt32Member(name, static_cast<uint32_t>(value));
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
    // Fixed here, yet it still takes its place in the hashed text (as 0), in the JSON and in
    // DeviceInfoKey.
    event.platformFlag = false;
    event.buildFlag = Values::BuildFlag();
    event.vrText1 = Values::VrDeviceText1();
    event.vrText2 = Values::VrDeviceText2();
    // Must come after all the identity fields are set, because the hash is computed from the event
    // itself; a field assigned later would not be reflected in it.
    event.identityHash = ComputeIdentityHash(event);
    return event;
}

// The identity and body fields keep their defaults, which is harmless as long as the text is not
// empty: WriteJson then leaves them out.
DeviceInfoEvent DeviceInfoEvent::ConstructRaw(const CoreString& text, int32_t code)
{
    DeviceInfoEvent event;
    event.rawText = text;
    event.rawFlag = code;
    return event;
}

// Formats the identity twice, first to measure and then to write. With the texts "Os", "1.2" and
// "5", flags 0 and 1 and no VR texts, the result is "Os|1.2|5|0|1||". Any change to the format,
// the field order or the seed changes the hash, so it would no longer match one computed before
// the change for the same device.
uint32_t DeviceInfoEvent::ComputeIdentityHash(const DeviceInfoEvent& identity)
{
    const int needed = std::snprintf(nullptr, 0, IdentityFormat, identity.systemText1.c_str(),
                                     identity.appVersion.c_str(), identity.engineVersion.c_str(),
                                     identity.platformFlag ? 1 : 0, identity.buildFlag ? 1 : 0,
                                     identity.vrText1.c_str(), identity.vrText2.c_str());
    // One byte more than measured, for the terminating NUL: the 14 characters of the example need
    // 15. A negative result from snprintf counts as zero, which leaves a buffer of one byte and
    // hashes an empty text.
    std::vector<char> text(static_cast<size_t>(needed > 0 ? needed : 0) + 1);
    std::snprintf(text.data(), text.size(), IdentityFormat, identity.systemText1.c_str(), identity.appVersion.c_str(),
                  identity.engineVersion.c_str(), identity.platformFlag ? 1 : 0, identity.buildFlag ? 1 : 0,
                  identity.vrText1.c_str(), identity.vrText2.c_str());
    // These variables carry the seeds into the hash and its two halves out, so they must be set
    // afresh for each computation.
    uint64_t first = IdentitySeed;
    uint64_t second = IdentitySeed;
    // The NUL is left out of the hashed length.
    SpookyHash128(text.data(), text.size() - 1, &first, &second);
    // The cast keeps the low half: 0x1122334455667788 becomes 0x55667788.
    return static_cast<uint32_t>(first);
}

// Leaves the identity fields and identityHash alone, so it can run after the hash has been
// computed and compared. Calling it again replaces every body value with a current one.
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

void DeviceInfoEvent::WriteJson(JsonStreamWriter& writer) const
{
    namespace Name = DeviceInfoJsonName;
    AnalyticsEvent::WriteJson(writer);
    // A non-empty text alone selects the raw form; the code has no say in it. The members written
    // by the base class come first in both forms.
    if (!rawText.empty()) {
        writer.StringMember(Name::RawText, rawText.c_str());
        // The code is reduced to a yes or no: 1, 2 and -1 all become true.
        writer.BoolMember(Name::RawFlag, rawFlag != 0);
        return;
    }
    writer.StringMember(Name::SystemText1, systemText1.c_str());
    writer.StringMember(Name::AppVersion, appVersion.c_str());
    writer.StringMember(Name::EngineVersion, engineVersion.c_str());
    writer.BoolMember(Name::PlatformFlag, platformFlag);
    writer.BoolMember(Name::BuildFlag, buildFlag);
    // The VR members are left out when empty, whereas the other texts below are written even when
    // empty. A reader of the JSON must therefore accept that these keys, and the list that
    // follows, are absent.
    if (!vrText1.empty())
        writer.StringMember(Name::VrText1, vrText1.c_str());
    if (!vrText2.empty())
        writer.StringMember(Name::VrText2, vrText2.c_str());
    if (!runtimeTexts.empty()) {
        writer.Key(Name::RuntimeTexts);
        writer.StartArray();
        for (const CoreString& text : runtimeTexts)
            writer.String(text.c_str());
        writer.EndArray();
    }
    writer.UInt32Member(Name::IdentityHash, identityHash);
    writer.StringMember(Name::PlatformName, platformName.c_str());
    writer.StringMember(Name::SystemText4, systemText4.c_str());
    writer.StringMember(Name::SystemText2, systemText2.c_str());
    WriteUnsigned(writer, systemNumber1, Name::SystemNumber1);
    WriteUnsigned(writer, systemNumber2, Name::SystemNumber2);
    WriteUnsigned(writer, systemNumber3, Name::SystemNumber3);
    WriteUnsigned(writer, capsValueB, Name::CapsValueB);
    writer.StringMember(Name::DesktopMode, desktopMode.c_str());
    WriteUnsigned(writer, screenValue, Name::ScreenValue);
    WriteUnsigned(writer, platformNumber, Name::PlatformNumber);
    writer.StringMember(Name::SystemEnumName, systemEnumName.c_str());
    writer.UInt32Member(Name::PlatformFeatureMask, platformFeatureMask);
    writer.UInt32Member(Name::RuntimeFeatureMask, runtimeFeatureMask);
    writer.StringMember(Name::SystemText3, systemText3.c_str());
    writer.StringMember(Name::AppIdentifier, appIdentifier.c_str());
    // FillBody clears this text and the next, so after it both keys appear with empty strings.
    writer.StringMember(Name::PlatformWord, platformWord.c_str());
    writer.StringMember(Name::InstallerText, installerText.c_str());
    writer.StringMember(Name::RuntimeText, runtimeText.c_str());
    writer.StringMember(Name::RuntimeModeWord, runtimeModeWord.c_str());
    writer.StringMember(Name::CapsText1, capsText1.c_str());
    writer.StringMember(Name::CapsText2, capsText2.c_str());
    writer.StringMember(Name::CapsText3Short, capsText3Short.c_str());
    writer.StringMember(Name::CapsText4, capsText4.c_str());
    WriteUnsigned(writer, capsValueA, Name::CapsValueA);
    WriteUnsigned(writer, rendererKind, Name::RendererKind);
    writer.UInt32Member(Name::CapsFeatureMaskA, capsFeatureMaskA);
    writer.UInt32Member(Name::CapsFeatureMaskB, capsFeatureMaskB);
    writer.UInt32Member(Name::CapsFeatureMaskC, capsFeatureMaskC);
}

// The VR texts take no part, so a change in them alone still answers true here, although it
// changes identityHash. A fresh key holds empty texts and false flags, so the first call answers
// false unless the event's five fields are just as empty.
bool DeviceInfoKey::TakeFrom(const DeviceInfoEvent& event)
{
    // Compared before the copies below; after them the answer would be true every time.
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
