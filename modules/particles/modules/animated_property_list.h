#pragma once
// AnimatedPropertyList: the animatable settings of the particle system class, single floats
// or booleans of the component and its modules, found by the CRC-32 of their property path.
// Each accessor enumerates its properties (one record each, numbered from 0 in enumeration
// order) and reads and writes them on a system; the built list is sorted by hash (signed
// comparison) and answers the animation system's bindings through PropertyBinding.
//
// Writes complete the pending particle jobs first and store by the setting's kind: a curve's
// scalar through SetScalar (the optimised flag rebuilt), an integer truncated toward zero, a
// byte truncated, a float unchanged. An unknown hash has type -1, reads 0 and ignores writes.
//
// Lifetime: built and registered (class 198, binding kind 27) by the class's initialisation
// when the animation binding registry exists; freed at the class's clean-up. Main thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/services/animation_binding_registry.h"

class ParticleSystem;
class AnimatedPropertyList;
struct MinMaxCurve;

// The binding kind the list is registered under.
inline constexpr int32_t ParticlePropertyBindingKind = 27;

class ParticlePropertyAccessor {
public:
    virtual ~ParticlePropertyAccessor() = default;
    virtual void Enumerate(AnimatedPropertyList& list) = 0;
    virtual float Get(ParticleSystem& system, int32_t index) = 0;
    virtual void Set(ParticleSystem& system, int32_t index, float value) = 0;
};

struct AnimatedPropertyRecord {
    uint32_t nameHash = 0;
    ParticlePropertyAccessor* accessor = nullptr;
    int32_t typeCode = BindingValueTypeRefused;
    int32_t index = 0;
};

class AnimatedPropertyList final : public PropertyBinding {
public:
    static constexpr int32_t AccessorCount = 20;

    // Appends a record of the accessor enumerating now, for the property path.
    void Add(const char* path, int32_t typeCode, int32_t index);
    // Runs every accessor's enumeration in order, then sorts the records by hash.
    void Build(ParticlePropertyAccessor* const* accessors, int32_t count);
    const DynamicArray<AnimatedPropertyRecord>& Records() const { return records; }
    // The record of the hash, or null.
    const AnimatedPropertyRecord* Find(uint32_t hash) const;

    bool BindByName(const CoreString& attributeName, uint8_t flags, AnimationBindingRecord& record) override;
    int32_t GetValueType(NativeObject* target, const AnimationBindingRecord& record, int32_t& bindingIndex) override;
    float GetValue(const BoundProperty& property) override;
    void SetValue(const BoundProperty& property, float value) override;

    // Class initialisation and clean-up: the list of the particle system's accessors,
    // registered when the registry exists.
    static void Register();
    static void Release();
    static AnimatedPropertyList* Get();

private:
    DynamicArray<AnimatedPropertyRecord> records{Label18};
    ParticlePropertyAccessor* enumerating = nullptr;
};

// The stored forms of a written value, after the pending particle jobs completed.
namespace ParticleProperty {
// Truncated toward zero; NaN and values outside the 32-bit range give INT32_MIN.
int32_t ToInteger(float value);
// Truncated to 0..255 (NaN and values outside the range give 0).
uint8_t ToByte(float value);
void SetCurveScalar(MinMaxCurve& curve, float value);
void SetInteger(int32_t& field, float value);
void SetByte(uint8_t& field, float value);
void SetFloat(float& field, float value);
// The pending particle jobs completed, for a write of another kind.
void CompletePendingJobs();
}  // namespace ParticleProperty
