#pragma once
// What the texture calls share: the readable test of the kinds that keep their pixels, the mip
// level test, and the managed arrays they answer (colours, 8-bit colours, bytes).
//
// A texture whose pixels scripts may not read raises the engine exception naming it; a mip level
// outside the texture's chain is reported and the call does nothing; an array shorter than the
// region a call reads or writes raises invalid-argument naming both sizes before anything moves.
//
// Main thread, the script runtime's.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "platform/script_runtime/script_runtime_handles.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_exception.h"

class Texture;

namespace ScriptTexture {

// A new texture of class T made for a script's constructor (label 50, a run-time id, reset), or
// null when none could be made.
template <class T>
T* NewTexture()
{
    auto* texture = static_cast<T*>(ProduceObject(&T::typeRecord, 0, Label50, CreateMode::Normal));
    if (texture != nullptr)
        texture->Reset();
    return texture;
}

// Finishes a construction: when made is set, binds the script's wrapper to the texture and tells
// it it was made by code. Otherwise the texture (when any) is destroyed and the engine exception
// raised with the message.
void BindOrThrow(ScriptObjectPtr self, NativeObject* texture, bool made, const char* failure);

// The receiver of class T (or derived) when its readable byte is set.
template <class T>
T& ReadableOrThrow(ScriptObjectPtr self)
{
    T& texture = Binding::ThisOrThrow<T>(self);
    if (!texture.IsReadable())
        ScriptException::ThrowViaCore(
            "Texture '%s' is not readable: its pixels are not kept in memory. Mark it readable in its import "
            "settings.",
            texture.GetName());
    return texture;
}

// True for a level of the texture's chain; otherwise reported (naming the chain's length).
bool CheckMipLevel(const Texture& texture, int32_t mip);

// Raises invalid-argument when the array holds fewer than needed elements.
void ThrowIfShorter(uint32_t length, uint64_t needed, const char* what);

// New managed arrays of count elements; the invalid-operation exception when the assembly lacks
// the class or the array cannot be made.
ScriptArrayPtr NewColorArray(uint64_t count);
ScriptArrayPtr NewColor32Array(uint64_t count);
// The bytes as a new array of the runtime's byte class, empty when there are none.
ScriptArrayPtr BytesToManagedArray(const DynamicArray<uint8_t>& bytes);

// The elements of a managed value array (null for a null or empty array).
template <class T>
T* Elements(ScriptArrayPtr array)
{
    return ScriptArray::Length(array) == 0 ? nullptr
                                           : reinterpret_cast<T*>(ScriptArray::ElementAddress(array, 0, sizeof(T)));
}

}  // namespace ScriptTexture
