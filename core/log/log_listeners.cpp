// The log listener list and the file listener.
#include <cstdarg>

#include "core/log/log.h"
#include "core/log/log_internal.h"
#include "core/memory/labelled_new.h"

// Keeps the registered listeners in a doubly linked list and passes each log message to them in
// the order they were added. AddListener appends a node and CallListeners walks from the first,
// giving every listener its own argument list. The file listener is an ordinary entry that writes
// to one shared stream pointer. Nothing here locks the list, so adding and removing must not
// overlap with a walk.
struct LogListenerNode {
    LogListenerNode* previous;
    LogListenerNode* next;
    LogListener listener;
};

namespace {

// Formats handed to the listeners, with and without an error id.
constexpr const char* ListenerFormat = "%s";
constexpr const char* ListenerFormatWithErrorId = "%s (error %d)";

// Either both pointers are null or both are set; last lets a node be appended without a walk.
struct LogListenerList {
    LogListenerNode* first;
    LogListenerNode* last;
};

// Created on the first AddListener; head and nodes under the log's label.
LogListenerList* listeners = nullptr;
FILE* fileListenerStream = nullptr;

// Turns plain arguments into the va_list a listener expects. It is started afresh per call because
// a listener uses it up.
void CallListener(LogListener listener, LogType type, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    listener(type, format, arguments);
    va_end(arguments);
}

uint8_t FileListener(LogType, const char* format, va_list arguments)
{
    FILE* stream = fileListenerStream;
    if (stream == nullptr)
        return 0;
    // Held across the three calls so that text and line feed stay together when other threads
    // write to the stream.
    flockfile(stream);
    std::vfprintf(stream, format, arguments);
    std::fputc('\n', stream);
    std::fflush(stream);
    funlockfile(stream);
    return 0;
}

}  // namespace

LogListenerNode* Log::AddListener(LogListener listener)
{
    if (listeners == nullptr) {
        listeners = NewLabelled<LogListenerList>(Label7);
        if (listeners == nullptr)
            return nullptr;
    }
    // Nothing is linked until the allocation has succeeded, so a failure leaves the list as it
    // was.
    LogListenerNode* node = NewLabelled<LogListenerNode>(Label7, LogListenerNode{listeners->last, nullptr, listener});
    if (node == nullptr)
        return nullptr;
    if (listeners->last != nullptr)
        listeners->last->next = node;
    else
        listeners->first = node;
    listeners->last = node;
    return node;
}

LogListenerNode* Log::AddFileListener(FILE* stream)
{
    // There is one stream for all file listeners: a second call redirects the earlier one too, and
    // each message is then written twice to the new stream.
    fileListenerStream = stream;
    return AddListener(&FileListener);
}

void Log::RemoveAllListeners()
{
    if (listeners != nullptr) {
        LogListenerNode* node = listeners->first;
        while (node != nullptr) {
            // Read before the node is freed.
            LogListenerNode* next = node->next;
            DeleteLabelled(node, Label7);
            node = next;
        }
        DeleteLabelled(listeners, Label7);
        // Lets a later AddListener build a new list.
        listeners = nullptr;
    }
    fileListenerStream = nullptr;
    SetLogFilePath(nullptr);
}

void Log::Internal::CallListeners(LogType type, int32_t errorId, const char* message)
{
    if (listeners == nullptr)
        return;
    for (LogListenerNode* node = listeners->first; node != nullptr; node = node->next) {
        if (errorId != 0)
            CallListener(node->listener, type, ListenerFormatWithErrorId, message, errorId);
        else
            CallListener(node->listener, type, ListenerFormat, message);
    }
}
