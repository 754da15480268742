/*
 * Numbers tag words in order of arrival, much as a dictionary that only grows, and turns the
 * numbers back into words. ShaderNameToIndex does both the search and the registration, and
 * InitShaderNameToIndex uses it to place the fixed words first. The table pointer is read without
 * a lock, so start-up and clean-up must not overlap conversions.
 */
#include "graphics/shaders/shader_name_to_index.h"

#include <cstring>
#include <map>
#include <new>

#include "core/base/read_write_spin_lock.h"
#include "core/memory/memory_manager.h"
#include "core/memory/stl_allocator.h"
#include "core/text/string_utilities.h"

const char* const ShaderFixedTagWords[ShaderTagWord::FixedCount] = {
    "PassStage", "ShadowSource", "ForwardLighting", "Direct", "Fragment", "ForwardExtra", "True",
    "Order", "DeferredShaded", "DisableTypedPassTags", "ExcludeFromBake", "InstancedPass", "Transient",
};

namespace {

// The keys are zero-terminated copies the table owns (Label20).
struct NoCaseLess {
    bool operator()(const char* a, const char* b) const { return StringCompareNoCase(a, b) < 0; }
};
using WordMap = std::map<const char*, int32_t, NoCaseLess, StlAllocator<std::pair<const char* const, int32_t>, Label20>>;

struct WordTable {
    ReadWriteSpinLock lock;
    WordMap words;
};

WordTable* table = nullptr;

}  // namespace

int32_t ShaderNameToIndex(std::string_view name)
{
    if (table == nullptr)
        return -1;
    // The map compares zero-terminated texts; a name with a zero inside ends there.
    std::string key(name.substr(0, name.find('\0')));
    {
        ReadSpinLockScope held(table->lock);
        const auto found = table->words.find(key.c_str());
        if (found != table->words.end())
            return found->second;
    }
    // Allocated before the write lock is taken; the extra byte carries the terminator that the
    // comparison relies on.
    auto* copy = static_cast<char*>(MemAlloc(key.size() + 1, 16, Label20, 0));
    std::memcpy(copy, key.c_str(), key.size() + 1);
    int32_t index = -1;
    {
        WriteSpinLockScope held(table->lock);
        // The read lock was dropped, so another thread may have added the word, perhaps in other
        // letter case; its index then wins and this copy is freed below.
        const auto found = table->words.find(copy);
        if (found == table->words.end()) {
            index = static_cast<int32_t>(table->words.size());
            table->words.emplace(copy, index);
            // The table now owns the copy, so this path must leave without reaching MemFree.
            return index;
        }
        index = found->second;
    }
    MemFree(copy, Label20);
    return index;
}

std::string ShaderIndexToName(int32_t index)
{
    if (table != nullptr) {
        ReadSpinLockScope held(table->lock);
        for (const auto& [word, wordIndex] : table->words)
            if (wordIndex == index)
                return word;
    }
    return UnregisteredTagIndexName;
}

void InitShaderNameToIndex()
{
    if (table != nullptr)
        return;
    table = new (MemAlloc(sizeof(WordTable), 16, Label20, 0)) WordTable();
    // Runs on an empty table, so array position equals index: "PassStage" gets 0 and "Transient"
    // 12.
    for (const char* word : ShaderFixedTagWords)
        ShaderNameToIndex(word);
}

void CleanupShaderNameToIndex()
{
    if (table == nullptr)
        return;
    // The map destroys only the pointers, so the texts are freed here.
    for (const auto& entry : table->words)
        MemFree(const_cast<char*>(entry.first), Label20);
    table->~WordTable();
    MemFree(table, Label20);
    table = nullptr;
}
