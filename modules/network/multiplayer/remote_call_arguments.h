#pragma once
// The arguments of a remote call: the search for the called method among an entity's script
// behaviours, the check of the caller's arguments against its signature, their marshalling
// into the call's stream, and on the receiving peer their reading back by the same signature
// and the invocation.
//
// Wire forms by parameter type (after the call header): bool 1 bit; int u32; float 32 bits;
// text the packet library's text codec (at most 4096 characters, table 0); player u32; view id
// its wire form; vector 3 floats; quaternion 4 floats; an array of bool, byte, int, float,
// player, view id, vector or quaternion a u32 count, then count x element size raw bytes. The
// info struct travels as nothing: the receiver fills it, and only the last parameter may be
// one. Every other type is refused.
//
// A received count comes from a peer: a call whose count x element size exceeds the bits
// left is refused before any array is made.
//
// Main thread, with the script runtime attached.

#include <cstdint>

#include "modules/network/multiplayer/network_view_id.h"
#include "modules/network/multiplayer/remote_call_parameter_shape.h"
#include "platform/packet/packet_bit_stream.h"
#include "platform/script_runtime/script_runtime_api.h"

class Behaviour;

// The info struct a receiving method may take as its last parameter; its script struct has
// the same layout.
struct RemoteCallInfo {
    double timestamp = 0.0;  // the call's library time in seconds
    int32_t sender = -1;     // the sending player's id
    NetworkViewId viewId;
};
static_assert(sizeof(RemoteCallInfo) == 24);

namespace RemoteCallArguments {

// The longest text sent whole.
constexpr uint32_t MaxTextBytes = 4095;

// 1 and the method when the behaviour's script defines the name as a remote call; 0 when it
// does not define the name; -1 after an error (no script instance, a method without the
// remote-call attribute).
int32_t FindCallMethod(const char* name, const Behaviour& behaviour, ScriptMethodHandle& method);

// Checks the arguments (a managed object array; null counts as empty) against the method
// and, with write, appends them to the stream. Every refusal is reported with the behaviour
// as context and answers false.
bool WriteCallArguments(ScriptMethodPtr method, PacketBitStream& stream, ScriptArrayPtr arguments,
                        const Behaviour& behaviour, bool write);

// Reads the method's arguments from the stream and invokes it on the behaviour's instance; a
// returned enumerator runs as a coroutine. False when the arguments do not read or the
// method throws (logged); a behaviour without an instance is reported and counts as done.
bool ReadCallArgumentsAndInvoke(Behaviour& behaviour, ScriptMethodPtr method, PacketBitStream& stream,
                                const RemoteCallInfo& info);

}  // namespace RemoteCallArguments
