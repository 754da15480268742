#pragma once
// ScreenElementLayer (persistent id 92, base EnabledComponent): put on a camera's entity, it
// makes the camera draw every registered screen element over its image (Camera::Render calls
// Render after the passes) and answers which element lies under a screen point. All state is
// the global ScreenElementRegistry, which the class's Initialise callback makes and its Cleanup
// destroys. No stored fields of its own. Main thread; Render on the rendering thread.

#include <cstdint>

#include "math/rect.h"
#include "math/vector2.h"
#include "objects/enabled_component.h"

class GlobalShaderProperties;
class ScreenElement;

class ScreenElementLayer : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 92;
    // Elements on this layer draw, but the hit test never answers them.
    static constexpr int32_t UnpickableLayer = 2;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ScreenElementLayer(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}

    // Applies the registry's pending changes, then draws the held elements whose layer is in
    // cullingMask, in ascending depth (equal depths in no defined order), with the device's
    // linear-write switch off and put back after. With no element held the device is not
    // touched. Ids that no longer resolve to a screen element are skipped.
    static void Render(const Rectf& cameraRect, uint32_t cullingMask, GlobalShaderProperties& globals);
    // The element under the screen point (pixels) for the camera on this layer's entity: of the
    // held elements (pending changes not applied) on a layer of the camera's culling mask but
    // layer 2, the one of greatest depth whose rectangle holds the point, the lowest id among
    // equal depths. Null without a camera, or for a point outside the camera's viewport.
    ScreenElement* HitTest(const Vector2f& point);

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
    }
};

// Depth order of the render: true when a's depth is below b's.
bool ScreenElementDepthLess(ScreenElement* a, ScreenElement* b);
