#pragma once
// The signatures of the state-machine behaviour messages, checked when a behaviour class's
// methods are looked up. The five state messages (slots 22 to 26) take (controller, state
// information, integer layer) and may take the controller node last; the two state-machine
// messages (slots 27 and 28) take (controller, integer path id) and may take the node last.
// A method of one of those counts whose parameters do not fit is refused (the empty method,
// after the script bridge's report), so the message never reaches it; a method with any other
// count passes unchanged. The classes come from the animation class cache and the common
// class table.
//
// Main thread (start-up and class lookups).

#include "scripting/script_class_info.h"

namespace StateBehaviourMethodCheckers {

inline constexpr int32_t FirstStateSlot = 22;
inline constexpr int32_t FirstStateMachineSlot = 27;
inline constexpr int32_t SlotCount = 7;
// The method names, slot by slot from slot 22.
inline constexpr const char* MethodNames[SlotCount] = {"OnStateEnter", "OnStateExit",         "OnStateUpdate",
                                                       "OnStateMove",  "OnStateIK",           "OnStateMachineEnter",
                                                       "OnStateMachineExit"};

ScriptMethodHandle CheckStateMessageMethod(const ScriptMethodHandle& method, ScriptClassPtr klass,
                                           const NativeObject* owner);
ScriptMethodHandle CheckStateMachineMessageMethod(const ScriptMethodHandle& method, ScriptClassPtr klass,
                                                  const NativeObject* owner);

// Gives slots 22 to 28 their names and checkers, keeping what they held; Remove puts that back.
void Install();
void Remove();

}  // namespace StateBehaviourMethodCheckers
