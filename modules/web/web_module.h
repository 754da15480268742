#pragma once
// The web module's registration and its process-wide state.
//
// RegisterStatics (the static initialiser the shell puts in the module's place,
// ModuleStaticInitialiser::WebRequests) registers Initialise and Shutdown on the module
// callback lists. Initialise acquires the HTTP start-up, fills the script bridge's
// web-request wait slot, fills frame hook 11 with the script handlers' pump and listens for
// graphics and managers ready, when the module's job queue (16 threads, label 86) is made;
// Shutdown aborts every running request, runs the main-thread jobs that their last steps wait
// for until none runs, stops the queue, empties the slot and the hook and releases the
// start-up.
//
// Threads: Initialise, Shutdown and CreateJobQueue run on the main thread. The live-request
// list is changed under its lock by requests created and destroyed on any thread.

#include <cstdint>

class HttpRequest;
class JobQueue;
class ScriptDownloadHandler;

namespace WebModule {
constexpr int32_t JobQueueThreadCount = 16;
constexpr uint32_t JobQueueTempAllocatorSize = 0x8000;
constexpr const char* JobQueueName = "WebRequestJob";

void Initialise();
void Shutdown();
// Registers Initialise and Shutdown on the module callback lists.
void RegisterStatics();

bool IsInitialised();
// Makes the module job queue once.
void CreateJobQueue();
// Lets the queue's jobs finish, then stops and frees it. The queue shares the process-wide job
// records, so it goes before the main job queue frees them.
void DestroyJobQueue();
// The module job queue, or null before CreateJobQueue.
JobQueue* Queue();

// The live-request list: every request between its construction and its destruction.
void AddLiveRequest(HttpRequest* request);
void RemoveLiveRequest(HttpRequest* request);
int32_t LiveRequestCount();

// The pump list of script download handlers (main thread), and frame hook 11's step, which
// delivers each handler's bytes and drops the handlers that finished.
void AddScriptHandler(ScriptDownloadHandler* handler);
void RemoveScriptHandler(ScriptDownloadHandler* handler);
int32_t ScriptHandlerCount();
void PumpScriptHandlers();
}  // namespace WebModule
