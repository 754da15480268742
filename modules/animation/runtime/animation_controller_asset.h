#pragma once
// AnimationControllerAsset (persistent id 91, base ControllerAsset): the asset an animation
// controller plays. It holds one ControllerDefinition blob in an arena of its own (with the
// byte size of its storage as stored), the table that turns the blob's name hashes back into
// texts, the clips the blob's clip indices address, a keyed range table with the objects its
// indices refer to, and a flag.
//
// Stored form (version 5): the name; `controllerSize` (u32); `controller` (the definition in
// full); `nameTable` (RigNameTable); `clips` (references); `rangeTable` (`entries`, each a key
// pair {keyA u32, keyB i32} and a range pair {valueA, valueB u32}, then `indices`, u32);
// `linkedObjects` (references); `flagA` (1 byte), aligned. Reads reserve one arena block of the
// stored size (clamped to what the object's remaining bytes can need) before the root, so the
// whole blob lands in one block. Writing an asset without a definition first gives it an empty
// one, so a stored asset always carries a controller.
//
// A read definition is checked once (ValidateControllerDefinition): a refused one is reported
// and dropped, and the asset then has none.
//
// The asset is a user of its clips: a clip change (ClipChangedMessage) or a change of a source
// (ControllerSourceChangedMessage) reaches the asset's own users as ControllerChangedMessage.
// The clip set holds the clips themselves: a change drops it, and the next EnsureClipSet builds
// it again.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "core/memory/stl_allocator.h"
#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/binding/stored_blob.h"
#include "modules/animation/binding/clip_set.h"
#include "modules/animation/controller/controller_asset.h"
#include "modules/animation/rig/rig_name_table.h"
#include "modules/animation/runtime/controller_definition.h"
#include "serialize/blob/blob_fields.h"

namespace ControllerAssetField {
inline constexpr const char* ControllerSize = "controllerSize";
inline constexpr const char* Controller = "controller";
inline constexpr const char* NameTable = "nameTable";
inline constexpr const char* Clips = "clips";
inline constexpr const char* RangeTable = "rangeTable";
inline constexpr const char* Entries = "entries";
inline constexpr const char* Indices = "indices";
inline constexpr const char* LinkedObjects = "linkedObjects";
inline constexpr const char* FlagA = "flagA";
inline constexpr const char* KeyA = "keyA";
inline constexpr const char* KeyB = "keyB";
inline constexpr const char* ValueA = "valueA";
inline constexpr const char* ValueB = "valueB";
inline constexpr const char* PairFirst = "first";
inline constexpr const char* PairSecond = "second";
}  // namespace ControllerAssetField

struct RangeTableKey {
    uint32_t keyA = 0;
    int32_t keyB = -1;

    static constexpr const char* TypeName = "pair";
    static constexpr uint32_t MinimumStreamSize = 8;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32(ControllerAssetField::KeyA, keyA);
        visitor.Int32(ControllerAssetField::KeyB, keyB);
    }
};

struct RangeTableRange {
    uint32_t valueA = 0;
    uint32_t valueB = 0;

    static constexpr const char* TypeName = "pair";
    static constexpr uint32_t MinimumStreamSize = 8;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32(ControllerAssetField::ValueA, valueA);
        visitor.UInt32(ControllerAssetField::ValueB, valueB);
    }
};

struct RangeTableEntry {
    RangeTableKey key;
    RangeTableRange range;

    static constexpr const char* TypeName = "pair";
    static constexpr uint32_t MinimumStreamSize = 16;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record(ControllerAssetField::PairFirst, key);
        visitor.Record(ControllerAssetField::PairSecond, range);
    }
};
static_assert(sizeof(RangeTableEntry) == 16);

struct RangeTable {
    std::vector<RangeTableEntry, StlAllocator<RangeTableEntry, Label68>> entries;
    DynamicArray<int32_t> indices{Label68};

    static constexpr const char* TypeName = "RangeTable";
    static constexpr uint32_t MinimumStreamSize = 8;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.RecordArray(ControllerAssetField::Entries, entries, "the range entries of a controller");
        visitor.Int32Array(ControllerAssetField::Indices, indices);
    }
};

