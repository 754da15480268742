#pragma once
// ScreenElement (persistent id 133, abstract, base EnabledComponent): a component drawn in
// screen space after the cameras, with an orthographic projection of its own. An enabled and
// active element asks the screen element registry to hold it (RequestAdd as it joins its
// manager, RequestRemove as it leaves); the requests wait in the registry's pending list until
// a layer renders. The layer reaches each element through Draw and the rectangle it covers
// (for picking). It adds no stored fields to the enabled component's.
// Rendering thread for Draw, main thread otherwise.

#include "math/rect.h"
#include "math/vector2.h"
#include "objects/enabled_component.h"

class GlobalShaderProperties;

class ScreenElement : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 133;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ScreenElement(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}

    // Draws into the bound target, whose size in pixels screenRect gives; the global values go
    // on to the material passes.
    virtual void Draw(const Rectf& screenRect, GlobalShaderProperties& globals) = 0;
    // The covered part of the screen in pixels, from its lower left corner; height >= 0.
    virtual Rectf GetScreenRect() = 0;
    // The covered part for a camera whose pixel rect is cameraRect: elements placed relative to
    // the camera answer from it, the others from the screen (GetScreenRect).
    virtual Rectf GetScreenRectForCamera(const Rectf& cameraRect)
    {
        (void)cameraRect;
        return GetScreenRect();
    }

    // Queue {add, id} or {remove, id} in the registry's pending list; nothing without a registry.
    void RequestAdd();
    void RequestRemove();
    // Whether the point lies in the covered rectangle: the near edges are inside, the far ones
    // (x + width, y + height) outside.
    bool HitTest(const Vector2f& point, const Rectf& cameraRect);

    // The element's layer (0 to 31, its entity's; 0 without one) and its depth, the z of its
    // transform's local position (0 without one); larger depths draw later and hit first.
    int32_t GetElementLayer() const;
    float GetDepth() const;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
    }

protected:
    void AddToManager() override { RequestAdd(); }
    void RemoveFromManager() override { RequestRemove(); }
};
