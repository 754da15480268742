#include "objects/tag_layer_manager.h"

#include <cassert>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "objects/global_manager_table.h"
#include "objects/native_class_registration.h"

namespace {

template <size_t... Index>
std::array<LabelledString, TagLayerManager::LayerCount> MakeEmptyNames(std::index_sequence<Index...>)
{
    return {{((void)Index, LabelledString(Label66))...}};
}

// An owned copy of the text under the manager's name label: map keys and names never borrow.
LabelledString OwnedName(const char* text, size_t length)
{
    LabelledString name(Label66);
    name.Assign(text, static_cast<uint32_t>(length));
    return name;
}

// A view of a caller's zero-terminated text for lookups (null is the empty name); nothing is
// allocated and the view never outlives the call.
LabelledString BorrowedName(const char* text)
{
    LabelledString name(Label66);
    if (text != nullptr)
        name.Borrow(text, static_cast<uint32_t>(std::strlen(text)));
    return name;
}

const LabelledString& SharedEmptyName()
{
    static const LabelledString empty(Label66);
    return empty;
}

}  // namespace

// ---- Class registration -------------------------------------------------------------------

void TagLayerManager::RegisterClass()
{
    RegisterNativeClass<TagLayerManager, GlobalManager>("TagLayerManager", {.flags = ClassFlagFlag2});
}

TagLayerManager* TagLayerManager::Get()
{
    return static_cast<TagLayerManager*>(GetGlobalManager(GlobalManagerSlot));
}

// ---- Life -----------------------------------------------------------------------------------

TagLayerManager::TagLayerManager(MemoryLabel label, CreateMode mode)
    : GlobalManager(label, mode),
      tagIdsByName(NewLabelled<TagIdsByName>(Label51)),
      tagNamesById(NewLabelled<TagNamesById>(Label51)),
      layerIdsByName(NewLabelled<LayerIdsByName>(Label51)),
      layerNames(MakeEmptyNames(std::make_index_sequence<LayerCount>{}))
{
    ResetToDefaults();
}

TagLayerManager::~TagLayerManager()
{
    DeleteLabelled(tagIdsByName, Label51);
    DeleteLabelled(tagNamesById, Label51);
    DeleteLabelled(layerIdsByName, Label51);
}

void TagLayerManager::WillDestroy()
{
    // The slot would otherwise keep a pointer to freed storage.
    GlobalManagerTable::RemoveManager(this);
}

void TagLayerManager::ResetToDefaults()
{
    tagIdsByName->clear();
    tagNamesById->clear();
    layerIdsByName->clear();
    for (LabelledString& name : layerNames) {
        name.Assign("", 0);
        name.Reserve(0);  // frees heap text: the name moves back inline
    }

    sortingLayers.clear();
    sortingLayers.emplace_back(OwnedName(DefaultSortingLayerName, std::strlen(DefaultSortingLayerName)), 0u,
                               uint8_t{0});
    defaultSortingLayerIndex = 0;
    stored = StoredNames{};

    for (const BuiltInName& tag : BuiltInTags)
        RegisterTag(tag.index, tag.text, static_cast<uint32_t>(std::strlen(tag.text)));
    for (const BuiltInName& layer : BuiltInLayers)
        RegisterLayer(static_cast<uint32_t>(layer.index), layer.text, static_cast<uint32_t>(std::strlen(layer.text)));
}

void TagLayerManager::EnsureDefaultSortingLayer()
{
    if (FindSortingLayer(0u) >= 0)
        return;
    sortingLayers.emplace(sortingLayers.begin(),
                          OwnedName(DefaultSortingLayerName, std::strlen(DefaultSortingLayerName)), 0u, uint8_t{0});
}

// ---- Registration ---------------------------------------------------------------------------

