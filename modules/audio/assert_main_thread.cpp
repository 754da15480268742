#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "core/threads/thread_identity.h"
#include "modules/audio/sound_handle.h"

namespace {

// Whether a tracer (a debugger) is attached to the process.
bool DebuggerAttached()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return false;
    char line[256];
    bool attached = false;
    while (std::fgets(line, sizeof(line), status) != nullptr) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            attached = std::atoi(line + 10) != 0;
            break;
        }
    }
    std::fclose(status);
    return attached;
}

}  // namespace

void AssertMainThread(const char* operation)
{
    // Before start-up records the main thread there is nothing to compare with.
    if (GetMainThreadIdentity() == 0 || CurrentThreadIsMainThread())
        return;
    const CoreString message = FormatString("%s was called off the main thread; audio runs on the main thread only.",
                                            operation);
    ReportAt(message.c_str(), ReportMode::Error);
    if (DebuggerAttached())
        std::raise(SIGTRAP);
}
