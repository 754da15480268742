#pragma once
// The converters of the engine's fixed-layout value types in script fields: Vector2f,
// Vector3f, Vector4f, Quaternionf, Rectf, Matrix4x4f, AABB, ColorRGBAf, ColorRGBA32 and
// LayerMask, for single fields and for the elements of arrays and lists of them. The script
// side declares them as sequential structs of the engine's core assembly (EngineCore.dll,
// namespace Engine.Core, under the native type names) whose memory equals the native record,
// so a script field is transferred through the native record's own field list
// (math/vector3.h ...): the same field tree, the same stream bytes, the same by-name rules.
// Vector4f and Quaternionf share one list shape and differ only by their type names.
//
// Value addresses are the host's (scripting/script_field_command.h); element i of a managed
// array lies at the array's first element plus i times the type's size. The values are copied
// as bytes between managed memory and the native records (they hold no references), and the
// converters report nothing of their own.
//
// Size check: the class of a type serves only while the runtime reports its value size equal
// to the native record's; a class of another size serves nothing (its fields then go the way
// of any other struct), with one report per class.
//
// By name every value type accepts any stored type name, so a value stored under another type
// name is still read member by member. The packed colour's word is read without a net swap in
// data of the other byte order (its channel bytes stay in stored order); a layer mask is
// swapped like any 32-bit word. Arrays: a u32 count, then each element in its stream form; a
// stored count that cannot fit in the data fails the read through the reader and reads 0
// elements. A read count other than the array's length replaces the array with a new one.

#include <cstdint>

#include "scripting/script_field_converters.h"

// The engine types that script fields hold by value or through a wrapper.
enum class ScriptValueKind : uint8_t {
    Vector2f,
    Vector3f,
    Vector4f,
    Quaternionf,
    Rectf,
    Matrix4x4f,
    AABB,
    ColorRGBAf,
    ColorRGBA32,
    LayerMask,
    // Native-backed classes (scripting/script_convert_native_backed.h).
    AnimationCurve,
    Gradient,
    EdgeInsets,
    GuiStyle,
    Count
};
constexpr uint32_t ScriptValueKindCount = static_cast<uint32_t>(ScriptValueKind::Count);
constexpr uint32_t ScriptFixedValueKindCount = static_cast<uint32_t>(ScriptValueKind::AnimationCurve);

// The JSON converters of the value and native-backed families, which the JSON back end gives
// at registration; every entry null by default (no JSON form).
struct ScriptValueFamilyJson {
    ScriptFieldConverter fieldWrite[ScriptValueKindCount] = {};
    ScriptFieldConverter fieldRead[ScriptValueKindCount] = {};
    ScriptElementConverter elementWrite[ScriptValueKindCount] = {};
    ScriptElementConverter elementRead[ScriptValueKindCount] = {};
};

namespace ScriptValueTypeConverters {
// The script class name of a kind in the engine namespace of the core assembly (the style's
// class comes from the GUI module instead: null there).
const char* ClassName(ScriptValueKind kind);
// The kind's script class now, after the size check; null when it is not loaded or refused.
ScriptClassPtr ClassOf(ScriptValueKind kind);

ScriptFieldConverterSet Field(ScriptValueKind kind);
ScriptElementConverterSet Element(ScriptValueKind kind);
// Adds one value-type class entry per fixed-layout kind, with the JSON converters given.
void Register(const ScriptValueFamilyJson& json = {});
}  // namespace ScriptValueTypeConverters
