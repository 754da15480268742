#pragma once
// The state-machine behaviours' host over the script bridge: a behaviour is a script data
// object (a Behaviour without entity) whose class info holds the message methods in slots 22
// to 28. A message calls the slot's method on the instance with the controller's wrapper, the
// state information (or the state machine's path id) and the layer, and the node's handle when
// the method takes one more parameter. Installed by the animation controller's class start.
//
// Main thread only.

#include "modules/animation/controller/state_behaviour_host.h"

namespace StateBehaviourScriptHost {
StateBehaviourHost& Get();
}  // namespace StateBehaviourScriptHost
