#pragma once
// WebHeaderMap: the request or response headers of a web request module transfer. Names
// compare byte by byte after folding ASCII A-Z to lower case, so names that differ only in
// case are one entry, which keeps the spelling of its first insertion. The order of the
// entries is that folded order, and it is the order of the header lines on the wire.
//
// Validation (SetChecked) answers a module error code and changes nothing on an error. The
// parser reads response header text of any length, NUL bytes included, and never past it.
//
// Not locked: a request's maps are written by its job thread while it runs and read by the
// main thread once it is done.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/containers/core_string.h"
#include "core/memory/stl_allocator.h"

class WebHeaderMap {
public:
    using Entry = std::pair<CoreString, CoreString>;
    using Storage = std::vector<Entry, StlAllocator<Entry, Label86>>;

    // Joins the values of a repeated response header.
    static constexpr const char* ListSeparator = ", ";

    // The value of the entry with that name (case ignored), or null.
    const CoreString* Find(const char* name, size_t nameLength) const;
    const CoreString* Find(const CoreString& name) const { return Find(name.data(), name.size()); }
    // Absent: inserted. Present: replace assigns the value, otherwise the separator and the
    // value are appended to the stored one. Answers 0.
    int32_t Set(const CoreString& name, const CoreString& value, bool replace);
    // 32 for an empty or invalid name, 33 for an invalid value (comments not allowed), 34 for
    // a name scripts may not set (case ignored); otherwise Set.
    int32_t SetChecked(const CoreString& name, const CoreString& value, bool replace);
    // Text of only white space: nothing; otherwise ParseBlock.
    void ParseLine(const char* text, size_t length);
    // Header lines "Name: value" separated by CR and LF. Lines without a colon (the status
    // line, empty lines) are skipped; a repeated name with a value is joined to the earlier
    // value, one with an empty value clears it.
    void ParseBlock(const char* text, size_t length);

    void Clear() { entries.clear(); }
    uint32_t Size() const { return static_cast<uint32_t>(entries.size()); }
    const Storage& Entries() const { return entries; }

    // Every byte is printable ASCII (33 to 126) and no HTTP token separator; empty is invalid.
    static bool IsValidHeaderName(const char* name, size_t length);
    // Quotes balanced, backslash escapes only inside quotes, comments in parentheses only when
    // allowed and balanced, CR only as the start of a folded line (CR LF, then space or tab),
    // every other byte printable ASCII 32 to 126. Empty is valid.
    static bool IsValidHeaderValue(const char* value, size_t length, bool allowComments);
    // One of the headers the transport or libcurl owns, compared without case.
    static bool IsForbiddenName(const char* name, size_t length);

private:
    Storage::iterator LowerBound(const char* name, size_t length);
    Storage entries;
};
