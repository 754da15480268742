/*
 * Turns hash-named lighting files into heap objects and keeps them in two maps, one for systems
 * and one for probe sets, whose entries hold raw pointers that nothing frees by itself. A load
 * runs LoadTypedFile once per file, fills the map entry and, when complete, appends the hash to a
 * new set. MergeNew then moves those hashes to the in-use sets. The UnloadUnwanted methods compare
 * only the in-use sets, so they do not see a hash that is still waiting in a new set. Unloading
 * goes through the Release helpers, which free what an entry owns.
 */
#include "render/lighting/realtime/lighting_data_map.h"

#include <new>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "core/text/path_utilities.h"
#include "files/file_handle.h"
#include "render/lighting/realtime/gi_data_file_names.h"
#include "render/lighting/realtime/gi_data_file_readers.h"
#include "render/lighting/realtime/gi_file_reader.h"

namespace {

constexpr const char* SourceTag = "lighting_data_map";

std::string_view SuffixOf(GIDataFileType type)
{
    switch (type) {
    case GIDataFileType::SystemRecord: return GIDataSuffix::SystemRecord;
    case GIDataFileType::SystemBlob: return GIDataSuffix::SystemBlob;
    case GIDataFileType::Descriptor: return GIDataSuffix::Descriptor;
    case GIDataFileType::Image: return GIDataSuffix::Image;
    case GIDataFileType::Grid: return GIDataSuffix::Grid;
    case GIDataFileType::Layout: return GIDataSuffix::Layout;
    case GIDataFileType::ProbeSet: return GIDataSuffix::ProbeSet;
    case GIDataFileType::ProbeRecords: return GIDataSuffix::ProbeRecords;
    }
    // Reached only for a value outside the enum; the suffix is then empty.
    return {};
}

bool HasVariantSuffix(GIDataFileType type)
{
    return type == GIDataFileType::SystemRecord || type == GIDataFileType::Descriptor ||
           type == GIDataFileType::ProbeSet;
}

// A load that failed part-way is released here too, so some members can be null. The two input
// buffers go back through GIFree and must come from the matching allocator. The final reset leaves
// no pointer to freed memory while the entry is still in the map, as during UnloadAll.
void ReleaseSystemEntry(SystemDataEntry& entry)
{
    GIDestroyRecord(GIRecordType::SystemRecord, entry.systemRecord);
    FreeGIBlob(entry.systemBlob);
    GIDestroyRecord(GIRecordType::SystemDescriptor, entry.descriptor);
    GIDestroyRecord(GIRecordType::SystemLayout, entry.layout);
    GIDestroyImage(entry.staticImage);
    GIFloatGrid::Destroy(entry.valueGrid);
    GIDestroyRuntimeObjects(entry.runtimeObjects);
    GIFree(entry.albedoBuffer, SourceTag, __LINE__, "albedo input");
    GIFree(entry.emissionBuffer, SourceTag, __LINE__, "emission input");
    entry = SystemDataEntry{};
}

void ReleaseProbeSetEntry(ProbeSetEntry& entry)
{
    GIDestroyRecord(GIRecordType::ProbeSetRecord, entry.probeSetRecord);
    DestroyProbeRecordArray(entry.probeRecords);
    entry = ProbeSetEntry{};
}

// Find sorts the vector and drops repeated keys first, so one removal is enough even when the same
// hash was appended twice. SwapRemove then breaks the order, which the next Find restores.
template <typename Vector>
void RemoveIfPresent(Vector& vector, const Hash128& key)
{
    auto* found = vector.Find(key);
    if (found != vector.end())
        vector.SwapRemove(found);
}

}  // namespace

CoreString GIDataFileRelativeName(const Hash128& dataHash, GIDataFileType type)
{
    CoreString suffix(SuffixOf(type));
    const char* variantZero = GetGIDataVariantName(0);
    if (HasVariantSuffix(type) && variantZero[0] != '\0')
        suffix = PathAppend(suffix, GetGIDataVariantName(-1));
    return MakeGIDataFileName(dataHash, suffix);
}

ProbeRecordArray* ReadProbeRecordFile(GIStream& reader)
{
    uint8_t countBytes[4];
    if (reader.Read(countBytes, 4, 1) < 1)
        return nullptr;
    // Least significant byte first: 02 01 00 00 gives 258. Each byte is widened before the shift
    // because it would otherwise promote to int, where a high byte of 128 or more does not fit.
    const uint32_t count = uint32_t(countBytes[0]) | uint32_t(countBytes[1]) << 8 | uint32_t(countBytes[2]) << 16 |
                           uint32_t(countBytes[3]) << 24;
    // The count comes from the file: it must fit in what remains before the array is sized.
    if (uint64_t(count) > reader.Remaining() / sizeof(ProbeRecord))
        return nullptr;
    void* holder = GIAllocate(sizeof(ProbeRecordArray), 4, SourceTag, __LINE__, "probe records");
    if (holder == nullptr)
        return nullptr;
    // GIAllocate returns raw storage, so the holder is constructed in place; from here on,
    // failures must go through DestroyProbeRecordArray, which undoes both steps.
    auto* array = new (holder) ProbeRecordArray();
    if (!array->records.Resize(count) ||
        reader.Read(array->records.Data(), sizeof(ProbeRecord), count) != count) {
        DestroyProbeRecordArray(array);
        return nullptr;
    }
    return array;
}

