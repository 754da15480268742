#include "graphics/shaders/shader_pass_description.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "graphics/shaders/shader_name_table.h"

namespace {

class NameInterner {
public:
    explicit NameInterner(std::map<CoreString, int32_t>& table) : table(table) {}
    int32_t Intern(const CoreString& text)
    {
        const auto [entry, inserted] = table.emplace(text, static_cast<int32_t>(table.size()));
        return entry->second;
    }

private:
    std::map<CoreString, int32_t>& table;
};

template <class Parameters>
void InternAll(NameInterner& interner, Parameters& parameters)
{
    for (auto& parameter : parameters)
        parameter.nameIndex = interner.Intern(parameter.name);
}

// Index to text for the names of one pass. A stored table numbers its texts 0 to n - 1, so
// the entries sorted by index usually sit at their own index and a lookup is one comparison;
// any other index (a gap, a repeat, a crafted value) is found by binary search. Of two texts
// with one index the first in text order answers, as the table's own order gives them.
class ReverseTable {
public:
    explicit ReverseTable(const std::map<CoreString, int32_t>& table)
    {
        entries.reserve(table.size());
        for (const auto& [text, index] : table)
            entries.push_back(Entry{index, &text});
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.index < b.index; });
    }

    // The text of index, or null when the table has none.
    const CoreString* Find(int32_t index) const
    {
        const size_t count = entries.size();
        if (index >= 0 && size_t(index) < count && entries[size_t(index)].index == index &&
            (index == 0 || entries[size_t(index) - 1].index != index))
            return entries[size_t(index)].text;
        const auto found = std::lower_bound(entries.begin(), entries.end(), index,
                                            [](const Entry& entry, int32_t wanted) { return entry.index < wanted; });
        return found != entries.end() && found->index == index ? found->text : nullptr;
    }

private:
    struct Entry {
        int32_t index;
        const CoreString* text;
    };
    std::vector<Entry> entries;
};

template <class Parameters>
void ResolveAll(const ReverseTable& reverse, Parameters& parameters)
{
    for (auto& parameter : parameters) {
        if (parameter.nameIndex == -1)
            continue;
        if (const CoreString* text = reverse.Find(parameter.nameIndex))
            parameter.name = *text;
    }
}

}  // namespace

void ShaderPassDescription::AssignNameIndices()
{
    nameIndices.clear();
    NameInterner interner(nameIndices);
    for (int32_t slot = 0; slot < StageSlotCount; ++slot) {
        if ((programMask & (1u << slot)) == 0)
            continue;
        for (SubProgramDescription& sub : programs[slot].subPrograms) {
            InternAll(interner, sub.vectorParams);
            InternAll(interner, sub.matrixParams);
            InternAll(interner, sub.textureParams);
            InternAll(interner, sub.resourceParams);
            InternAll(interner, sub.constantBuffers);
            for (ConstantBufferDescription& buffer : sub.constantBuffers) {
                InternAll(interner, buffer.vectorParams);
                InternAll(interner, buffer.matrixParams);
            }
            InternAll(interner, sub.constantBufferBindings);
            InternAll(interner, sub.bufferParams);
            sub.keywordIndices.ClearAndFree();
            for (int32_t keyword = 0; keyword < ShaderKeywordLimit; ++keyword)
                if (sub.keywordSet.IsEnabled(uint32_t(keyword)))
                    sub.keywordIndices.PushBack(
                        static_cast<uint16_t>(interner.Intern(CoreString(ShaderNameTable::GetName(keyword)))));
        }
    }
}

void ShaderPassDescription::ResolveNames()
{
    const ReverseTable reverse(nameIndices);
    for (int32_t slot = 0; slot < StageSlotCount; ++slot) {
        if ((programMask & (1u << slot)) == 0)
            continue;
        for (SubProgramDescription& sub : programs[slot].subPrograms) {
            ResolveAll(reverse, sub.vectorParams);
            ResolveAll(reverse, sub.matrixParams);
            ResolveAll(reverse, sub.textureParams);
            ResolveAll(reverse, sub.resourceParams);
            ResolveAll(reverse, sub.constantBuffers);
            for (ConstantBufferDescription& buffer : sub.constantBuffers) {
                ResolveAll(reverse, buffer.vectorParams);
                ResolveAll(reverse, buffer.matrixParams);
            }
            ResolveAll(reverse, sub.constantBufferBindings);
            ResolveAll(reverse, sub.bufferParams);
            sub.keywordSet.Clear();
            for (const uint16_t index : sub.keywordIndices) {
                const CoreString* text = reverse.Find(index);
                if (text == nullptr)
                    continue;
                const int32_t keyword = ShaderNameTable::Lookup(*text);
                if (keyword >= 0)
                    sub.keywordSet.Enable(uint32_t(keyword));
            }
        }
    }
}

void ShaderPassDescription::AfterRead()
{
    // A stored table with a text twice keeps its first entry (try_emplace leaves a present key
    // alone). The stored entries come in text order, so each goes in at the end without a
    // search; the stored texts are consumed.
    nameIndices.clear();
    for (NameIndexPair& pair : storedNameIndices)
        nameIndices.try_emplace(nameIndices.end(), std::move(pair.first), pair.second);
    storedNameIndices.clear();
    ResolveNames();
}

void ShaderPassDescription::FillStoredNameIndices()
{
    storedNameIndices.clear();
    storedNameIndices.reserve(nameIndices.size());
    for (const auto& [text, index] : nameIndices)
        storedNameIndices.push_back(NameIndexPair{text, index});
}
