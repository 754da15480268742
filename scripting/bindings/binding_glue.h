#pragma once
// What every binding file shares: the receiver checks in the order bindings make them, the
// conversions of results, and the handle-style classes whose wrapper owns a plain native record.
//
// A binding is a plain function entered through its boundary (ScriptNativeCall): every raise
// below throws and never returns, and the boundary turns it into the pending managed exception.
// So a binding checks its plain arguments first (a negative index is reported even on a null
// receiver), then the receiver, then the arguments against the object, and changes nothing
// before the last check has passed.
//
// Threads: the thread that calls into the script runtime (normally the main thread).

#include <cstdint>

#include "core/memory/labelled_new.h"
#include "core/memory/memory_label.h"
#include "core/text/string_utilities.h"
#include "objects/native_object.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"
#include "scripting/script_wrapper.h"

namespace Binding {
// The stub of features this platform does not offer.
bool ReturnFalse();

// A new array of the core string class, element i the UTF-8 bytes of text i (embedded zero
// bytes kept); an empty list gives an empty array, never null.
ScriptArrayPtr StringVectorToArray(const CoreStringVector& texts);

// The bool of a script argument: only its low byte counts.
inline bool ToBool(int32_t word) { return (word & 0xFF) != 0; }

// The native object of an engine-object receiver of class T (or derived); the null-reference
// exception without message when the wrapper is null, its object is gone or of another class.
template <class T>
T& ThisOrThrow(ScriptObjectPtr self)
{
    NativeObject* native = ScriptWrapper::NativeObjectOf(self);
    if (native == nullptr || !native->IsDerivedFrom(T::typeRecord))
        ScriptException::ThrowNullReferenceNoMessage();
    return *static_cast<T*>(native);
}

// The native object of an engine-object argument of class T, or null for a null wrapper, a
// wrapper whose object is gone or one of another class.
template <class T>
T* ObjectOrNull(ScriptObjectPtr wrapper)
{
    NativeObject* native = ScriptWrapper::NativeObjectOf(wrapper);
    return native != nullptr && native->IsDerivedFrom(T::typeRecord) ? static_cast<T*>(native) : nullptr;
}

// The wrapper of a result object; null stays null.
inline ScriptObjectPtr WrapperOf(NativeObject* object) { return ScriptObject::GetOrCreateWrapper(object); }

// Raises out-of-range for a negative index or count, before any receiver check.
void ThrowIfNegative(int32_t value, const char* what);
}  // namespace Binding

// Handle-style classes: the wrapper's native-pointer word holds a plain record that is no
// engine object (no instance id, not made through the type registry). The construction binding
// makes it, the release binding (or the finaliser) frees it with the same label.
namespace HandleStyle {
// The fixed message of a missing record.
constexpr const char* MissingRecordMessage = "The object is null or has been destroyed";

// The raw word of the wrapper; null for a null wrapper.
void* RecordWord(ScriptObjectPtr wrapper);
void SetRecordWord(ScriptObjectPtr wrapper, void* record);

// The record of a receiver; the null-reference exception with the fixed message when the
// wrapper or its word is null.
template <class R>
R& RecordOrThrow(ScriptObjectPtr self)
{
    void* record = RecordWord(self);
    if (record == nullptr)
        ScriptException::ThrowNullReference("%s", MissingRecordMessage);
    return *static_cast<R*>(record);
}

// Stores a record the construction binding made in the wrapper's word. A record that could not
// be made (null) raises the null-reference exception with the fixed message, the word left null.
template <class R>
R& Bind(ScriptObjectPtr wrapper, R* record)
{
    if (record == nullptr || wrapper == nullptr)
        ScriptException::ThrowNullReference("%s", MissingRecordMessage);
    SetRecordWord(wrapper, record);
    return *record;
}

// Frees the record with its label and clears the word; a cleared word (a second release, or
// the finaliser after an explicit release) does nothing.
template <class R>
void Release(ScriptObjectPtr wrapper, MemoryLabel label)
{
    R* record = static_cast<R*>(RecordWord(wrapper));
    if (record == nullptr)
        return;
    SetRecordWord(wrapper, nullptr);
    DeleteLabelled(record, label);
}
}  // namespace HandleStyle
