/*
 * Keeps one shared pointer to the installed host, without owning it; it is null until Install.
 */
#include "modules/animation/controller/state_behaviour_host.h"

namespace {

StateBehaviourHost* current = nullptr;

}  // namespace

namespace StateBehaviourHosts {

void Install(StateBehaviourHost* host) { current = host; }

StateBehaviourHost* Current() { return current; }

}  // namespace StateBehaviourHosts
