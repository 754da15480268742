// The player: plays a data folder headless. The application shell of the engine: it fills the
// upper libraries' slots, drives the start-up phases, runs frames until the count or a signal,
// quits and tears the process down.
//
//   player [DATA_FOLDER] [-frames N [-capture FILE]] [-queue-click K:X,Y] [engine options]
//   player -h | --help
//
// Without a folder it plays the data folder found beside the executable. Exit status: 0 after
// a clean quit or the usage line asked for, 1 when a start-up phase fails (its text on stderr)
// or the capture asked for was not written, 2 for a bad command line: a bad frame count, a
// capture without a file or without a frame count, a click that is not K:X,Y, or an option that
// neither the player nor the engine reads (a mistyped option would otherwise be ignored while the
// player runs on).
//
// Input: a headless run has no window to take pointer events from. -queue-click K:X,Y queues a
// press and a release of the first pointer button at (X, Y) in GUI coordinates (pixels from the
// screen's top-left corner) on display 0 before frame K (1 for the first), where the GUI's input
// pump takes them.
//
// Graphics device: unless a device option names one, the OpenGL core device when EGL gives a
// context and the project lists that type, else the null device; the player prints which. On
// OpenGL the back buffer takes the screen's size. -capture FILE writes the last frame as a PNG
// through the screen capture (factor 1); the null device draws nothing to read, so there the
// player says so and ends with status 1.
//
// SIGINT and SIGTERM: the first asks for a quit, which the frame loop makes (a script may
// refuse it); during start-up it ends start-up at its next step and shuts down what had
// started. A second one ends the player at once, after one line, with status 130 or 143.
//
// Scripts: the embedded script runtime (Debian's Mono) starts before phase 1, with the data's
// assembly folder as the one folder scripts load from; when the data holds a script core
// (global manager slot 5) its assemblies load after phase 2, before the first scene. Without
// a script core, or when the runtime cannot start, the player plays without scripts.

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/services/slot_install_registry.h"
#include "core/containers/dynamic_array.h"
#include "core/startup/command_line.h"
#include "core/startup/global_run_flag.h"
#include "files/file_system.h"
#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_api_selection.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/screen_manager.h"
#include "objects/build_configuration.h"
#include "platform/gl/egl_context.h"
#include "render/screen_capture.h"
#include "runtime/application_lifecycle.h"
#include "runtime/engine_sequence.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_loop.h"
#include "runtime/input_event_queue.h"
#include "runtime/scene.h"
#include "runtime/scene_manager.h"
#include "scripting/script_core.h"
#include "shell/application_shell.h"
#include "shell/built_modules.h"