void TagLayerManager::RegisterTag(int32_t tagIndex, const char* text, uint32_t length)
{
    const LabelledString name = OwnedName(text, length);
    if (!tagIdsByName->try_emplace(name, tagIndex).second && name.Length() != 0)
        ReportAt(FormatString("Tag \"%s\" is defined twice", name.Data()).c_str(), ReportMode::Log, GetInstanceId());
    if (!tagNamesById->try_emplace(tagIndex, name).second)
        ReportAt(FormatString("Tag index %d is already used; the tag \"%s\" is ignored", tagIndex, name.Data()).c_str(),
                 ReportMode::Log, GetInstanceId());
}

void TagLayerManager::RegisterLayer(uint32_t layer, const char* text, uint32_t length)
{
    if (layer >= LayerCount) {
        ReportAt(FormatString("Layer index %u is out of range (0 to 31)", layer).c_str(), ReportMode::Error,
                 GetInstanceId());
        return;
    }
    const LabelledString name = OwnedName(text, length);
    if (!layerIdsByName->try_emplace(name, static_cast<int32_t>(layer)).second && name.Length() != 0)
        ReportAt(FormatString("Layer \"%s\" is defined twice", name.Data()).c_str(), ReportMode::Log,
                 GetInstanceId());
    if (layerNames[layer].Length() == 0)
        layerNames[layer].Assign(name.Data(), name.Length());
    else
        ReportAt(FormatString("Layer %u is already named; the name \"%s\" is ignored", layer, name.Data()).c_str(),
                 ReportMode::Log, GetInstanceId());
}

void TagLayerManager::RegisterStoredTag(uint32_t position, const CoreString& text)
{
    if (position < StoredTagCapacity)
        RegisterTag(FirstStoredTag + static_cast<int32_t>(position), text.data(), static_cast<uint32_t>(text.size()));
}

void TagLayerManager::RegisterStoredLayer(uint32_t position, const CoreString& text)
{
    if (position >= FirstProjectLayer && position < LayerCount)
        RegisterLayer(position, text.data(), static_cast<uint32_t>(text.size()));
}

void TagLayerManager::ReportTagsBeyondCapacity(uint64_t storedCount)
{
    // Their indices would be lost on the next write or wrap in an entity's 16-bit tag.
    if (storedCount <= StoredTagCapacity)
        return;
    ReportAt(FormatString("%llu stored tags were ignored: tag indices %d to %d hold only the first %u",
                          static_cast<unsigned long long>(storedCount - StoredTagCapacity), FirstStoredTag,
                          LastStoredTag, StoredTagCapacity)
                 .c_str(),
             ReportMode::Error, GetInstanceId());
}

void TagLayerManager::FinishReading()
{
    EnsureDefaultSortingLayer();
    defaultSortingLayerIndex = FindSortingLayer(0u);
}

// ---- Stored form ------------------------------------------------------------------------------

void TagLayerManager::AfterFieldsRead()
{
    // Every stored tag was read to keep the data in step; only the first ones register.
    for (uint32_t position = 0; position < stored.tags.size(); ++position)
        RegisterStoredTag(position, stored.tags[position]);
    ReportTagsBeyondCapacity(stored.tags.size());
    for (uint32_t position = 0; position < stored.layers.size(); ++position)
        RegisterStoredLayer(position, stored.layers[position]);
    for (const auto& [layer, text] : stored.separateLayers)
        RegisterLayer(layer, text.data(), static_cast<uint32_t>(text.size()));

    // The stored list replaces the defaults; an empty one leaves only the default layer.
    SortingLayerList layers;
    layers.reserve(stored.sortingLayers.size());
    LabelledString name(Label66);
    for (const StoredSortingLayer& layer : stored.sortingLayers) {
        name.Assign(layer.name.data(), static_cast<uint32_t>(layer.name.size()));
        layers.emplace_back(name, layer.uniqueId, uint8_t{0});
    }
    sortingLayers = std::move(layers);
    stored = StoredNames{};
    FinishReading();
}

