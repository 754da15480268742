#pragma once
// The script-facing lookup of the built-in resources (runtime/builtin_resources.h): scripts
// name the class by a runtime type object, which maps to its native class, and get the
// found object's wrapper when its class is the asked script class or derives from it.
//
// It lives here, not as a member of the runtime's table, because the table's library sits
// below the script bridge. Main thread only, as the table's lookups.

#include <string_view>

#include "platform/script_runtime/script_runtime_api.h"

class BuiltinResources;

namespace BuiltinResourcesScript {
constexpr const char* EmptyNameMessage = "The name of a built-in resource must not be empty";

// An empty name raises the invalid-argument script exception and does not return. A type
// standing for no native class finds nothing (the table reports it); a found object whose
// wrapper is not of the type's class gives null without report.
ScriptObjectPtr GetByNameForScript(const BuiltinResources& resources, ScriptObjectPtr typeObject, std::string_view name);
}  // namespace BuiltinResourcesScript

// GetByNameForScript on the process's manager; null without one.
ScriptObjectPtr GetBuiltinResourceForScript(ScriptObjectPtr typeObject, std::string_view name);
