#pragma once
// ScriptObjectLayout: where the running runtime keeps the words of managed objects that the
// engine reads in place. Computed by the runtime adapter at start for the runtime it runs on,
// never taken from constants: a 64-bit runtime has a 16-byte header, the fake a 24-byte one.
//
// Every offset counts bytes from the start of the object, header included. The same field of a
// value stored inline (unboxed) lies objectHeaderSize bytes earlier.

#include <cstdint>
#include <cstring>

#include "platform/script_runtime/script_runtime_handles.h"

struct ScriptObjectLayout {
    uint32_t objectHeaderSize = 0;         // header words before the first instance field
    uint32_t stringLengthOffset = 0;       // int32 count of UTF-16 units
    uint32_t stringCharsOffset = 0;        // first UTF-16 unit; not zero-terminated for the engine
    uint32_t arrayLengthOffset = 0;        // one-dimensional length, read as 32-bit
    uint32_t arrayDataOffset = 0;          // first element, elements packed at their size
    uint32_t boxedValueOffset = 0;         // value of a boxed struct or number
    uint32_t referenceElementSize = 0;     // one managed reference (array element, string argument)
    uint32_t wrapperNativePointerOffset = 0;  // 0 until the core script assembly is loaded
    uint32_t classWordOffset = 0;          // header word that leads to the object's class
    // Where the class lies in the per-class record that header word points to (Mono's vtable);
    // NoClassRecord when the header word is the class itself.
    int32_t classRecordClassOffset = NoClassRecord;

    static constexpr int32_t NoClassRecord = -1;

    bool operator==(const ScriptObjectLayout&) const = default;
};

// Checks that the record describes objects this engine can read: the fields lie after the
// header, the units and elements after their length words, references are pointer-sized and
// every word is aligned to its size. False names the first broken rule in *why (static text).
bool ScriptObjectLayoutIsSound(const ScriptObjectLayout& layout, const char** why);

// ---- in-place readers (callers check for null first) ----
// The words are read with memcpy: the runtime aligns them, but the engine does not rely on it.

inline int32_t ScriptLayoutStringLength(const ScriptObjectLayout& layout, const ScriptStringRecord* string)
{
    int32_t length = 0;
    std::memcpy(&length, reinterpret_cast<const char*>(string) + layout.stringLengthOffset, sizeof(length));
    return length;
}

inline const char16_t* ScriptLayoutStringChars(const ScriptObjectLayout& layout, const ScriptStringRecord* string)
{
    return reinterpret_cast<const char16_t*>(reinterpret_cast<const char*>(string) + layout.stringCharsOffset);
}

inline uint32_t ScriptLayoutArrayLength(const ScriptObjectLayout& layout, const ScriptArrayRecord* array)
{
    uint32_t length = 0;
    std::memcpy(&length, reinterpret_cast<const char*>(array) + layout.arrayLengthOffset, sizeof(length));
    return length;
}

// No bounds check: callers check the index against the length.
inline char* ScriptLayoutArrayElement(const ScriptObjectLayout& layout, ScriptArrayRecord* array, uintptr_t index,
                                      uint32_t elementSize)
{
    return reinterpret_cast<char*>(array) + layout.arrayDataOffset + index * elementSize;
}

// The runtime's own query of an object's class enters and leaves a collector region on every
// call; the header word says the same.
inline ScriptClassPtr ScriptLayoutObjectClass(const ScriptObjectLayout& layout, const ScriptObjectRecord* object)
{
    const char* word = nullptr;
    std::memcpy(&word, reinterpret_cast<const char*>(object) + layout.classWordOffset, sizeof(word));
    if (layout.classRecordClassOffset != ScriptObjectLayout::NoClassRecord)
        std::memcpy(&word, word + layout.classRecordClassOffset, sizeof(word));
    return reinterpret_cast<ScriptClassPtr>(const_cast<char*>(word));
}

inline void* ScriptLayoutBoxedValue(const ScriptObjectLayout& layout, ScriptObjectRecord* boxed)
{
    return reinterpret_cast<char*>(boxed) + layout.boxedValueOffset;
}

// The native object a wrapper is bound to; null while the wrapper offset is unknown.
inline void* ScriptLayoutWrapperNativePointer(const ScriptObjectLayout& layout, const ScriptObjectRecord* wrapper)
{
    if (layout.wrapperNativePointerOffset == 0)
        return nullptr;
    void* pointer = nullptr;
    std::memcpy(&pointer, reinterpret_cast<const char*>(wrapper) + layout.wrapperNativePointerOffset, sizeof(pointer));
    return pointer;
}

// Native pointers are plain words to the collector: no write barrier is needed.
inline void ScriptLayoutSetWrapperNativePointer(const ScriptObjectLayout& layout, ScriptObjectRecord* wrapper,
                                                void* pointer)
{
    if (layout.wrapperNativePointerOffset == 0)
        return;
    std::memcpy(reinterpret_cast<char*>(wrapper) + layout.wrapperNativePointerOffset, &pointer, sizeof(pointer));
}
