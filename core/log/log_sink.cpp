// The log sink: the stream choice, the log file path and the redirection of the standard
// streams into the log file.
//
// The log file receives standard output and standard error: both stdio streams are
// reopened onto the file (append mode) and descriptor 2 is made a duplicate of
// descriptor 1; the original descriptors are kept in saved copies until CloseLogFile.
// Paths are UTF-8 and used as they are.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include <spawn.h>
#include <unistd.h>

#include "core/base/mutex.h"
#include "core/log/log.h"
#include "core/log/log_internal.h"
#include "core/memory/memory_manager.h"
#include "core/services/service_slots.h"

extern char** environ;

namespace {

enum class SinkState : int32_t {
    Unchosen = 0,
    StandardOutput = 1,
    LogFile = 2,  // standard output redirected into the log file
};

constexpr const char* LogFileOpenMode = "a";
constexpr const char* ShowProgram = "xdg-open";

std::atomic<SinkState> sinkState{SinkState::Unchosen};
char* logFilePath = nullptr;  // label 7
int savedStandardOutput = -1;
int savedStandardError = -1;

// Guards the stream choice, the path and the descriptors. Never destroyed, so lines
// printed from static destructors still find it.
Mutex& SinkMutex()
{
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}

bool ProjectSettingsExist()
{
    const ProjectSettingsSlots& settings = GetProjectSettingsSlots();
    return settings.Exists != nullptr && settings.Exists();
}

bool ProjectSettingsWantLogFile()
{
    const ProjectSettingsSlots& settings = GetProjectSettingsSlots();
    return settings.WantsLogFile != nullptr && settings.WantsLogFile();
}

void FreeLogFilePath()
{
    MemFree(logFilePath, LabelLog);
    logFilePath = nullptr;
}

bool RedirectStandardStreams(const char* path)
{
    std::fflush(stdout);
    std::fflush(stderr);
    savedStandardOutput = dup(STDOUT_FILENO);
    if (savedStandardOutput < 0)
        return false;
    savedStandardError = dup(STDERR_FILENO);
    if (savedStandardError < 0)
        return false;
    // freopen closes the stream even when the new file does not open; try the file first
    // so that a bad path leaves both streams untouched.
    FILE* probe = std::fopen(path, LogFileOpenMode);
    if (probe == nullptr)
        return false;
    std::fclose(probe);
    if (std::freopen(path, LogFileOpenMode, stdout) == nullptr)
        return false;
    if (std::freopen(path, LogFileOpenMode, stderr) == nullptr)
        return false;
    std::setvbuf(stderr, nullptr, _IONBF, 0);  // reopening made it buffered
    return dup2(STDOUT_FILENO, STDERR_FILENO) >= 0;
}

}  // namespace

void Log::Internal::PrepareStreamForLine()
{
    if (sinkState.load(std::memory_order_acquire) != SinkState::Unchosen)
        return;
    if (!ProjectSettingsExist())
        return;
    MutexLock lock(SinkMutex());
    if (sinkState.load(std::memory_order_relaxed) != SinkState::Unchosen)
        return;
    if (ProjectSettingsWantLogFile())
        OpenLogFile();
    else
        sinkState.store(SinkState::StandardOutput, std::memory_order_release);
}

void Log::SetLogFilePath(const char* path)
{
    MutexLock lock(SinkMutex());
    // Copied before the old text goes: path may be the stored text itself.
    char* copy = nullptr;
    if (path != nullptr) {
        const size_t size = std::strlen(path) + 1;
        copy = static_cast<char*>(MemAlloc(size, 16, LabelLog, 0));
        if (copy != nullptr)
            std::memcpy(copy, path, size);
    }
    FreeLogFilePath();
    logFilePath = copy;
}

CoreString Log::InitLogFilePath(const char* path)
{
    MutexLock lock(SinkMutex());
    SetLogFilePath(path);
    const char* overridePath = std::getenv(LogFileEnvironmentVariable);
    if (overridePath != nullptr && overridePath[0] != '\0')
        SetLogFilePath(overridePath);
    return CoreString(logFilePath != nullptr ? logFilePath : "");
}

const char* Log::GetLogFilePath() { return logFilePath; }

void Log::OpenLogFile()
{
    MutexLock lock(SinkMutex());
    if (sinkState.load(std::memory_order_relaxed) == SinkState::LogFile)
        return;  // already redirected; the saved descriptors must stay the originals
    if (logFilePath == nullptr || std::strcmp(logFilePath, StandardOutputPath) == 0) {
        sinkState.store(SinkState::StandardOutput, std::memory_order_release);
        return;
    }
    if (RedirectStandardStreams(logFilePath)) {
        sinkState.store(SinkState::LogFile, std::memory_order_release);
        return;
    }
    CloseLogFile();
    sinkState.store(SinkState::StandardOutput, std::memory_order_release);
}

void Log::CloseLogFile()
{
    MutexLock lock(SinkMutex());
    sinkState.store(SinkState::Unchosen, std::memory_order_release);
    std::fflush(stdout);
    std::fflush(stderr);
    // The stdio streams stay open: putting the saved descriptors back under them closes
    // the file and leaves stdout and stderr writing where they wrote before.
    if (savedStandardOutput >= 0) {
        dup2(savedStandardOutput, STDOUT_FILENO);
        close(savedStandardOutput);
        savedStandardOutput = -1;
    }
    if (savedStandardError >= 0) {
        dup2(savedStandardError, STDERR_FILENO);
        close(savedStandardError);
        savedStandardError = -1;
    }
    FreeLogFilePath();
}

bool Log::ShowLogFile()
{
    MutexLock lock(SinkMutex());
    // Started with an argument vector, never a shell: no character of the path is
    // interpreted. A relative path that starts with '-' is given as ./path so that it
    // cannot be taken for an option.
    CoreString path(logFilePath != nullptr ? logFilePath : "");
    if (!path.empty() && path[0] == '-')
        path.insert(0, "./");
    char* const arguments[] = {const_cast<char*>(ShowProgram), path.data(), nullptr};
    pid_t child = 0;
    return posix_spawnp(&child, ShowProgram, nullptr, nullptr, arguments, environ) == 0;
}
