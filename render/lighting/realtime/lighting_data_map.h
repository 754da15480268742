#pragma once
// LightingDataMap: the store of the realtime lighting data that a scene's lighting data folder
// holds. Systems (groups of renderers that share one realtime lightmap) and probe sets are each
// named by a data hash and stored as small typed files (gi_data_file_names.h); the store loads
// them, keeps their objects while they are wanted and releases them on unload. Objects the
// library allocated go back through its allocator. Main thread only.
//
// Only complete items enter the new sets: a system whose six files did not all load, or a probe
// set whose two did not, leaves no entry behind.

#include <cstdint>
#include <map>
#include <string_view>

#include "core/containers/dynamic_array.h"
#include "core/hash/hash128.h"
#include "core/memory/stl_allocator.h"
#include "platform/realtime_gi/realtime_gi_library.h"
#include "render/lighting/realtime/sorted_hash_vector.h"

struct GIFloatGrid;

struct SystemDataEntry {
    GISystemRecord* systemRecord = nullptr;
    void* systemBlob = nullptr;
    GIDescriptorRecord* descriptor = nullptr;  // begins with the system id; carries the output size
    GILayoutRecord* layout = nullptr;
    GIImage* staticImage = nullptr;
    GIFloatGrid* valueGrid = nullptr;
    uint8_t* albedoBuffer = nullptr;    // output width x height x 4 bytes, made on first use
    uint8_t* emissionBuffer = nullptr;  // the same size
    GIRuntimeObjects runtimeObjects = {};
    int32_t systemBlobBytes = 0;
};

// The probe records of a probe set: 16-byte records (four 32-bit words each) passed to the
// library unchanged. The holder comes from the library allocator, the records under label 68.
struct ProbeRecord {
    uint32_t words[4];
};
struct ProbeRecordArray {
    DynamicArray<ProbeRecord> records{MemoryLabel::Label68};
};

struct ProbeSetEntry {
    GIProbeSetRecord* probeSetRecord = nullptr;  // begins with the probe-set id
    ProbeRecordArray* probeRecords = nullptr;
};

// The typed files of an item.
enum class GIDataFileType : int32_t {
    SystemRecord,
    SystemBlob,
    Descriptor,
    Image,
    Grid,
    Layout,
    ProbeSet,
    ProbeRecords,
};

// The relative name of an item's file of the type (variant suffixes included).
CoreString GIDataFileRelativeName(const Hash128& dataHash, GIDataFileType type);

// Reads a probe record file (u32 count, then count records of 16 bytes): the array, or null
// when the count exceeds the records present or memory runs out.
ProbeRecordArray* ReadProbeRecordFile(GIStream& reader);
void DestroyProbeRecordArray(ProbeRecordArray* array);

class LightingDataMap {
public:
    using SystemMap = std::map<Hash128, SystemDataEntry, std::less<Hash128>,
                               StlAllocator<std::pair<const Hash128, SystemDataEntry>, MemoryLabel::Label79>>;
    using ProbeSetMap = std::map<Hash128, ProbeSetEntry, std::less<Hash128>,
                                 StlAllocator<std::pair<const Hash128, ProbeSetEntry>, MemoryLabel::Label79>>;

    LightingDataMap() = default;
    ~LightingDataMap();
    LightingDataMap(const LightingDataMap&) = delete;
    LightingDataMap& operator=(const LightingDataMap&) = delete;

    SystemDataEntry* FindSystem(const Hash128& dataHash);
    ProbeSetEntry* FindProbeSet(const Hash128& dataHash);

    // Loads the six files of the system; true when all six loaded, and only then is the hash
    // in newSystems. A partial load is unloaded again.
    bool LoadSystem(std::string_view folder, const Hash128& dataHash);
    // Loads the probe-set file and then its probe record file; as above.
    bool LoadProbeSet(std::string_view folder, const Hash128& dataHash);

    // Moves the new hashes to the end of the in-use sets and frees the new sets' storage.
    void MergeNew();

    void UnloadSystem(const Hash128& dataHash);
    void UnloadProbeSet(const Hash128& dataHash);
    void UnloadUnwantedSystems(SortedHashVector<Hash128>& wanted);
    void UnloadUnwantedProbeSets(SortedHashVector<Hash128>& wanted);
    void UnloadAll();

    SortedHashVector<Hash128> inUseSystems{MemoryLabel::LabelCoreRecords};
    SortedHashVector<Hash128> newSystems{MemoryLabel::LabelCoreRecords};
    SystemMap systemEntries;
    SortedHashVector<Hash128> inUseProbeSets{MemoryLabel::LabelCoreRecords};
    SortedHashVector<Hash128> newProbeSets{MemoryLabel::LabelCoreRecords};
    ProbeSetMap probeSetEntries;

    // Files opened by this store, for callers that check that a repeated load reads nothing.
    uint64_t filesOpened = 0;

private:
    // Opens and reads one file into the entry of the hash; false (reported) when it failed.
    bool LoadTypedFile(std::string_view folder, const Hash128& dataHash, GIDataFileType type);
};
