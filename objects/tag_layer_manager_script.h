#pragma once
// The script-facing tag lookup. It reads script strings through ScriptBridgeSlots
// (core/services/service_slots.h) and raises through ScriptBridgeObjectSlots; without a script
// runtime there are no script strings, and with the slots empty nothing is raised.

#include <cstdint>

// The tag index of a script string's text (TagLayerManager::TagFromName on the manager of
// slot 2). A null string raises the argument exception; a tag that is not defined (or no
// manager) raises a script exception naming the tag. Where a raise returns, the answer is -1.
int32_t TagIndexFromScriptString(void* scriptString);
