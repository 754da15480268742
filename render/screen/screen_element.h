#pragma once
// ScreenElement (persistent id 133, abstract, base EnabledComponent): a component drawn in
// screen space after the cameras, with an orthographic projection of its own. The screen-element
// layer reaches each one through two operations: Draw, and GetScreenRect, the rectangle of the
// screen it covers (for picking). It adds no stored fields to the enabled component's.
// Rendering thread for Draw, main thread otherwise.

#include "math/rect.h"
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

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
    }
};
