#pragma once
// ScriptMessage: sending a message by method name to the script behaviours of an entity, of the
// entity and all its children, or of the entity and its ancestors.
//
// Each behaviour with a script instance whose class has an instance method of the name (found
// through the method cache, so a repeated message makes no runtime search) gets one call with
// the message argument (null for none), converted or refused as the behaviour host does; a
// handler that returns an enumerator runs as a coroutine. A handler may destroy the entity:
// the walk then stops at once. Main thread only.

#include <cstdint>

#include "platform/script_runtime/script_runtime_handles.h"

class Entity;

namespace ScriptMessage {
// Reported once per message sent while the load queue awakes entities (the message is still
// delivered).
constexpr const char* AwakingWarning =
    "A message was sent while entities are being loaded; objects that are not awake yet may miss it";

// To the entity's behaviours; false for a null or inactive entity. True when at least one
// method was called.
bool Send(Entity* entity, const char* methodName, ScriptObjectPtr argument);
// Send on the entity, then on each of its children's subtrees; the children are resolved by
// instance id after the entity's own handlers ran (loading them when needed). The OR.
bool Broadcast(Entity* entity, const char* methodName, ScriptObjectPtr argument);
// Send on the entity, then on each ancestor in turn (an inactive ancestor receives nothing,
// but the walk goes on above it). The OR.
bool SendUpwards(Entity* entity, const char* methodName, ScriptObjectPtr argument);

// The same with the name as a managed string.
bool Send(Entity* entity, ScriptStringPtr methodName, ScriptObjectPtr argument);
bool Broadcast(Entity* entity, ScriptStringPtr methodName, ScriptObjectPtr argument);
bool SendUpwards(Entity* entity, ScriptStringPtr methodName, ScriptObjectPtr argument);
}  // namespace ScriptMessage
