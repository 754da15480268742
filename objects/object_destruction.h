#pragma once
// Removing components and destroying objects from code and scripts, with the class rules.
//
// No component may be removed while another component of its entity still requires it
// (unless a second one of its kind stays); entities and components are not destroyed at once
// while physics, particle or animation callbacks walk them (the callback guard word holds 1)
// or while their entity's activation is changing. An entity is destroyed with its whole
// hierarchy through the object deletion thread: its subtree leaves the InstanceIdMap at once
// and is destructed and freed later, children before their parents. Refusals are reported
// with mode 1. Main thread only.

#include <cstdint>

#include "core/containers/core_string.h"

class Component;
class Entity;
class NativeObject;

// Whether the component may leave its entity; a replacement class (or -1) that will take its
// place satisfies what the scripts require. A refusal's text names the component and the
// components that need it; error is emptied on success.
bool CanRemoveComponent(const Component* component, int32_t replacementClassId, CoreString* error);
// The checked destruction of any object; null does nothing. Force skips the removal check.
void DestroyObjectChecked(NativeObject* object, bool force);
// Deactivates the entity (EntityDestroyed), marks its subtree as being destroyed, detaches it
// from its parent, and hands every entity of the subtree and its components to the deletion
// thread, children first. Persistent objects make the object store forget their ids (DropFromFile).
void DestroyEntityHierarchy(Entity* entity);
