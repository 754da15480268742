#pragma once
// The class caches: every module that keeps script classes (and the core class record)
// registers one build and one drop callback. After every assembly load the build list runs
// in registration order (ScriptCore::BuildCommonClasses); before every reload the drop list
// runs, the classes remembered for type handles are forgotten, then the common class table is
// zeroed (DropClassCaches), so that no cache outlives the classes it holds.
//
// Main thread; the lists live for the process.

#include "core/containers/callback_array.h"

struct CommonScriptClasses;

namespace ScriptClassCache {

using Callback = void (*)();

// Appends build to the build list and drop to the drop list, each without user data; a full
// list refuses the entry with its report.
void Register(Callback build, Callback drop);

CallbackList<void()>& BuildList();
CallbackList<void()>& DropList();

// Runs every build callback in registration order.
void RunBuildCallbacks();

}  // namespace ScriptClassCache

// Runs every drop callback in registration order, then zeroes the common class table.
void DropClassCaches(CommonScriptClasses& table);
