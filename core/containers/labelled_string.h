#pragma once
// A string with its own memory label, a 15-character inline buffer and a borrowed state.
//
// States:
// - inline: heapText is null; up to 15 characters and a NUL live in inlineBuffer.
// - owned heap: heapText points at capacity + 1 bytes (alignment 16, the string's label) and
//   the first 32-bit word of inlineBuffer holds that capacity (never 0).
// - borrowed: heapText points at text the string does not own and the capacity word is 0.
//   The lender keeps the text alive, with a NUL at index length, for as long as it is lent.
//
// Invariants: the text at Data() ends with a NUL at index length; the effective capacity is
// 15 inline, the stored capacity on the owned heap and the length when borrowed. No operation
// ever writes borrowed memory: copying a borrowed string shares the pointer, and every
// writing operation first takes the text into owned storage. Heap text grows with MemRealloc
// under the string's label; Reserve never shrinks below the length. When memory cannot be
// had, the string keeps its previous text.
//
// Not thread-safe; a string belongs to one thread at a time.

#include <cstdint>

#include "core/memory/memory_label.h"

class LabelledString {
public:
    static constexpr uint32_t InlineCapacity = 15;

    explicit LabelledString(MemoryLabel label);
    // Takes the source's label, then CopyAssign.
    LabelledString(const LabelledString& other);
    LabelledString& operator=(const LabelledString& other)
    {
        CopyAssign(other);
        return *this;
    }
    ~LabelledString();

    // Exactly count bytes of text (which need not be zero-terminated). Text inside the
    // string's own text is clamped to the bytes that remain there.
    void Assign(const char* text, uint32_t count);
    // Keeps this string's label. A borrowed source is shared, not copied.
    void CopyAssign(const LabelledString& other);
    // Refers to text this string does not own; text[length] must be a NUL. A null text gives
    // the empty string.
    void Borrow(const char* text, uint32_t length);

    // Room for n characters (never fewer than the length); below 16 the text moves inline.
    void Reserve(uint32_t n);
    // Writable text; borrowed text is first taken into owned storage.
    char* MutableData();

    // Replaces count characters at position by sourceCount characters of source (null
    // source: the new characters are left for the caller to write). The range must lie
    // inside the text; a range outside it is reported and changes nothing.
    void Replace(uint32_t position, uint32_t count, const char* source, uint32_t sourceCount);
    // Replace that also clamps count to the text and accepts a source inside the string's
    // own text (clamped to the bytes that remain there), which it copies first.
    void ReplaceSafe(uint32_t position, uint32_t count, const char* source, uint32_t sourceCount);
    // Length n; added characters are the fill character.
    void Resize(uint32_t n, char fill);

    bool Equals(const LabelledString& other) const;
    // Unsigned byte order; on a common prefix the shorter string is less.
    bool Less(const LabelledString& other) const;
    bool operator==(const LabelledString& other) const { return Equals(other); }
    bool operator<(const LabelledString& other) const { return Less(other); }

    const char* Data() const { return heapText != nullptr ? heapText : inlineBuffer; }
    uint32_t Length() const { return length; }
    MemoryLabel Label() const { return label; }
    // The effective capacity (see above).
    uint32_t Capacity() const;
    bool IsInline() const { return heapText == nullptr; }
    bool IsBorrowed() const { return heapText != nullptr && StoredCapacity() == 0; }

private:
    uint32_t StoredCapacity() const;
    void SetStoredCapacity(uint32_t capacity);
    bool IsOwnedHeap() const { return heapText != nullptr && StoredCapacity() != 0; }
    char* Buffer() { return heapText != nullptr ? heapText : inlineBuffer; }
    bool ContainsText(const char* pointer) const;
    // Reserve's body; false (and nothing changed) when memory could not be had.
    bool ReserveExact(uint32_t n);
    bool MakeOwned();
    void FreeOwnedHeap();
    // The borrowed case of Assign: count bytes of the lent text into owned storage.
    void AssignFromBorrowed(const char* text, uint32_t count);

    char* heapText = nullptr;
    char inlineBuffer[16] = {};
    uint32_t length = 0;
    MemoryLabel label;
};
