#pragma once
// The entry points through which the application shell drives the engine's life, in order:
// RuntimeStartup once per process; EnginePhase1 with the data folder; (the script runtime
// start); EnginePhase2; ApplyStartupScreenSettings and StartFirstScene; one
// FrameLoop::RunFrame per pass of the shell's loop, with ChangeApplicationState and
// OnFocusChanged as the platform reports; Quit (which may be refused, and the frames go on);
// FinalTeardown last. A failed phase answers false and undoes nothing: the shell ends the
// process without frames. Main thread.
//
// The shell's own services (error box, prompts, the platform's activity and shut-down
// routines, the optional pause listener and activity query) and the screen manager's
// operations reach the engine through ApplicationShellSlots; an empty slot skips its step.

#include <cstdint>
#include <string_view>

#include "core/containers/core_string.h"

// The platform's pause listener: told whether the application became inactive, and that
// quitting proceeds.
struct PauseListener {
    void (*SetInactive)(bool inactive) = nullptr;
    void (*QuittingProceeds)() = nullptr;
};

struct ApplicationShellSlots {
    // The shell's blocking error box, and the once-per-process start-up prompt.
    void (*ShowErrorBox)(const char* text) = nullptr;
    void (*ShowStartupPrompt)(const char* caption, const char* text) = nullptr;
    // The platform's activity routine (on resume and focus loss) and shut-down routine (the
    // graphics devices go there).
    void (*PlatformActivityRoutine)() = nullptr;
    void (*PlatformShutdown)() = nullptr;
    void (*ScriptRuntimeShutdown)() = nullptr;
    // Null unless the platform (or a test) installs them.
    bool (*ActivityQuery)() = nullptr;
    const PauseListener* pauseListener = nullptr;
    // The graphics capabilities against the minimum requirements: true when they are met,
    // otherwise false with the reason.
    bool (*CheckGraphicsRequirements)(CoreString& message) = nullptr;
    // The built-in shader time values from the engine's time constant.
    void (*InitShaderTimeValues)(float timeConstant) = nullptr;
    // The multiplayer managers' (global slots 13 and 14) quit operations.
    void (*QuitNetworkManagers)() = nullptr;

    // ---- The screen manager ---------------------------------------------------------------
    bool (*RequestResolution)(int32_t width, int32_t height, bool fullScreen, int32_t refreshRate) = nullptr;
    void (*UpdateWindow)(int32_t mode) = nullptr;
    void (*SetCursorInside)(bool inside) = nullptr;
    void (*SetHold)(bool hold) = nullptr;
    void (*ApplyHold)(int32_t mode) = nullptr;
    bool (*HasFocus)() = nullptr;
    // The current display mode's size in pixels.
    void (*GetCurrentDisplaySize)(int32_t& width, int32_t& height) = nullptr;
};

ApplicationShellSlots& GetApplicationShellSlots();

// The data folder's fixed file names and the folder search's names.
namespace DataFolderNames {
inline constexpr const char* GlobalManagersFile = "global_managers";
inline constexpr const char* SecondStartupFile = "startup_assets";
inline constexpr const char* MainDataArchive = "data.archive";
// Candidates: the executable's path without extension followed by the suffix; the
// executable's folder joined with the first, then the second folder name.
inline constexpr const char* ExecutableSuffix = "_data";
inline constexpr const char* FolderName10 = "data_files";
inline constexpr const char* FolderName4 = "data";
static_assert(sizeof("data_files") - 1 == 10 && sizeof("data") - 1 == 4);
// The script folder below the data folder, and its optional subfolder.
inline constexpr const char* ScriptFolder = "code";
inline constexpr const char* ScriptSubfolder = "lib";
}  // namespace DataFolderNames

// The environment variable that asks for the start-up prompt.
inline constexpr const char* StartupPromptVariable = "ENGINE_STARTUP_PROMPT";
// The texts a failed phase shows or logs.
inline constexpr const char* GraphicsFailedText = "No graphics device could be created; the engine cannot start";

class SceneLoadOperation;

void RuntimeStartup();
bool EnginePhase1(const char* dataFolder, const char* appFolder);
bool EnginePhase2(int32_t argument);
bool ApplyStartupScreenSettings();
// Synchronous: the scene is in when the call returns, and the answer is null.
SceneLoadOperation* StartFirstScene(bool async);
SceneLoadOperation* LoadFirstScene(bool async);
void ChangeApplicationState(uint32_t newState, bool notify);
void SetRunInBackground(bool enabled);
bool GetRunInBackground();
bool IsRunInBackgroundEffective();
void OnFocusChanged();
void SendFocusMessage(bool focused);
bool Quit(bool force);
bool CanQuit(bool force);
void FinalTeardown();
// Empties the global manager table's slots and slot types (the type records go with the
// object system).
void ClearGlobalManagerSlotTypes();
bool IsRuntimeInitialised();

// The first error-box text of a failed phase in this process (empty when none failed).
const CoreString& GetLastPhaseError();

bool IsDataFolder(std::string_view path);
CoreString FindDataFolder();
CoreString GetDataFolder();
void ReleaseDataFolderCache();
CoreString GetScriptFolder();
// Only 'A' to 'Z' change; every other byte, non-ASCII included, stays as it is.
void AsciiToLowerInPlace(CoreString& text);
void ShowStartupPromptOnce();
void RegisterStartupPathRemaps(const char* appFolder);
