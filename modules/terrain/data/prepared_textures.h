#pragma once
// Textures the terrain data builds while it is prepared after loading, possibly on a loading
// thread: made by the class factory alone, without an instance id, and filled without an
// upload. Only the main thread registers them (instance id, engine-made hide flags, wrap mode
// 1) and uploads them; until then their builder owns them and destroys them itself.

#include <cstdint>

#include "core/memory/memory_label.h"

class Texture2D;

// The 2D texture of an id among the objects already in memory, looked up under the global
// object lock; null for an id not in memory (nothing is loaded) or of another class.
Texture2D* FindLiveTexture2D(int32_t instanceId);

// An empty, reset 2D texture with its class set and no instance id, or null (also when the
// 2D texture class is not registered).
Texture2D* CreateUnregisteredTexture2D(MemoryLabel label);

// Main thread: gives a prepared texture its instance id, hide flags 61 and wrap mode 1; the
// caller then uploads it. False when the run-time ids are used up; the texture then stays
// unregistered with its builder.
bool RegisterPreparedTexture(Texture2D& texture);
