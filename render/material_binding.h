#pragma once
// MaterialBinding: how animation names the shader properties and the material slots of a
// renderer. A curve's attribute path becomes a compact binding id (or a material index), and
// the current value of a bound property is read from the renderer, first from its property
// block and then from its materials in order. Main thread (the animation module calls it).
//
// The binding id, 32 bits: bits 0-27 the low 28 bits of the CRC-32 of the property name,
// bits 28-29 the component (x/r 0 .. w/a 3) for kinds Vector and Color, bits 30-31 the kind.
// Paths come from clips: every parse stays inside the text it is given.

#include <cstdint>
#include <string_view>

class Renderer;

namespace MaterialBinding {

// The attribute paths the authoring side writes: a property path is the prefix, then the
// property name, optionally followed by '.' and one component letter; a slot path is the slot
// prefix followed by "[index]".
inline constexpr std::string_view PropertyPathPrefix = "material.";
inline constexpr std::string_view MaterialSlotPathPrefix = "materials.Array.data";

enum class Kind : uint32_t {
    Vector = 0,
    Color = 1,
    Float = 2,
};

inline constexpr uint32_t NameHashMask = 0x0FFFFFFFu;
inline constexpr uint32_t ComponentShift = 28;
inline constexpr uint32_t ComponentMask = 3u;
inline constexpr uint32_t KindShift = 30;

constexpr uint32_t MakeBindingId(uint32_t nameHash, Kind kind, uint32_t component)
{
    return (nameHash & NameHashMask) | ((component & ComponentMask) << ComponentShift) |
           (uint32_t(kind) << KindShift);
}
constexpr Kind BindingKind(uint32_t binding) { return Kind(binding >> KindShift); }
constexpr uint32_t BindingComponent(uint32_t binding) { return (binding >> ComponentShift) & ComponentMask; }
constexpr uint32_t BindingNameHash(uint32_t binding) { return binding & NameHashMask; }

// The binding id of a property path of a value curve (the name registered as a shader property
// id); false for object curves, another prefix, or a '.' not followed by exactly one of
// r g b a x y z w. binding is written only on success.
bool ParsePropertyPath(std::string_view path, bool isObjectCurve, uint32_t& binding);
// The material index of a slot path of an object curve; false for value curves, another
// prefix, a missing bracket, no number after '[' or one that does not fit 31 bits.
bool ParseMaterialIndex(std::string_view path, bool isObjectCurve, uint32_t& binding);
// The bound value: the property block's entry of the name, else the first material (resolved
// by reference) that has the property; 0 when none does.
float GetFloatValue(uint32_t binding, const Renderer& renderer);

}  // namespace MaterialBinding
