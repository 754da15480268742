// Engine.Core.Preferences: values kept by text key between runs of the program.
#include "core/services/preferences.h"
#include "core/services/preferences_cleared_event.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"

namespace {

// Keys and texts in the strings' label (66), freed before the call returns. A null string is
// the empty text, as the runtime's conversion gives it.
CoreString TextOf(ScriptStringArg string) { return CoreString(string.ToStdString().c_str()); }

int32_t SetInt(ScriptStringArg key, int32_t value) { return Preferences::SetInt(TextOf(key).c_str(), value); }

int32_t SetFloat(ScriptStringArg key, float value) { return Preferences::SetFloat(TextOf(key).c_str(), value); }

int32_t SetString(ScriptStringArg key, ScriptStringArg value)
{
    return Preferences::SetText(TextOf(key).c_str(), TextOf(value).c_str());
}

int32_t GetInt(ScriptStringArg key, int32_t defaultValue) { return Preferences::GetInt(TextOf(key).c_str(), defaultValue); }

float GetFloat(ScriptStringArg key, float defaultValue)
{
    return Preferences::GetFloat(TextOf(key).c_str(), defaultValue);
}

ScriptStringPtr GetString(ScriptStringArg key, ScriptStringArg defaultValue)
{
    const CoreString text = Preferences::GetText(TextOf(key).c_str(), TextOf(defaultValue).c_str());
    return ScriptString::NewFromUtf8Len(text.data(), static_cast<int32_t>(text.size()));
}

int32_t HasKey(ScriptStringArg key) { return Preferences::HasKey(TextOf(key).c_str()); }

void DeleteKey(ScriptStringArg key) { Preferences::DeleteKey(TextOf(key).c_str()); }

// The listeners hear 0 before and 1 after; the list is made first when no one listens yet.
void DeleteAll()
{
    PreferencesClearedEvent::Ensure();
    PreferencesClearedEvent::Raise(PreferencesClearedEvent::BeforeDeletion);
    Preferences::DeleteAll();
    PreferencesClearedEvent::Ensure();
    PreferencesClearedEvent::Raise(PreferencesClearedEvent::AfterDeletion);
}

const NativeCallBinding Calls[] = {
    BindNativeCall<&SetInt>("Engine.Core.Preferences::SetInt"),
    BindNativeCall<&SetFloat>("Engine.Core.Preferences::SetFloat"),
    BindNativeCall<&SetString>("Engine.Core.Preferences::SetString"),
    BindNativeCall<&GetInt>("Engine.Core.Preferences::GetInt"),
    BindNativeCall<&GetFloat>("Engine.Core.Preferences::GetFloat"),
    BindNativeCall<&GetString>("Engine.Core.Preferences::GetString"),
    BindNativeCall<&HasKey>("Engine.Core.Preferences::HasKey"),
    BindNativeCall<&DeleteKey>("Engine.Core.Preferences::DeleteKey"),
    BindNativeCall<&DeleteAll>("Engine.Core.Preferences::DeleteAll"),
    NativeCallBinding::EndMark(),
};

}  // namespace

void PreferencesBindings::Register() { RegisterNativeCallTable(Calls); }
