/*
 * Answers scene and type-hash lookups on the build record and judges its stored version. OnLoaded
 * derives one data name per scene path, so an index from FindSceneIndex also serves
 * GetSceneDataName. Both hash lookups share one binary search, which needs sorted pairs; a read of
 * the stored fields therefore ends with SortClassHashes, and with CheckVersion, which sets the
 * refused mark.
 */
#include "objects/build_configuration.h"

#include <algorithm>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "core/text/path_utilities.h"
#include "core/text/version_number.h"
#include "objects/global_manager_table.h"
#include "objects/native_class_registration.h"

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && StringCompareNoCaseN(a.data(), b.data(), a.size()) == 0;
}

// Finds the first entry not below the key, then tests the reverse order to tell a match from the
// next larger key. Null when absent; among equal keys the first entry wins.
template <class Map, class Key>
const typename Map::Entry* FindPair(const Map& map, const Key& key)
{
    const auto& entries = map.Entries();
    const auto found = std::lower_bound(entries.begin(), entries.end(), key,
                                        [](const auto& entry, const Key& wanted) { return entry.first < wanted; });
    return found != entries.end() && !(key < found->first) ? &*found : nullptr;
}

}  // namespace

// ---- Class registration -------------------------------------------------------------------

void BuildConfiguration::RegisterClass()
{
    RegisterNativeClass<BuildConfiguration, GlobalManager>("BuildConfiguration");
}

// Starting at 5.6.0, above the 5.0.0 minimum, lets a by-name read without a version field pass
// CheckVersion.
BuildConfiguration::BuildConfiguration(MemoryLabel label, CreateMode mode)
    : GlobalManager(label, mode), versionText(InitialVersionText)
{
}

BuildConfiguration* BuildConfiguration::Get()
{
    return static_cast<BuildConfiguration*>(GetGlobalManager(Slot));
}

void BuildConfiguration::WillDestroy()
{
    // The slot would otherwise keep a pointer to freed storage.
    GlobalManagerTable::RemoveManager(this);
}

void BuildConfiguration::OnLoaded(LoadMode mode)
{
    GlobalManager::OnLoaded(mode);
    // Sized and numbered by scene index: three scene paths give level0, level1 and level2.
    sceneDataNames.resize(scenePaths.size());
    for (size_t index = 0; index < sceneDataNames.size(); ++index)
        sceneDataNames[index] = FormatString(SceneDataNameFormat, static_cast<int>(index)).c_str();
}

// ---- Scene lookups ----------------------------------------------------------------------------

bool PathStartsWithDirectoryNoCase(std::string_view path, std::string_view prefix)
{
    if (prefix.size() > path.size() || StringCompareNoCaseN(path.data(), prefix.data(), prefix.size()) != 0)
        return false;
    // The size test above keeps the index in range. With prefix "Assets", "Assets/A" passes and
    // "AssetsOld/A" does not.
    return path.size() == prefix.size() || prefix.empty() || path[prefix.size()] == '/' || prefix.back() == '/';
}

int32_t BuildConfiguration::FindSceneIndex(std::string_view name) const
{
    const int32_t count = static_cast<int32_t>(scenePaths.size());
    // A slash marks a path. Whole paths are tried over the full list first, so an exact path beats
    // a shortened one earlier in the list.
    if (name.find('/') != std::string_view::npos) {
        for (int32_t index = 0; index < count; ++index)
            if (EqualsNoCase(scenePaths[index], name))
                return index;
        for (int32_t index = 0; index < count; ++index) {
            const CoreString& path = scenePaths[index];
            CoreString trimmed = PathDeleteExtension(path);
            // Only the leading Assets directory is dropped: "Assets/Levels/Intro.scene" answers to
            // "Levels/Intro", while a path outside it keeps its first directory.
            if (PathStartsWithDirectoryNoCase(path, ScenePathPrefix))
                trimmed = PathAfterFirstSeparator(trimmed);
            if (EqualsNoCase(trimmed, name))
                return index;
        }
        return -1;
    }
    // A bare name is compared with file names alone, so of two scenes called Intro in different
    // directories the lower index is returned.
    for (int32_t index = 0; index < count; ++index)
        if (EqualsNoCase(PathDeleteExtension(PathGetFileName(scenePaths[index])), name))
            return index;
    return -1;
}

CoreString BuildConfiguration::GetSceneDataName(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= sceneDataNames.size())
        return CoreString();
    return sceneDataNames[static_cast<size_t>(index)];
}

CoreString BuildConfiguration::MakeScenePath(std::string_view name)
{
    CoreString path(name);
    // Each end is added only when absent, so "Levels/Intro" becomes "Assets/Levels/Intro.scene"
    // and a full path comes back unchanged.
    if (!PathStartsWithDirectoryNoCase(path, ScenePathPrefix))
        path.insert(0, ScenePathPrefix);
    const std::string_view suffix(ScenePathSuffix);
    if (!StringEndsWithNoCase(path.c_str(), path.size(), suffix.data(), suffix.size()))
        path.append(suffix);
    return path;
}

// ---- Type hashes ------------------------------------------------------------------------------

Hash128 BuildConfiguration::FindClassHash(const TypeRecord* type) const
{
    const ClassHashes::Entry* pair = FindPair(classHashes, type);
    return pair != nullptr ? pair->second : Hash128{};
}

Hash128 BuildConfiguration::FindScriptHash(const Hash128& key) const
{
    // Binary search over the stored order: stored data keeps the keys ascending.
    const ScriptHashes::Entry* pair = FindPair(scriptHashes, key);
    return pair != nullptr ? pair->second : Hash128{};
}

void BuildConfiguration::SortClassHashes()
{
    auto& entries = classHashes.Entries();
    // Keys are record addresses, which stored data cannot order in advance. std::less orders
    // unrelated pointers reliably, and the hash settles the order of equal keys.
    std::sort(entries.begin(), entries.end(), [](const ClassHashes::Entry& left, const ClassHashes::Entry& right) {
        if (left.first != right.first)
            return std::less<const TypeRecord*>()(left.first, right.first);
        return left.second < right.second;
    });
}

void BuildConfiguration::CheckVersion()
{
    const VersionNumber stored = VersionNumber::Parse(versionText.c_str());
    const VersionNumber minimum = VersionNumber::Parse(MinimumVersionText);
    // A version equal to the minimum is accepted. The mark is assigned on every check, so a later
    // read with a newer text clears it.
    refused = VersionNumber::Less(stored, minimum);
    if (refused)
        ReportAt(FormatString("The content was built with version %s, older than the oldest supported version %s",
                              versionText.c_str(), MinimumVersionText)
                     .c_str(),
                 ReportMode::Error);
}
