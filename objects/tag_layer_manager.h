#pragma once
// TagLayerManager (persistent id 78, base GlobalManager, global manager slot 2): the names of
// the numbers every entity carries, its tag (16-bit) and its layer (0 to 31), and the ordered
// list of sorting layers that renderers, sprites and the user interface draw by.
//
// What it owns: three ordered maps (tag name -> index, index -> tag name, layer name ->
// layer), each a heap object under Label51 with its nodes under Label6; the 32 layer names;
// the sorting layers in draw order (their array under Label51 too). Every name the manager
// creates is a LabelledString under Label66; map keys order as LabelledString::Less orders
// them.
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
// Serialized form, class version 2: the project's tags (an array of strings), the 32 layer
// names (an array of strings) and the sorting layers (an array of {name, unique id}). The
// transfer routines below are templates over the transfer context, as NamedObject's are;
// the contexts' entry points instantiate them. What each context must offer, beyond the
// members core/containers/value_transfers.h lists for it:
//
// Stream read, native and byte-swapped
//   Read32 / ReadSwapped32 (uint32_t&), BytesRemaining (), FailRead (), Label ()
//   TransferString (TempString&)          a u32 byte count and the bytes
//   TransferStringSwapped (TempString&)   the same with the count swapped
//   Align ()                              to the next multiple of 4 of the stream
// Stream write
//   Write32 (uint32_t), TransferString (const CoreString&), Align ()
//   Flags () -> uint32_t                  the run's transfer flags (bit 0: file data)
// Read by name
//   FindField, EndField, BeginArray, EndArray, ReadU32, BytesRemaining, FailRead
//   TransferStringField (TempString&, name)  finds, reads or skips one string field; an
//                                            absent one leaves the text unchanged
//   VersionEquals (int32_t) -> bool       the open node's stored version equals the value
// Field-tree builder
//   BeginField, SetByteSize, EndField, BeginArray, EndFieldVariableSize
//   TransferStringField (CoreString&, name, metaFlags)  a string node, aligned after it
//   SetVersion (int32_t)                  the open node's version
//   Align ()
// The reference-remap context visits nothing: the manager holds no object references.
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
#include "core/containers/value_transfers.h"
#include "core/memory/stl_allocator.h"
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
    static constexpr const char* VersionOneLayerFieldPattern = "projectLayer%u";
    // Stored bytes of the smallest string (its count) and sorting layer (count and id).
    static constexpr uint32_t MinimumStoredStringSize = 4;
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

    // ---- Transfer routines --------------------------------------------------------------
    template <class Reader>
    void TransferFieldsRead(Reader& reader)
    {
        ReadFromStream<false>(reader);
    }
    template <class Reader>
    void TransferFieldsReadSwapped(Reader& reader)
    {
        ReadFromStream<true>(reader);
    }
    template <class Writer>
    void TransferFieldsWrite(Writer& writer);
    template <class ByName>
    void TransferFieldsByName(ByName& context);
    template <class Builder>
    void TransferFieldsFieldTree(Builder& builder);

protected:
    ~TagLayerManager() override;

private:
    template <class Key, class Value>
    using OrderedMap =
        std::map<Key, Value, std::less<Key>, StlAllocator<std::pair<const Key, Value>, Label6>>;
    using TagIdsByName = OrderedMap<LabelledString, int32_t>;
    using TagNamesById = OrderedMap<int32_t, LabelledString>;
    using LayerIdsByName = OrderedMap<LabelledString, int32_t>;
    using SortingLayerList = std::vector<SortingLayerRecord, StlAllocator<SortingLayerRecord, Label51>>;

    // Position of the first listed layer with the id or name, or -1.
    int32_t FindSortingLayer(uint32_t uniqueId) const;
    int32_t FindSortingLayer(const char* name) const;

    // The i-th stored tag / layer name as reading registers it (tags beyond the capacity and
    // layers outside 8 to 31 are dropped); the one report of the dropped tags.
    void RegisterStoredTag(uint32_t position, const TempString& text);
    void RegisterStoredLayer(uint32_t position, const TempString& text);
    void ReportTagsBeyondCapacity(uint64_t storedCount);
    // The last step of every read: the default sorting layer and its index.
    void FinishReading();

    template <bool Swapped, class Reader>
    void ReadFromStream(Reader& reader);
    template <bool Swapped, class Reader>
    static uint32_t ReadWord(Reader& reader);
    template <bool Swapped, class Reader>
    static void ReadText(Reader& reader, TempString& text);
    template <class Writer>
    static void WriteText(Writer& writer, const LabelledString& text);
    // Opens a stored string array by name and hands its first readLimit elements to visit
    // (position, text); answers the stored count through storedCount (0 when absent). False
    // when the count cannot fit (reported, read failed).
    template <class ByName, class Visit>
    static bool ReadStringArrayByName(ByName& context, const char* fieldName, uint32_t readLimit,
                                      uint64_t& storedCount, Visit visit);
    template <class ByName>
    bool ReadSortingLayersByName(ByName& context);
    template <class Builder>
    static void StringArrayFieldTree(Builder& builder, const char* fieldName, const void* address);

    TagIdsByName* tagIdsByName;
    TagNamesById* tagNamesById;
    LayerIdsByName* layerIdsByName;
    std::array<LabelledString, LayerCount> layerNames;
    SortingLayerList sortingLayers;
    int32_t defaultSortingLayerIndex = 0;
};

