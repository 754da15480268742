#pragma once
// The script path object (Engine.Core.NavPath): its native-pointer word holds the NavPath it
// owns. The initialise call makes the path, destroy frees it and clears the word, so a second
// destroy does nothing and a later call raises the null-reference exception.
//
// Main thread, the script runtime's.

#include "modules/navigation/nav_query_results.h"
#include "platform/script_runtime/script_runtime_handles.h"

namespace NavPathObject {
// The path of a path argument: the argument-null exception for a null object, the
// null-reference exception for one that holds no path.
NavPath& PathArgumentOrThrow(ScriptObjectPtr object);
// The path of a path receiver: the null-reference exception for a null object or one that
// holds no path.
NavPath& PathOrThrow(ScriptObjectPtr object);
}  // namespace NavPathObject
