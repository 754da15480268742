#pragma once
// AnalyticsManager (persistent id 310, global manager slot 22): the project's analytics
// settings (enabled flag, custom server addresses) and four nested settings records of the
// related services, among them exception reporting. It also serves the persistent user
// identifier, computed once per process.
//
// Stored form, in stream order: enabled, useCustomAddresses (bytes, aligned); eventAddress,
// configAddress; then the four records as nested fields (exceptionReporting, simpleService,
// addressService, extendedService). A read by name leaves fields the stored tree lacks at
// their values, so older settings keep the records' defaults.
//
// Main thread.

#include <cstdint>
#include <vector>

#include "core/containers/core_string.h"
#include "core/memory/stl_allocator.h"
#include "modules/web/analytics/analytics_service_settings.h"
#include "objects/manager_object.h"

class AnalyticsManager : public GlobalManager {
public:
    static constexpr int32_t PersistentId = 310;
    static constexpr int32_t GlobalManagerSlot = 22;
    // The preference key of the persistent user identifier, and the text that marks a stored
    // identifier as unusable.
    static constexpr const char* UserIdKey = "analytics_user_id";
    static constexpr const char* InvalidUserId = "00000000000000000000000000000000";

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    AnalyticsManager(MemoryLabel label, CreateMode mode);
    ~AnalyticsManager() override;

    // The manager in slot 22, or null.
    static AnalyticsManager* Get();

    // The identifier held in the project's identifier file, as the analytics session reads
    // it; empty without a reader.
    using ProjectUserIdReader = CoreString (*)();
    static void SetProjectUserIdReader(ProjectUserIdReader reader);

    bool SetEnabled(bool value) { return (enabled = value ? 1 : 0) != 0; }
    bool SetUseCustomAddresses(bool value) { return (useCustomAddresses = value ? 1 : 0) != 0; }
    void SetEventAddress(const char* text) { eventAddress = text; }
    void SetConfigAddress(const char* text) { configAddress = text; }
    // Disables analytics and every related service.
    void Disable();
    // The cached identifier; on the first call the stored preference, else the project's
    // identifier file, else a new GUID (both then stored).
    CoreString GetUserId();

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Bool(AnalyticsFieldName::Enabled, enabled);
        visitor.Bool(AnalyticsFieldName::UseCustomAddresses, useCustomAddresses);
        visitor.Align();
        visitor.String(AnalyticsFieldName::EventAddress, eventAddress);
        visitor.String(AnalyticsFieldName::ConfigAddress, configAddress);
        visitor.Align();
        visitor.Record(AnalyticsFieldName::ExceptionReporting, exceptionReporting);
        visitor.Record(AnalyticsFieldName::SimpleService, simpleService);
        visitor.Record(AnalyticsFieldName::AddressService, addressService);
        visitor.Record(AnalyticsFieldName::ExtendedService, extendedService);
    }

    ExceptionReportingSettings exceptionReporting;
    SimpleServiceSettings simpleService;
    AddressServiceSettings addressService;
    ExtendedServiceSettings extendedService;
    std::vector<ServiceSettings*, StlAllocator<ServiceSettings*, LabelCoreRecords>> modules;
    CoreString userId;
    uint8_t enabled = 0;
    uint8_t useCustomAddresses = 0;
    CoreString eventAddress;
    CoreString configAddress;

private:
    void AttachModules();
};
