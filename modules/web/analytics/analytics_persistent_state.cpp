#include "modules/web/analytics/analytics_persistent_state.h"

#include <cinttypes>
#include <cstdio>

#include "core/services/preferences.h"
#include "modules/web/analytics/analytics_memory.h"
#include "serialize/json_read.h"
#include "serialize/json_stream_writer.h"

namespace {

// A stored text ends at its first zero byte: the texts go back out as C texts (the tag as a
// request header, the versions through the writer), so a zero inside would cut them there
// on the next save and the record would not read back as it was.
void ReadText(JsonRead& reader, CoreString& text)
{
    reader.ReadString(text);
    const size_t zero = text.find('\0');
    if (zero != CoreString::npos)
        text.resize(zero);
}

}  // namespace

void AnalyticsPersistentState::ReadJson(JsonRead& reader)
{
    reader.ReadField(AnalyticsStateName::ConfigTag, 0, nullptr, [&] { ReadText(reader, configTag); });
    reader.ReadField(AnalyticsStateName::DeviceInfoHash, 0, nullptr, [&] { deviceInfoHash = reader.ReadUInt(); });
    reader.ReadField(AnalyticsStateName::Installed, 0, nullptr, [&] { installed = reader.ReadBool(); });
    reader.ReadField(AnalyticsStateName::LastEngineVersion, 0, nullptr,
                     [&] { ReadText(reader, lastEngineVersion); });
    reader.ReadField(AnalyticsStateName::LastAppVersion, 0, nullptr, [&] { ReadText(reader, lastAppVersion); });
    reader.TransferUInt64(customWindowStart, AnalyticsStateName::CustomWindowStart);
    reader.ReadField(AnalyticsStateName::CustomWindowCount, 0, nullptr,
                     [&] { customWindowCount = reader.ReadUInt(); });
}

void AnalyticsPersistentState::WriteJson(JsonStreamWriter& writer) const
{
    namespace Name = AnalyticsStateName;
    writer.StringMember(Name::ConfigTag, configTag.c_str());
    writer.UInt32Member(Name::DeviceInfoHash, deviceInfoHash);
    writer.BoolMember(Name::Installed, installed);
    writer.StringMember(Name::LastEngineVersion, lastEngineVersion.c_str());
    writer.StringMember(Name::LastAppVersion, lastAppVersion.c_str());
    writer.UInt64Member(Name::CustomWindowStart, customWindowStart);
    writer.UInt32Member(Name::CustomWindowCount, customWindowCount);
}

void AnalyticsPersistentState::ParseText(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return;
    JsonRead reader(text, 0, AnalyticsMemoryLabel);
    if (reader.ParseErrorCode() != 0 || !reader.Root().IsObject())
        return;
    ReadJson(reader);
}

void AnalyticsPersistentState::ToJsonText(CoreString& out) const
{
    out.clear();
    JsonStreamWriter writer(out);
    writer.StartObject();
    WriteJson(writer);
    writer.EndObject();
}

void AnalyticsPrefs::WriteInt64(const char* key, uint64_t value)
{
    char digits[24];
    std::snprintf(digits, sizeof(digits), "%" PRIu64, value);
    Preferences::SetText(key, digits);
}

uint64_t AnalyticsPrefs::ReadInt64(const char* key, uint64_t fallback)
{
    if (!Preferences::HasKey(key))
        return fallback;
    const CoreString text = Preferences::GetText(key);
    if (text.empty())
        return fallback;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return fallback;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return fallback;
        value = value * 10 + digit;
    }
    return value;
}
