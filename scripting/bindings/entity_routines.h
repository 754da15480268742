#pragma once
// The routines behind the script calls that add components and create entities, shared by the
// entity bindings and by native code that acts for scripts. None raises: a refusal is reported
// and answers null.
//
// Main thread only.

#include <cstdint>

#include "platform/script_runtime/script_runtime_handles.h"

class Entity;

namespace Binding {
// The name of an entity a script creates without one (15 characters).
constexpr const char* DefaultEntityName = "Untitled Entity";
// The components of a new entity a script creates: its transform alone.
constexpr const char* DefaultEntityComponent = "Transform";

// The type object's class: the script behaviour base itself is refused (an error); a class
// derived from it becomes a script behaviour (class 114) of that class, its script asset made
// first when the project has none; any other class must name a native component class (else a
// warning naming it). The new component's wrapper, or null.
ScriptObjectPtr AddComponentByType(Entity& entity, ScriptObjectPtr typeObject);
// A component class or script class of that name (objects/component_adding.h); the refusal is
// logged with the entity as context. The new component's wrapper, or null.
ScriptObjectPtr AddComponentByName(Entity& entity, const char* className);
// A new active entity of the name (DefaultEntityName for null) with the default components.
Entity* CreateEntityWithDefaultComponents(const char* name);
}  // namespace Binding