void TagLayerManager::StoreNames(bool dropEmptyTags)
{
    stored = StoredNames{};
    const auto first = tagNamesById->lower_bound(FirstStoredTag);
    const auto end = tagNamesById->upper_bound(LastStoredTag);
    for (auto entry = first; entry != end; ++entry) {
        if (!dropEmptyTags || entry->second.Length() != 0)
            stored.tags.emplace_back(entry->second.Data(), entry->second.Length());
    }
    stored.layers.reserve(LayerCount);
    for (const LabelledString& layerName : layerNames)
        stored.layers.emplace_back(layerName.Data(), layerName.Length());
    stored.sortingLayers.reserve(sortingLayers.size());
    for (const SortingLayerRecord& layer : sortingLayers)
        stored.sortingLayers.push_back(StoredSortingLayer{CoreString(layer.name.Data(), layer.name.Length()), layer.uniqueId});
}

// ---- Lookups ----------------------------------------------------------------------------------

const LabelledString& TagLayerManager::TagToName(int32_t tagIndex) const
{
    const auto found = tagNamesById->find(tagIndex);
    return found != tagNamesById->end() ? found->second : SharedEmptyName();
}

int32_t TagLayerManager::TagFromName(const char* name) const
{
    const auto found = tagIdsByName->find(BorrowedName(name));
    return found != tagIdsByName->end() ? found->second : -1;
}

const LabelledString& TagLayerManager::LayerToName(uint32_t layer) const
{
    if (layer >= LayerCount) {
        ReportAt(FormatString("Layer index %u is out of range (0 to 31)", layer).c_str(), ReportMode::Error);
        return SharedEmptyName();
    }
    return layerNames[layer];
}

int32_t TagLayerManager::LayerFromName(const char* name) const
{
    const auto found = layerIdsByName->find(BorrowedName(name));
    return found != layerIdsByName->end() ? found->second : -1;
}

int32_t TagLayerManager::FindSortingLayer(uint32_t uniqueId) const
{
    for (size_t position = 0; position < sortingLayers.size(); ++position) {
        if (sortingLayers[position].uniqueId == uniqueId)
            return static_cast<int32_t>(position);
    }
    return -1;
}

int32_t TagLayerManager::FindSortingLayer(const char* name) const
{
    const LabelledString wanted = BorrowedName(name);
    for (size_t position = 0; position < sortingLayers.size(); ++position) {
        if (sortingLayers[position].name.Equals(wanted))
            return static_cast<int32_t>(position);
    }
    return -1;
}

uint32_t TagLayerManager::SortingLayerIdAt(uint32_t position) const
{
    assert(position < sortingLayers.size() && "sorting layer position out of range");
    return sortingLayers[position].uniqueId;
}

int32_t TagLayerManager::SortingLayerValueFromId(uint32_t uniqueId) const
{
    if (uniqueId == 0)
        return 0;
    const int32_t position = FindSortingLayer(uniqueId);
    return position >= 0 ? position - defaultSortingLayerIndex : 0;
}

int32_t TagLayerManager::SortingLayerValueFromName(const char* name) const
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    const int32_t position = FindSortingLayer(name);
    return position >= 0 ? position - defaultSortingLayerIndex : 0;
}

bool TagLayerManager::IsValidSortingLayerId(uint32_t uniqueId) const
{
    return uniqueId == 0 || FindSortingLayer(uniqueId) >= 0;
}

LabelledString TagLayerManager::SortingLayerNameFromId(uint32_t uniqueId) const
{
    if (uniqueId == 0)
        return OwnedName(DefaultSortingLayerName, std::strlen(DefaultSortingLayerName));
    const int32_t position = FindSortingLayer(uniqueId);
    if (position >= 0)
        return sortingLayers[static_cast<size_t>(position)].name;
    return OwnedName(UnknownSortingLayerName, std::strlen(UnknownSortingLayerName));
}

uint32_t TagLayerManager::SortingLayerIdFromName(const char* name) const
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    const int32_t position = FindSortingLayer(name);
    return position >= 0 ? sortingLayers[static_cast<size_t>(position)].uniqueId : 0;
}