void DestroyProbeRecordArray(ProbeRecordArray* array)
{
    if (array == nullptr)
        return;
    // The destructor frees the records, so it has to run before the holder's own storage is given
    // back.
    array->~ProbeRecordArray();
    GIFree(array, SourceTag, __LINE__, "probe records");
}

LightingDataMap::~LightingDataMap() { UnloadAll(); }

// The pointer stays valid while other systems are loaded or unloaded, since std::map does not move
// its nodes; it dies when this entry is unloaded.
SystemDataEntry* LightingDataMap::FindSystem(const Hash128& dataHash)
{
    auto found = systemEntries.find(dataHash);
    return found != systemEntries.end() ? &found->second : nullptr;
}

ProbeSetEntry* LightingDataMap::FindProbeSet(const Hash128& dataHash)
{
    auto found = probeSetEntries.find(dataHash);
    return found != probeSetEntries.end() ? &found->second : nullptr;
}

bool LightingDataMap::LoadTypedFile(std::string_view folder, const Hash128& dataHash, GIDataFileType type)
{
    const CoreString name = GIDataFileRelativeName(dataHash, type);
    FileHandle handle;
    if (!OpenWithFallback(handle, folder, name, false))
        return false;
    // Counted before the content is read, so a file that opens but proves unreadable is included.
    ++filesOpened;
    void* object = nullptr;
    int32_t blobBytes = 0;
    {
        // The inner scope ends the reader's life before the handle it was built on is closed.
        FileReader reader(handle);
        switch (type) {
        case GIDataFileType::SystemRecord: object = ReadGISystemRecord(reader); break;
        case GIDataFileType::SystemBlob: object = ReadGIBlob(reader, &blobBytes); break;
        case GIDataFileType::Descriptor: object = ReadGIDescriptorRecord(reader); break;
        case GIDataFileType::Image: object = GIReadImage(reader); break;
        case GIDataFileType::Layout: object = ReadGILayoutRecord(reader); break;
        case GIDataFileType::ProbeSet: object = ReadGIProbeSetRecord(reader); break;
        case GIDataFileType::ProbeRecords: object = ReadProbeRecordFile(reader); break;
        case GIDataFileType::Grid: {
            // The grid starts empty and is filled by Read. On failure it is destroyed here and
            // object stays null, which leads to the shared error path below.
            GIFloatGrid* grid = GIFloatGrid::Create(0, 0);
            if (GIFloatGrid::Read(*grid, reader))
                object = grid;
            else
                GIFloatGrid::Destroy(grid);
            break;
        }
        }
    }
    handle.Close();
    if (object == nullptr) {
        const CoreString message = FormatString("The content of realtime lighting data file '%s' is not readable", name.c_str());
        ReportAt(message.c_str(), ReportMode::Error);
        return false;
    }
    if (type == GIDataFileType::ProbeSet || type == GIDataFileType::ProbeRecords) {
        // The entry is created only after a successful read, so a failed file adds no empty entry.
        // Its other members are null until their own files load.
        ProbeSetEntry& entry = probeSetEntries[dataHash];
        if (type == GIDataFileType::ProbeSet) {
            GIDestroyRecord(GIRecordType::ProbeSetRecord, entry.probeSetRecord);
            entry.probeSetRecord = static_cast<GIProbeSetRecord*>(object);
        } else {
            DestroyProbeRecordArray(entry.probeRecords);
            entry.probeRecords = static_cast<ProbeRecordArray*>(object);
        }
        return true;
    }
    SystemDataEntry& entry = systemEntries[dataHash];
    // The void pointer carries no type, so each cast here must match what the first switch read
    // for the same file type. The old object is released before the new one is stored, which keeps
    // a repeated load from leaking it.
    switch (type) {
    case GIDataFileType::SystemRecord:
        GIDestroyRecord(GIRecordType::SystemRecord, entry.systemRecord);
        entry.systemRecord = static_cast<GISystemRecord*>(object);
        break;
    case GIDataFileType::SystemBlob:
        FreeGIBlob(entry.systemBlob);
        entry.systemBlob = object;
        entry.systemBlobBytes = blobBytes;
        break;
    case GIDataFileType::Descriptor:
        GIDestroyRecord(GIRecordType::SystemDescriptor, entry.descriptor);
        entry.descriptor = static_cast<GIDescriptorRecord*>(object);
        break;
    case GIDataFileType::Image:
        GIDestroyImage(entry.staticImage);
        entry.staticImage = static_cast<GIImage*>(object);
        break;
    case GIDataFileType::Grid:
        GIFloatGrid::Destroy(entry.valueGrid);
        entry.valueGrid = static_cast<GIFloatGrid*>(object);
        break;
    case GIDataFileType::Layout:
        GIDestroyRecord(GIRecordType::SystemLayout, entry.layout);
        entry.layout = static_cast<GILayoutRecord*>(object);
        break;
    default: break;
    }
    return true;
}

