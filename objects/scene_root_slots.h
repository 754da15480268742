#pragma once
// The scene side of transforms, reached through function slots that the runtime fills at
// start-up (scenes live above the object model). A scene keeps an intrusive list of its root
// transforms; a transform holds its link. With the slots empty no scene exists: roots join no
// list and Transform::GetScene answers null. Tests fill them with a fake scene manager.
// Main thread only.

#include "core/base/list_node.h"

class Scene;
class Transform;

// A transform's link in a scene's list of root transforms: the node, then the transform.
struct TransformSceneLink {
    ListNode node;
    Transform* owner = nullptr;
};

struct SceneRootSlots {
    // SceneManager::GetSceneForNewObjects: the active scene, else the scene being activated,
    // or null.
    Scene* (*getActiveScene)() = nullptr;
    // The last of the scene manager's pending activations (scenes being integrated), or null
    // when there is none.
    Scene* (*getLastIntegratingScene)() = nullptr;
    // Linking into and unlinking from the scene's root list (Scene::LinkRoot and
    // Transform::UnlinkFromScene go through them).
    void (*addRootTransform)(Scene* scene, TransformSceneLink& link) = nullptr;
    void (*removeRootTransform)(Scene* scene, TransformSceneLink& link) = nullptr;
};

// The process-wide record; starts empty.
SceneRootSlots& GetSceneRootSlots();
