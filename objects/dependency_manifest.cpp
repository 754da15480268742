/*
 * Answers name-based queries over two maps keyed by entry index, one for names and one for hashes
 * and dependencies. A query turns the name into an index with a linear scan, follows indices by
 * binary search, and turns the results back into names that are sorted last. The binary search
 * relies on both maps being in index order, so SortAfterRead has to run after a read and before
 * the first query.
 */
#include "objects/dependency_manifest.h"

#include <algorithm>
#include <set>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "core/text/string_utilities.h"
#include "objects/native_class_registration.h"

namespace {

void SortNames(DependencyManifest::NameList& out)
{
    // Byte-wise: unsigned bytes, a common prefix puts the shorter first.
    std::sort(out.begin(), out.end());
}

// Needs entries sorted by index. With indices 2, 5, 5, 9, asking for 5 gives the first 5, while
// asking for 6 lands on 9, fails the equality test and gives null.
template <class Map>
const typename Map::Entry* FindEntry(const Map& map, int32_t index)
{
    const auto& entries = map.Entries();
    const auto found = std::lower_bound(entries.begin(), entries.end(), index,
                                        [](const auto& entry, int32_t wanted) { return entry.first < wanted; });
    return found != entries.end() && found->first == index ? &*found : nullptr;
}

template <class Map>
void StableSortByIndex(Map& map)
{
    std::stable_sort(map.Entries().begin(), map.Entries().end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
}

}  // namespace

// ---- Class registration -------------------------------------------------------------------

void DependencyManifest::RegisterClass()
{
    RegisterNativeClass<DependencyManifest, NamedObject>("DependencyManifest");
}

DependencyManifest::DependencyManifest(MemoryLabel label, CreateMode mode) : NamedObject(label, mode)
{
    NativeObject::SetHandlingFlags(InitialHandlingFlags);
}

// ---- Lookups ----------------------------------------------------------------------------------

const char* DependencyManifest::NameOf(int32_t index) const
{
    const EntryNames::Entry* entry = FindEntry(entryNames, index);
    return entry != nullptr ? entry->second.Data() : "";
}

const DependencyManifest::EntryInfo* DependencyManifest::InfoOf(int32_t index) const
{
    const EntryInfos::Entry* entry = FindEntry(entryInfo, index);
    return entry != nullptr ? &entry->second : nullptr;
}

int32_t DependencyManifest::FindIndex(const char* name) const
{
    // A null name is searched as the empty one. "Art\Wood" becomes "art/wood"; the stored names
    // are not folded, so one holding capitals or backslashes is not matched. If two entries share
    // a name, the lower index wins.
    CoreString wanted = StringToLowerAscii(name != nullptr ? name : "");
    std::replace(wanted.begin(), wanted.end(), '\\', '/');
    for (const EntryNames::Entry& entry : entryNames.Entries())
        if (wanted == entry.second.Data())
            return entry.first;
    return -1;
}

// ---- Queries ----------------------------------------------------------------------------------

Hash128 DependencyManifest::GetHash(const char* name) const
{
    const int32_t index = FindIndex(name);
    if (index == -1) {
        ReportAt(FormatString("The dependency manifest has no entry named \"%s\"", name != nullptr ? name : "")
                     .c_str(),
                 ReportMode::Warning, GetInstanceId());
        return Hash128{};
    }
    const EntryInfo* info = InfoOf(index);
    // A named entry without info gives the zero hash with no warning, unlike an unknown name.
    return info != nullptr ? info->hash : Hash128{};
}

void DependencyManifest::GetDirectDependencies(const char* name, NameList& out) const
{
    // Emptied before name is read, so name must not point into a string of out.
    out.clear();
    const int32_t index = FindIndex(name);
    if (index == -1)
        return;
    // Dependencies are copied as listed: repeats and a self-reference stay, which
    // GetAllDependencies would drop.
    if (const EntryInfo* info = InfoOf(index))
        for (const int32_t dependency : info->dependencies)
            out.emplace_back(NameOf(dependency));
    SortNames(out);
}

void DependencyManifest::GetAllDependencies(const char* name, NameList& out) const
{
    out.clear();
    const int32_t index = FindIndex(name);
    if (index == -1)
        return;
    // Every index enters the set once and is visited once, so cycles end.
    std::set<int32_t, std::less<int32_t>, StlAllocator<int32_t, LabelNewDelete>> reached;
    IndexList pending{index};
    while (!pending.empty()) {
        const int32_t visiting = pending.back();
        pending.pop_back();
        const EntryInfo* info = InfoOf(visiting);
        if (info == nullptr)
            continue;
        // Only an index new to the set is queued. With 1 -> 2 and 2 -> 1, 3, the walk reaches 2,
        // then 1 and 3; the second visit to 1 adds nothing and the walk ends.
        for (const int32_t dependency : info->dependencies)
            if (reached.insert(dependency).second)
                pending.push_back(dependency);
    }
    // A cycle can bring the starting entry into the set, and it must not count as its own
    // dependency.
    reached.erase(index);
    out.reserve(reached.size());
    for (const int32_t reachedIndex : reached)
        out.emplace_back(NameOf(reachedIndex));
    SortNames(out);
}

void DependencyManifest::GetAllNames(NameList& out) const
{
    out.clear();
    out.reserve(entryNames.Size());
    for (const EntryNames::Entry& entry : entryNames.Entries())
        out.emplace_back(entry.second.Data());
    SortNames(out);
}

void DependencyManifest::GetMarkedNames(NameList& out) const
{
    out.clear();
    out.reserve(markedEntries.size());
    // A marked index without a name adds an empty string, which sorts to the front; repeated marks
    // are kept.
    for (const int32_t index : markedEntries)
        out.emplace_back(NameOf(index));
    SortNames(out);
}

// ---- Adding -------------------------------------------------------------------------------------

DependencyManifest::EntryInfo& DependencyManifest::GetOrAddInfo(int32_t index)
{
    if (EntryInfo* found = entryInfo.Find(index))
        return *found;
    return entryInfo.Insert(index, EntryInfo{}).second;
}

const char* DependencyManifest::GetOrAddName(int32_t index)
{
    if (InternedString* found = entryNames.Find(index))
        return found->Data();
    return entryNames.Insert(index, InternedString()).second.Data();
}

void DependencyManifest::SortAfterRead()
{
    // Stability decides which duplicate wins: FindEntry takes the first of equal indices, hence
    // the one stored first. The marked list needs no sorting, as it is only walked through.
    StableSortByIndex(entryNames);
    StableSortByIndex(entryInfo);
}
