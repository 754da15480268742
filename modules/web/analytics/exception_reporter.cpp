/*
 * Turns logged exceptions into JSON posts: a new exception is sent at once, and its repeats are
 * only counted until a flush. OnLog passes exceptions from the global log list to the one target
 * reporter, whose OnLogMessage keys them by hash and keeps them in pending. Flush posts the
 * gathered counts; it runs from two global callbacks and from SwitchOff, which too many repeats or
 * too many distinct exceptions trigger. The target lock is always taken before a reporter's own,
 * and a logging thread enters both again on its way through SwitchOff, so the mutex must admit its
 * owner again.
 */
#include "modules/web/analytics/exception_reporter.h"

#include <algorithm>

#include "core/hash/spooky_hash.h"
#include "core/startup/global_callbacks.h"
#include "core/text/format_string.h"
#include "modules/web/analytics/exception_reporter_manager.h"
#include "modules/web/analytics/system_report_values.h"
#include "modules/web/http_request.h"
#include "modules/web/upload_handler.h"
#include "serialize/json_stream_writer.h"

namespace {

constexpr int32_t ExceptionLogType = static_cast<int32_t>(LogType::Exception);
constexpr int32_t PostMethod = 1;

// The reporter that receives the log, and its lock (taken before any reporter's own).
Mutex& TargetLock()
{
    static Mutex mutex;
    return mutex;
}

ExceptionReporter*& Target()
{
    static ExceptionReporter* target = nullptr;
    return target;
}

bool& LogListenerInstalled()
{
    // Read and written under TargetLock, so that two reporters built at once register OnLog only
    // once.
    static bool installed = false;
    return installed;
}

uint64_t FirstHalf(const CoreString& text, size_t limit)
{
    uint64_t first = 0;
    uint64_t second = 0;
    // Bytes beyond the limit do not count: with a limit of 4, "abcdX" and "abcdY" give the same
    // half. The zeros above are the seeds, overwritten by the result.
    SpookyHash128(text.data(), std::min(text.size(), limit), &first, &second);
    return first;
}

}  // namespace

// ---- Keys and records -------------------------------------------------------------------

ExceptionKey ExceptionKey::Compute(const CoreString& message, const CoreString& stackTrace)
{
    return ExceptionKey{FirstHalf(message, MessageBytes), FirstHalf(stackTrace, StackBytes)};
}

ExceptionRecord ExceptionRecord::Construct(const CoreString& projectId, const CoreString& message,
                                           const CoreString& stackTrace)
{
    ExceptionRecord record;
    record.projectId = projectId;
    record.message = message.size() > MessageBytes ? message.substr(0, MessageBytes) : message;
    record.stackTrace = stackTrace.size() > StackBytes ? stackTrace.substr(0, StackBytes) : stackTrace;
    record.projectText = SystemReportValues::AppVersionText();
    record.systemTextA = SystemReportValues::SystemInfoText1();
    record.systemTextB = SystemReportValues::SystemInfoText2();
    record.graphicsText = SystemReportValues::CapsText1();
    // Counts the occurrence being recorded; OnLogMessage sets it to 0 once that one has been
    // posted.
    record.count = 1;
    return record;
}

void ExceptionRecord::WriteJson(JsonStreamWriter& writer) const
{
    namespace Name = ExceptionReportName;
    writer.StringMember(Name::ProjectId, projectId.c_str());
    writer.StringMember(Name::Message, message.c_str());
    writer.StringMember(Name::StackTrace, stackTrace.c_str());
    writer.StringMember(Name::ProjectText, projectText.c_str());
    writer.StringMember(Name::SystemTextA, systemTextA.c_str());
    writer.StringMember(Name::SystemTextB, systemTextB.c_str());
    writer.StringMember(Name::GraphicsText, graphicsText.c_str());
    writer.UInt32Member(Name::Count, count);
}

CoreString ExceptionRecord::ToJsonText() const
{
    CoreString text;
    JsonStreamWriter writer(text);
    writer.StartObject();
    WriteJson(writer);
    writer.EndObject();
    writer.Finish();
    return text;
}

// ---- Reporter ---------------------------------------------------------------------------

void ExceptionReporter::InstallLogListener()
{
    MutexLock guard(TargetLock());
    if (LogListenerInstalled())
        return;
    LogListenerInstalled() = true;
    GlobalCallbacks::Get().Register<GlobalList::LogMessageDispatched>(&OnLog);
}

void ExceptionReporter::OnLog(const char* message, const char* stackTrace, LogType type, bool)
{
    // Tested before locking, so that ordinary log messages do not wait for the target lock.
    if (static_cast<int32_t>(type) != ExceptionLogType)
        return;
    // Held during the whole call, so Unsubscribe on another thread waits until the reporter has
    // finished with this message.
    MutexLock guard(TargetLock());
    if (ExceptionReporter* reporter = Target())
        reporter->OnLogMessage(message, stackTrace, static_cast<int32_t>(type));
}

ExceptionReporter::ExceptionReporter(const CoreString& serverAddress, const CoreString& identifier)
    : uploadAddress(FormatString(ExceptionReportName::AddressPattern, serverAddress.c_str(), identifier.c_str())),
      projectId(identifier)
{
    InstallLogListener();
    Subscribe();
}

