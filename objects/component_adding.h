#pragma once
// Adding components to entities: code and scripts ask for a class, and these operations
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
#include <initializer_list>

#include "core/containers/core_string.h"

class Component;
class Entity;
class NativeObject;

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
// AddComponentByName for each name in order; each failure is reported (mode 1, no context)
// and the later names are still tried.
void AddComponentsByName(Entity* entity, std::initializer_list<const char*> names);
// A new active entity (label 50) with its name and the components of the names; null when
// the entity cannot be made.
Entity* CreateWithComponents(const char* name, std::initializer_list<const char*> componentNames);
// The same with handling flags applied before Reset, and activated only when asked.
Entity* CreateWithComponentsAndFlags(const char* name, bool activate, uint32_t handlingFlags,
                                     std::initializer_list<const char*> componentNames);
// A component added without any rule or message; null when it cannot be made.
Component* AddComponentUnchecked(Entity* entity, int32_t classId);
// Accepts a class that is not abstract; otherwise refuses with a text that names the entity
// and every concrete class derived from the id.
bool RequireConcreteClass(const Entity* entity, int32_t classId, CoreString* error);
// Reset, AfterReset and OnLoaded (0) on a freshly produced object that is not a component.
void ResetAndAwake(NativeObject* object);
