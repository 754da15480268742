#pragma once
// The canvas module's native calls for scripts, in four tables registered in this order: the
// canvas (Engine.Core.UICanvas), the canvas group (Engine.Core.UICanvasGroup), the canvas
// renderer (Engine.Core.UICanvasRenderer) and the static vertex list calls
// (Engine.Core.UIVertexLists). Each entry is a thin thunk: it checks its plain arguments, then
// its receiver (the null-reference exception without a message for a null wrapper or a
// destroyed object), converts the arguments and calls one native operation. Nothing changes
// before every check has passed.
//
// Main thread, the script runtime's.

#include <cstdint>
#include <span>

#include "scripting/core_binding_registration.h"

namespace CanvasBindings {

constexpr const char* Namespace = "Engine.Core";

// Each table, its end mark included; registration stops at the end mark.
std::span<const NativeCallBinding> CanvasEntries();
std::span<const NativeCallBinding> CanvasGroupEntries();
std::span<const NativeCallBinding> CanvasRendererEntries();
std::span<const NativeCallBinding> VertexListEntries();

// The four registration loops, in order; answers how many entries were registered.
uint32_t RegisterAll();

}  // namespace CanvasBindings
