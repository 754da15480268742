#pragma once
// Test helper: the process's ModuleCallbacks object as it was when the snapshot was made, put
// back when the snapshot goes. The object lives for the whole process and its lists are never
// emptied by the engine, so a test that registers module callbacks or runs the static
// initialisers keeps one in its fixture. Main thread.

#include "core/startup/module_callbacks.h"

class ModuleCallbacksSnapshot {
public:
    ModuleCallbacksSnapshot() : saved(*ModuleCallbacks::Get()) {}
    ~ModuleCallbacksSnapshot() { *ModuleCallbacks::Get() = saved; }
    ModuleCallbacksSnapshot(const ModuleCallbacksSnapshot&) = delete;
    ModuleCallbacksSnapshot& operator=(const ModuleCallbacksSnapshot&) = delete;

private:
    ModuleCallbacks saved;
};