class AnimationControllerAsset : public ControllerAsset {
public:
    static constexpr int32_t PersistentId = 91;
    static constexpr int32_t ClassVersion = 5;
    static constexpr uint32_t ArenaBlockSize = 4096;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    AnimationControllerAsset(MemoryLabel label, CreateMode mode);
    ~AnimationControllerAsset() override;
    // Clear, then the base's teardown.
    void WillDestroy() override;
    // The asset links itself into its clips' user lists (RelinkDependencies).
    void OnLoaded(LoadMode mode) override;

    // The handler of ClipChangedMessage and ControllerSourceChangedMessage: the users are told.
    static void OnSourceChanged(NativeObject* receiver, int32_t messageId, MessageData* data);

    // Every content dropped: no definition, no texts, no clips, no ranges; flagA true. The
    // stored size stays.
    void Clear();

    // ---- ControllerAsset ---------------------------------------------------------------------
    const ControllerDefinition* GetControllerDefinition(bool) override { return controller; }
    const DynamicArray<ObjectRef>& GetClips() override { return clips; }
    bool GetFlag() override { return flagA != 0; }
    CoreString GetText(uint32_t hash) override;
    const RangeTable& GetRangeTable() const { return rangeTable; }
    // The clip set of the definition's clips, built when there is a definition and none yet;
    // null without a definition or when the set is refused.
    ClipSet* EnsureClipSet();
    ClipSet* GetClipSet() const { return clipSet; }
    const ClipSet* GetBindingSet() override { return EnsureClipSet(); }
    const DynamicArray<ObjectRef>& GetLinkedObjects() const { return linkedObjects; }
    // The linked objects are the state-machine behaviours, the range table their ranges.
    const DynamicArray<ObjectRef>* GetBehaviourObjects() override { return &linkedObjects; }
    const RangeTable* GetBehaviourTable() override { return &rangeTable; }

    uint32_t GetControllerSize() const { return controllerSize; }
    const BlobArena& GetArena() const { return arena; }
    RigNameTable& GetNameTable() { return nameTable; }

    // ---- Stored fields -----------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor);
    void AfterFieldsRead();

    DynamicArray<ObjectRef> clips{Label68};
    RangeTable rangeTable;
    DynamicArray<ObjectRef> linkedObjects{Label68};
    uint8_t flagA = 1;

private:
    // An empty array's 4 stored bytes take 8 in memory, a record by pointer its pointer
    // beside it: four times the stored bytes bound it.
    static constexpr StoredBlobExpansion ControllerExpansion{4, 1};

    void DropController();
    void DropClipSet();

    BlobArena arena{ArenaBlockSize};
    ControllerDefinition* controller = nullptr;
    uint32_t controllerSize = 0;
    RigNameTable nameTable;
    // The clip set lives in an arena of its own, so that a set dropped for a changed clip
    // gives its memory back at once.
    BlobArena clipSetArena{ArenaBlockSize};
    ClipSet* clipSet = nullptr;
};

// ---- Stored fields ---------------------------------------------------------------------------

template <class Visitor>
void AnimationControllerAsset::Fields(Visitor& visitor)
{
    visitor.Version(ClassVersion);
    NamedObject::Fields(visitor);
    visitor.Align();
    StoredBlob::Transfer(visitor, arena, controller, controllerSize, ControllerAssetField::ControllerSize,
                         ControllerAssetField::Controller, ControllerExpansion, alignof(ControllerDefinition));
    nameTable.Transfer(visitor, ControllerAssetField::NameTable);
    visitor.RefArray(ControllerAssetField::Clips, clips, "the clips of a controller", Label68);
    visitor.Record(ControllerAssetField::RangeTable, rangeTable);
    visitor.RefArray(ControllerAssetField::LinkedObjects, linkedObjects, "the linked objects of a controller", Label68);
    visitor.Bool(ControllerAssetField::FlagA, flagA, 1);
    visitor.Align();
}

