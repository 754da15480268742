#pragma once
// Shared helpers of the JSON context tests: the compact and pretty texts of a writer, and a
// reader over a text kept alive beside it.

#include <string>

#include "serialize/json_forms.h"

inline std::string CompactText(const JsonWrite& writer)
{
    std::string text;
    writer.ToText(text, false);
    return text;
}

inline std::string PrettyText(const JsonWrite& writer)
{
    std::string text;
    writer.ToText(text, true);
    return text;
}

// Writes with fill, renders compact, and reads the text back with read.
template <class Fill, class Read>
void RoundTrip(uint32_t transferFlags, Fill fill, Read read)
{
    JsonWrite writer(transferFlags);
    fill(writer);
    const std::string text = CompactText(writer);
    JsonRead reader(text.c_str(), transferFlags, Label68);
    read(reader);
}
