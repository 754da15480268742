#pragma once
// The frame synchronisation's native calls for scripts (Engine.Core.ClusterSync): whether this
// instance is the master, whether it has lost lock step, and its node index. Without the holder
// (the feature off) they answer false, true and -1, and setting the index does nothing. They
// raise no script exception. Main thread, the script runtime's.

#include <cstdint>
#include <span>

#include "scripting/core_binding_registration.h"

namespace ClusterSyncBindings {

constexpr const char* ClassName = "Engine.Core.ClusterSync";

bool IsMaster();
bool IsDesynchronised();
int32_t GetNodeIndex();
void SetNodeIndex(int32_t index);

// The table, its end mark included.
std::span<const NativeCallBinding> Entries();
uint32_t RegisterAll();

}  // namespace ClusterSyncBindings
