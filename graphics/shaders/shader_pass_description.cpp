#include "graphics/shaders/shader_pass_description.h"

#include <unordered_map>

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

using ReverseTable = std::unordered_map<int32_t, const CoreString*>;

template <class Parameters>
void ResolveAll(const ReverseTable& reverse, Parameters& parameters)
{
    for (auto& parameter : parameters) {
        if (parameter.nameIndex == -1)
            continue;
        const auto found = reverse.find(parameter.nameIndex);
        if (found != reverse.end())
            parameter.name = *found->second;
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
    ReverseTable reverse;
    for (const auto& [text, index] : nameIndices)
        reverse.emplace(index, &text);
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
                const auto found = reverse.find(index);
                if (found == reverse.end())
                    continue;
                const int32_t keyword = ShaderNameTable::Lookup(*found->second);
                if (keyword >= 0)
                    sub.keywordSet.Enable(uint32_t(keyword));
            }
        }
    }
}

void ShaderPassDescription::AfterRead()
{
    // A stored table with a text twice keeps its first entry.
    nameIndices.clear();
    for (const NameIndexPair& pair : storedNameIndices)
        nameIndices.emplace(pair.first, pair.second);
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
