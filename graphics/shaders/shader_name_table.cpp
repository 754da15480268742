/*
 * Numbers keyword texts in order of arrival, using one heap-allocated table behind a file-level
 * pointer. Lookup searches first and registers on a miss; GetName goes the other way by scanning.
 * The pointer itself is read without a lock, so Create and Destroy must not overlap other calls.
 * Entries are never removed one by one, so an index keeps its meaning until Destroy frees the
 * texts.
 */
#include "graphics/shaders/shader_name_table.h"

#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string>

#include "core/base/read_write_spin_lock.h"
#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/memory/stl_allocator.h"
#include "core/text/format_string.h"

const char* const BuiltinShaderKeywords[BuiltinShaderKeywordCount] = {
    "DIRECTIONAL",       "POINT",           "SPOT",            "POINT_COOKIE",      "DIRECTIONAL_COOKIE",
    "SHADOWS_OFF",       "SHADOWS_DEPTH",   "SHADOWS_SCREEN",  "SHADOWS_CUBE",      "SHADOWS_SOFT",
    "LIGHTMAP_OFF",      "LIGHTMAP_ON",     "DIRLIGHTMAP_OFF", "DIRLIGHTMAP_ON",    "DYNAMICLIGHTMAP_OFF",
    "DYNAMICLIGHTMAP_ON", "FOG_LINEAR",     "FOG_EXP",         "FOG_EXP2",          "VERTEXLIGHT_ON",
    "INSTANCING_ON",     "SOFTPARTICLES_ON", "HDR_LIGHT_PREPASS_ON", "ALPHATEST_ON", "ALPHABLEND_ON",
    "EMISSION",          "NORMALMAP",       "PROBES_ON",
};

namespace {

using KeywordMap = std::map<std::string_view, int32_t, std::less<>,
                            StlAllocator<std::pair<const std::string_view, int32_t>, Label20>>;

struct KeywordTable {
    ReadWriteSpinLock lock;
    KeywordMap names;
    // The names that did not fit and were logged, so that each is logged once for the table's
    // life. Guarded by its own lock: lookups log under the read lock.
    ReadWriteSpinLock reportedLock;
    std::set<CoreString, std::less<>, StlAllocator<CoreString, Label20>> reported;
};

KeywordTable* table = nullptr;

// Callers hold table->lock at least for reading, because the loop below walks names. The inner
// scope gives reportedLock back before the message is built, so other threads wait only for the
// set insertion.
void ReportFull(std::string_view name)
{
    {
        WriteSpinLockScope held(table->reportedLock);
        if (!table->reported.emplace(name).second)
            return;
    }
    CoreString message = FormatString("Keyword limit of %d reached: cannot register '%.*s'. Registered:",
                                       ShaderKeywordLimit, static_cast<int>(name.size()), name.data());
    for (const auto& entry : table->names) {
        message += ' ';
        message.append(entry.first);
    }
    ReportAt(message.c_str(), ReportMode::Log);
}

}  // namespace

void ShaderNameTable::Create()
{
    if (table != nullptr)
        return;
    table = new (MemAlloc(sizeof(KeywordTable), 16, Label20, 0)) KeywordTable();
    // The pointer is already set, which Lookup needs. Array order decides the indices:
    // "DIRECTIONAL" becomes 0, "SHADOWS_OFF" 5 and "PROBES_ON" 27.
    for (const char* name : BuiltinShaderKeywords)
        Lookup(name);
}

void ShaderNameTable::Destroy()
{
    if (table == nullptr)
        return;
    // The map holds only views, so its destructor does not free the characters.
    for (const auto& entry : table->names)
        MemFree(const_cast<char*>(entry.first.data()), Label20);
    table->~KeywordTable();
    MemFree(table, Label20);
    table = nullptr;
}

bool ShaderNameTable::Exists() { return table != nullptr; }

int32_t ShaderNameTable::Lookup(std::string_view name)
{
    if (table == nullptr)
        return -1;
    {
        ReadSpinLockScope held(table->lock);
        const auto found = table->names.find(name);
        if (found != table->names.end())
            return found->second;
        if (table->names.size() >= size_t(ShaderKeywordLimit)) {
            ReportFull(name);
            return ShaderKeywordLimit - 1;
        }
    }
    // The text is copied before the write lock is taken, which keeps this allocation out of the
    // time readers must wait.
    auto* copy = static_cast<char*>(MemAlloc(name.size() + 1, 16, Label20, 0));
    std::memcpy(copy, name.data(), name.size());
    copy[name.size()] = '\0';
    int32_t index = ShaderKeywordLimit - 1;
    bool kept = false;
    bool full = false;
    {
        WriteSpinLockScope held(table->lock);
        // Another thread may have registered the name between the two locks, so search again. The
        // size before insertion is the next index: with 28 entries the new name gets 28.
        const auto found = table->names.find(name);
        if (found != table->names.end()) {
            index = found->second;
        } else if (table->names.size() < size_t(ShaderKeywordLimit)) {
            index = static_cast<int32_t>(table->names.size());
            table->names.emplace(std::string_view(copy, name.size()), index);
            kept = true;
        } else {
            full = true;  // other threads took the last places meanwhile
        }
    }
    if (!kept)
        MemFree(copy, Label20);
    if (full) {
        // The write lock is released by now, and ReportFull needs names held still.
        ReadSpinLockScope held(table->lock);
        ReportFull(name);
    }
    return index;
}

const char* ShaderNameTable::GetName(int32_t index)
{
    if (table == nullptr)
        return "";
    ReadSpinLockScope held(table->lock);
    // The map is sorted by text, so an index is found only by walking it.
    for (const auto& entry : table->names)
        if (entry.second == index)
            return entry.first.data();
    return "";
}
