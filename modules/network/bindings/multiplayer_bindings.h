#pragma once
// The multiplayer objects' native calls for scripts, in four tables registered in this order:
// the static network calls over the network manager and the host-list client
// (Engine.Core.Network), the ping object (Engine.Core.Ping), the network view component
// (Engine.Core.NetworkView) and the bit stream that a behaviour's serialize callback gets
// (Engine.Core.NetworkBitStream).
//
// The ping object is handle-style: its word holds a reference of its ping request; its calls
// raise the null-reference exception with the fixed message once it was released.
//
// A view entry raises the null-reference exception without a message for a null wrapper or a
// destroyed view. The bit stream is a handle-style object whose word points at the state
// serializer only while the callback runs: a bit stream the script kept raises the
// null-reference exception with the fixed message of handle-style objects.
//
// Values passed by reference keep their script layout: a bool is one byte, a player an i32, a
// view id three i32 {prefix, number, scene flag}, a vector three floats and a rotation four.
//
// Main thread, the script runtime's.

#include <cstdint>
#include <span>
#include <vector>

#include "modules/network/multiplayer/host_list_client.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_api.h"

namespace MultiplayerBindings {

constexpr const char* Namespace = "Engine.Core";

// Each table, its end mark included.
std::span<const NativeCallBinding> ManagerEntries();
std::span<const NativeCallBinding> PingEntries();
std::span<const NativeCallBinding> ViewEntries();
std::span<const NativeCallBinding> BitStreamEntries();

// The host-data objects of the records, in their order: what the host-list poll answers for
// the host-list client's records. Null when the core class record has no host-data class.
ScriptArrayPtr HostDataArray(const std::vector<HostRecord>& records);

// The four registration loops, in order; answers how many entries were registered.
uint32_t RegisterAll();
// The module's registration callback.
void Register();

}  // namespace MultiplayerBindings
