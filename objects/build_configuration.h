#pragma once
// BuildConfiguration (persistent id 141, base GlobalManager): the record in global manager
// slot 10 that describes the content that was built: its scene paths, the native plugins to
// load at start-up, the VR device names, fourteen one-byte flags, two texts (a version text
// that must not be older than MinimumVersionText, and a second one), the type hashes per
// native class and per script type, and the graphics APIs to try. Only its transfer routines
// write it; everything else reads it on the main thread.
//
// Serialized order (field tree version 2), listed once in BuildConfiguration::Fields:
//   scenePaths, pluginNames, vrDeviceNames   u32 count, each string as a u32 byte count and
//                                           its bytes, aligned to 4
//   14 flags                                one byte each, in SerializedFlagOrder; align 4
//   versionText, secondaryText              strings, each aligned
//   classHashes                             u32 count, per pair the i32 class id (-1: no type
//                                           record) and the 16 hash bytes
//   scriptHashes                            u32 count, per pair 16 key and 16 value bytes
//   graphicsApis                            u32 count and the i32 values
// Data of the other byte order swaps every count, length, class id and API value; hash bytes
// and text bytes travel unchanged. Every count is checked against the bytes that remain
// before anything is resized. By name, a missing field keeps its member, and the texts are
// read character by character. Every read ends by sorting the class hashes and checking the
// version text (AfterFieldsRead); trees of version 1 predate flag1 as stored data, which
// reads as on for them.
//
// A version text older than the minimum is reported (mode 1) and marks the record refused;
// the start-up load of the core managers then fails naming the version. (The record does not
// end the process from inside a transfer routine.)
//
// The record registers no callback of its own: the runtime registers one listener per
// process that reads slot 10 when start-up phase 1 ends, so a second record cannot load the
// plugins twice.

#include <cstdint>
#include <string_view>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/containers/sorted_map.h"
#include "core/hash/hash128.h"
#include "core/text/string_utilities.h"
#include "core/transfer/field_list.h"
#include "objects/manager_object.h"

class BuildConfiguration : public GlobalManager {
public:
    static constexpr int32_t PersistentId = 141;
    static constexpr int32_t Slot = 10;
    static constexpr int32_t ClassVersion = 2;
    static constexpr const char* InitialVersionText = "5.6.0";
    static constexpr const char* MinimumVersionText = "5.0.0";
    // One directory name and '/': MakeScenePath puts it in front without a separator.
    static constexpr const char* ScenePathPrefix = "Assets/";
    static constexpr const char* ScenePathSuffix = ".scene";
    static constexpr const char* SceneDataNameFormat = "level%d";

    static constexpr const char* ScenePathsField = "scenePaths";
    static constexpr const char* PluginNamesField = "pluginNames";
    static constexpr const char* VrDeviceNamesField = "vrDeviceNames";
    static constexpr const char* VersionTextField = "versionText";
    static constexpr const char* SecondaryTextField = "secondaryText";
    static constexpr const char* ClassHashesField = "classHashes";
    static constexpr const char* ScriptHashesField = "scriptHashes";
    static constexpr const char* GraphicsApisField = "graphicsApis";
    static constexpr const char* StringArrayWhat = "a string array";
    // Trees of this version predate flag1 as stored data: by name it reads as on.
    static constexpr int32_t FlagOneForcedVersion = 1;
    static constexpr const char* FlagFields[14] = {"flag1", "flag2",  "flag3",  "flag4",  "flag5",  "flag6",  "flag7",
                                                   "flag8", "flag9", "flag10", "flag11", "flag12", "flag13", "flag14"};
    // The flags' numbers (1 to 14) in their serialized order.
    static constexpr int32_t SerializedFlagOrder[14] = {1, 4, 5, 6, 7, 8, 9, 10, 11, 2, 3, 12, 13, 14};

