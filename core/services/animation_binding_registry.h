#pragma once
// The animation module's registry of property bindings, as the classes below the
// animation module see it. The animation module implements AnimationBindingRegistry and
// publishes it in the AnimationInterface slot (core/services/module_interface_slots.h);
// the slot is null in a build without the module, and a class then registers no
// bindings. A class that animates its own properties implements PropertyBinding and
// registers one object per class id; the registry keeps the pointer, the class owns the
// object and frees it in its class clean-up, after the animation module has shut down.

#include <cstdint>

#include "core/containers/core_string.h"

class NativeObject;

// What the animation code knows of a curve while it binds it.
struct AnimationBindingRecord {
    uint32_t attributeHash = 0;       // written by a successful PropertyBinding::BindByName
    uint8_t isObjectRefCurve = 0;     // non-zero: the curve animates an object reference
};

class PropertyBinding;

// A curve bound to a live object: where the value is (a float, a one-byte boolean or a managed
// reference slot; null for the kinds that do not use it), how it is reached (the kinds of
// modules/animation/binding/bound_property.h; a binder's index for values a PropertyBinding
// serves), the binder of those, and the component (or entity) the value belongs to.
// bindingIndex is the index that PropertyBinding::GetValueType put out; it sits in what would
// be padding after kind, so the record is 32 bytes on 64-bit targets and code that fills
// arrays of it uses sizeof.
struct BoundProperty {
    void* valueAddress = nullptr;
    int32_t kind = 0;
    int32_t bindingIndex = 0;
    PropertyBinding* binder = nullptr;
    NativeObject* target = nullptr;
};
static_assert(sizeof(void*) != 8 || sizeof(BoundProperty) == 32);

// Value type ids a binding answers (the non-object type ids of the type registry).
constexpr int32_t BindingValueTypeBoolean = 100001;
constexpr int32_t BindingValueTypeFloat = 100002;
constexpr int32_t BindingValueTypeRefused = -1;

class PropertyBinding {
public:
    virtual ~PropertyBinding() = default;

    // True when the binding serves attributeName; then the attribute's hash is stored in
    // record.attributeHash. False leaves the record as it was.
    virtual bool BindByName(const CoreString& attributeName, uint8_t flags,
                            AnimationBindingRecord& record) = 0;

    // The value type id of the bound attribute (BindingValueTypeBoolean or
    // BindingValueTypeFloat), writing the index that GetValue and SetValue take into
    // bindingIndex; BindingValueTypeRefused, with bindingIndex untouched, for an unknown
    // attribute or a record flagged as an object-reference curve.
    virtual int32_t GetValueType(NativeObject* target, const AnimationBindingRecord& record,
                                 int32_t& bindingIndex) = 0;

    // Read and write the bound value as a float. The registry passes only binding indices
    // that GetValueType gave out, with targets of the registered class.
    virtual float GetValue(const BoundProperty& property) = 0;
    virtual void SetValue(const BoundProperty& property, float value) = 0;

    // Write and read the bound value as an object reference (an instance id). Bindings of
    // float values change nothing and answer 0.
    virtual void SetObjectRef(const BoundProperty& property, int32_t instanceId)
    {
        (void)property;
        (void)instanceId;
    }
    virtual int32_t GetObjectRef(const BoundProperty& property)
    {
        (void)property;
        return 0;
    }
};

class AnimationBindingRegistry {
public:
    virtual ~AnimationBindingRegistry() = default;

    // Registers binding for the class classId under bindingKind. The registry keeps the
    // pointer; the caller keeps ownership.
    virtual void RegisterGenericBinding(int32_t classId, int32_t bindingKind,
                                        PropertyBinding* binding) = 0;
};
