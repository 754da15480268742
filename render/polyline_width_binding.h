#pragma once
// PolylineWidthBinding: the animation binding of the width multiplier of the line-style
// renderers (one object per class, made at class initialisation when the animation binding
// registry exists). Any attribute name binds (its CRC-32 is stored); the value is a float
// and object-reference curves are refused. A write unshares the parameter block first.
// Main thread (the animation module calls it).

#include <cstdint>

#include "core/services/animation_binding_registry.h"

class LineParameters;

class PolylineWidthBinding final : public PropertyBinding {
public:
    // Where a class keeps its parameter reference in an object of that class.
    using ParameterSlot = LineParameters** (*)(NativeObject* target);

    PolylineWidthBinding(int32_t boundClassId, ParameterSlot slot) : classId(boundClassId), parameterSlot(slot) {}

    bool BindByName(const CoreString& attributeName, uint8_t flags, AnimationBindingRecord& record) override;
    int32_t GetValueType(NativeObject* target, const AnimationBindingRecord& record, int32_t& bindingIndex) override;
    float GetValue(const BoundProperty& property) override;
    void SetValue(const BoundProperty& property, float value) override;

    int32_t classId;

private:
    ParameterSlot parameterSlot;
};
