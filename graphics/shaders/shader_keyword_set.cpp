/*
 * Turns keyword sets into text and back through the ShaderNameTable, whose indices are the set's
 * bit numbers. Text is sorted by name and not by index, so equal sets give equal text. Joining is
 * separate from sorting, for callers whose list order matters.
 */
#include "graphics/shaders/shader_keyword_set.h"

#include <algorithm>
#include <bit>

#include "graphics/shaders/shader_name_table.h"

int32_t ShaderKeywordSet::Count() const
{
    int32_t count = 0;
    for (const uint32_t word : words)
        count += std::popcount(word);
    return count;
}

void ShaderKeywordSet::FromString(std::string_view text)
{
    Clear();
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos)
            end = text.size();
        // Repeated spaces give empty pieces, which are skipped: "A  B" yields "A", an empty piece
        // at 2, then "B".
        if (end > start) {
            const int32_t index = ShaderNameTable::Lookup(text.substr(start, end - start));
            // A negative index must not reach Enable: cast to unsigned, -1 would set bit 255.
            if (index >= 0)
                Enable(uint32_t(index));
        }
        start = end + 1;
    }
}

std::vector<std::string> ShaderKeywordSet::GetNames() const
{
    std::vector<std::string> names;
    names.reserve(size_t(Count()));
    for (int32_t index = 0; index < ShaderKeywordLimit; ++index)
        if (IsEnabled(uint32_t(index)))
            names.emplace_back(ShaderNameTable::GetName(index));
    std::stable_sort(names.begin(), names.end());
    return names;
}

std::string ShaderKeywordSet::ToString() const { return JoinWithSpaces(GetNames()); }

std::string JoinWithSpaces(const std::vector<std::string>& names)
{
    size_t length = 0;
    for (const std::string& name : names)
        length += name.size() + 1;
    std::string joined;
    joined.reserve(length);
    for (const std::string& name : names) {
        // The address test keeps the separator after an empty first name: {"", "A"} gives " A".
        if (!joined.empty() || &name != &names.front())
            joined += ' ';
        joined += name;
    }
    return joined;
}

std::string JoinKeywordNames(const std::vector<std::string>& names)
{
    std::vector<std::string> sorted(names);
    std::stable_sort(sorted.begin(), sorted.end());
    return JoinWithSpaces(sorted);
}
