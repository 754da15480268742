#pragma once
// The curve binding of the legacy Animation component: one AnimationBindingKey per distinct
// animated property of all the component's clips, resolved to its target (a transform, a
// material property of a renderer, the entity's active flag, or a field of a component or a
// script) as one AnimationBoundProperty per key; every state gets one curve slot per key.
//
// Key hashes: h(path) xor h(attribute) xor 4 with h the PJW/ELF string hash over signed
// bytes (not the program-wide Crc32OfCString); 0 and 1 (the set's empty and deleted keys)
// become 2. A curve record caches its key's hash in its runtime word.
//
// Material property attributes: an optional "[index]." prefix (material index, default 0),
// the property name, and an optional component after a full stop: a/w 3, b/z 2, g/y 1, x 0,
// r 0 when it ends the text; "o..." a texture offset (x: 2, else 3), "s..." a texture scale
// (x: 0, else 1). A bracket without a full stop, a negative index and a property id that does
// not fit the kind word (24 bits) are refused.
//
// Main thread only.

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/containers/dense_hash_map.h"
#include "modules/animation/legacy/animation_component.h"

class NativeObject;

struct AnimationBindingKey {
    const char* path = "";
    int32_t classId = -1;
    const char* attribute = "";
    NativeObject* script = nullptr;
    uint32_t hash = 0;

    static uint32_t ComputeHash(const char* path, const char* attribute);
    static uint32_t ElfHash(const char* text);
    static bool Equals(const AnimationBindingKey& a, const AnimationBindingKey& b);
};

namespace LegacyBindingKind {
inline constexpr int32_t MaterialFloat = 10;
inline constexpr int32_t MaterialVector = 11;
inline constexpr int32_t MaterialScaleOffset = 12;
inline constexpr int32_t MaterialKindMask = 0xF;
inline constexpr uint32_t PropertyIdLimit = 1u << 24;
inline constexpr int32_t RendererClassId = 21;
}  // namespace LegacyBindingKind

// The set of keys of one rebuild (temporary memory), each with its index in insertion order.
class AnimationBindingSet {
public:
    AnimationBindingSet();
    // The index of the equal key present, or of the key inserted now.
    int32_t AddKey(const AnimationBindingKey& key);
    // -1 when absent.
    int32_t Find(const AnimationBindingKey& key) const;
    uint32_t Count() const { return count; }
    template <class Visit>
    void ForEach(Visit&& visit) const
    {
        for (const auto& [key, index] : keys)
            visit(key, index);
    }

private:
    struct KeyHash {
        size_t operator()(const AnimationBindingKey& key) const { return key.hash; }
    };
    struct KeyEqual {
        bool operator()(const AnimationBindingKey& a, const AnimationBindingKey& b) const
        {
            return AnimationBindingKey::Equals(a, b);
        }
    };
    DenseHashMap<AnimationBindingKey, int32_t, KeyHash, LabelTempThread, KeyEqual> keys;
    uint32_t count = 0;
};

// The parts of a material attribute text. False for a text the rules refuse.
struct MaterialAttribute {
    int32_t materialIndex = 0;
    int32_t kind = LegacyBindingKind::MaterialFloat;
    int32_t component = 0;
    CoreString propertyName;
};
bool ParseMaterialAttribute(const char* text, MaterialAttribute& out);

// Resolves one key below root into property (no animated mark); false leaves it unbound.
bool ResolveBindingTarget(const AnimationBindingKey& key, Transform& root, BoundProperty& property);
bool BindBuiltInProperty(int32_t classId, NativeObject* target, const char* attribute, BoundProperty& property);
// Writes one sampled float: the bound property kinds, or a material property through the
// renderer's own material.
void SetBoundFloat(const AnimationBoundProperty& property, float value);
void NotifyBoundTarget(const AnimationBoundProperty& property);
// The field trees of the generic field bindings go (at shut-down).
void ClearLegacyFieldTreeCache();
