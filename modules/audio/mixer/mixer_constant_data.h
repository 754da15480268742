#pragma once
// MixerConstantData: everything a mixer reads at run time, authored elsewhere and stored in
// the mixer as one blob of plain records linked by self-relative offsets (the group tree,
// the effect list, the snapshots with their values, three name tables and the exposed
// parameters). The runtime and the snapshot blending read it in place and never change it.
//
// Stored form (every transfer context, one field list): the records field by field in
// offset order; each array is its u32 count, then its elements; arrays over a shared count
// (groups and their Guids, effects and theirs, snapshots and theirs, the two exposed arrays,
// a snapshot's two override arrays) each store their own copy of the count, and a copy that
// differs from the first fails the read. Byte arrays align the stream to 4 after their bytes.
// A snapshot's default transition type is not stored: it is 0 (linear) after every load.
//
// Stored data is outside data: Validate checks every index and count of a loaded blob once,
// before a runtime is built from it.

#include <cstdint>

#include "serialize/blob/blob_fields.h"
#include "serialize/blob/offset_ptr.h"
#include "serialize/guid.h"

// The first field of an effect record: which unit the effect makes.
enum class MixerEffectType : int32_t {
    DuckVolume = -5,
    Receive = -4,
    Send = -3,
    Attenuation = -2,
    BuiltInDefault = -1,  // and every other negative code: the library's unit of type 1
    Invalid = 0,
    FirstPlugin = 1000,   // code - 1000 indexes the plugin name table
};

inline constexpr uint32_t MixerNoIndex = 0xFFFFFFFFu;

struct MixerGroupConstant {
    int32_t parentIndex = -1;
    uint32_t volumeSlot = 0;  // decibels
    uint32_t pitchSlot = 0;
    uint8_t mute = 0;
    uint8_t solo = 0;
    uint8_t bypassEffects = 0;
    uint8_t padding = 0;

    static constexpr const char* TypeName = "GroupConstant";
    static constexpr uint32_t MinimumStreamSize = 16;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("parentIndex", parentIndex);
        visitor.UInt32("volumeSlot", volumeSlot);
        visitor.UInt32("pitchSlot", pitchSlot);
        visitor.Bool("mute", mute);
        visitor.Bool("solo", solo);
        visitor.Bool("bypassEffects", bypassEffects);
        visitor.Align();
    }
};
static_assert(sizeof(MixerGroupConstant) == 16);

struct MixerEffectConstant {
    int32_t type = -1;
    uint32_t groupIndex = MixerNoIndex;
    uint32_t sendTarget = MixerNoIndex;
    uint32_t wetLevelSlot = MixerNoIndex;  // decibels
    uint32_t linkedEffect = MixerNoIndex;  // the effect whose wet level sets the dry level
    uint8_t bypass = 0;
    uint8_t padding[3] = {};
    BlobArray<uint32_t> parameterSlots;    // entry j: the value slot of unit parameter j

    static constexpr const char* TypeName = "EffectConstant";
    static constexpr uint32_t MinimumStreamSize = 28;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("type", type);
        visitor.UInt32("groupConstantIndex", groupIndex);
        visitor.UInt32("sendTargetEffectIndex", sendTarget);
        visitor.UInt32("wetLevelIndex", wetLevelSlot);
        visitor.UInt32("prevEffectIndex", linkedEffect);
        visitor.Bool("bypass", bypass);
        visitor.Align();
        BlobFields::Array(visitor, "parameterIndices", parameterSlots, "the parameter slots of a mixer effect");
    }
};
static_assert(sizeof(MixerEffectConstant) == 32);

struct MixerSnapshotConstant {
    uint32_t nameHash = 0;
    BlobArray<float> values;
    uint32_t defaultTransitionType = 0;  // not stored
    BlobArray<uint32_t> overrideTypes;   // its count is shared with overrideSlots
    OffsetPtr<uint32_t> overrideSlots;

    static constexpr const char* TypeName = "SnapshotConstant";
    static constexpr uint32_t MinimumStreamSize = 16;

    uint32_t OverrideCount() const { return overrideTypes.data.IsNull() || overrideSlots.IsNull() ? 0 : overrideTypes.count; }

    void BeforeRead() { defaultTransitionType = 0; }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32("nameHash", nameHash);
        BlobFields::Array(visitor, "values", values, "the values of a mixer snapshot");
        BlobFields::Array(visitor, "transitionTypes", overrideTypes, "the transition types of a mixer snapshot");
        BlobFields::SharedCountArray(visitor, "transitionIndices", overrideTypes.count, overrideSlots,
                                     "the transition slots of a mixer snapshot");
    }
};
static_assert(sizeof(MixerSnapshotConstant) == 28);

