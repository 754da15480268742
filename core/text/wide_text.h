#pragma once
// UTF-16 text handed to the platform and to the script runtime. A WideText either owns its
// units (allocated under its memory label, freed by Destroy or the destructor) or views units
// that someone else owns (a script string's characters), which it never frees. The units
// carry no terminator; Length counts UTF-16 units.

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/memory/memory_label.h"

class WideText {
public:
    explicit WideText(MemoryLabel label = LabelString) : label(label) {}
    ~WideText() { Destroy(); }
    WideText(WideText&& other) noexcept;
    WideText(const WideText&) = delete;
    WideText& operator=(const WideText&) = delete;

    // Converts a zero-terminated UTF-8 text (null counts as empty). Ill-formed UTF-8 gives the
    // empty holder; a text ending inside a sequence keeps the units before it.
    static WideText FromUtf8(const char* text, MemoryLabel label);
    // A new owned copy of other's units under label; an empty source gives the empty holder.
    static WideText Copy(const WideText& other, MemoryLabel label);

    // Replaces the contents with an owned copy of other's units under this holder's label.
    void Assign(const WideText& other);
    // Views a script string's characters in place (not owned); a null string, or no script
    // runtime, gives the empty holder.
    void ViewScriptString(void* scriptString);
    // A new script string with these units, or null for an empty holder or no script runtime.
    void* ToScriptString() const;
    // Frees owned units; the holder is empty afterwards.
    void Destroy();

    const char16_t* Data() const { return data; }
    uint32_t Length() const { return length; }
    bool IsOwned() const { return owned != 0; }
    MemoryLabel Label() const { return label; }

private:
    // Takes count units from source into new owned storage (after freeing what it owned).
    void TakeCopy(const char16_t* source, uint32_t count);

    const char16_t* data = nullptr;
    uint32_t length = 0;
    uint8_t owned = 0;
    MemoryLabel label;
};

// UTF-8 to UTF-16 for the platform; an empty input or ill-formed UTF-8 leaves out empty.
void Utf8ToWide(const char* text, uint32_t length, CoreWideString& out);

// Utf8ToWide of a zero-terminated path (null gives the empty text) with every '/' turned
// into '\', the form platform path interfaces take.
void PathToWide(const char* text, CoreWideString& out);
void PathToWide(const CoreString& text, CoreWideString& out);
