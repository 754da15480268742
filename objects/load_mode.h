#pragma once
// LoadMode: what NativeObject::OnLoaded is told about how the object came to hold its fields.
// A mode is a word of bits: receivers test single bits (HasAnyLoadBit) and compare whole
// values, so every value below is a stored convention that callers and receivers share.

#include <cstdint>

enum class LoadMode : int32_t {
    // No bit: the fields were set in place, in memory (Reset on a fresh object, an edit by
    // code, a component joining an inactive entity); receivers apply every field again.
    InPlace = 0,
    // The two bits of AfterRead, each also passed alone.
    Bit1 = 1,
    Bit2 = 2,
    AfterRead = 3,       // integrated after a read or a reload: Bit1 | Bit2
    MadeByCode = 4,      // finished by creation code, cloning or set-up code
    Activated = 8,       // a component of an entity that became active or that it joined active
    FieldsAnimated = 16, // a writer (animation, a script setter) changed the fields: update and notify
};

constexpr LoadMode operator|(LoadMode a, LoadMode b)
{
    return static_cast<LoadMode>(static_cast<int32_t>(a) | static_cast<int32_t>(b));
}

static_assert((LoadMode::Bit1 | LoadMode::Bit2) == LoadMode::AfterRead);

// Whether mode has at least one of the bits.
constexpr bool HasAnyLoadBit(LoadMode mode, LoadMode bits)
{
    return (static_cast<int32_t>(mode) & static_cast<int32_t>(bits)) != 0;
}
