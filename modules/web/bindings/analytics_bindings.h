#pragma once
// The analytics client's native calls for scripts, registered by the analytics module's
// native-binding callback:
// - the event service through the analytics handle (Engine.Analytics.AnalyticsHandle), whose
//   native word holds a reference to the service; a handle without a service answers 1;
// - custom events (Engine.Analytics.CustomEvent), whose word owns one event;
// - the exception reporter's capture flag (Engine.Analytics.ExceptionReporting);
// - the analytics settings, the extended service settings and the configuration values
//   (Engine.Analytics.AnalyticsSettings, .ServiceSettings, .RemoteSettings).
// A missing text argument or custom event raises the null-reference exception naming it,
// before the handle is looked at; the native call is then not made.
//
// Main thread, the script runtime's.

namespace AnalyticsBindings {
constexpr const char* HandleClass = "Engine.Analytics.AnalyticsHandle";
constexpr const char* CustomEventClass = "Engine.Analytics.CustomEvent";
constexpr const char* ExceptionReportingClass = "Engine.Analytics.ExceptionReporting";
constexpr const char* SettingsClass = "Engine.Analytics.AnalyticsSettings";
constexpr const char* ServiceSettingsClass = "Engine.Analytics.ServiceSettings";
constexpr const char* ConfigValuesClass = "Engine.Analytics.RemoteSettings";
// The static method told that new configuration values arrived.
constexpr const char* NotifyAssembly = "EngineCore";
constexpr const char* NotifyNamespace = "Engine.Analytics";
constexpr const char* NotifyClass = "RemoteSettings";
constexpr const char* NotifyMethod = "OnValuesUpdated";

constexpr const char* EventMissingMessage = "The custom event is null or has been destroyed";
constexpr const char* NameMissingMessage = "The event name is null";
constexpr const char* ProductIdMissingMessage = "The product id is null";
constexpr const char* CurrencyMissingMessage = "The currency is null";
constexpr const char* TextMissingMessage = "The text is null";

// The events, custom-event and exception-reporter tables (the events module's and the
// reporter's registration).
void RegisterEventCalls();
// The configuration values, analytics settings and service settings tables, in that order.
void RegisterModuleCalls();
// The configuration values' notice to the scripts: NotifyMethod, when a script domain runs.
void NotifyValuesUpdated();
}  // namespace AnalyticsBindings