struct MixerConstantData {
    BlobArray<MixerGroupConstant> groups;         // 0
    OffsetPtr<Guid> groupGuids;                   // 8
    BlobArray<MixerEffectConstant> effects;       // 12
    OffsetPtr<Guid> effectGuids;                  // 20
    uint32_t sideChainBufferCount = 0;            // 24
    uint32_t reserved = 0;                        // 28, not stored
    BlobArray<MixerSnapshotConstant> snapshots;   // 32
    OffsetPtr<Guid> snapshotGuids;                // 40
    BlobArray<uint8_t> groupNameTable;            // 44
    BlobArray<uint8_t> secondNameTable;           // 52, carried, not read
    BlobArray<uint8_t> pluginNameTable;           // 60
    BlobArray<uint32_t> exposedNameHashes;        // 68
    OffsetPtr<uint32_t> exposedValueSlots;        // 76

    static constexpr const char* TypeName = "AudioMixerConstant";
    static constexpr uint32_t MinimumStreamSize = 4 * 16;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Array(visitor, "groups", groups, "the groups of a mixer");
        BlobFields::SharedCountArray(visitor, "groupGUIDs", groups.count, groupGuids, "the group Guids of a mixer");
        BlobFields::Array(visitor, "effects", effects, "the effects of a mixer");
        BlobFields::SharedCountArray(visitor, "effectGUIDs", effects.count, effectGuids, "the effect Guids of a mixer");
        visitor.UInt32("numSideChainBuffers", sideChainBufferCount);
        BlobFields::Array(visitor, "snapshots", snapshots, "the snapshots of a mixer");
        BlobFields::SharedCountArray(visitor, "snapshotGUIDs", snapshots.count, snapshotGuids,
                                     "the snapshot Guids of a mixer");
        BlobFields::Array(visitor, "groupNameBuffer", groupNameTable, "the group names of a mixer");
        BlobFields::Array(visitor, "snapshotNameBuffer", secondNameTable, "the second name table of a mixer");
        BlobFields::Array(visitor, "pluginEffectNameBuffer", pluginNameTable, "the plugin names of a mixer");
        BlobFields::Array(visitor, "exposedParameterNames", exposedNameHashes, "the exposed parameters of a mixer");
        BlobFields::SharedCountArray(visitor, "exposedParameterIndices", exposedNameHashes.count, exposedValueSlots,
                                     "the exposed parameter slots of a mixer");
    }

    uint32_t GroupCount() const { return groups.Size(); }
    uint32_t EffectCount() const { return effects.Size(); }
    uint32_t SnapshotCount() const { return snapshots.Size(); }
    uint32_t ExposedCount() const { return exposedValueSlots.IsNull() ? 0 : exposedNameHashes.Size(); }
    // The runtime's parameter count: snapshot 0's value count (0 without snapshots).
    uint32_t ValueCount() const { return snapshots.Size() == 0 ? 0 : snapshots[0].values.Size(); }

    // An all-zero 80-byte root from the allocator (alignment 4), or null.
    static MixerConstantData* CreateRoot(BlobAllocator& allocator);
    // Gives every piece of the blob back to the allocator, the root last.
    static void Free(MixerConstantData* data, BlobAllocator& allocator);

    // The index of the first group whose Guid equals guid, or -1.
    int32_t FindGroupByGuid(const Guid& guid) const;
    // The index of the first snapshot whose name hash is Crc32OfCString (name), or -1.
    int32_t FindSnapshot(const char* name) const;
    // The index of the first exposed parameter whose name hash matches, or -1.
    int32_t FindExposedParameter(const char* name) const;
    // The index'th zero-terminated text of a name table, or null when the table holds fewer.
    static const char* NameAt(const BlobArray<uint8_t>& table, uint32_t index);
    const char* GroupName(uint32_t index) const { return NameAt(groupNameTable, index); }

    // Whether every index refers inside its array: at least one group and one snapshot, group
    // 0 the top group and no cycle in the parent chains, every snapshot with snapshot 0's
    // value count, every value slot below it, effect group, send-target and linked-effect
    // indices below their counts (or none), and as many side-chain slices as the receives
    // and ducks take but no more than there are effects. A failure reports one error naming
    // the mixer and answers false.
    bool Validate(const char* mixerName) const;
};
static_assert(sizeof(MixerConstantData) == 80);
