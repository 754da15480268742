#pragma once
// The scene-change teardown: what a single-mode scene activation runs when the new scene
// replaces the loaded ones. DestroySceneObjects destroys every entity that does not survive a
// scene change, with its hierarchy and components, and drops the replaced scenes;
// CleanupAfterSceneUnload then clears the runtime state that referred to them.
//
// An entity survives when the object store knows it (NativeObject::PersistentBit) or when it
// carries NativeObject::HandlingKeptByEarlyTeardown (the surviving scene's roots during the
// activation). Ids are collected first and each is looked up again before it is destroyed, so
// an object that an earlier destruction took along is skipped. Main thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"

// Appends the id of every registered entity (or descendant) without either survival mark, in
// the order of the walk over the InstanceIdMap.
void CollectSceneEntityIds(DynamicArray<int32_t>& out);
void DestroySceneObjects();
void CleanupAfterSceneUnload();

// Whether an object carries the early-teardown survival mark.
bool IsKeptByEarlyTeardown(uint32_t handlingFlags);
