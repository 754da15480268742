#pragma once
// BlendShapeWeightBinding: the animation binding of a skinned renderer's blend-shape weights
// (class 137, binding kind 20). An attribute is the name prefix followed by a channel's name;
// its key is the CRC-32 of the channel name, matched against the mesh's channel name hashes.
// Older clips address a channel by index (the index prefix, the decimal index, then ']'),
// which ConvertIndexAttribute turns into the name form. Made by the skinned renderer's class
// initialisation when the animation binding registry exists (Label25), freed by its clean-up.
// Main thread.

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/services/animation_binding_registry.h"

class BlendShapeWeightBinding final : public PropertyBinding {
public:
    static constexpr int32_t BindingKind = 20;
    static constexpr const char* NamePrefix = "blendShape.";
    static constexpr const char* IndexPrefix = "blendShapeWeights[";
    static constexpr char IndexEnd = ']';

    static void Register();
    static void Unregister();

    // False for a non-zero flag or a name without the name prefix; else the key of the rest.
    bool BindByName(const CoreString& attributeName, uint8_t flags, AnimationBindingRecord& record) override;
    // The first channel of the renderer's mesh whose name hash is the key: its index as the
    // binding index and the float type; refused without a mesh or such a channel.
    int32_t GetValueType(NativeObject* target, const AnimationBindingRecord& record, int32_t& bindingIndex) override;
    float GetValue(const BoundProperty& property) override;
    // The weights grow, zero-filled, to the channel count first.
    void SetValue(const BoundProperty& property, float value) override;

    // The name prefix and the channel's name when target is a skinned renderer with a mesh
    // and index is below its channel count; else the empty text.
    static CoreString GetAttributeName(NativeObject* target, int32_t index);
    // The name form of an index attribute; the empty text for any other.
    static CoreString ConvertIndexAttribute(NativeObject* target, const CoreString& attribute);
    static CoreString MakeIndexAttribute(int32_t index);
};
