#pragma once
// NavMeshData (persistent id 238, base NamedObject): the stored navigation data of a scene.
// It holds the baked tiles as raw tile blobs (nav_tile_data.h), the build parameters every
// tile was made with, the terrains and height meshes that refine heights on the mesh, and the
// off-mesh links baked with the tiles. The asset does no navigation work: the navigation
// manager reads its members directly, adds its tiles to the one store without ownership and
// removes them before the asset goes (the removal seam below).
//
// Stored form, after the name, in every transfer context:
//   tiles         u32 count, then per blob a u32 byte count, the bytes, alignment to 4
//   params        five floats (NavMeshParams)
//   heightSources u32 count, then per source three floats and a 12-byte reference
//   heightMeshes  u32 count, then per mesh the vertices (u32 count, three floats each), the
//                 indices (u32 count, int32 each), the bounds (centre, extents) and the nodes
//                 (u32 count, 32 bytes each): the stream puts the bounds before the nodes,
//                 unlike the members
//   offMeshLinks  u32 count, then 32 bytes per link
// Every stored count is checked against the bytes that remain before anything is resized.
//
// Invariant: a non-empty blob of `tiles` is in native byte order once read. Blobs read from
// data of the other byte order are converted as they are read (SwapTileAfterRead); a blob
// whose conversion failed is kept as it stands after the failing step, reported, and refused
// later by NavMesh::AddTile.
//
// Threads: read and written on the loading and main threads like every stored object; the
// height query reads heightMeshes and heightSources from jobs while nothing changes them.

#include <cstdint>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"
#include "core/memory/stl_allocator.h"
#include "core/transfer/transfer_names.h"
#include "core/transfer/value_transfers.h"
#include "math/aabb.h"
#include "math/vector3.h"
#include "modules/navigation/nav_types.h"
#include "objects/named_object.h"
#include "objects/object_ref.h"
#include "serialize/transfer_flags.h"

// ===== Stored records =====

// One tile blob: bytes that start 4-byte aligned (DynamicArray's least alignment), which the
// tile store's views need. A default element has no buffer yet and label 68.
struct NavTileBlob : DynamicArray<uint8_t> {
    NavTileBlob() : DynamicArray<uint8_t>(Label68) {}
};

// A terrain that refines heights: the terrain's position and its data asset.
struct NavHeightSource {
    Vector3f position;
    ObjectRef terrainData;

    static constexpr const char* TypeName = "NavHeightSource";
    static constexpr uint32_t MinimumStreamSize = 12 + FieldList::ReferenceStreamSize;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record("position", position);
        visitor.Ref("terrainData", "ObjectRef<TerrainData>", terrainData);
    }
};

// A node of a height mesh's box tree, in depth-first order. start >= 0: a leaf over the
// triangles start .. start + count - 1. start < 0: an inner node, and -start nodes are skipped
// to leave its subtree.
struct NavHeightMeshNode {
    Vector3f min;
    Vector3f max;
    int32_t start = 0;
    int32_t count = 0;

    static constexpr const char* TypeName = "NavHeightMeshNode";
    static constexpr uint32_t MinimumStreamSize = 32;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record("min", min);
        visitor.Record("max", max);
        visitor.Int32("start", start);
        visitor.Int32("count", count);
    }
};
static_assert(sizeof(NavHeightMeshNode) == 32, "nodes are read as one block of 32-byte records");

// A detailed surface: triangles (three indices each into vertices) under a box tree.
struct NavHeightMesh {
    DynamicArray<Vector3f> vertices{Label68};
    DynamicArray<int32_t> indices{Label68};
    DynamicArray<NavHeightMeshNode> nodes{Label68};
    AABB bounds;

    static constexpr const char* TypeName = "NavHeightMesh";
    // Three empty array counts and the bounds.
    static constexpr uint32_t MinimumStreamSize = 4 + 4 + 24 + 4;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.PackedArray("vertices", vertices, "the vertices of a navigation height mesh");
        visitor.Int32Array("indices", indices);
        visitor.Record("bounds", bounds);
        visitor.PackedArray("nodes", nodes, "the nodes of a navigation height mesh");
    }
};

// An off-mesh link baked with the tiles. area is an area index (0..31 when valid); it is
// stored and written back as read, and whoever shifts by it checks it first.
struct NavDataLink {
    Vector3f start;
    Vector3f end;
    float width = 0.0f;
    uint16_t linkType = 0;
    uint8_t area = 0;
    uint8_t direction = 0;  // bit 0: the link can be crossed both ways

    static constexpr const char* TypeName = "NavDataLink";
    static constexpr uint32_t MinimumStreamSize = 32;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record("start", start);
        visitor.Record("end", end);
        visitor.Float("width", width);
        visitor.UInt16("linkType", linkType);
        visitor.UInt8("area", area);
        visitor.UInt8("direction", direction);
    }
};

template <class T>
using NavDataVector = std::vector<T, StlAllocator<T, Label73>>;

// ===== The asset =====

class NavMeshData : public NamedObject {
public:
    static constexpr int32_t PersistentId = 238;

    static inline TypeRecord typeRecord{};
    // Registers the class (base NamedObject, no callbacks) and its transfer routines.
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    // Registers the routines of every transfer context in the class transfer table, after
    // RegisterClass (the start-up's transfer phase).
    static void RegisterTransfers();

    // The members are destroyed in reverse order: the links, each height mesh's arrays, the
    // sources (an array that does not own its buffer frees nothing), the blobs and the tiles
    // storage, then the name; each block goes back under its own label.
    NavMeshData(MemoryLabel label, CreateMode mode) : NamedObject(label, mode) {}

