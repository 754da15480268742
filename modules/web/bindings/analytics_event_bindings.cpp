// The script calls of the event service, custom events and the exception reporter.

#include <cstdint>

#include "core/memory/labelled_new.h"
#include "modules/web/analytics/analytics_event.h"
#include "modules/web/analytics/analytics_event_store.h"
#include "modules/web/analytics/analytics_events.h"
#include "modules/web/analytics/analytics_events_manager.h"
#include "modules/web/analytics/analytics_memory.h"
#include "modules/web/analytics/analytics_session.h"
#include "modules/web/analytics/exception_reporter.h"
#include "modules/web/bindings/analytics_bindings.h"
#include "modules/web/bindings/web_binding_support.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_exception.h"

namespace AnalyticsBindings {

namespace {

// The result of a call through a handle without a service.
constexpr int32_t NoService = 1;

AnalyticsEvents* ServiceOf(ScriptObjectPtr handle)
{
    return static_cast<AnalyticsEvents*>(HandleStyle::RecordWord(handle));
}

AnalyticsCustomEvent& EventOrThrow(ScriptObjectPtr event)
{
    auto* record = static_cast<AnalyticsCustomEvent*>(HandleStyle::RecordWord(event));
    if (record == nullptr)
        ScriptException::ThrowNullReference("%s", EventMissingMessage);
    return *record;
}

CoreString TextOrThrow(ScriptStringArg text, const char* message)
{
    if (text.IsNull())
        ScriptException::ThrowNullReference("%s", message);
    return WebRequestBindings::TextOf(text);
}

// ===== The analytics handle ========================================================================

ScriptObjectPtr HandleCreate(ScriptObjectPtr handle)
{
    AnalyticsEventsManager* manager = AnalyticsEventsManager::Get();
    AnalyticsEvents* events = manager != nullptr ? manager->GetOrCreateEvents() : nullptr;
    if (events == nullptr || handle == nullptr)
        return nullptr;
    events->AddReference();
    HandleStyle::SetRecordWord(handle, events);
    return handle;
}

void HandleDestroy(ScriptObjectPtr handle)
{
    AnalyticsEvents* events = ServiceOf(handle);
    if (events == nullptr)
        return;
    HandleStyle::SetRecordWord(handle, nullptr);
    events->Release();
}

int32_t FlushEvents(ScriptObjectPtr handle)
{
    AnalyticsEvents* events = ServiceOf(handle);
    AnalyticsEventStore* store = events != nullptr ? events->Session().Store() : nullptr;
    return store != nullptr && store->Flush() ? 0 : 1;
}

int32_t SendNamedEvent(ScriptObjectPtr handle, ScriptStringArg name)
{
    const CoreString text = TextOrThrow(name, NameMissingMessage);
    AnalyticsEvents* events = ServiceOf(handle);
    return events != nullptr ? events->SendNamedEvent(text.c_str()) : NoService;
}

int32_t SendCustomEvent(ScriptObjectPtr handle, ScriptObjectPtr event)
{
    AnalyticsCustomEvent& record = EventOrThrow(event);
    AnalyticsEvents* events = ServiceOf(handle);
    return events != nullptr ? events->SendCustomEvent(record) : NoService;
}

int32_t SendTransaction(ScriptObjectPtr handle, ScriptStringArg productId, double amount, ScriptStringArg currency)
{
    const CoreString product = TextOrThrow(productId, ProductIdMissingMessage);
    const CoreString money = TextOrThrow(currency, CurrencyMissingMessage);
    AnalyticsEvents* events = ServiceOf(handle);
    return events != nullptr ? events->SendTransactionWithoutReceipt(product.c_str(), amount, money.c_str())
                             : NoService;
}

int32_t SendTransactionWithReceipt(ScriptObjectPtr handle, ScriptStringArg productId, double amount,
                                   ScriptStringArg currency, ScriptStringArg receipt, ScriptStringArg signature,
                                   int32_t flag)
{
    const CoreString product = TextOrThrow(productId, ProductIdMissingMessage);
    const CoreString money = TextOrThrow(currency, CurrencyMissingMessage);
    const CoreString receiptText = WebRequestBindings::TextOf(receipt);
    const CoreString signatureText = WebRequestBindings::TextOf(signature);
    AnalyticsEvents* events = ServiceOf(handle);
    if (events == nullptr)
        return NoService;
    return events->SendTransaction(product.c_str(), amount, money.c_str(), receiptText.c_str(), signatureText.c_str(),
                                   Binding::ToBool(flag));
}

int32_t SetUserText(ScriptObjectPtr handle, ScriptStringArg text)
{
    const CoreString value = TextOrThrow(text, TextMissingMessage);
    AnalyticsEvents* events = ServiceOf(handle);
    return events != nullptr ? events->SetUserText(value.c_str()) : NoService;
}

int32_t SetUserChoice(ScriptObjectPtr handle, int32_t choice)
{
    AnalyticsEvents* events = ServiceOf(handle);
    return events != nullptr ? events->SetUserChoice(choice) : NoService;
}

int32_t SetUserNumber(ScriptObjectPtr handle, int32_t number)
{
    AnalyticsEvents* events = ServiceOf(handle);
    return events != nullptr ? events->SetUserNumber(number) : NoService;
}

// ===== Custom events ================================================================================

void EventCreate(ScriptObjectPtr event, ScriptStringArg name)
{
    const CoreString text = WebRequestBindings::TextOf(name);
    HandleStyle::Release<AnalyticsCustomEvent>(event, AnalyticsMemoryLabel);
    HandleStyle::SetRecordWord(event, NewLabelled<AnalyticsCustomEvent>(AnalyticsMemoryLabel, text.c_str()));
}

void EventDestroy(ScriptObjectPtr event) { HandleStyle::Release<AnalyticsCustomEvent>(event, AnalyticsMemoryLabel); }

bool AddString(ScriptObjectPtr event, ScriptStringArg name, ScriptStringArg value)
{
    AnalyticsCustomEvent& record = EventOrThrow(event);
    return record.params.AddString(WebRequestBindings::TextOf(name).c_str(), WebRequestBindings::TextOf(value).c_str());
}

bool AddBool(ScriptObjectPtr event, ScriptStringArg name, int32_t value)
{
    AnalyticsCustomEvent& record = EventOrThrow(event);
    return record.params.AddBool(WebRequestBindings::TextOf(name).c_str(), Binding::ToBool(value));
}

// The small integer kinds travel as 32-bit integers: zero-extended for the unsigned ones,
// sign-extended for the signed ones.
template <class Small>
bool AddSmall(ScriptObjectPtr event, ScriptStringArg name, Small value)
{
    AnalyticsCustomEvent& record = EventOrThrow(event);
    return record.params.AddInt32(WebRequestBindings::TextOf(name).c_str(), static_cast<int32_t>(value));
}

bool AddChar(ScriptObjectPtr event, ScriptStringArg name, uint16_t value) { return AddSmall(event, name, value); }
bool AddByte(ScriptObjectPtr event, ScriptStringArg name, uint8_t value) { return AddSmall(event, name, value); }
bool AddSByte(ScriptObjectPtr event, ScriptStringArg name, int8_t value) { return AddSmall(event, name, value); }
bool AddInt16(ScriptObjectPtr event, ScriptStringArg name, int16_t value) { return AddSmall(event, name, value); }
bool AddInt32(ScriptObjectPtr event, ScriptStringArg name, int32_t value) { return AddSmall(event, name, value); }

bool AddUInt32(ScriptObjectPtr event, ScriptStringArg name, uint32_t value)
{
    AnalyticsCustomEvent& record = EventOrThrow(event);
    return record.params.AddUInt32(WebRequestBindings::TextOf(name).c_str(), value);
}

bool AddInt64(ScriptObjectPtr event, ScriptStringArg name, int64_t value)
{
    AnalyticsCustomEvent& record = EventOrThrow(event);
    const auto bits = static_cast<uint64_t>(value);
    return record.params.AddUInt64(WebRequestBindings::TextOf(name).c_str(), static_cast<uint32_t>(bits),
                                   static_cast<uint32_t>(bits >> 32));
}

bool AddDouble(ScriptObjectPtr event, ScriptStringArg name, double value)
{
    AnalyticsCustomEvent& record = EventOrThrow(event);
    return record.params.AddDouble(WebRequestBindings::TextOf(name).c_str(), value);
}

// ===== Exception reporting ==========================================================================

bool GetCapture() { return ExceptionReporter::GetCapture(); }
void SetCapture(int32_t flag) { ExceptionReporter::SetCapture(Binding::ToBool(flag)); }

#define ANALYTICS_ENTRY(cls, name, function) BindNativeCall<&function>(cls "::" name)

const NativeCallBinding HandleEntries[] = {
    ANALYTICS_ENTRY("Engine.Analytics.AnalyticsHandle", "Create", HandleCreate),
    ANALYTICS_ENTRY("Engine.Analytics.AnalyticsHandle", "Destroy", HandleDestroy),
    ANALYTICS_ENTRY("Engine.Analytics.AnalyticsHandle", "FlushEvents", FlushEvents),
    ANALYTICS_ENTRY("Engine.Analytics.AnalyticsHandle", "SendNamedEvent", SendNamedEvent),
    ANALYTICS_ENTRY("Engine.Analytics.AnalyticsHandle", "SendCustomEvent", SendCustomEvent),
    ANALYTICS_ENTRY("Engine.Analytics.AnalyticsHandle", "SendTransaction", SendTransaction),
    ANALYTICS_ENTRY("Engine.Analytics.AnalyticsHandle", "SendTransactionWithReceipt", SendTransactionWithReceipt),
    ANALYTICS_ENTRY("Engine.Analytics.AnalyticsHandle", "SetUserText", SetUserText),
    ANALYTICS_ENTRY("Engine.Analytics.AnalyticsHandle", "SetUserChoice", SetUserChoice),
    ANALYTICS_ENTRY("Engine.Analytics.AnalyticsHandle", "SetUserNumber", SetUserNumber),
    NativeCallBinding::EndMark(),
};

const NativeCallBinding CustomEventEntries[] = {
    ANALYTICS_ENTRY("Engine.Analytics.CustomEvent", "Create", EventCreate),
    ANALYTICS_ENTRY("Engine.Analytics.CustomEvent", "Destroy", EventDestroy),
    ANALYTICS_ENTRY("Engine.Analytics.CustomEvent", "AddString", AddString),
    ANALYTICS_ENTRY("Engine.Analytics.CustomEvent", "AddBool", AddBool),
    ANALYTICS_ENTRY("Engine.Analytics.CustomEvent", "AddChar", AddChar),
    ANALYTICS_ENTRY("Engine.Analytics.CustomEvent", "AddByte", AddByte),
    ANALYTICS_ENTRY("Engine.Analytics.CustomEvent", "AddSByte", AddSByte),
    ANALYTICS_ENTRY("Engine.Analytics.CustomEvent", "AddInt16", AddInt16),
    ANALYTICS_ENTRY("Engine.Analytics.CustomEvent", "AddInt32", AddInt32),
    ANALYTICS_ENTRY("Engine.Analytics.CustomEvent", "AddUInt32", AddUInt32),
    ANALYTICS_ENTRY("Engine.Analytics.CustomEvent", "AddInt64", AddInt64),
    ANALYTICS_ENTRY("Engine.Analytics.CustomEvent", "AddDouble", AddDouble),
    NativeCallBinding::EndMark(),
};

const NativeCallBinding ExceptionReportingEntries[] = {
    ANALYTICS_ENTRY("Engine.Analytics.ExceptionReporting", "GetCapture", GetCapture),
    ANALYTICS_ENTRY("Engine.Analytics.ExceptionReporting", "SetCapture", SetCapture),
    NativeCallBinding::EndMark(),
};

#undef ANALYTICS_ENTRY

}  // namespace

void RegisterEventCalls()
{
    RegisterNativeCallTable(HandleEntries);
    RegisterNativeCallTable(CustomEventEntries);
    RegisterNativeCallTable(ExceptionReportingEntries);
}

}  // namespace AnalyticsBindings
