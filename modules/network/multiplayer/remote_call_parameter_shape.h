#pragma once
// What the marshalling of a remote call needs to know of one parameter: its wire kind, its
// runtime type and class, and for arrays the element class and the bytes of one element.
//
// Main thread, with the script runtime attached.

#include <cstdint>

#include "platform/script_runtime/script_runtime_api.h"

namespace RemoteCallArguments {

enum class ParameterKind { Bool, Byte, Int, Float, Text, Player, ViewId, Vector, Quaternion, Info, Array, Unsupported };

struct ParameterShape {
    ParameterKind kind = ParameterKind::Unsupported;
    ScriptTypePtr type = nullptr;
    int32_t typeCode = 0;
    ScriptClassPtr klass = nullptr;
    ScriptClassPtr elementClass = nullptr;
    uint32_t elementBytes = 0;  // arrays: 0 when the element type is not supported
    // The last argument class found to have the parameter's type code: an argument of that
    // class needs no runtime query of its type (the same class always has the same code).
    mutable ScriptClassPtr matchedClass = nullptr;
};

// The runtime's type codes the marshalling tells apart.
namespace TypeCode {
constexpr int32_t Bool = 2;
constexpr int32_t Byte = 5;
constexpr int32_t Int = 8;
constexpr int32_t Float = 12;
constexpr int32_t Text = 14;
constexpr int32_t Struct = 17;
constexpr int32_t Array = 29;
}  // namespace TypeCode

// Bytes of each struct and array element in a script value and on the wire.
constexpr uint32_t PlayerBytes = 4;
constexpr uint32_t ViewIdBytes = 12;
constexpr uint32_t VectorBytes = 12;
constexpr uint32_t QuaternionBytes = 16;

// The shape of a parameter of this type; null gives an unsupported shape.
ParameterShape ShapeOf(ScriptTypePtr type);

// The wire bytes of a struct kind; 0 for every other kind.
uint32_t StructBytes(ParameterKind kind);

}  // namespace RemoteCallArguments