// ---- Stream read ----------------------------------------------------------------------------

template <bool Swapped, class Reader>
uint32_t TagLayerManager::ReadWord(Reader& reader)
{
    uint32_t word = 0;
    if constexpr (Swapped)
        reader.ReadSwapped32(word);
    else
        reader.Read32(word);
    return word;
}

template <bool Swapped, class Reader>
void TagLayerManager::ReadText(Reader& reader, TempString& text)
{
    if constexpr (Swapped)
        reader.TransferStringSwapped(text);
    else
        reader.TransferString(text);
    reader.Align();
}

template <bool Swapped, class Reader>
void TagLayerManager::ReadFromStream(Reader& reader)
{
    using ValueTransferDetail::StoredSignedCountFits;
    ResetToDefaults();
    TempString text;

    // Every stored tag is read to keep the stream in step; only the first ones register.
    const uint32_t tagCount = ReadWord<Swapped>(reader);
    if (!StoredSignedCountFits(reader, tagCount, MinimumStoredStringSize, "the stored tags")) {
        FinishReading();
        return;
    }
    for (uint32_t position = 0; position < tagCount; ++position) {
        ReadText<Swapped>(reader, text);
        RegisterStoredTag(position, text);
    }
    ReportTagsBeyondCapacity(tagCount);

    const uint32_t layerCount = ReadWord<Swapped>(reader);
    if (!StoredSignedCountFits(reader, layerCount, MinimumStoredStringSize, "the stored layers")) {
        FinishReading();
        return;
    }
    for (uint32_t position = 0; position < layerCount; ++position) {
        ReadText<Swapped>(reader, text);
        RegisterStoredLayer(position, text);
    }

    const uint32_t sortingLayerCount = ReadWord<Swapped>(reader);
    if (!StoredSignedCountFits(reader, sortingLayerCount, MinimumStoredSortingLayerSize, "the stored sorting layers")) {
        FinishReading();
        return;
    }
    SortingLayerList layers;
    layers.reserve(sortingLayerCount);
    LabelledString name(Label66);
    for (uint32_t position = 0; position < sortingLayerCount; ++position) {
        ReadText<Swapped>(reader, text);
        const uint32_t uniqueId = ReadWord<Swapped>(reader);
        reader.Align();
        name.Assign(text.data(), static_cast<uint32_t>(text.size()));
        layers.emplace_back(name, uniqueId, uint8_t{0});
    }
    sortingLayers = std::move(layers);
    FinishReading();
}

// ---- Stream write ---------------------------------------------------------------------------

template <class Writer>
void TagLayerManager::WriteText(Writer& writer, const LabelledString& text)
{
    CoreString stored(text.Data(), text.Length());
    writer.TransferString(stored);
    writer.Align();
}

template <class Writer>
void TagLayerManager::TransferFieldsWrite(Writer& writer)
{
    // Only the stored tags' indices travel; on file data empty names are left out, so the
    // tags read back are numbered from FirstStoredTag without gaps.
    const bool dropEmpty = (writer.Flags() & TransferFlagFileData) != 0;
    const auto first = tagNamesById->lower_bound(FirstStoredTag);
    const auto end = tagNamesById->upper_bound(LastStoredTag);
    uint32_t tagCount = 0;
    for (auto entry = first; entry != end; ++entry)
        tagCount += !dropEmpty || entry->second.Length() != 0 ? 1 : 0;
    writer.Write32(tagCount);
    for (auto entry = first; entry != end; ++entry) {
        if (!dropEmpty || entry->second.Length() != 0)
            WriteText(writer, entry->second);
    }

    writer.Write32(LayerCount);
    for (const LabelledString& name : layerNames)
        WriteText(writer, name);

    writer.Write32(static_cast<uint32_t>(sortingLayers.size()));
    for (const SortingLayerRecord& layer : sortingLayers) {
        WriteText(writer, layer.name);
        writer.Write32(layer.uniqueId);
        writer.Align();
    }
}

// ---- Read by name -----------------------------------------------------------------------------

template <class ByName, class Visit>
bool TagLayerManager::ReadStringArrayByName(ByName& context, const char* fieldName, uint32_t readLimit,
                                            uint64_t& storedCount, Visit visit)
{
    storedCount = 0;
    typename ByName::ConversionFunction conversion = nullptr;
    const int32_t found = context.FindField(fieldName, TransferName::SequenceType, &conversion, false);
    if (found == 0)
        return true;  // absent: the defaults stay
    bool fits = true;
    int32_t count = 0;
    // Stored with another type: no conversion makes strings of it; the defaults stay.
    if (found > 0 && context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, count)) {
        fits = ValueTransferDetail::StoredSignedCountFits(context, count, MinimumStoredStringSize, fieldName);
        if (fits) {
            storedCount = static_cast<uint32_t>(count);
            const uint32_t readCount = storedCount < readLimit ? static_cast<uint32_t>(storedCount) : readLimit;
            TempString text;
            for (uint32_t position = 0; position < readCount; ++position) {
                text.clear();
                context.TransferStringField(text, TransferName::ElementField);
                visit(position, text);
            }
        }
        context.EndArray();
    }
    context.EndField();
    return fits;
}

