#pragma once
// Adding components to entities (with Entity::AddComponentsByName and
// Entity::CreateWithComponents, defined beside them): code and scripts ask for a class, and these operations
// decide what is created, in which order, and what is refused.
//
// Adding a class first adds every class it requires (recursively, required ones before
// those that need them), and refuses conflicts, repeats of classes that may not repeat,
// abstract classes, entities being destroyed and persistent entities closed to new
// components (handling flag 8). For script behaviours (114) it honours the script's own
// requirements and disallow-multiple mark through the script bridge. Every refusal gives
// a text to the caller (when it asked for one) and leaves the entity as it was, except that
// required components created earlier in the same call stay when a later creation fails.
// Main thread only.

#include <cstdint>

#include "core/containers/core_string.h"

class Component;
class Entity;

// A name that begins with this 12-character prefix is looked up without it.
constexpr const char* EngineClassNamePrefix = "Engine.Core.";
// Script types of this namespace (any letter case), or whose namespace begins with the
// prefix, stand for native classes of their name.
constexpr const char* EngineScriptNamespace = "Engine.Core";

// True for Transform (4) and AnchoredTransform (224).
bool IsTransformClassId(int32_t classId);

// The new component of the requested class, or null with the refusal in error (when given).
Component* AddComponent(Entity* entity, int32_t classId, void* scriptClass, CoreString* error);
// A registered component class by name, else a script class of that name (as a script
// behaviour); else null with a text telling an unknown name from a class that is no
// component class.
Component* AddComponentByName(Entity* entity, const char* name, CoreString* error);
// A component added without any rule or message; null when it cannot be made.
Component* AddComponentUnchecked(Entity* entity, int32_t classId);
// Accepts a class that is not abstract; otherwise refuses with a text that names the entity
// and every concrete class derived from the id.
bool RequireConcreteClass(const Entity* entity, int32_t classId, CoreString* error);
