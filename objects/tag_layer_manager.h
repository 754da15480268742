#pragma once
// TagLayerManager (persistent id 78, base GlobalManager, global manager slot 2): the names of
// the numbers every entity carries, its tag (16-bit) and its layer (0 to 31), and the ordered
// list of sorting layers that renderers, sprites and the user interface draw by.
//
// What it owns: three ordered maps (tag name -> index, index -> tag name, layer name ->
// layer), each a heap object under label 51 with its nodes under label 6; the 32 layer names;
// the sorting layers in draw order. Every name the manager creates is a LabelledString under
// label 66; map keys order as LabelledString::Less orders them.
//
// Numbers: the built-in tags are 0, 1, 2, 3, 5, 6 and 7 (0 is the tag of an untagged entity,
// 4 has no built-in tag); the project's tags come from the file and take 20000, 20001, ... in
// stored order. The built-in layers are 0, 1, 2, 4 and 5; 3, 6 and 7 are reserved and
// unnamed; 8 to 31 are the project's and come from the file. Sorting layers are identified by
// a unique 32-bit id; id 0 is the default sorting layer, which is always present, and the
// value of a sorting layer is its position minus the default layer's position.
//
// Life: made by its factory when the global managers file is read, read once, then only
// queried. Main thread only; no locks.
//
// Serialized form, class version 2 (TagLayerManager::Fields): the project's tags (an array of
// strings), the layer names by position (an array of strings, 32 when written) and the
// sorting layers (an array of {name, unique id}). The list runs over the stored form, which
// differs from the lookup state: every read starts from the defaults (BeforeRead), reads
// the three arrays into `stored` and then registers what it read (AfterFieldsRead: tags
// beyond the capacity and layers outside 8 to 31 are dropped, the default sorting layer is
// ensured); the write takes the stored form from the lookup state first (BeforeWrite: only
// the stored tags' indices travel, and on file data, flag bit 0, empty tag names are left
// out, so the tags read back are numbered from FirstStoredTag without gaps). Class version
// 1, read by name only, stored the project's layers as separate string fields
// (UpgradeByName). The reference remap visits nothing: the manager holds no references.
//
// Stored counts are checked against the bytes that remain before anything is allocated or
// registered; a count that cannot fit is reported (mode 1) and fails the read, and the
// manager keeps a valid state (the defaults plus what was read before).

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "core/containers/common_string_block.h"
#include "core/containers/core_string.h"
#include "core/containers/labelled_string.h"
#include "core/memory/stl_allocator.h"
#include "core/text/format_string.h"
#include "core/text/string_utilities.h"
#include "objects/manager_object.h"

// One sorting layer: a named draw-order group.
struct SortingLayerRecord {
    SortingLayerRecord(const LabelledString& name, uint32_t uniqueId, uint8_t flag)
        : name(name), uniqueId(uniqueId), flag(flag)
    {
    }

    LabelledString name;
    uint32_t uniqueId;  // 0: the default sorting layer
    uint8_t flag;       // 0 when the manager creates the entry; copied with it, not serialized
};

class TagLayerManager : public GlobalManager {
public:
    static constexpr int32_t PersistentId = 78;
    static constexpr int32_t GlobalManagerSlot = 2;

    static constexpr uint32_t LayerCount = 32;
    // Layers 0 to 7 are the engine's; a file names only 8 to 31.
    static constexpr uint32_t FirstProjectLayer = 8;
    // Stored tags take FirstStoredTag + their stored position. The writer keeps only indices
    // up to LastStoredTag, and an entity's tag is 16-bit, so reading registers at most
    // StoredTagCapacity of them.
    static constexpr int32_t FirstStoredTag = 20000;
    static constexpr int32_t LastStoredTag = 30000;
    static constexpr uint32_t StoredTagCapacity = LastStoredTag - FirstStoredTag + 1;

    // Labels: the map objects, their tree nodes, the names the manager creates. No label is
    // named for the sorting layer array; it shares the maps' label.
    static constexpr MemoryLabel MapLabel = LabelFileEntries;
    static constexpr MemoryLabel MapNodeLabel = LabelMessages;
    static constexpr MemoryLabel NameLabel = LabelString;

