#pragma once
// The navigation module's native calls for scripts, in five tables registered in this order:
// the static navigation functions (Engine.Core.Navigation), the path object
// (Engine.Core.NavPath), the agent (Engine.Core.NavAgent), the obstacle (Engine.Core.NavObstacle)
// and the off-mesh link (Engine.Core.OffMeshLink). Each entry is a thin thunk: it checks a path
// argument (the argument-null exception), then its receiver (the null-reference exception
// without a message for a null wrapper or a destroyed object), converts the arguments and calls
// one native operation. Nothing changes before every check has passed.
//
// Main thread, the script runtime's.

#include <cstdint>
#include <span>

#include "scripting/core_binding_registration.h"

namespace NavigationBindings {

constexpr const char* Namespace = "Engine.Core";

// Each table, its end mark included; registration stops at the end mark.
std::span<const NativeCallBinding> StaticEntries();
std::span<const NativeCallBinding> PathEntries();
std::span<const NativeCallBinding> AgentEntries();
std::span<const NativeCallBinding> ObstacleEntries();
std::span<const NativeCallBinding> OffMeshLinkEntries();

// The five registration loops, in order; answers how many entries were registered.
uint32_t RegisterAll();

}  // namespace NavigationBindings
