/*
 * Passes log messages to a managed handler, at once or by way of a mutex-guarded queue, depending
 * on the thread that logs. Forward makes that choice: CallHandler invokes the managed method,
 * Enqueue stores copies. DeliverQueued later empties the queue through the same CallHandler.
 * SetEnabled controls whether Forward is listening at all, and turning it off also resets the
 * queue and its drop counter.
 */
#include "scripting/log_message_forwarder.h"

#include <deque>
#include <utility>

#include "core/base/mutex.h"
#include "core/containers/core_string.h"
#include "core/startup/global_callbacks.h"
#include "core/text/format_string.h"
#include "core/threads/thread_identity.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"
#include "scripting/script_invocation.h"
#include "scripting/script_thread.h"

namespace {

constexpr const char* DroppedFormat =
    "%u log messages of other threads were dropped before scripts received them (the queue holds %u)";

struct QueuedMessage {
    // Owned copies, so a queued message does not depend on the caller's text after Forward
    // returns.
    CoreString message;
    CoreString stackTrace;
    LogType type;
    bool isMainThread;
};

struct MessageQueue {
    Mutex lock;
    std::deque<QueuedMessage> messages;
    uint32_t dropped = 0;
};

MessageQueue& Queue()
{
    // Built on first use; C++ guards this initialisation, so whichever thread logs first may
    // trigger it.
    static MessageQueue queue;
    return queue;
}

bool IsRegistered()
{
    const CallbackArray64& list = GlobalCallbacks::Get()[GlobalList::LogMessageDispatched];
    // The list stores type-erased functions, so Forward is erased the same way before the
    // comparison.
    const CallbackArray64::Function forwarder = CallbackArray64::Erase(&LogMessageForwarder::Forward);
    for (uint32_t index = 0; index < list.Count(); ++index)
        if (list[index].function == forwarder && !list[index].withUserData)
            return true;
    return false;
}

// Runs on the main thread or an attached thread only.
void CallHandler(const char* message, const char* stackTrace, LogType type, bool isMainThread)
{
    // Without a runtime, a domain or a handler method the message is discarded, not kept for
    // later.
    if (ScriptCore::Get() == nullptr || ScriptApi::GetDomain() == nullptr)
        return;
    const CoreScriptClasses* classes = CoreScriptClasses::Current();
    if (classes == nullptr || classes->LogHandlerMethod().IsEmpty())
        return;
    ScriptInvocation invocation(classes->LogHandlerMethod());
    invocation.PushString(message);
    invocation.PushString(stackTrace);
    invocation.PushInt(static_cast<int32_t>(type));
    invocation.PushBool(isMainThread);
    ScriptObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
}

void Enqueue(const char* message, const char* stackTrace, LogType type, bool isMainThread)
{
    MessageQueue& queue = Queue();
    MutexLock hold(queue.lock);
    // Making room before the push keeps the size at 256 or below: with 256 waiting, the next
    // message removes the oldest and raises the drop count by one.
    if (queue.messages.size() >= LogMessageForwarder::QueueCapacity) {
        queue.messages.pop_front();
        ++queue.dropped;
    }
    queue.messages.push_back(QueuedMessage{CoreString(message), CoreString(stackTrace), type, isMainThread});
}

}  // namespace

namespace LogMessageForwarder {

void SetEnabled(bool enabled)
{
    if (!enabled) {
        // Unregistering comes first; in the reverse order, messages logged between the two steps
        // would remain queued.
        GlobalCallbacks::Get().Unregister<GlobalList::LogMessageDispatched>(&Forward);
        MessageQueue& queue = Queue();
        MutexLock hold(queue.lock);
        queue.messages.clear();
        queue.dropped = 0;
        return;
    }
    if (!IsRegistered())
        GlobalCallbacks::Get().Register<GlobalList::LogMessageDispatched>(&Forward);
}

void Forward(const char* message, const char* stackTrace, LogType type, bool isMainThread)
{
    if (CurrentThreadIsMainThread() || ScriptThread::IsCurrentThreadAttached())
        CallHandler(message, stackTrace, type, isMainThread);
    else
        Enqueue(message, stackTrace, type, isMainThread);
}

void DeliverQueued()
{
    // The batch is moved into locals so that no handler runs under the lock. Otherwise other
    // threads would wait on it to log, and a handler that calls SetEnabled(false) would ask for it
    // again.
    std::deque<QueuedMessage> messages;
    uint32_t dropped = 0;
    {
        MessageQueue& queue = Queue();
        MutexLock hold(queue.lock);
        if (queue.messages.empty() && queue.dropped == 0)
            return;
        messages.swap(queue.messages);
        dropped = std::exchange(queue.dropped, 0u);
    }
    // The warning is logged here, on the main thread, so it reaches the handler like any message.
    if (dropped != 0)
        ReportAt(FormatString(DroppedFormat, dropped, QueueCapacity).c_str(), ReportMode::Warning);
    // The stored thread flag is passed on, so it still describes the original message although the
    // handler runs here. Disabling the forwarder from a handler does not cut this loop short, as
    // the batch has already left the queue.
    for (const QueuedMessage& queued : messages)
        CallHandler(queued.message.c_str(), queued.stackTrace.c_str(), queued.type, queued.isMainThread);
}

uint32_t QueuedCount()
{
    MessageQueue& queue = Queue();
    MutexLock hold(queue.lock);
    return static_cast<uint32_t>(queue.messages.size());
}

}  // namespace LogMessageForwarder