    struct BuiltInName {
        int32_t index;
        const char* text;
    };
    // In registration order (tag 7 before tag 6). Only their lengths in bytes are fixed: tags
    // 8, 7, 6, 10, 10, 14 and 6; layers 7, 13, 14, 5 and 2.
    static constexpr BuiltInName BuiltInTags[] = {
        {0, "Unmarked"}, {1, "Restart"},        {2, "Target"}, {3, "AuthorOnly"},
        {5, "ViewCamera"}, {7, "PlayController"}, {6, "Avatar"},
    };
    static constexpr BuiltInName BuiltInLayers[] = {
        {0, "General"}, {1, "TranslucentFX"}, {2, "NoRayCollision"}, {4, "Fluid"}, {5, "UI"},
    };
    static constexpr const char* DefaultSortingLayerName = "Base";
    // What SortingLayerNameFromId gives for an id no sorting layer has (15 characters).
    static constexpr const char* UnknownSortingLayerName = "<unknown layer>";

    // ---- Serialized form ------------------------------------------------------------------
    static constexpr int32_t ClassVersion = 2;
    static constexpr const char* TagsField = "tags";
    static constexpr const char* LayersField = "layers";
    static constexpr const char* SortingLayersField = "sortingLayers";
    static constexpr const char* SortingLayerRecordType = "SortingLayerRecord";
    static constexpr const char* SortingLayerNameField = "name";
    static constexpr const char* SortingLayerIdField = "uniqueId";
    // Class version 1 stored the project's layers as separate string fields named by this
    // pattern from the layer index (the engine's layers 0 to 7 are never read).
    static constexpr int32_t SeparateLayerFieldsVersion = 1;
    static constexpr const char* VersionOneLayerFieldPattern = "projectLayer%u";
    // How the reports name the stored arrays.
    static constexpr const char* StoredTagsWhat = "the stored tags";
    static constexpr const char* StoredLayersWhat = "the stored layers";
    static constexpr const char* StoredSortingLayersWhat = "the stored sorting layers";
    // Stored bytes of the smallest sorting layer (its name's count and its id).
    static constexpr uint32_t MinimumStoredSortingLayerSize = 8;
    // Writing-context flag bit 0 (the write produces file data): empty tag names are left out.
    static constexpr uint32_t TransferFlagFileData = 1u;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    // The manager of global manager slot 2, without a class check; null before it is loaded.
    static TagLayerManager* Get();

    // Construct: empty names, the three maps, then ResetToDefaults.
    TagLayerManager(MemoryLabel label, CreateMode mode);

    // ---- Lookups (unknown names and ids answer the neutral value, unreported) -------------
    // The tag's name, or the shared empty string.
    const LabelledString& TagToName(int32_t tagIndex) const;
    // The tag index of the name (null is the empty name), or -1.
    int32_t TagFromName(const char* name) const;
    // The layer's name; a layer of 32 or more is reported (mode 1) and answers the shared
    // empty string.
    const LabelledString& LayerToName(uint32_t layer) const;
    // The layer of the name, or -1. The empty name finds the first unnamed layer registered.
    int32_t LayerFromName(const char* name) const;

    uint32_t SortingLayerCount() const { return static_cast<uint32_t>(sortingLayers.size()); }
    // The id at a valid position (asserted, not range-tested: positions come from the code).
    uint32_t SortingLayerIdAt(uint32_t position) const;
    // Position minus the default layer's position; 0 for id 0 and for an unknown id.
    int32_t SortingLayerValueFromId(uint32_t uniqueId) const;
    // The same for the first layer of that name; 0 for the empty name and an unknown name.
    int32_t SortingLayerValueFromName(const char* name) const;
    // True for 0 and for every listed id.
    bool IsValidSortingLayerId(uint32_t uniqueId) const;
    // The default layer's name for 0, a copy of a listed layer's name (with that name's
    // label), else UnknownSortingLayerName.
    LabelledString SortingLayerNameFromId(uint32_t uniqueId) const;
    // The id of the first layer of that name; 0 for the empty name and an unknown name.
    uint32_t SortingLayerIdFromName(const char* name) const;
    int32_t GetDefaultSortingLayerIndex() const { return defaultSortingLayerIndex; }

    // ---- Registration (resetting and reading; the first registration wins) ---------------
    // A name already there (unless empty) and an index already named are logged (mode 4,
    // the manager as context) and keep what they had.
    void RegisterTag(int32_t tagIndex, const char* text, uint32_t length);
    // A name already there (unless empty) is logged; a layer already named keeps its name,
    // logged. A layer of 32 or more is reported (mode 1) and changes nothing.
    void RegisterLayer(uint32_t layer, const char* text, uint32_t length);

