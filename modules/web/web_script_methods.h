#pragma once
// WebScriptMethods: the script base class of script download handlers and its four methods
// (receive data, receive content length, complete content, progress), found by namespace,
// class and method name in the engine's script assemblies. Built on first use and dropped
// whenever the script assemblies reload (a class cache of ScriptClassCache), so no handle outlives its class.
//
// Main thread.

#include "platform/script_runtime/script_runtime_handles.h"

namespace WebScriptMethods {
constexpr const char* Namespace = "Engine.Networking";
constexpr const char* HandlerBaseClass = "DownloadHandlerScript";
// bool ReceiveData(byte[] data, int count)
constexpr const char* ReceiveDataName = "ReceiveData";
// void ReceiveContentLength(int length)
constexpr const char* ReceiveContentLengthName = "ReceiveContentLength";
// void CompleteContent()
constexpr const char* CompleteContentName = "CompleteContent";
// float GetProgress()
constexpr const char* GetProgressName = "GetProgress";

struct Methods {
    ScriptClassPtr handlerBase = nullptr;
    ScriptMethodHandle receiveData;
    ScriptMethodHandle receiveContentLength;
    ScriptMethodHandle completeContent;
    ScriptMethodHandle getProgress;
};

// The cache; empty handles for what the image lacks. Without the base class it looks again on
// the next use, as the class may come with a later assembly load.
const Methods& Get();
// Forgets the cache (the drop callback of both class-cache lists).
void Drop();
}  // namespace WebScriptMethods
