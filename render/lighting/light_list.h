#pragma once
// LightList: the one registry of lights, a circular doubly linked list through the lights'
// own `listNode`s (linking allocates nothing), in the order lights were appended. Every light
// that is active and enabled is in it. The head exists between Create and Destroy, which the
// render settings' class Initialise and Cleanup callbacks run. Main thread only: render jobs
// never walk it, they receive the lights the camera collected.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "render/lighting/light.h"

class LightList {
public:
    using Node = Light::ListNode;

    static void Create();
    static void Destroy();
    // The head (its own neighbour both ways when empty), or null outside Create .. Destroy.
    static Node* Get();

    // Links the light at the end; a linked light is unlinked first, so it moves to the end.
    // Nothing without a head or for a light without a block.
    static void Append(Light& light);
    // Unlinks a linked light; nothing otherwise.
    static void Remove(Light& light);
    // The lights in list order whose type is the given one and whose culling mask has the
    // bit of layer (mod 32), appended to out (callers give it label 52); it grows by half
    // its capacity.
    static void CollectByTypeAndLayer(LightType type, int32_t layer, DynamicArray<Light*>& out);
    // The brightest directional light (PickBrightestLight over the candidates), or null.
    // With realtimeOnly, baked lights whose bake mode is not 1, lights of no layer, dim and
    // unusable lights are no candidates.
    static Light* FindBrightestDirectional(bool realtimeOnly);
    static uint32_t Count();

    // Visits every light in list order; the visitor must not link or unlink lights.
    template <class Visit>
    static void ForEach(Visit&& visit)
    {
        Node* head = Get();
        if (head == nullptr)
            return;
        for (Node* node = head->next; node != head;) {
            Node* next = node->next;
            visit(*Light::FromListNode(node));
            node = next;
        }
    }
};

// The score of a light for the brightest-light choice: luminance times intensity, in double
// precision narrowed after each step, times the shadow boost when it casts shadows.
float BrightestLightScore(const LightSharedData& data);
// The index of the brightest light that is not NeverPixel, ties to the earlier; -1 when none.
int32_t PickBrightestLight(Light* const* lights, int32_t count);
// Luminance times intensity without the shadow boost (the records' brightness).
float LightBrightness(const LightSharedData& data);