    // Empties the maps, the layer names and the sorting layers, adds the default sorting
    // layer and registers the built-in tags and layers.
    void ResetToDefaults();
    // Inserts the default sorting layer at the front when no entry has id 0.
    void EnsureDefaultSortingLayer();

    void Reset() override { ResetToDefaults(); }
    // Leaves every global manager slot that holds the manager.
    void WillDestroy() override;

    // ---- Stored fields ----------------------------------------------------------------------
    // One stored sorting layer.
    struct StoredSortingLayer {
        static constexpr const char* TypeName = SortingLayerRecordType;
        static constexpr uint32_t MinimumStreamSize = MinimumStoredSortingLayerSize;

        CoreString name;
        uint32_t uniqueId = 0;

        template <class Visitor>
        void Fields(Visitor& visitor)
        {
            visitor.String(SortingLayerNameField, name);
            visitor.UInt32(SortingLayerIdField, uniqueId);
            visitor.Align();
        }
    };
    // The stored form: filled by a read's fields or a write's BeforeWrite, emptied when a
    // read has registered it; a write leaves it until the next read or reset.
    struct StoredNames {
        CoreStringVector tags;
        CoreStringVector layers;
        std::vector<StoredSortingLayer, StlAllocator<StoredSortingLayer, MapLabel>> sortingLayers;
        // Read by name from class version 1: {layer, name} of each separate field found.
        std::vector<std::pair<uint32_t, CoreString>, StlAllocator<std::pair<uint32_t, CoreString>, MapLabel>>
            separateLayers;
    };

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        visitor.StringSequence(TagsField, stored.tags, StoredTagsWhat);
        if (!visitor.StoredVersionEquals(SeparateLayerFieldsVersion))
            visitor.StringSequence(LayersField, stored.layers, StoredLayersWhat);
        visitor.Sequence(SortingLayersField, stored.sortingLayers, 0, StoredSortingLayersWhat);
    }
    // Only a separate layer field that is there registers its layer; an absent one leaves it
    // unnamed.
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (!visitor.StoredVersionEquals(SeparateLayerFieldsVersion))
            return;
        for (uint32_t layer = FirstProjectLayer; layer < LayerCount; ++layer) {
            char fieldName[32];
            FormatToBuffer(fieldName, sizeof(fieldName), VersionOneLayerFieldPattern, layer);
            CoreString text;
            if (visitor.String(fieldName, text))
                stored.separateLayers.emplace_back(layer, std::move(text));
        }
    }
    void BeforeRead() { ResetToDefaults(); }
    void AfterFieldsRead();
    template <class Query>
    void BeforeWrite(Query& visitor)
    {
        StoreNames(visitor.HasOption(TransferFlagFileData));
    }

protected:
    ~TagLayerManager() override;

private:
    template <class Key, class Value>
    using OrderedMap =
        std::map<Key, Value, std::less<Key>, StlAllocator<std::pair<const Key, Value>, MapNodeLabel>>;
    using TagIdsByName = OrderedMap<LabelledString, int32_t>;
    using TagNamesById = OrderedMap<int32_t, LabelledString>;
    using LayerIdsByName = OrderedMap<LabelledString, int32_t>;
    using SortingLayerList = std::vector<SortingLayerRecord, StlAllocator<SortingLayerRecord, MapLabel>>;

    // Position of the first listed layer with the id or name, or -1.
    int32_t FindSortingLayer(uint32_t uniqueId) const;
    int32_t FindSortingLayer(const char* name) const;

    // The i-th stored tag / layer name as reading registers it (tags beyond the capacity and
    // layers outside 8 to 31 are dropped); the one report of the dropped tags.
    void RegisterStoredTag(uint32_t position, const CoreString& text);
    void RegisterStoredLayer(uint32_t position, const CoreString& text);
    void ReportTagsBeyondCapacity(uint64_t storedCount);
    // The last step of every read: the default sorting layer and its index.
    void FinishReading();
    // The stored form of the lookup state, as a write takes it; dropEmptyTags on file data.
    void StoreNames(bool dropEmptyTags);

    TagIdsByName* tagIdsByName;
    TagNamesById* tagNamesById;
    LayerIdsByName* layerIdsByName;
    std::array<LabelledString, LayerCount> layerNames;
    SortingLayerList sortingLayers;
    int32_t defaultSortingLayerIndex = 0;
    StoredNames stored;
};
