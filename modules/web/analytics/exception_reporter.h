#pragma once
// ExceptionReporter: while an analytics session runs, posts each distinct exception of the
// log (message and stack trace) once to the project's exception server as a JSON document,
// counts its repetitions and posts the counts again at the next flush (a pause, the quit,
// the renderer scene's release). More than 100 distinct exceptions, or more than 10000
// repetitions of one, switch it off for the rest of its life.
//
// Threads: log messages arrive on any thread. List 46 is raised without a lock, so it takes
// one listener for the whole process (InstallLogListener, from the module's static
// initialiser, before worker threads start); that listener hands each message to the
// reporter that subscribed, under the target lock. The reporter's own lock guards pending.
// Lock order: target, then reporter; both are recursive, so a switch-off inside a message
// takes them again. Construction, the flush lists (26, 31) and destruction are main-thread.
//
// Posts are best-effort: a post that was started is not retried, one that could not be
// started (no web module, no job queue yet) keeps its count for the next flush.

#include <atomic>
#include <cstdint>
#include <map>

#include "core/base/mutex.h"
#include "core/containers/core_string.h"
#include "core/log/report.h"
#include "core/memory/stl_allocator.h"
#include "modules/web/analytics/analytics_memory.h"

class JsonStreamWriter;

namespace ExceptionReportName {
// The upload address: the server address, then the project identifier.
constexpr const char* AddressPattern = "%s/projects/%s/exceptions";
constexpr const char* ContentTypeHeader = "Content-Type";
constexpr const char* JsonContentType = "application/json";
constexpr const char* ProjectId = "project_id";
constexpr const char* Message = "message";
constexpr const char* StackTrace = "stack_trace";
constexpr const char* ProjectText = "app_version";
constexpr const char* SystemTextA = "os";
constexpr const char* SystemTextB = "processor";
constexpr const char* GraphicsText = "gfx_device";
constexpr const char* Count = "count";
}  // namespace ExceptionReportName

struct ExceptionKey {
    static constexpr size_t MessageBytes = 255;
    static constexpr size_t StackBytes = 4096;

    uint64_t messageHash = 0;
    uint64_t stackHash = 0;

    // SpookyHash V2 (seeds 0), first half, over the first MessageBytes of the message and the
    // first StackBytes of the stack trace.
    static ExceptionKey Compute(const CoreString& message, const CoreString& stackTrace);
    bool operator<(const ExceptionKey& other) const
    {
        return messageHash != other.messageHash ? messageHash < other.messageHash : stackHash < other.stackHash;
    }
};

struct ExceptionRecord {
    static constexpr size_t MessageBytes = 255;
    static constexpr size_t StackBytes = 65535;

    CoreString projectId;
    CoreString message;
    CoreString stackTrace;
    CoreString projectText;
    CoreString systemTextA;
    CoreString systemTextB;
    CoreString graphicsText;
    uint32_t count = 1;

    // The texts cut to their limits, the project and system texts from their getters.
    static ExceptionRecord Construct(const CoreString& projectId, const CoreString& message,
                                     const CoreString& stackTrace);
    void WriteJson(JsonStreamWriter& writer) const;
    CoreString ToJsonText() const;
};

class ExceptionReporter {
public:
    static constexpr size_t MaxDistinct = 100;
    static constexpr uint32_t MaxRepeats = 10000;

    // The one list-46 listener of the process (idempotent).
    static void InstallLogListener();

    ExceptionReporter(const CoreString& serverAddress, const CoreString& projectId);
    // Switches off (which flushes) when still active.
    ~ExceptionReporter();
    ExceptionReporter(const ExceptionReporter&) = delete;
    ExceptionReporter& operator=(const ExceptionReporter&) = delete;

    void OnLogMessage(const char* message, const char* stackTrace, int32_t logType);
    // Posts every record with repetitions not yet posted, then forgets them all; the number
    // of posts started.
    int32_t Flush();
    // Starts one post of the record's JSON; whether the request was made and scheduled.
    bool Post(const ExceptionRecord& record);

    // The capture flag of the reporter in slot 23 (false without one); scripts set it.
    static bool GetCapture();
    static void SetCapture(bool flag);

    bool IsActive() const { return active.load(); }
    // Cleared by scripts to stop collecting; read on the logging thread.
    std::atomic<bool> capture{true};
    const CoreString& UploadAddress() const { return uploadAddress; }
    size_t PendingCount();

private:
    void Subscribe();
    void Unsubscribe();
    void SwitchOff();
    static void OnLog(const char* message, const char* stackTrace, LogType type, bool isMainThread);
    static void FlushCallback(void* reporter);

    std::atomic<bool> active{true};
    bool subscribed = false;
    CoreString uploadAddress;
    CoreString projectId;
    Mutex lock;
    std::map<ExceptionKey, ExceptionRecord, std::less<ExceptionKey>,
             StlAllocator<std::pair<const ExceptionKey, ExceptionRecord>, AnalyticsMemoryLabel>>
        pending;
};
