#pragma once
// The terrain module's native calls for scripts, in two tables registered in this order: the
// terrain data asset's (Engine.Core.TerrainData), kept in three lists (the heightmap, the
// details and splat layers, the trees), then the terrain component's with the static queries
// of the active terrains (Engine.Core.Terrain) and the tree component's (Engine.Core.Tree).
// Each entry is a thin thunk: it checks its plain arguments, then its receiver (the
// null-reference exception without a message for a null wrapper or a destroyed object), then
// the arguments against the object, and only then converts and calls one native operation.
//
// Rectangles reach native buffers: every one is checked against its grid (the heightmap, the
// detail grid or the alphamap resolution), every layer or texture index against its count and
// every array against the rectangle's size, and a failure raises the argument exception
// before anything is read or written (terrain_rectangle_checks.h).
//
// Main thread, the script runtime's.

#include <cstdint>
#include <span>

#include "scripting/core_binding_registration.h"

// The entry of a terrain data call, registered under the function's own name.
#define DATA_CALL(function) BindNativeCall<&function>("Engine.Core.TerrainData::" #function)

namespace TerrainBindings {

constexpr const char* Namespace = "Engine.Core";

// Each list, its end mark included; registration stops at the end mark.
std::span<const NativeCallBinding> HeightmapEntries();
std::span<const NativeCallBinding> PaintEntries();
std::span<const NativeCallBinding> TreeEntries();
std::span<const NativeCallBinding> TerrainEntries();

// The registration loops, in that order; answers how many entries were registered.
uint32_t RegisterAll();

}  // namespace TerrainBindings
