#pragma once
// VisibilityData (persistent id 363, base NamedObject): the baked visibility block that several
// scenes loaded together share, and per contributing scene the ranges of renderer and portal
// indices the block uses for it. The block lives in the visibility runtime
// (GetVisibilityInterface); the asset holds the runtime's handle and releases it in WillDestroy.
//
// Stored form: name, bakedData (the block as a byte array, padded to four bytes), scenes (32
// bytes a record). Every read that brings bytes replaces the handle, releasing the old one
// first; a read by name without the field keeps the handle; a write copies the runtime's block
// (a zero-length array without a handle). Without the runtime no handle is ever held. Main thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "objects/named_object.h"
#include "serialize/guid.h"

struct VisibilitySceneRecord {
    static constexpr const char* TypeName = "VisibilitySceneRecord";
    static constexpr uint32_t MinimumStreamSize = 32;

    // Index of the scene's first renderer in the combined renderer table, and its count; the
    // same for its portals.
    int32_t rendererOffset = 0;
    int32_t rendererCount = 0;
    int32_t portalOffset = 0;
    int32_t portalCount = 0;
    Guid sceneGuid;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("rendererOffset", rendererOffset);
        visitor.Int32("rendererCount", rendererCount);
        visitor.Int32("portalOffset", portalOffset);
        visitor.Int32("portalCount", portalCount);
        visitor.Record("sceneGuid", sceneGuid);
    }
};

class VisibilityData : public NamedObject {
public:
    static constexpr int32_t PersistentId = 363;
    static constexpr const char* BakedDataFieldName = "bakedData";
    static constexpr MemoryLabel ArrayLabel = Label68;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    VisibilityData(MemoryLabel label, CreateMode mode);
    // Frees the records and the name only: the handle went in WillDestroy.
    ~VisibilityData() override = default;
    void WillDestroy() override;

    // The first record of the scene, or null.
    const VisibilitySceneRecord* FindScene(const Guid& guid) const;
    int32_t GetTotalRendererCount() const;
    const DynamicArray<VisibilitySceneRecord>& GetScenes() const { return scenes; }
    // The baking step's records.
    DynamicArray<VisibilitySceneRecord>& EditScenes() { return scenes; }
    // The runtime's copy of the block, or null.
    const uint8_t* GetHandle() const { return handle; }
    void ReleaseHandle();
    // Hands the bytes to the runtime as the new block (after releasing the old one); an empty
    // run leaves no handle.
    void LoadBlock(const uint8_t* bytes, uint32_t count);

    // ---- Stored form --------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        NamedObject::Fields(visitor);
        visitor.ByteArray(BakedDataFieldName, transferBytes, "the baked visibility block");
        visitor.Sequence("scenes", scenes, 0, "the scene records of visibility data");
    }
    // Only the read by name runs it: there the block may be absent, which keeps the handle.
    template <class Upgrade>
    void UpgradeByName(Upgrade&)
    {
        readByName = true;
    }
    void BeforeRead();
    void AfterFieldsRead();
    template <class Query>
    void BeforeWrite(Query&)
    {
        CopyBlockForWrite();
    }

private:
    void CopyBlockForWrite();

    uint8_t* handle = nullptr;
    DynamicArray<VisibilitySceneRecord> scenes;
    // The stored form of the block: filled by a read (until the handle takes it) and by the
    // copy before a write (kept until the next transfer).
    DynamicArray<uint8_t> transferBytes;
    // A read starts the bytes as a one-byte buffer of its own; a read by name that finds the
    // field replaces the buffer, one that does not leaves it.
    const uint8_t* unreadMarker = nullptr;
    bool readByName = false;
};
