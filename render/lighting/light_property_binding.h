#pragma once
// LightPropertyBinding: the animation binding of the light's thirteen animatable properties
// (class 108, binding kind 25). One object exists while the Light class is initialised with
// an animation registry (Install, Label25); Uninstall frees it. The property hashes are the
// CRC-32 of the names below, computed when the object is made. Writes go through the light's
// setters; the shadow values are only unshared and stored. Main thread.

#include <cstdint>

#include "core/services/animation_binding_registry.h"

class LightPropertyBinding final : public PropertyBinding {
public:
    static constexpr int32_t BindingKind = 25;
    static constexpr int32_t PropertyCount = 13;
    static constexpr int32_t DrawHaloIndex = 5;
    // In index order: the colour channels, the cookie size, the halo, the intensity, the
    // range, the four shadow values and the spot angle.
    static constexpr const char* PropertyNames[PropertyCount] = {
        "color.r",  "color.g", "color.b",          "color.a",        "cookieSize",       "drawHalo", "intensity",
        "range",    "shadows.strength", "shadows.bias", "shadows.normalBias", "shadows.nearPlane", "spotAngle"};

    static void Install();
    static void Uninstall();
    static LightPropertyBinding* Get();

    LightPropertyBinding();

    bool BindByName(const CoreString& attributeName, uint8_t flags, AnimationBindingRecord& record) override;
    int32_t GetValueType(NativeObject* target, const AnimationBindingRecord& record, int32_t& bindingIndex) override;
    float GetValue(const BoundProperty& property) override;
    void SetValue(const BoundProperty& property, float value) override;

    // The index of a hash among the thirteen, -1 when it is none of them.
    int32_t IndexOf(uint32_t hash) const;

private:
    uint32_t hashes[PropertyCount];
};
