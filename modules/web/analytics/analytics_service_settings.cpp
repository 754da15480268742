#include "modules/web/analytics/analytics_service_settings.h"

#include "core/log/report.h"

namespace {

constexpr int32_t FirstTextPlatform = 8;
constexpr int32_t SecondTextPlatform = 11;

uint32_t BitOf(int32_t index) { return 1u << (static_cast<uint32_t>(index) % 32u); }

}  // namespace

void ExtendedServiceSettings::Reset()
{
    enabled = 0;
    platformMask = -1;
    optionFlag = 1;
    useCustomAddresses = 0;
    platformText8.clear();
    platformText11.clear();
}

void ExtendedServiceSettings::SetBit(int32_t index, bool flag)
{
    uint32_t mask = static_cast<uint32_t>(platformMask);
    mask = flag ? (mask | BitOf(index)) : (mask & ~BitOf(index));
    platformMask = static_cast<int32_t>(mask);
}

bool ExtendedServiceSettings::GetBit(int32_t index) const
{
    return (static_cast<uint32_t>(platformMask) & BitOf(index)) != 0;
}

const CoreString& ExtendedServiceSettings::GetPlatformText(int32_t platform) const
{
    static const CoreString empty;
    if (platform == FirstTextPlatform)
        return platformText8;
    if (platform == SecondTextPlatform)
        return platformText11;
    ReportAt(UnknownPlatformMessage, ReportMode::Error);
    return empty;
}

void ExtendedServiceSettings::SetPlatformText(int32_t platform, const CoreString& text)
{
    if (platform == FirstTextPlatform)
        platformText8 = text;
    else if (platform == SecondTextPlatform)
        platformText11 = text;
    else
        ReportAt(UnknownPlatformMessage, ReportMode::Error);
}