namespace {

constexpr const char* FramesOption = "frames";
constexpr const char* CaptureOption = "capture";
constexpr const char* ClickOption = "queue-click";
// The most digits the options' numbers take: 18 always fit 64 bits; a click's frame and place
// are kept to 9.
constexpr int32_t FrameCountDigits = 18;
constexpr int32_t ClickNumberDigits = 9;
constexpr const char* UsageText =
    "usage: player [DATA_FOLDER] [-frames N [-capture FILE]] [-queue-click K:X,Y] [engine options]\n"
    "       (N: a whole number of at least 1; FILE: the PNG the last frame is written to;\n"
    "       K:X,Y: a click queued before frame K, at X, Y pixels from the screen's top-left corner)\n";

// Set by SIGINT and SIGTERM; the frame loop turns it into a quit request, start-up into its
// end. Atomic: the signal thread sets it.
std::atomic<bool> quitRequested{false};
// Every SIGINT and SIGTERM so far, a refused quit among them.
std::atomic<int32_t> signalsReceived{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free);

// A second signal ends the player: it cannot wait for a quit that may never come (a script
// that refuses it, a hang).
void TakeStopSignal(int number)
{
    if (signalsReceived.fetch_add(1) == 0) {
        quitRequested.store(true);
        return;
    }
    const char* line = number == SIGINT ? "player: second SIGINT: exiting at once\n"
                                        : "player: second SIGTERM: exiting at once\n";
    ssize_t written = write(STDOUT_FILENO, line, std::strlen(line));
    (void)written;
    _exit(128 + number);
}

// How far start-up came; a signal during it shuts down this much.
enum class Started { Runtime, Scripts, Engine };

bool StartupInterrupted() { return quitRequested.load(); }

void Say(const std::string& line)
{
    std::fprintf(stdout, "player: %s\n", line.c_str());
    std::fflush(stdout);
}

// The whole number at the start of text, of at most maxDigits digits; the text after it. Null
// when there is none or it is longer.
const char* ParseWholeNumber(const char* text, int32_t maxDigits, int64_t& value)
{
    value = 0;
    const char* start = text;
    for (; *text >= '0' && *text <= '9'; ++text) {
        if (text - start == maxDigits)
            return nullptr;
        value = value * 10 + (*text - '0');
    }
    return text != start ? text : nullptr;
}

// The frame count of -frames: a whole number of at least 1; 0 when the option is absent, -1
// when its value is not such a number.
int64_t ParseFrameCount()
{
    if (!CommandLine::HasOption(FramesOption))
        return 0;
    const CoreString text = CommandLine::GetOptionValue(FramesOption);
    int64_t count = 0;
    const char* end = ParseWholeNumber(text.c_str(), FrameCountDigits, count);
    if (end != text.c_str() + text.size())
        return -1;
    return count >= 1 ? count : -1;
}

// The click of -queue-click: the frame before which it is queued (at least 1; 0 when there is no
// click) and where.
struct QueuedClick {
    int64_t frame = 0;
    int64_t x = 0;
    int64_t y = 0;
};
// False when the option is there but its value is not K:X,Y.
bool ParseClick(QueuedClick& click)
{
    if (!CommandLine::HasOption(ClickOption))
        return true;
    const CoreString text = CommandLine::GetOptionValue(ClickOption);
    const char* at = ParseWholeNumber(text.c_str(), ClickNumberDigits, click.frame);
    if (at == nullptr || *at != ':' || (at = ParseWholeNumber(at + 1, ClickNumberDigits, click.x)) == nullptr ||
        *at != ',' || (at = ParseWholeNumber(at + 1, ClickNumberDigits, click.y)) == nullptr || *at != '\0')
        return false;
    return click.frame >= 1;
}

// A press and a release of the first button at the click's place, on display 0.
void QueueClick(const QueuedClick& click)
{
    for (const int32_t type : {InputEventType::PointerPress, InputEventType::PointerRelease}) {
        InputEvent event;
        event.Init(0);
        event.type = type;
        event.pointerPosition = Vector2f(float(click.x), float(click.y));
        event.clickCount = 1;
        InputEventQueue::Get().Push(event);
    }
}

bool AsksForHelp(int argc, char** argv)
{
    for (int index = 1; index < argc; ++index)
        if (std::strcmp(argv[index], "-h") == 0 || std::strcmp(argv[index], "--help") == 0)
            return true;
    return false;
}

// The first option that neither the player nor the engine reads, or null.
const char* FindUnknownOption(char** argv)
{
    std::vector<const char*> known(std::begin(CommandLineOption::All), std::end(CommandLineOption::All));
    known.insert(known.end(), std::begin(GraphicsCommandLineOption::All), std::end(GraphicsCommandLineOption::All));
    const std::span<const char* const> moduleOptions = BuiltModuleOptions();
    known.insert(known.end(), moduleOptions.begin(), moduleOptions.end());
    known.push_back(FramesOption);
    known.push_back(CaptureOption);
    known.push_back(ClickOption);
    const int32_t index = CommandLine::FindOptionNotIn(known.data(), int32_t(known.size()));
    return index >= 0 ? argv[index] : nullptr;
}

bool HasDeviceTypeOption()
{
    namespace Option = GraphicsCommandLineOption;
    const char* options[] = {Option::NullDevice, Option::DeviceType1, Option::DeviceType8, Option::DeviceType2,
                             Option::DeviceType18, Option::DeviceType21};
    for (const char* option : options)
        if (CommandLine::HasOption(option))
            return true;
    for (const char* option : Option::CoreLevels)
        if (CommandLine::HasOption(option))
            return true;
    for (const char* option : Option::CoreLatest)
        if (CommandLine::HasOption(option))
            return true;
    for (const char* option : Option::FamilyLevels)
        if (CommandLine::HasOption(option))
            return true;
    return false;
}

// The device type the player asks for when the command line names none, after phase 1 read
// the project's list: OpenGL core when the list names it and EGL gives a context (made and
// dropped again here, so that a machine without one falls back before device creation would
// report it), else the null device.
const char* ChooseDeviceOption()
{
    static const std::string openGL = std::string("-") + GraphicsCommandLineOption::CoreLatest[0];
    static const std::string null = std::string("-") + GraphicsCommandLineOption::NullDevice;
    const BuildConfiguration* configuration = BuildConfiguration::Get();
    bool listed = false;
    if (configuration != nullptr)
        for (const int32_t type : configuration->graphicsApis)
            listed = listed || type == int32_t(GraphicsDeviceType::OpenGLCore);
    if (!listed)
        return null.c_str();
    char failure[256] = {};
    EglContext* probe = EglContext::Create(failure, sizeof(failure));
    if (probe == nullptr) {
        Say(std::string("no OpenGL context (") + failure + "): playing on the null device");
        return null.c_str();
    }
    EglContext::Destroy(probe);
    return openGL.c_str();
}

// After phase 2: the script core's assemblies, when the data has a script core.
void LoadScripts()
{
    ScriptCore* core = ScriptCore::Get();
    if (core == nullptr)
        return;
    const int32_t result = core->LoadAssemblies();
    Say("script assemblies loaded (result " + std::to_string(result) + ")");
}

// The shut-down of what start-up had started when a signal ended it.
int EndInterruptedStartup(Started started, bool scripts)
{
    Say("start-up ended by a signal");
    if (started == Started::Engine) {
        Quit(true);
    } else if (scripts) {
        if (ApplicationShellSlots& shell = GetApplicationShellSlots(); shell.ScriptRuntimeShutdown != nullptr)
            shell.ScriptRuntimeShutdown();
    }
    FinalTeardown();
    Say("shut down");
    return 0;
}

uint32_t CountRootsOfActiveScene(std::string& path)
{
    const SceneManager* manager = SceneManager::Get();
    Scene* scene = manager != nullptr ? manager->GetActiveScene() : nullptr;
    if (scene == nullptr)
        return 0;
    path = scene->GetPath().c_str();
    return scene->CountRoots();
}

}  // namespace