    using ClassHashes = SortedMap<const TypeRecord*, Hash128>;
    using ScriptHashes = SortedMap<Hash128, Hash128>;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    BuildConfiguration(MemoryLabel label, CreateMode mode);

    // The record in slot 10, or null before it is loaded.
    static BuildConfiguration* Get();

    // The scene index of a path or a name, or -1.
    int32_t FindSceneIndex(std::string_view name) const;
    // sceneDataNames[index]; empty for a negative index or one not below the count.
    CoreString GetSceneDataName(int32_t index) const;
    // The full scene path of a short name; independent of any record.
    static CoreString MakeScenePath(std::string_view name);

    // The stored hashes; the zero hash for a missing key.
    Hash128 FindClassHash(const TypeRecord* type) const;
    Hash128 FindScriptHash(const Hash128& key) const;

    // Flag n (1 to 14).
    uint8_t& Flag(int32_t number) { return flags[number - 1]; }
    uint8_t Flag(int32_t number) const { return flags[number - 1]; }

    // True after a read whose versionText is older than MinimumVersionText.
    bool IsRefused() const { return refused; }

    void OnLoaded(LoadMode mode) override;
    // Leaves every global manager slot that holds the record.
    void WillDestroy() override;

    CoreStringVector scenePaths;
    CoreStringVector sceneDataNames;
    CoreStringVector pluginNames;
    CoreStringVector vrDeviceNames;
    ClassHashes classHashes;
    ScriptHashes scriptHashes;
    // flag1 .. flag14 in declaration order.
    uint8_t flags[14] = {1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0};
    CoreString secondaryText;
    CoreString versionText;
    DynamicArray<int32_t> graphicsApis{Label68};
    // Run-time switches the shadow code reads, not stored: directional shadows gathered into a
    // screen-space mask, that mask filtered (soft), shadow maps drawn by parallel render jobs, and
    // shadows of the lights that are not directional.
    uint8_t screenSpaceShadows = 1;
    uint8_t screenSpaceShadowFiltering = 1;
    uint8_t threadedShadowRendering = 1;
    uint8_t localLightShadows = 1;

    // ---- Stored fields ----------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor);
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (visitor.StoredVersionEquals(FlagOneForcedVersion))
            Flag(1) = 1;
    }
    void AfterFieldsRead()
    {
        SortClassHashes();
        CheckVersion();
    }

    // Sorts the pairs by record address, then by hash, as lookups need.
    void SortClassHashes();
    // Compares versionText with the minimum: reports and marks the record refused when older.
    void CheckVersion();

private:
    bool refused = false;
};

// True when path begins with prefix ignoring ASCII case and the prefix ends there at a
// directory boundary (equal lengths, empty prefix, '/' next in path, or prefix ending in '/').
bool PathStartsWithDirectoryNoCase(std::string_view path, std::string_view prefix);

template <class Visitor>
void BuildConfiguration::Fields(Visitor& visitor)
{
    visitor.Version(ClassVersion);
    visitor.StringArray(ScenePathsField, scenePaths, StringArrayWhat);
    visitor.StringArray(PluginNamesField, pluginNames, StringArrayWhat);
    visitor.StringArray(VrDeviceNamesField, vrDeviceNames, StringArrayWhat);
    for (const int32_t number : SerializedFlagOrder)
        visitor.Bool(FlagFields[number - 1], Flag(number));
    visitor.Align();
    visitor.String(VersionTextField, versionText, 0, FieldList::StringByName::ByCharacter);
    visitor.String(SecondaryTextField, secondaryText, 0, FieldList::StringByName::ByCharacter);
    visitor.Map(ClassHashesField, classHashes, FieldList::PairForm<ClassReferenceValue, Hash128Value>{});
    visitor.Map(ScriptHashesField, scriptHashes, FieldList::PairForm<Hash128Value, Hash128Value>{});
    visitor.Int32Array(GraphicsApisField, graphicsApis);
}
