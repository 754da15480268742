/*
 * Sorts a parameter's runtime type into the record that marshalling works from. ShapeOf reads the
 * type code and class; a struct goes on to StructKind, which compares its class with the core
 * script classes, and an array to ElementBytes, which runs its element through the same StructKind
 * and StructBytes. A type that is not recognised raises no error: it comes back as Unsupported, or
 * as an array with zero element bytes.
 */
#include "modules/network/multiplayer/remote_call_parameter_shape.h"

#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"

namespace RemoteCallArguments {

namespace {

ParameterKind StructKind(ScriptClassPtr klass)
{
    // Structs match by class pointer, not by layout, so a script's own struct of three floats is
    // Unsupported.
    const CoreScriptClasses& core = ScriptCore::CoreClasses();
    if (klass == nullptr)
        return ParameterKind::Unsupported;
    if (klass == core.NetworkPlayerStruct())
        return ParameterKind::Player;
    if (klass == core.NetworkViewIdStruct())
        return ParameterKind::ViewId;
    if (klass == core.VectorStruct())
        return ParameterKind::Vector;
    if (klass == core.QuaternionStruct())
        return ParameterKind::Quaternion;
    if (klass == core.RemoteCallInfoStruct())
        return ParameterKind::Info;
    return ParameterKind::Unsupported;
}

uint32_t ElementBytes(ScriptClassPtr element)
{
    if (element == nullptr)
        return 0;
    uint32_t bytes = 0;
    switch (ScriptType::Code(ScriptClass::Type(element))) {
    case TypeCode::Bool:
    case TypeCode::Byte: bytes = 1; break;
    case TypeCode::Int:
    case TypeCode::Float: bytes = 4; break;
    case TypeCode::Struct:
        // Info has a kind but no byte count, so an array of it is refused here like an array of an
        // unknown struct.
        bytes = StructBytes(StructKind(element));
        if (bytes == 0)
            return 0;
        break;
    default: return 0;
    }
    // The elements are copied raw: the runtime's element must be exactly the wire's.
    return static_cast<uint32_t>(ScriptClass::ArrayElementSize(element)) == bytes ? bytes : 0;
}

}  // namespace

uint32_t StructBytes(ParameterKind kind)
{
    switch (kind) {
    case ParameterKind::Player: return PlayerBytes;
    case ParameterKind::ViewId: return ViewIdBytes;
    case ParameterKind::Vector: return VectorBytes;
    case ParameterKind::Quaternion: return QuaternionBytes;
    default: return 0;
    }
}

ParameterShape ShapeOf(ScriptTypePtr type)
{
    ParameterShape shape;
    if (type == nullptr)
        return shape;
    shape.type = type;
    shape.typeCode = ScriptType::Code(type);
    shape.klass = ScriptType::Class(type);
    switch (shape.typeCode) {
    case TypeCode::Bool: shape.kind = ParameterKind::Bool; break;
    case TypeCode::Int: shape.kind = ParameterKind::Int; break;
    case TypeCode::Float: shape.kind = ParameterKind::Float; break;
    case TypeCode::Text: shape.kind = ParameterKind::Text; break;
    case TypeCode::Struct: shape.kind = StructKind(shape.klass); break;
    case TypeCode::Array:
        // The kind is Array even when the element is unsupported; only elementBytes being 0 tells
        // the two apart.
        shape.kind = ParameterKind::Array;
        shape.elementClass = shape.klass != nullptr ? GetScriptRuntimeApi().ArrayElementClass(shape.klass) : nullptr;
        shape.elementBytes = ElementBytes(shape.elementClass);
        break;
    default: break;
    }
    return shape;
}

}  // namespace RemoteCallArguments
