#pragma once
// LogMessageForwarder: hands every log message to the core assembly's log handler while scripts
// have asked for them (Application's log callback).
//
// The forwarder is one plain listener of GlobalCallbacks list 46, registered at most once. The
// list is raised on whichever thread logs, but managed code may only run on the main thread or
// on a thread attached to the runtime (ScriptThread): those call the handler at once. Messages of
// any other thread are copied into a bounded queue without touching the runtime; when it is full
// the oldest message makes room. The main thread delivers the queue at the next frame's script
// hook, after one warning that counts the messages dropped since the last delivery.

#include <cstdint>

#include "core/log/report.h"

namespace LogMessageForwarder {
constexpr uint32_t QueueCapacity = 256;

// Enabling registers the forwarder unless list 46 holds it already; disabling unregisters it and
// forgets the messages still queued.
void SetEnabled(bool enabled);

// The list 46 listener.
void Forward(const char* message, const char* stackTrace, LogType type, bool isMainThread);

// Main thread: reports the dropped count (once), then hands the queued messages to the handler in
// the order they were logged.
void DeliverQueued();

// Messages waiting for the main thread.
uint32_t QueuedCount();
}  // namespace LogMessageForwarder