ExceptionReporter::~ExceptionReporter()
{
    // Comes first, so that the reporter stops being the log target and posts its remaining counts
    // before its callbacks and records go.
    if (active)
        SwitchOff();
    if (subscribed) {
        GlobalCallbacks& lists = GlobalCallbacks::Get();
        lists.Unregister<GlobalList::QuitAccepted>(&FlushCallback, this);
        lists.Unregister<GlobalList::ReleaseRendererScene>(&FlushCallback, this);
        subscribed = false;
    }
    MutexLock guard(lock);
    pending.clear();
}

void ExceptionReporter::Subscribe()
{
    GlobalCallbacks& lists = GlobalCallbacks::Get();
    lists.RegisterWithUserData<GlobalList::QuitAccepted>(&FlushCallback, this);
    lists.RegisterWithUserData<GlobalList::ReleaseRendererScene>(&FlushCallback, this);
    subscribed = true;
    MutexLock guard(TargetLock());
    // The newest reporter takes over as the target; an earlier one gets no more log messages but
    // keeps its flush callbacks.
    Target() = this;
}

// Only the log target goes here: a switch-off may run on the thread that logged, and the
// flush lists belong to the main thread, so their entries stay until destruction (they
// find nothing left to flush).
void ExceptionReporter::Unsubscribe()
{
    MutexLock guard(TargetLock());
    // Checked because a newer reporter may have become the target, and that one must stay.
    if (Target() == this)
        Target() = nullptr;
}

void ExceptionReporter::SwitchOff()
{
    // The exchange lets only one caller through, so a second switch-off, even from another thread
    // at the same moment, does nothing.
    if (!active.exchange(false))
        return;
    Unsubscribe();
    Flush();
}

void ExceptionReporter::FlushCallback(void* reporter) { static_cast<ExceptionReporter*>(reporter)->Flush(); }

void ExceptionReporter::OnLogMessage(const char* message, const char* stackTrace, int32_t logType)
{
    const CoreString messageText(message != nullptr ? message : "");
    const CoreString stackText(stackTrace != nullptr ? stackTrace : "");
    if (logType != ExceptionLogType || !active || !capture)
        return;
    const ExceptionKey key = ExceptionKey::Compute(messageText, stackText);
    // Taken before the reporter's lock because SwitchOff below needs it through Unsubscribe;
    // taking it only there would reverse the lock order.
    MutexLock target(TargetLock());
    MutexLock guard(lock);
    // Asked again under the locks, since another thread may have switched the reporter off after
    // the first test.
    if (!active)
        return;
    auto found = pending.find(key);
    if (found == pending.end()) {
        ExceptionRecord record = ExceptionRecord::Construct(projectId, messageText, stackText);
        // A record posted here starts at 0, so three repeats make Flush send a count of 3. If the
        // post did not start, the count stays 1, and the same three repeats make it 4.
        if (Post(record))
            record.count = 0;
        pending.emplace(key, std::move(record));
        // SwitchOff flushes and clears pending, so neither found nor any record may be used after
        // it; both branches end there.
        if (pending.size() > MaxDistinct)
            SwitchOff();
        return;
    }
    found->second.count += 1;
    if (found->second.count > MaxRepeats || pending.size() > MaxDistinct)
        SwitchOff();
}

int32_t ExceptionReporter::Flush()
{
    MutexLock guard(lock);
    int32_t posted = 0;
    for (auto& [key, record] : pending) {
        // Zero means that the exception has not recurred since it was posted.
        if (record.count == 0)
            continue;
        if (Post(record)) {
            record.count = 0;
            ++posted;
        }
    }
    // Records whose post did not start are dropped too. An exception seen again after this counts
    // as new and is posted at once.
    pending.clear();
    return posted;
}

size_t ExceptionReporter::PendingCount()
{
    MutexLock guard(lock);
    return pending.size();
}

// True means only that sending has started; the server's answer is not looked at. False leaves the
// caller's count as it was.
bool ExceptionReporter::Post(const ExceptionRecord& record)
{
    HttpRequest* request = HttpRequest::Create();
    if (request == nullptr)
        return false;
    const CoreString body = record.ToJsonText();
    UploadHandler* handler = RawUploadHandler::Create(body.data(), body.size());
    handler->SetContentType(ExceptionReportName::JsonContentType);
    request->SetUrl(uploadAddress);
    request->SetMethod(PostMethod);
    request->SetRequestHeader(ExceptionReportName::ContentTypeHeader, ExceptionReportName::JsonContentType);
    request->SetUploadHandler(handler);
    // Dropped only after the request has been given the handler.
    handler->Release();
    const bool started = request->SendUnwatched();
    // An inner holder's drop: Release would abort the post that was just scheduled.
    request->DropReference();
    return started;
}

bool ExceptionReporter::GetCapture()
{
    const ExceptionReporterManager* manager = ExceptionReporterManager::Get();
    const ExceptionReporter* reporter = manager != nullptr ? manager->Reporter() : nullptr;
    // Answers false when there is no manager or no reporter; SetCapture does nothing in that case.
    return reporter != nullptr && reporter->capture;
}

void ExceptionReporter::SetCapture(bool flag)
{
    ExceptionReporterManager* manager = ExceptionReporterManager::Get();
    // Turning capture off makes OnLogMessage ignore new exceptions, while counts already pending
    // are still posted by the next Flush.
    if (ExceptionReporter* reporter = manager != nullptr ? manager->Reporter() : nullptr)
        reporter->capture = flag;
}