// Does not check whether the hash is already loaded: a repeated call reads the files again and
// replaces the objects. Record, blob, descriptor and layout are attempted even after an earlier
// failure, but image and grid only once the descriptor has loaded, so a bad descriptor means four
// attempts instead of six.
bool LightingDataMap::LoadSystem(std::string_view folder, const Hash128& dataHash)
{
    const bool record = LoadTypedFile(folder, dataHash, GIDataFileType::SystemRecord);
    const bool blob = LoadTypedFile(folder, dataHash, GIDataFileType::SystemBlob);
    bool descriptorGroup = LoadTypedFile(folder, dataHash, GIDataFileType::Descriptor);
    if (descriptorGroup) {
        const bool image = LoadTypedFile(folder, dataHash, GIDataFileType::Image);
        const bool grid = LoadTypedFile(folder, dataHash, GIDataFileType::Grid);
        descriptorGroup = image && grid;
    }
    const bool layout = LoadTypedFile(folder, dataHash, GIDataFileType::Layout);
    // Only a complete system enters newSystems: the backend is later built from every one of
    // these objects, and a missing record would hand it null.
    const bool complete = record && blob && descriptorGroup && layout;
    if (complete)
        newSystems.Append(dataHash);
    else
        UnloadSystem(dataHash);
    return complete;
}

bool LightingDataMap::LoadProbeSet(std::string_view folder, const Hash128& dataHash)
{
    // The && skips the probe record file when the first one fails, unlike the system load, which
    // carries on.
    const bool complete = LoadTypedFile(folder, dataHash, GIDataFileType::ProbeSet) &&
                          LoadTypedFile(folder, dataHash, GIDataFileType::ProbeRecords);
    if (complete)
        newProbeSets.Append(dataHash);
    else
        UnloadProbeSet(dataHash);
    return complete;
}

// AppendAll marks the in-use set unsorted, so a hash present in both sets is collapsed to one when
// that set is next normalised.
void LightingDataMap::MergeNew()
{
    newSystems.Normalise();
    inUseSystems.AppendAll(newSystems);
    newSystems.ClearAndFree();
    newProbeSets.Normalise();
    inUseProbeSets.AppendAll(newProbeSets);
    newProbeSets.ClearAndFree();
}

// Does nothing for an unknown hash. The argument is read again after the erase and after the first
// removal, so it must not refer to the map's own key or to an element of inUseSystems.
void LightingDataMap::UnloadSystem(const Hash128& dataHash)
{
    auto found = systemEntries.find(dataHash);
    if (found != systemEntries.end()) {
        ReleaseSystemEntry(found->second);
        systemEntries.erase(found);
    }
    RemoveIfPresent(inUseSystems, dataHash);
    RemoveIfPresent(newSystems, dataHash);
}

void LightingDataMap::UnloadProbeSet(const Hash128& dataHash)
{
    auto found = probeSetEntries.find(dataHash);
    if (found != probeSetEntries.end()) {
        ReleaseProbeSetEntry(found->second);
        probeSetEntries.erase(found);
    }
    RemoveIfPresent(inUseProbeSets, dataHash);
    RemoveIfPresent(newProbeSets, dataHash);
}

// Difference counts missing keys as well as surplus ones: with 1, 2, 3 in use and 2, 4 wanted it
// returns 3, listing 4 as added and 1 and 3 as removed. Only the removed ones are acted on here;
// loading 4 is left to the caller.
void LightingDataMap::UnloadUnwantedSystems(SortedHashVector<Hash128>& wanted)
{
    SortedHashDifference<Hash128> difference;
    if (inUseSystems.Difference(wanted, difference) == 0)
        return;
    // The list holds copies of the hashes, so UnloadSystem can change inUseSystems during the
    // loop.
    for (const Hash128& removed : difference.removed)
        UnloadSystem(removed);
}

void LightingDataMap::UnloadUnwantedProbeSets(SortedHashVector<Hash128>& wanted)
{
    SortedHashDifference<Hash128> difference;
    if (inUseProbeSets.Difference(wanted, difference) == 0)
        return;
    for (const Hash128& removed : difference.removed)
        UnloadProbeSet(removed);
}

// Entries have no destructor that frees their objects, so each is released before its map is
// cleared. The store is empty but usable afterwards, and a second call finds nothing to free.
void LightingDataMap::UnloadAll()
{
    for (auto& [hash, entry] : systemEntries)
        ReleaseSystemEntry(entry);
    systemEntries.clear();
    for (auto& [hash, entry] : probeSetEntries)
        ReleaseProbeSetEntry(entry);
    probeSetEntries.clear();
    inUseSystems.ClearAndFree();
    newSystems.ClearAndFree();
    inUseProbeSets.ClearAndFree();
    newProbeSets.ClearAndFree();
}
