// Start-up and an empty frame.
//
// The player on the sample as a whole process, from process start through its first frame to
// quit and exit (-frames 1), beside the floor of process start-up: a program that only starts
// and exits. Each iteration is one process; run with --benchmark_repetitions for the median.
// The child's peak resident memory is reported as a counter (kB). Targets: within 60 ms of the
// floor and under 26 MB resident.
//
// One empty frame: the default hooks on the null device with nothing in the scene, in this
// process, beside the plain hook-table pass with every slot empty. Target: at most 1.2 us.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "core/startup/command_line.h"
#include "core/startup/global_run_flag.h"
#include "files/file_system.h"
#include "graphics/graphics_api_selection.h"
#include "runtime/application_lifecycle.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"
#include "runtime/frame_loop.h"
#include "runtime/quality_level.h"
#include "runtime/quality_settings.h"
#include "shell/application_shell.h"

extern char** environ;

namespace {

// Runs the program to its end; answers its exit status and peak resident memory (kB).
bool RunProcess(const std::vector<const char*>& arguments, long& peakKilobytes)
{
    std::vector<char*> argv;
    for (const char* argument : arguments)
        argv.push_back(const_cast<char*>(argument));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return false;
    peakKilobytes = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_PlayerStartToQuit(benchmark::State& state)
{
    long peak = 0;
    for (auto _ : state) {
        if (!RunProcess({ENGINE_PLAYER, ENGINE_SAMPLE_FOLDER, "-frames", "1"}, peak)) {
            state.SkipWithError("the player failed");
            return;
        }
    }
    state.counters["peak_rss_kB"] = double(peak);
}
BENCHMARK(BM_PlayerStartToQuit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmptyProcessBaseline(benchmark::State& state)
{
    long peak = 0;
    for (auto _ : state) {
        if (!RunProcess({ENGINE_EMPTY_PROCESS}, peak)) {
            state.SkipWithError("the empty process failed");
            return;
        }
    }
    state.counters["peak_rss_kB"] = double(peak);
}
BENCHMARK(BM_EmptyProcessBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine as the player starts it, once for the process, with the frame rate unlimited.
bool StartEngineOnce()
{
    static bool started = false;
    static bool running = false;
    if (started)
        return running;
    started = true;
    // The null device, as the player asks for it; the command line keeps the texts.
    static const std::string nullOption = std::string("-") + GraphicsCommandLineOption::NullDevice;
    static const char* arguments[] = {"render_bench", nullOption.c_str()};
    CommandLine::Parse(2, arguments);
    InstallShell();
    RuntimeStartup();
    running = EnginePhase1(ENGINE_SAMPLE_FOLDER, ENGINE_SAMPLE_FOLDER) && EnginePhase2(0);
    if (!running)
        return false;
    if (QualitySettings* quality = QualitySettings::Get())
        if (QualityLevel* level = quality->CurrentLevel())
            level->vSyncCount = 0;
    SetTargetFrameRate(-1);
    SetGlobalFlag(true);
    SetGraphicsActive(true);
    return true;
}

void BM_EmptyFrameDefaultHooks(benchmark::State& state)
{
    if (!StartEngineOnce()) {
        state.SkipWithError("the engine did not start");
        return;
    }
    FrameLoop::InstallDefaultHooks();
    for (auto _ : state)
        FrameLoop::RunFrame();
}
BENCHMARK(BM_EmptyFrameDefaultHooks);

void BM_EmptyHookTableBaseline(benchmark::State& state)
{
    if (!StartEngineOnce()) {
        state.SkipWithError("the engine did not start");
        return;
    }
    FrameHookTable& table = FrameHookTable::Get();
    FrameHook saved[FrameHookTable::SlotCount];
    for (int32_t slot = 1; slot <= FrameHookTable::SlotCount; ++slot) {
        saved[slot - 1] = table.GetHook(FrameHookSlot(slot));
        table.SetHook(FrameHookSlot(slot), nullptr);
    }
    for (auto _ : state)
        FrameLoop::RunFrame();
    for (int32_t slot = 1; slot <= FrameHookTable::SlotCount; ++slot)
        table.SetHook(FrameHookSlot(slot), saved[slot - 1]);
}
BENCHMARK(BM_EmptyHookTableBaseline);

}  // namespace