    // Tells the navigation manager (through the removal seam) before the memory goes.
    void WillDestroy() override;

    // Converts a blob read from data of the other byte order: the header, then the arrays.
    // An empty blob is left alone. Each failing step reports its own error and leaves the
    // blob as it stands after the steps before it.
    static void SwapTileAfterRead(DynamicArray<uint8_t>& blob);

    NavMeshParams params;
    NavDataVector<NavTileBlob> tiles;
    DynamicArray<NavHeightSource> heightSources{Label68};
    NavDataVector<NavHeightMesh> heightMeshes;
    NavDataVector<NavDataLink> offMeshLinks;

    // ---- Stored fields ----------------------------------------------------------------------
    struct TileBlobsValue;

    template <class Visitor>
    void Fields(Visitor& visitor);
};

// ===== Removal seam =====
// The navigation manager fills the slot at its construction and clears it at its
// destruction; the asset's destruction hook calls it with the asset, so that no tile, link or
// height mesh of the manager keeps pointing into the asset. Main thread only.
using NavMeshDataRemoval = void (*)(NavMeshData& data);
void SetNavMeshDataRemoval(NavMeshDataRemoval removal);
NavMeshDataRemoval GetNavMeshDataRemoval();

// ===== Tile blob transfers =====
// The tiles member as a value of its own, so that every read knows the byte order of the data
// it reads and converts each blob as soon as it has its bytes: the swapped stream read does,
// and so does the read by name of data stored in the other byte order (SwapStoredData).

struct NavTileBlobElement {
    using Type = NavTileBlob;
    static constexpr uint32_t MinimumStreamSize = 4;
    static constexpr bool FindIgnoringType = true;
    static const char* TypeName() { return TransferName::SequenceType; }

    template <class ByName>
    static void ReadFound(ByName& context, NavTileBlob& blob)
    {
        context.TransferByteArray(blob);
        if (context.HasFlag(TransferFlags::SwapStoredData))
            NavMeshData::SwapTileAfterRead(blob);
    }
};

struct NavMeshData::TileBlobsValue {
    using Type = NavDataVector<NavTileBlob>;
    static constexpr uint32_t MinimumStreamSize = 4;
    static constexpr bool FindIgnoringType = true;
    static constexpr const char* What = "the tile blobs of navigation data";
    static const char* TypeName() { return TransferName::SequenceType; }

    template <class Builder>
    static void TransferFieldTree(Builder& builder, Type& tiles, const char* name, uint32_t metaFlags)
    {
        builder.BeginField(name, TransferName::SequenceType, &tiles, metaFlags);
        int32_t count = 0;
        builder.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, &count, 0);
        NavTileBlob element;
        builder.BeginField(TransferName::ElementField, TransferName::SequenceType, &element, 0);
        builder.TransferByteArray(&element);
        builder.EndField();
        builder.EndFieldVariableSize();
        builder.EndField();
    }
    template <class Reader>
    static void TransferRead(Reader& reader, Type& tiles)
    {
        Read(reader, tiles, false);
    }
    template <class Reader>
    static void TransferReadSwapped(Reader& reader, Type& tiles)
    {
        Read(reader, tiles, true);
    }
    template <class Writer>
    static void TransferWrite(Writer& writer, const Type& tiles)
    {
        writer.Write32(static_cast<uint32_t>(tiles.size()));
        for (const NavTileBlob& blob : tiles) {
            writer.Write32(blob.Size());
            if (blob.Size() != 0)
                writer.WriteBytes(blob.Data(), blob.Size());
            writer.Align();
        }
    }
    template <class ByName>
    static void ReadFound(ByName& context, Type& tiles)
    {
        ValueTransferDetail::ReadSequenceByName<NavTileBlobElement>(context, tiles, What);
    }

private:
    template <class Reader>
    static uint32_t Word(Reader& reader, bool swapped)
    {
        uint32_t word = 0;
        if (swapped)
            reader.ReadSwapped32(word);
        else
            reader.Read32(word);
        return word;
    }
    // Stored counts come from the file: each is checked against what remains before the
    // vector or a blob is resized. A failed read stops at once and converts nothing more.
    template <class Reader>
    static void Read(Reader& reader, Type& tiles, bool swapped)
    {
        const uint32_t count = Word(reader, swapped);
        if (!ValueTransferDetail::StoredCountFits(reader, count, 4, What))
            return;
        tiles.resize(count);
        for (NavTileBlob& blob : tiles) {
            const uint32_t size = Word(reader, swapped);
            if (reader.Failed() || !ValueTransferDetail::StoredCountFits(reader, size, 1, "a navigation tile blob"))
                return;
            if (!ValueTransferDetail::ResizeForRead(blob, size, reader.Label())) {
                reader.FailRead();
                return;
            }
            if (size != 0)
                reader.ReadBytes(blob.Data(), size);
            reader.Align();
            if (reader.Failed())
                return;
            if (swapped)
                SwapTileAfterRead(blob);
        }
    }
};

template <class Visitor>
void NavMeshData::Fields(Visitor& visitor)
{
    NamedObject::Fields(visitor);
    visitor.Value("tiles", tiles, FieldList::ValueForm<TileBlobsValue>{});
    visitor.Record("params", params);
    visitor.Sequence("heightSources", heightSources, 0, "the height sources of navigation data");
    visitor.Sequence("heightMeshes", heightMeshes, 0, "the height meshes of navigation data");
    visitor.Sequence("offMeshLinks", offMeshLinks, 0, "the off-mesh links of navigation data");
}
