#pragma once
// The scene of a script's scene handle, shared by the scene binding files.

#include <cstdint>

#include "runtime/scene_manager.h"

class Scene;

// Null for handle 0 (the manager is not asked), without a scene manager, and for a handle of no
// scene.
inline Scene* SceneOfHandle(int32_t handle)
{
    if (handle == 0)
        return nullptr;
    const SceneManager* manager = SceneManager::Get();
    return manager != nullptr ? manager->FindSceneByHandle(handle) : nullptr;
}

// The scene of a handle that must name one; the invalid-argument exception otherwise.
Scene& SceneOfHandleOrThrow(int32_t handle);