template <class ByName>
bool TagLayerManager::ReadSortingLayersByName(ByName& context)
{
    typename ByName::ConversionFunction conversion = nullptr;
    const int32_t found = context.FindField(SortingLayersField, TransferName::SequenceType, &conversion, false);
    if (found == 0)
        return true;
    bool fits = true;
    int32_t count = 0;
    if (found > 0 && context.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, count)) {
        fits = ValueTransferDetail::StoredSignedCountFits(context, count, MinimumStoredSortingLayerSize,
                                                            SortingLayersField);
        if (fits) {
            SortingLayerList layers;
            layers.reserve(static_cast<uint32_t>(count));
            TempString text;
            LabelledString name(Label66);
            for (int32_t position = 0; position < count; ++position) {
                // An element or member the stored tree lacks reads as the empty name / id 0.
                text.clear();
                uint32_t uniqueId = 0;
                if (context.FindField(TransferName::ElementField, SortingLayerRecordType, nullptr, true) != 0) {
                    context.TransferStringField(text, SortingLayerNameField);
                    typename ByName::ConversionFunction idConversion = nullptr;
                    const int32_t idFound =
                        context.FindField(SortingLayerIdField, CommonString::UInt32, &idConversion, false);
                    if (idFound > 0)
                        context.ReadU32(uniqueId);
                    else if (idFound < 0 && idConversion != nullptr)
                        idConversion(&uniqueId, context);
                    if (idFound != 0)
                        context.EndField();
                    context.EndField();
                }
                name.Assign(text.data(), static_cast<uint32_t>(text.size()));
                layers.emplace_back(name, uniqueId, uint8_t{0});
            }
            sortingLayers = std::move(layers);
        }
        context.EndArray();
    }
    context.EndField();
    return fits;
}

template <class ByName>
void TagLayerManager::TransferFieldsByName(ByName& context)
{
    ResetToDefaults();
    // The root node's stored version: 1 kept the project's layers as separate fields.
    const bool layersAsFields = context.VersionEquals(1);

    uint64_t storedTags = 0;
    bool fits = ReadStringArrayByName(context, TagsField, StoredTagCapacity, storedTags,
                                      [this](uint32_t position, const TempString& text) {
                                          RegisterStoredTag(position, text);
                                      });
    ReportTagsBeyondCapacity(storedTags);

    if (fits && layersAsFields) {
        TempString text;
        for (uint32_t layer = FirstProjectLayer; layer < LayerCount; ++layer) {
            char fieldName[32];
            FormatToBuffer(fieldName, sizeof(fieldName), VersionOneLayerFieldPattern, layer);
            // Only a field that is there registers its layer; an absent one leaves it unnamed.
            if (context.FindField(fieldName, CommonString::String, nullptr, true) == 0)
                continue;
            context.EndField();
            text.clear();
            context.TransferStringField(text, fieldName);
            RegisterLayer(layer, text.data(), static_cast<uint32_t>(text.size()));
        }
    } else if (fits) {
        uint64_t storedLayers = 0;
        fits = ReadStringArrayByName(context, LayersField, LayerCount, storedLayers,
                                     [this](uint32_t position, const TempString& text) {
                                         RegisterStoredLayer(position, text);
                                     });
    }

    if (fits)
        ReadSortingLayersByName(context);
    FinishReading();
}

// ---- Field tree ---------------------------------------------------------------------------

template <class Builder>
void TagLayerManager::StringArrayFieldTree(Builder& builder, const char* fieldName, const void* address)
{
    builder.BeginField(fieldName, TransferName::SequenceType, address, 0);
    builder.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, address, 0);
    CoreString element;
    builder.TransferStringField(element, TransferName::ElementField, 0);
    builder.EndFieldVariableSize();
    builder.EndField();
}

template <class Builder>
void TagLayerManager::TransferFieldsFieldTree(Builder& builder)
{
    builder.SetVersion(ClassVersion);
    StringArrayFieldTree(builder, TagsField, tagNamesById);
    StringArrayFieldTree(builder, LayersField, &layerNames);

    builder.BeginField(SortingLayersField, TransferName::SequenceType, &sortingLayers, 0);
    builder.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, &sortingLayers, 0);
    CoreString name;
    uint32_t uniqueId = 0;
    builder.BeginField(TransferName::ElementField, SortingLayerRecordType, nullptr, 0);
    builder.TransferStringField(name, SortingLayerNameField, 0);
    builder.BeginField(SortingLayerIdField, CommonString::UInt32, &uniqueId, 0);
    builder.SetByteSize(4);
    builder.EndField();
    builder.Align();
    builder.EndField();
    builder.EndFieldVariableSize();
    builder.EndField();
}
