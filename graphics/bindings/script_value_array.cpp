/*
 * Gives graphics calls a raw view of a managed value array after refusing null arrays and arrays
 * of references. The view points into the array itself and copies nothing.
 */
#include "graphics/bindings/script_value_array.h"

#include "scripting/script_api.h"
#include "scripting/script_exception.h"

ScriptGraphics::ValueArrayBytes ScriptGraphics::ValueArrayBytesOrRaise(ScriptArrayPtr array, const char* parameterName)
{
    if (array == nullptr)
        ScriptException::ThrowArgumentNull(parameterName);
    const ScriptClassPtr arrayClass = ScriptObject::Class(array);
    const ScriptClassPtr elementClass = GetScriptRuntimeApi().ArrayElementClass(arrayClass);
    if (elementClass == nullptr || !ScriptClass::IsValueType(elementClass))
        ScriptException::ThrowC("The %s array must hold values, not object references", parameterName);
    ValueArrayBytes bytes;
    bytes.elementSize = uint32_t(ScriptClass::ArrayClassElementSize(arrayClass));
    const uint32_t length = ScriptArray::Length(array);
    // Widened before multiplying: 2^30 elements of 16 bytes make 2^34, which 32 bits cannot hold.
    // An empty array still reports its element size.
    bytes.byteCount = uint64_t(length) * bytes.elementSize;
    if (length != 0)
        bytes.data = ScriptArray::ElementAddress(array, 0, bytes.elementSize);
    return bytes;
}
