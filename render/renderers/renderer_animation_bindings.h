#pragma once
// The animation bindings every renderer class has through the renderer base (class 25): the
// material in a slot (binding kind 21, an object reference), a value or component of the
// renderer's property block (kind 22) and a table of named floats (kind 26) holding the
// receive-shadows option. Made at the renderer's class initialisation when the animation
// binding registry exists (Label25; the named floats are a PropertyBindingTable); freed at its
// clean-up, after the animation module has
// gone. Main thread (the animation module calls them).
//
// Attributes of kinds 21 and 22 come from the clip as words, not names: the record's
// attributeHash is the slot index (kind 21), or the packed property key (kind 22: bits 0-27
// the low 28 bits of the CRC-32 of the property name, bits 28-29 the component, bits 30-31
// the value kind). Resolving a kind-22 attribute replaces its name key by the property's id.

#include <cstdint>

#include "core/services/animation_binding_registry.h"

namespace RendererBindingKind {
constexpr int32_t MaterialSlot = 21;
constexpr int32_t PropertyBlock = 22;
constexpr int32_t NamedFloat = 26;
}  // namespace RendererBindingKind

// The fields of a property-block attribute.
namespace PropertyBlockAttribute {
constexpr uint32_t KeyMask = 0x0FFFFFFFu;
constexpr uint32_t ComponentShift = 28;
constexpr uint32_t ComponentMask = 0x3u;
constexpr uint32_t KindShift = 30;
constexpr uint32_t KindMask = 0x3u;
constexpr uint32_t HighBits = 0xF0000000u;
enum class ValueKind : uint32_t { VectorComponent = 0, ColorComponent = 1, Float = 2, Ignored = 3 };
}  // namespace PropertyBlockAttribute

// The value type a material-slot binding answers: the material class's id.
constexpr int32_t BindingValueTypeMaterial = 21;

class RendererMaterialBinding final : public PropertyBinding {
public:
    bool BindByName(const CoreString& attributeName, uint8_t flags, AnimationBindingRecord& record) override;
    // The slot index as the binding index; the material class's id.
    int32_t GetValueType(NativeObject* target, const AnimationBindingRecord& record, int32_t& bindingIndex) override;
    float GetValue(const BoundProperty&) override { return 0.0f; }
    void SetValue(const BoundProperty&, float) override {}
    // A slot at or above the material count is ignored, and reads 0.
    void SetObjectRef(const BoundProperty& property, int32_t instanceId) override;
    int32_t GetObjectRef(const BoundProperty& property) override;
};

class RendererPropertyBlockBinding final : public PropertyBinding {
public:
    // The component and kind bits kept, the name key replaced by the id of the property name
    // whose masked CRC-32 equals it (0x0FFFFFFF when none does).
    static uint32_t ResolveAttribute(uint32_t attribute);

    bool BindByName(const CoreString& attributeName, uint8_t flags, AnimationBindingRecord& record) override;
    int32_t GetValueType(NativeObject* target, const AnimationBindingRecord& record, int32_t& bindingIndex) override;
    // The value as the block holds it (0 when absent).
    float GetValue(const BoundProperty& property) override;
    // The block unshared (or made), the value set by kind (kind 3 sets nothing), the block's
    // hash recomputed; setting the blue component of the followed emission colour of a
    // renderer with a realtime lightmap tells the realtime lighting manager.
    void SetValue(const BoundProperty& property, float value) override;
};

namespace RendererBindings {
// The receive-shadows entry's name, the value its getter answers when set, and the range
// outside which its setter turns the option on.
constexpr const char* ReceiveShadowsName = "receiveShadows";
constexpr float OnValue = 1.0f;
constexpr float OffUpperThreshold = 0.001f;
constexpr float OffLowerThreshold = -0.001f;
// The property-block property whose colour the realtime lighting manager follows, and the
// vector a component starts from when its property is absent.
constexpr const char* FollowedColorName = "_EmissionColor";
constexpr uint32_t FollowedComponent = 2;
constexpr float AbsentVector[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// Renderer class initialisation: the three bindings made and registered for class 25 when the
// animation binding registry exists.
void Install();
// Renderer class clean-up: the three freed (the registry is not called).
void Release();
}  // namespace RendererBindings
