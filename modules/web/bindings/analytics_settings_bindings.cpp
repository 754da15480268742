// The script calls of the analytics settings, the extended service settings and the
// configuration values. The settings live in the analytics manager (slot 22), which every
// run that runs scripts loads: without it the getters answer false or null and the setters
// change nothing.

#include <cstdint>

#include "modules/web/analytics/analytics_manager.h"
#include "modules/web/analytics/analytics_session.h"
#include "modules/web/analytics/config_values.h"
#include "modules/web/bindings/analytics_bindings.h"
#include "modules/web/bindings/web_binding_support.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_core.h"
#include "scripting/script_invocation.h"

namespace AnalyticsBindings {

namespace {

using WebRequestBindings::TextOf;
using WebRequestBindings::TextOrNull;

ExtendedServiceSettings* Extended()
{
    AnalyticsManager* manager = AnalyticsManager::Get();
    return manager != nullptr ? &manager->extendedService : nullptr;
}

// ===== Configuration values =========================================================================

// The session is made on first use, so the values answer their defaults before any
// configuration arrived.
const ConfigValues& Values() { return AnalyticsSession::Get().values; }

int32_t ValuesGetInt(ScriptStringArg key, int32_t fallback) { return Values().GetInt(TextOf(key).c_str(), fallback); }
float ValuesGetFloat(ScriptStringArg key, float fallback) { return Values().GetFloat(TextOf(key).c_str(), fallback); }
bool ValuesGetBool(ScriptStringArg key, int32_t fallback)
{
    return Values().GetBool(TextOf(key).c_str(), Binding::ToBool(fallback));
}
ScriptStringPtr ValuesGetText(ScriptStringArg key, ScriptStringArg fallback)
{
    const CoreString text = Values().GetText(TextOf(key).c_str(), TextOf(fallback));
    return TextOrNull(&text);
}
bool ValuesHasKey(ScriptStringArg key) { return Values().HasKey(TextOf(key).c_str()); }

// ===== Analytics settings ===========================================================================

bool SettingsGetEnabled()
{
    const AnalyticsManager* manager = AnalyticsManager::Get();
    return manager != nullptr && manager->enabled != 0;
}
bool SettingsSetEnabled(int32_t value)
{
    AnalyticsManager* manager = AnalyticsManager::Get();
    return manager != nullptr && manager->SetEnabled(Binding::ToBool(value));
}
bool SettingsGetUseCustomAddresses()
{
    const AnalyticsManager* manager = AnalyticsManager::Get();
    return manager != nullptr && manager->useCustomAddresses != 0;
}
bool SettingsSetUseCustomAddresses(int32_t value)
{
    AnalyticsManager* manager = AnalyticsManager::Get();
    return manager != nullptr && manager->SetUseCustomAddresses(Binding::ToBool(value));
}
ScriptStringPtr SettingsGetEventAddress()
{
    const AnalyticsManager* manager = AnalyticsManager::Get();
    return manager != nullptr ? TextOrNull(&manager->eventAddress) : nullptr;
}
void SettingsSetEventAddress(ScriptStringArg text)
{
    if (AnalyticsManager* manager = AnalyticsManager::Get())
        manager->SetEventAddress(TextOf(text).c_str());
}
ScriptStringPtr SettingsGetConfigAddress()
{
    const AnalyticsManager* manager = AnalyticsManager::Get();
    return manager != nullptr ? TextOrNull(&manager->configAddress) : nullptr;
}
void SettingsSetConfigAddress(ScriptStringArg text)
{
    if (AnalyticsManager* manager = AnalyticsManager::Get())
        manager->SetConfigAddress(TextOf(text).c_str());
}

// ===== Extended service settings ====================================================================

bool ServiceGetEnabled()
{
    const ExtendedServiceSettings* settings = Extended();
    return settings != nullptr && settings->enabled != 0;
}
bool ServiceSetEnabled(int32_t value)
{
    ExtendedServiceSettings* settings = Extended();
    if (settings == nullptr)
        return false;
    settings->enabled = Binding::ToBool(value) ? 1 : 0;
    return settings->enabled != 0;
}
bool ServiceGetBit(int32_t index)
{
    const ExtendedServiceSettings* settings = Extended();
    return settings != nullptr && settings->GetBit(index);
}
void ServiceSetBit(int32_t index, int32_t flag)
{
    if (ExtendedServiceSettings* settings = Extended())
        settings->SetBit(index, Binding::ToBool(flag));
}
bool ServiceGetOptionFlag()
{
    const ExtendedServiceSettings* settings = Extended();
    return settings != nullptr && settings->optionFlag != 0;
}
bool ServiceSetOptionFlag(int32_t value)
{
    ExtendedServiceSettings* settings = Extended();
    if (settings == nullptr)
        return false;
    settings->optionFlag = Binding::ToBool(value) ? 1 : 0;
    return settings->optionFlag != 0;
}
bool ServiceGetUseCustomAddresses()
{
    const ExtendedServiceSettings* settings = Extended();
    return settings != nullptr && settings->useCustomAddresses != 0;
}
bool ServiceSetUseCustomAddresses(int32_t value)
{
    ExtendedServiceSettings* settings = Extended();
    if (settings == nullptr)
        return false;
    settings->useCustomAddresses = Binding::ToBool(value) ? 1 : 0;
    return settings->useCustomAddresses != 0;
}
ScriptStringPtr ServiceGetPlatformText(int32_t platform)
{
    const ExtendedServiceSettings* settings = Extended();
    return settings != nullptr ? TextOrNull(&settings->GetPlatformText(platform)) : nullptr;
}
void ServiceSetPlatformText(int32_t platform, ScriptStringArg text)
{
    if (ExtendedServiceSettings* settings = Extended())
        settings->SetPlatformText(platform, TextOf(text));
}

#define ANALYTICS_ENTRY(cls, name, function) BindNativeCall<&function>(cls "::" name)

const NativeCallBinding ConfigValuesEntries[] = {
    ANALYTICS_ENTRY("Engine.Analytics.RemoteSettings", "GetInt", ValuesGetInt),
    ANALYTICS_ENTRY("Engine.Analytics.RemoteSettings", "GetFloat", ValuesGetFloat),
    ANALYTICS_ENTRY("Engine.Analytics.RemoteSettings", "GetText", ValuesGetText),
    ANALYTICS_ENTRY("Engine.Analytics.RemoteSettings", "GetBool", ValuesGetBool),
    ANALYTICS_ENTRY("Engine.Analytics.RemoteSettings", "HasKey", ValuesHasKey),
    NativeCallBinding::EndMark(),
};

const NativeCallBinding SettingsEntries[] = {
    ANALYTICS_ENTRY("Engine.Analytics.AnalyticsSettings", "GetEnabled", SettingsGetEnabled),
    ANALYTICS_ENTRY("Engine.Analytics.AnalyticsSettings", "SetEnabled", SettingsSetEnabled),
    ANALYTICS_ENTRY("Engine.Analytics.AnalyticsSettings", "GetUseCustomAddresses", SettingsGetUseCustomAddresses),
    ANALYTICS_ENTRY("Engine.Analytics.AnalyticsSettings", "SetUseCustomAddresses", SettingsSetUseCustomAddresses),
    ANALYTICS_ENTRY("Engine.Analytics.AnalyticsSettings", "GetEventAddress", SettingsGetEventAddress),
    ANALYTICS_ENTRY("Engine.Analytics.AnalyticsSettings", "SetEventAddress", SettingsSetEventAddress),
    ANALYTICS_ENTRY("Engine.Analytics.AnalyticsSettings", "GetConfigAddress", SettingsGetConfigAddress),
    ANALYTICS_ENTRY("Engine.Analytics.AnalyticsSettings", "SetConfigAddress", SettingsSetConfigAddress),
    NativeCallBinding::EndMark(),
};

const NativeCallBinding ServiceSettingsEntries[] = {
    ANALYTICS_ENTRY("Engine.Analytics.ServiceSettings", "GetEnabled", ServiceGetEnabled),
    ANALYTICS_ENTRY("Engine.Analytics.ServiceSettings", "SetEnabled", ServiceSetEnabled),
    ANALYTICS_ENTRY("Engine.Analytics.ServiceSettings", "GetBit", ServiceGetBit),
    ANALYTICS_ENTRY("Engine.Analytics.ServiceSettings", "SetBit", ServiceSetBit),
    ANALYTICS_ENTRY("Engine.Analytics.ServiceSettings", "GetOptionFlag", ServiceGetOptionFlag),
    ANALYTICS_ENTRY("Engine.Analytics.ServiceSettings", "SetOptionFlag", ServiceSetOptionFlag),
    ANALYTICS_ENTRY("Engine.Analytics.ServiceSettings", "GetUseCustomAddresses", ServiceGetUseCustomAddresses),
    ANALYTICS_ENTRY("Engine.Analytics.ServiceSettings", "SetUseCustomAddresses", ServiceSetUseCustomAddresses),
    ANALYTICS_ENTRY("Engine.Analytics.ServiceSettings", "GetPlatformText", ServiceGetPlatformText),
    ANALYTICS_ENTRY("Engine.Analytics.ServiceSettings", "SetPlatformText", ServiceSetPlatformText),
    NativeCallBinding::EndMark(),
};

#undef ANALYTICS_ENTRY

}  // namespace

void RegisterModuleCalls()
{
    RegisterNativeCallTable(ConfigValuesEntries);
    RegisterNativeCallTable(SettingsEntries);
    RegisterNativeCallTable(ServiceSettingsEntries);
}

void NotifyValuesUpdated()
{
    // Values may arrive while no script domain is loaded (start-up, shut-down).
    if (ScriptCore::Get() == nullptr)
        return;
    ScriptInvocation invocation;
    invocation.InitStatic(NotifyAssembly, NotifyNamespace, NotifyClass, NotifyMethod);
    ScriptObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
}

}  // namespace AnalyticsBindings
