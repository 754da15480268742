// Engine.Core.ApplicationInfo: the application's scene list, the log callback, folders, the
// project's texts, command line, the opening of web addresses, objects kept across scene
// changes and requests for the user's authorization.
//
// Opening an address hands script text to the desktop's opener, which would as readily start
// a local program or open a file: only http and https addresses without control characters
// are passed on, to xdg-open as its one argument and without a shell.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "core/log/report.h"
#include "core/startup/command_line.h"
#include "core/text/format_string.h"
#include "core/text/path_utilities.h"
#include "objects/build_configuration.h"
#include "runtime/per_user_folders.h"
#include "runtime/project_settings.h"
#include "runtime/scene_manager.h"
#include "runtime/user_authorization.h"
#include "scripting/bindings/async_operation_object.h"
#include "runtime/user_base_folders.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"
#include "scripting/log_message_forwarder.h"

extern char** environ;

namespace {

constexpr const char* OpenerProgram = "xdg-open";
constexpr const char* AcceptedSchemes[] = {"http://", "https://"};
constexpr const char* AddressRefusedText = "Only http:// and https:// addresses without control characters are opened";
constexpr const char* OpenerFailedFormat = "%s could not be started to open the address";
constexpr const char* FixedWarningText = "This feature is not available on this platform";
constexpr const char* ExternalCallFormat = "Call from outside the application: %s";

ScriptStringPtr NewText(const CoreString& text) { return ScriptString::NewFromUtf8Len(text.data(), int32_t(text.size())); }

int32_t SceneCount()
{
    const BuildConfiguration* build = BuildConfiguration::Get();
    return build != nullptr ? static_cast<int32_t>(build->sceneDataNames.size()) : 0;
}

bool IsListedScene(int32_t index) { return index >= 0 && index < SceneCount(); }

// ---- Scene list ----
float GetSceneStreamProgress(int32_t index) { return IsListedScene(index) ? 1.0f : 0.0f; }
int32_t CanLoadSceneByIndex(int32_t index) { return IsListedScene(index); }

int32_t CanLoadSceneByName(ScriptStringArg name)
{
    const BuildConfiguration* build = BuildConfiguration::Get();
    return build != nullptr && build->FindSceneIndex(name.ToStdString()) >= 0;
}

// ---- Log ----
void ReportFixedWarning() { ReportAt(FixedWarningText, ReportMode::Warning); }

void LogExternalCall(ScriptStringArg text)
{
    ReportAt(FormatString(ExternalCallFormat, text.ToStdString().c_str()).c_str(), ReportMode::Log);
}

void SetLogCallbackEnabled(int32_t enabled) { LogMessageForwarder::SetEnabled(Binding::ToBool(enabled)); }

// ---- Folders ----
ScriptStringPtr GetDataPath() { return NewText(GetDataFolderPath()); }
ScriptStringPtr GetDataSubfolderPath() { return NewText(::GetDataSubfolderPath()); }

// Separators as single '/', without a trailing one; empty stays empty.
ScriptStringPtr NormalizedFolder(CoreString folder)
{
    NormalizePathSeparators(folder);
    CoreString normalized;
    for (char c : folder) {
        if (c != '/' || normalized.empty() || normalized.back() != '/')
            normalized += c;
    }
    if (normalized.size() > 1 && normalized.back() == '/')
        normalized.pop_back();
    return NewText(normalized);
}

ScriptStringPtr GetPlatformFolderA() { return NormalizedFolder(UserDataHome()); }
ScriptStringPtr GetPlatformFolderB() { return NormalizedFolder(GetSecondPerUserFolder()); }

// ---- Project texts ----
// The project settings' company and product names, its two settings texts and its first
// identifier; empty before the settings are loaded.
template <CoreString ProjectSettingsFields::*field>
ScriptStringPtr ProjectText()
{
    const ProjectSettings* settings = GetProjectSettings();
    return NewText(settings != nullptr ? settings->*field : CoreString());
}
ScriptStringPtr GetProjectTextA() { return ProjectText<&ProjectSettingsFields::companyName>(); }
ScriptStringPtr GetProjectTextB() { return ProjectText<&ProjectSettingsFields::productName>(); }
ScriptStringPtr GetProjectTextC() { return ProjectText<&ProjectSettingsFields::settingsText1>(); }
ScriptStringPtr GetProjectTextD() { return ProjectText<&ProjectSettingsFields::settingsText2>(); }
ScriptStringPtr GetProjectTextE() { return ProjectText<&ProjectSettingsFields::identifierText1>(); }

// ---- Command line ----
int32_t HasCommandLineOption(ScriptStringArg name)
{
    return CommandLine::HasOption(name.ToStdString().c_str());
}

// "" when the option is missing or directly followed by another option.
ScriptStringPtr GetCommandLineOptionValue(ScriptStringArg name)
{
    return NewText(CommandLine::GetOptionValue(name.ToStdString().c_str()));
}

// ---- Addresses ----
bool IsOpenableAddress(const std::string& address)
{
    bool schemeAccepted = false;
    for (const char* scheme : AcceptedSchemes)
        schemeAccepted = schemeAccepted || address.compare(0, std::strlen(scheme), scheme) == 0;
    if (!schemeAccepted)
        return false;
    for (unsigned char c : address)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

int32_t OpenAddress(ScriptStringArg text)
{
    std::string address = text.ToStdString();
    if (text.string == nullptr || !IsOpenableAddress(address)) {
        ReportAt(AddressRefusedText, ReportMode::Error);
        return false;
    }
    char* const arguments[] = {const_cast<char*>(OpenerProgram), address.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, OpenerProgram, nullptr, nullptr, arguments, environ) != 0) {
        ReportAt(FormatString(OpenerFailedFormat, OpenerProgram).c_str(), ReportMode::Error);
        return false;
    }
    // The opener hands the address on and ends: its status is the answer, and waiting for it
    // leaves no finished child behind.
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- Scenes and authorization ----
// Only a root entity (or a component of one) moves into the surviving scene; anything else is
// one warning and stays where it is.
void KeepAcrossScenes(ScriptObjectPtr object)
{
    NativeObject* native = ScriptWrapper::NativeObjectOf(object);
    if (native == nullptr)
        ScriptException::ThrowNullReferenceNoMessage();
    if (SceneManager* manager = SceneManager::Get())
        manager->MoveToSurvivingScene(native);
}

ScriptObjectPtr RequestUserAuthorization(int32_t modeBits)
{
    return AsyncOperationObject::New(UserAuthorization::Request(static_cast<uint32_t>(modeBits)));
}

#define INFO_CALL(function) BindNativeCall<&function>("Engine.Core.ApplicationInfo::" #function)

const NativeCallBinding Calls[] = {
    INFO_CALL(GetSceneStreamProgress),
    INFO_CALL(CanLoadSceneByIndex),
    INFO_CALL(CanLoadSceneByName),
    INFO_CALL(SetLogCallbackEnabled),
    INFO_CALL(ReportFixedWarning),
    INFO_CALL(LogExternalCall),
    INFO_CALL(GetDataPath),
    INFO_CALL(GetDataSubfolderPath),
    INFO_CALL(GetPlatformFolderA),
    INFO_CALL(GetPlatformFolderB),
    INFO_CALL(HasCommandLineOption),
    INFO_CALL(GetCommandLineOptionValue),
    INFO_CALL(GetProjectTextA),
    INFO_CALL(GetProjectTextB),
    INFO_CALL(GetProjectTextC),
    INFO_CALL(GetProjectTextD),
    INFO_CALL(GetProjectTextE),
    INFO_CALL(OpenAddress),
    INFO_CALL(KeepAcrossScenes),
    INFO_CALL(RequestUserAuthorization),
    NativeCallBinding::EndMark(),
};

#undef INFO_CALL

}  // namespace

void ApplicationInfoBindings::Register() { RegisterNativeCallTable(Calls); }
