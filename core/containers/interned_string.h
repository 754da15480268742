#pragma once
// InternedString: one pointer to text that copies share.
//
// The pointer is null (the empty string), a built-in text inside the common-string block
// (never counted or freed), or points 8 bytes into a heap block:
//   offset 0  reference count (atomic signed 32-bit), 1 at creation
//   offset 4  memory label of the block (signed 32-bit)
//   offset 8  the text with its NUL
// The block is freed with its stored label when its count drops from 1 to 0.
//
// Counts change atomically, so copies of one text may be made and released on any thread;
// one InternedString object is not synchronised (one writer, or the owner's lock).
// Assign consults CommonStringSet (core/containers/common_string_set.h), which start-up
// creates before the first Assign.

#include <cstdint>

#include "core/memory/memory_label.h"

class InternedString {
public:
    // Bytes of a heap block in front of its text.
    static constexpr uint32_t HeaderSize = 8;

    InternedString() = default;
    // Null, then CopyFrom.
    InternedString(const InternedString& other);
    InternedString& operator=(const InternedString& other)
    {
        CopyAssign(other);
        return *this;
    }
    ~InternedString() { Release(); }

    // Points at the built-in copy when text equals a common string (a pointer already inside
    // the block is kept without hashing); otherwise copies the text into a new block of
    // length + 9 bytes (alignment 16) under label. A null text leaves the string empty.
    void Assign(const char* text, MemoryLabel label);
    // Shares the other's text, counting one more reference of a heap block.
    void CopyFrom(const InternedString& other);
    void CopyAssign(const InternedString& other) { CopyFrom(other); }
    // Drops the text; the pointer becomes null.
    void Release();
    // Drops the text and points at the shared empty text (a built-in text).
    void Reset();

    // The text; the shared empty text when the pointer is null.
    const char* Data() const;
    // The stored pointer itself (null, built-in or heap text).
    const char* Pointer() const { return text; }

private:
    // Drops one reference of a heap text; nothing for null and built-in texts.
    static void ReleaseText(const char* text);

    const char* text = nullptr;
};
