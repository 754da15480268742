#pragma once
// The four nested settings records of the analytics manager, one per related service. Each
// is told when the manager attaches it and when analytics is disabled for the project (it
// then disables its service too). Stored as nested fields whose type names are their field
// names; fields of the same meaning carry the same stored name in every record.

#include <cstdint>

#include "core/containers/core_string.h"

class AnalyticsManager;

namespace AnalyticsFieldName {
constexpr const char* Enabled = "enabled";
constexpr const char* UseCustomAddresses = "useCustomAddresses";
constexpr const char* EventAddress = "eventAddress";
constexpr const char* ConfigAddress = "configAddress";
constexpr const char* ServerAddress = "serverAddress";
constexpr const char* OptionFlag = "optionFlag";
constexpr const char* PlatformMask = "platformMask";
constexpr const char* PlatformText8 = "platformText8";
constexpr const char* PlatformText11 = "platformText11";
constexpr const char* ExceptionReporting = "exceptionReporting";
constexpr const char* SimpleService = "simpleService";
constexpr const char* AddressService = "addressService";
constexpr const char* ExtendedService = "extendedService";
}  // namespace AnalyticsFieldName

class ServiceSettings {
public:
    virtual ~ServiceSettings() = default;
    virtual void Attach(AnalyticsManager& owner) { manager = &owner; }
    virtual void Disable() = 0;

    int32_t reserved = 0;

protected:
    AnalyticsManager* manager = nullptr;
};

class ExceptionReportingSettings final : public ServiceSettings {
public:
    static constexpr const char* TypeName = AnalyticsFieldName::ExceptionReporting;
    void Disable() override { enabled = 0; }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String(AnalyticsFieldName::ServerAddress, serverAddress);
        visitor.Bool(AnalyticsFieldName::Enabled, enabled);
        visitor.Align();
    }

    uint8_t enabled = 0;
    CoreString serverAddress;
};

class SimpleServiceSettings final : public ServiceSettings {
public:
    static constexpr const char* TypeName = AnalyticsFieldName::SimpleService;
    void Disable() override
    {
        enabled = 0;
        useCustomAddresses = 0;
    }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Bool(AnalyticsFieldName::Enabled, enabled);
        visitor.Bool(AnalyticsFieldName::UseCustomAddresses, useCustomAddresses);
        visitor.Align();
    }

    uint8_t enabled = 0;
    uint8_t useCustomAddresses = 0;
};

class AddressServiceSettings final : public ServiceSettings {
public:
    static constexpr const char* TypeName = AnalyticsFieldName::AddressService;
    void Disable() override
    {
        enabled = 0;
        useCustomAddresses = 0;
        optionFlag = 1;
    }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Bool(AnalyticsFieldName::Enabled, enabled);
        visitor.Bool(AnalyticsFieldName::OptionFlag, optionFlag);
        visitor.Bool(AnalyticsFieldName::UseCustomAddresses, useCustomAddresses);
        visitor.Align();
        visitor.String(AnalyticsFieldName::EventAddress, eventAddress);
        visitor.String(AnalyticsFieldName::ConfigAddress, configAddress);
        visitor.Align();
    }

    uint8_t enabled = 0;
    uint8_t optionFlag = 1;
    uint8_t useCustomAddresses = 0;
    CoreString eventAddress;
    CoreString configAddress;
};

class ExtendedServiceSettings final : public ServiceSettings {
public:
    static constexpr const char* TypeName = AnalyticsFieldName::ExtendedService;
    // The report of a platform other than 8 and 11.
    static constexpr const char* UnknownPlatformMessage = "The service settings hold a text only for platforms 8 and 11";

    void Disable() override { Reset(); }
    // Off, every platform selected, the option on, no custom addresses, both texts empty.
    void Reset();
    // Bit index modulo 32 of platformMask.
    void SetBit(int32_t index, bool flag);
    bool GetBit(int32_t index) const;
    // platformText8 or platformText11; any other platform reports an error (mode 1) and
    // answers the empty text, or changes nothing.
    const CoreString& GetPlatformText(int32_t platform) const;
    void SetPlatformText(int32_t platform, const CoreString& text);

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Bool(AnalyticsFieldName::Enabled, enabled);
        visitor.Bool(AnalyticsFieldName::OptionFlag, optionFlag);
        visitor.Bool(AnalyticsFieldName::UseCustomAddresses, useCustomAddresses);
        visitor.Align();
        visitor.Int32(AnalyticsFieldName::PlatformMask, platformMask);
        visitor.String(AnalyticsFieldName::PlatformText8, platformText8);
        visitor.String(AnalyticsFieldName::PlatformText11, platformText11);
        visitor.Align();
    }

    uint8_t enabled = 0;
    int32_t platformMask = -1;  // bit n set: platform n selected
    uint8_t optionFlag = 1;
    uint8_t useCustomAddresses = 0;
    CoreString platformText8;
    CoreString platformText11;
};