int main(int argc, char** argv)
{
    // The arguments with the null device's option added when no device type is asked for.
    std::vector<const char*> arguments(argv, argv + argc);
    std::string folder;
    if (argc > 1 && argv[1][0] != '-')
        folder = argv[1];
    if (AsksForHelp(argc, argv)) {
        std::fputs(UsageText, stdout);
        return 0;
    }
    CommandLine::Parse(int32_t(arguments.size()), arguments.data());
    if (const char* unknown = FindUnknownOption(argv)) {
        std::fprintf(stderr, "player: unknown option %s\n", unknown);
        std::fputs(UsageText, stderr);
        return 2;
    }
    const int64_t frameCount = ParseFrameCount();
    const bool capture = CommandLine::HasOption(CaptureOption);
    const std::string capturePath = CommandLine::GetOptionValue(CaptureOption).c_str();
    QueuedClick click;
    // The last frame is known only with a frame count.
    if (frameCount < 0 || (capture && (capturePath.empty() || frameCount == 0)) || !ParseClick(click)) {
        std::fputs(UsageText, stderr);
        return 2;
    }
    const bool chooseDevice = !HasDeviceTypeOption();

    InstallShell();
    // One thread of its own takes both signals, one at a time in the order they came. With
    // handlers, the kernel may run the second signal's handler on another thread while the
    // first one's has not yet counted, and the player would exit under the first signal's
    // number. Blocked here, before any other thread exists, so every later thread inherits it.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::thread([stopSignals] {
        for (;;) {
            int number = 0;
            if (sigwait(&stopSignals, &number) == 0)
                TakeStopSignal(number);
        }
    }).detach();

    RuntimeStartup();
    if (folder.empty())
        folder = FindDataFolder().c_str();
    else if (folder[0] != '/')
        // Phase 1 makes the data folder the current directory: a relative one is taken from
        // where the player was started, once.
        folder = std::string(FileSystem::Get().GetCurrentDirectory().c_str()) + "/" + folder;
    Say("data folder " + folder);
    if (StartupInterrupted())
        return EndInterruptedStartup(Started::Runtime, false);
    const bool scripts = StartShellScripts(folder);
    Say(scripts ? "script runtime started" : "script runtime not started: playing without scripts");
    if (StartupInterrupted())
        return EndInterruptedStartup(Started::Scripts, scripts);
    const CoreString appFolder = FileSystem::GetExecutableFolder();
    if (!EnginePhase1(folder.c_str(), appFolder.c_str())) {
        WriteErrorLine(GetLastPhaseError().c_str());
        return 1;
    }
    Say("start-up phase 1 done");
    if (StartupInterrupted())
        return EndInterruptedStartup(Started::Engine, scripts);
    if (chooseDevice) {
        // The command line keeps the texts by reference for the whole process.
        arguments.push_back(ChooseDeviceOption());
        CommandLine::Parse(int32_t(arguments.size()), arguments.data());
    }
    if (!EnginePhase2(0)) {
        WriteErrorLine(GetLastPhaseError().c_str());
        return 1;
    }
    const GraphicsDevice* device = GetRealGraphicsDevice();
    Say(std::string("start-up phase 2 done, graphics device ") +
        GetGraphicsDeviceTypeName(device != nullptr ? int32_t(device->GetDeviceType()) : -1));
    if (StartupInterrupted())
        return EndInterruptedStartup(Started::Engine, scripts);
    if (scripts)
        LoadScripts();
    if (StartupInterrupted())
        return EndInterruptedStartup(Started::Engine, scripts);
    ApplyStartupScreenSettings();
    const bool onOpenGL = device != nullptr && device->GetDeviceType() == GraphicsDeviceType::OpenGLCore;
    if (const ScreenManager* screen = ScreenManager::Get(); onOpenGL && screen != nullptr)
        ResizeOpenGLBackBuffer(GetRealGraphicsDevice(), screen->GetWidth(), screen->GetHeight());
    const bool captureReadable = capture && device != nullptr && device->GetDeviceType() != GraphicsDeviceType::Null;
    if (capture && !captureReadable)
        Say("the null graphics device draws no frame that could be read: no capture is written");
    // The player plays from its first scene on: what that scene starts on load (a particle
    // system that plays on load) sees the engine running.
    SetGlobalFlag(true);
    StartFirstScene(false);
    if (StartupInterrupted())
        return EndInterruptedStartup(Started::Engine, scripts);
    std::string scenePath;
    const uint32_t roots = CountRootsOfActiveScene(scenePath);
    Say("first scene " + scenePath + " loaded (" + std::to_string(roots) + " roots)");
    ReportEmptyExpectedSlots();

    SetGraphicsActive(true);
    const uint32_t failuresBefore = ScreenCapture::CountFailures();
    int64_t framesRun = 0;
    bool quit = false;
    while (!quit && (frameCount == 0 || framesRun < frameCount)) {
        if (quitRequested.exchange(false)) {
            // A refused quit lets the frames go on.
            quit = Quit(false);
            if (quit)
                break;
        }
        // Asked for before the last frame: the frame's capture slot reads it back.
        if (captureReadable && framesRun == frameCount - 1)
            ScreenCapture::Request(capturePath.c_str(), 1);
        if (framesRun == click.frame - 1)
            QueueClick(click);
        FrameLoop::RunFrame();
        ++framesRun;
    }
    Say(std::to_string(framesRun) + " frames run");
    bool captured = false;
    if (captureReadable) {
        // A quit before the last frame leaves the request pending: nothing was captured.
        captured = !ScreenCapture::HasPendingRequest() && framesRun == frameCount;
        ScreenCapture::DropPendingRequest();
        ScreenCapture::WaitForWriter();
        captured = captured && ScreenCapture::CountFailures() == failuresBefore;
        Say(captured ? "frame " + std::to_string(framesRun) + " captured to " + capturePath
                     : std::string("the capture was not written"));
    }
    if (!quit)
        Quit(true);
    Say("quit accepted");
    FinalTeardown();
    Say("shut down");
    return capture && !captured ? 1 : 0;
}
