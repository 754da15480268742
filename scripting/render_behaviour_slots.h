#pragma once
// The rendering services behaviours call: a camera's image effects and the renderable
// registry's list of behaviour render callbacks. Cameras and the registry live in the render
// library above this one, which fills the record at start-up; tests fill it with fakes. An
// empty slot skips the step: without a camera lookup no behaviour registers an image effect,
// without the render-callback slot no behaviour joins the registry's list.
//
// Main thread only, like the behaviours that call it.

#include <cstdint>

class Entity;
class NativeObject;
struct UpdateListNode;

// One image-effect registration: the camera calls callback with the behaviour and the source
// and destination objects of the effect. The two flags say whether the method carries the
// first, respectively the second, image-effect attribute.
struct ImageEffectRecord {
    using Callback = void (*)(NativeObject* behaviour, NativeObject* source, NativeObject* destination);
    NativeObject* behaviour = nullptr;
    Callback callback = nullptr;
    uint8_t firstFlag = 0;
    uint8_t secondFlag = 0;
};

struct RenderBehaviourSlots {
    // The camera component of the entity, or null.
    void* (*CameraOfEntity)(Entity* entity) = nullptr;
    // Adds and removes an image-effect callback of the camera; a record is matched by its
    // behaviour and callback.
    void (*AddImageEffect)(void* camera, const ImageEffectRecord& record) = nullptr;
    void (*RemoveImageEffect)(void* camera, const ImageEffectRecord& record) = nullptr;
    // Moves the node to the front of the renderable registry's behaviour list; the registry
    // runs each listed node's owner's render callback at its render step. A node leaves the
    // list by unlinking itself.
    void (*LinkRenderCallback)(UpdateListNode* node) = nullptr;
};

RenderBehaviourSlots& GetRenderBehaviourSlots();
