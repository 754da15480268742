#pragma once
// The stored form of a Mesh (class 43, version 8): its one field list, the element records it
// stores (submeshes, blend shapes, skin records) and the staged values the list transfers
// beside the live mesh.
//
// Storage is raw (the index bytes, the skin and the vertex data as they are) or packed (those
// three stored empty and a PackedMesh carrying them, graphics/mesh/packed_mesh.h). A read
// decides by the compressionLevel it has just read; a copy between objects (option 0x4000)
// always stores raw.
//
// Every read ends in the checks of stored data (CheckStoredData): counts and ranges that do
// not fit the mesh are reported once, naming the mesh, and the part they describe is emptied,
// so nothing later reads or writes out of bounds.
//
// Include this header only where the mesh's transfers are instantiated (mesh_transfer.cpp).

#include <bit>
#include <cstdint>
#include <type_traits>

#include "core/containers/common_string_block.h"
#include "core/transfer/field_list.h"
#include "core/transfer/transfer_names.h"
#include "core/transfer/value_transfers.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/packed_mesh.h"
#include "math/color.h"
#include "math/vector2.h"
#include "math/vector3.h"

namespace MeshStored {
inline constexpr int32_t ClassVersion = 8;
// Stored meshes up to this version hold their channels as separate arrays.
inline constexpr int32_t LastSeparateArraysVersion = 5;
inline constexpr uint32_t TopLevelMetaFlags = 1;
// The by-name option of data written in the other byte order.
inline constexpr uint32_t SwapStoredDataOption = 0x200;
}  // namespace MeshStored

// ===== Element records =====

// A submesh as stored (version 2): five words and its box; the triangle-list words of the
// upload are not stored. Version 1 stored a strip flag in place of the topology.
struct StoredSubMesh {
    SubMesh& subMesh;

    static constexpr const char* TypeName = "SubMesh";
    static constexpr int32_t Version = 2;
    static constexpr uint32_t MinimumStreamSize = 44;
    static constexpr int32_t StripFlagVersion = 1;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32("firstByte", subMesh.firstByte);
        visitor.UInt32("indexCount", subMesh.indexCount);
        visitor.Int32("topology", subMesh.topology);
        visitor.UInt32("firstVertex", subMesh.firstVertex);
        visitor.UInt32("vertexCount", subMesh.vertexCount);
        visitor.Record("localAABB", subMesh.localAABB);
    }

    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (!visitor.StoredVersionEquals(StripFlagVersion))
            return;
        uint32_t stripFlag = 0;
        if (visitor.UInt32("stripFlag", stripFlag))
            subMesh.topology = int32_t(stripFlag != 0 ? MeshTopology::TriangleStrip : MeshTopology::Triangles);
    }
};

struct StoredBlendShapeVertex {
    BlendShapeVertex& vertex;

    static constexpr const char* TypeName = "BlendShapeVertex";
    static constexpr uint32_t MinimumStreamSize = 40;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record("positionDelta", vertex.positionDelta);
        visitor.Record("normalDelta", vertex.normalDelta);
        visitor.Record("tangentDelta", vertex.tangentDelta);
        visitor.UInt32("vertexIndex", vertex.vertexIndex);
    }
};

struct StoredBlendShapeFrame {
    BlendShapeFrame& frame;

    static constexpr const char* TypeName = "BlendShapeFrame";
    static constexpr uint32_t MinimumStreamSize = 12;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32("firstVertex", frame.firstVertex);
        visitor.UInt32("vertexCount", frame.vertexCount);
        visitor.Bool("hasNormals", frame.hasNormals);
        visitor.Bool("hasTangents", frame.hasTangents);
        visitor.Align();
    }
};

struct StoredBlendShapeChannel {
    BlendShapeChannel& channel;

    static constexpr const char* TypeName = "BlendShapeChannel";
    // The name's length word, then three words.
    static constexpr uint32_t MinimumStreamSize = 16;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String("name", channel.name);
        visitor.UInt32("nameHash", channel.nameHash);
        visitor.Int32("frameIndex", channel.frameIndex);
        visitor.Int32("frameCount", channel.frameCount);
    }
};

// An array of 4-byte values whose elements are stored as Element::TypeName (): u32 count, then
// the raw words.
template <class Element>
struct WordArrayForm {
    static constexpr uint32_t MinimumStreamSize = 4;
    static constexpr bool FindIgnoringType = false;
    static const char* TypeName() { return TransferName::SequenceType; }

    template <class Builder, class Array>
    static void TransferFieldTree(Builder& builder, Array& array, const char* name, uint32_t metaFlags)
    {
        builder.BeginField(name, TransferName::SequenceType, &array, metaFlags);
        builder.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, &array, 0);
        typename Element::Type scratch{};
        builder.BeginField(TransferName::ElementField, Element::TypeName(), &scratch, 0);
        builder.SetByteSize(4);
        builder.EndField();
        builder.EndFieldVariableSize();
        builder.EndField();
    }
    template <class Reader, class Array>
    static void TransferRead(Reader& reader, Array& array)
    {
        ValueTransferDetail::ReadWords(reader, array, false);
    }
    template <class Reader, class Array>
    static void TransferReadSwapped(Reader& reader, Array& array)
    {
        ValueTransferDetail::ReadWords(reader, array, true);
    }
    template <class Writer, class Array>
    static void TransferWrite(Writer& writer, Array& array)
    {
        ValueTransferDetail::WriteWords(writer, array);
    }
    template <class ByName, class Array>
    static void ReadFound(ByName& context, Array& array)
    {
        ValueTransferDetail::ReadSequenceByName<Element>(context, array, "a word array of a mesh");
    }
};

// The elements of the word arrays, as the by-name array walk reads one.
struct FloatWordElement {
    using Type = float;
    static constexpr uint32_t MinimumStreamSize = 4;
    static constexpr bool FindIgnoringType = false;
    static const char* TypeName() { return CommonString::Float; }
    template <class ByName>
    static void ReadFound(ByName& context, float& value)
    {
        uint32_t word = 0;
        context.ReadU32(word);
        value = std::bit_cast<float>(word);
    }
};

struct UInt32WordElement {
    using Type = uint32_t;
    static constexpr uint32_t MinimumStreamSize = 4;
    static constexpr bool FindIgnoringType = false;
    static const char* TypeName() { return CommonString::UInt32; }
    template <class ByName>
    static void ReadFound(ByName& context, uint32_t& value)
    {
        context.ReadU32(value);
    }
};

struct StoredBlendShapeSet {
    BlendShapeSet& set;

    static constexpr const char* TypeName = "BlendShapeSet";
    static constexpr uint32_t MinimumStreamSize = 16;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Sequence("deltaVertices", FieldList::ElementsAs<StoredBlendShapeVertex>(set.deltaVertices), 0,
                         "the blend-shape vertices");
        visitor.Sequence("frames", FieldList::ElementsAs<StoredBlendShapeFrame>(set.frames), 0,
                         "the blend-shape frames");
        visitor.Sequence("channels", FieldList::ElementsAs<StoredBlendShapeChannel>(set.channels), 0,
                         "the blend-shape channels");
        visitor.Value("frameWeights", set.frameWeights, FieldList::ValueForm<WordArrayForm<FloatWordElement>>{});
    }
};

// A skin record as eight 32-bit words, read one by one.
struct StoredBoneWeights {
    BoneWeights4& record;

    static constexpr const char* TypeName = "BoneWeights4";
    static constexpr uint32_t MinimumStreamSize = 32;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("weight0", record.weight[0]);
        visitor.Float("weight1", record.weight[1]);
        visitor.Float("weight2", record.weight[2]);
        visitor.Float("weight3", record.weight[3]);
        visitor.Int32("boneIndex0", record.boneIndex[0]);
        visitor.Int32("boneIndex1", record.boneIndex[1]);
        visitor.Int32("boneIndex2", record.boneIndex[2]);
        visitor.Int32("boneIndex3", record.boneIndex[3]);
    }
};

// A four-float vector of the separate tangent array of old meshes.
struct StoredVector4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    static constexpr const char* TypeName = "Vector4f";
    static constexpr uint32_t MinimumStreamSize = 16;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("x", x);
        visitor.Float("y", y);
        visitor.Float("z", z);
        visitor.Float("w", w);
    }
};

// ===== The staged form =====

// What the list transfers beside the live mesh: the empty raw fields of packed storage, the
// packed mesh, the cooked collision data, the separate arrays of old meshes, and what a read
// learnt for the hooks after it.
struct MeshStoredForm {
    DynamicArray<uint8_t> indexBytes{Label14};
    DynamicArray<BoneWeights4> skin{Label68};
    VertexData vertexData;
    PackedMesh packedMesh;
    int32_t collisionPrecookFlags = 0;
    DynamicArray<uint8_t> cookedConvexData{LabelTempThread};
    DynamicArray<uint8_t> cookedTriangleData{LabelTempThread};

    DynamicArray<Vector3f> positions{Label68};
    DynamicArray<Vector2f> texCoords{Label68};
    DynamicArray<Vector2f> texCoords1{Label68};
    DynamicArray<StoredVector4> tangents{Label68};
    DynamicArray<Vector3f> normals{Label68};
    DynamicArray<ColorRGBA32> colors{Label68};

    uint8_t packedStorage = 0;
    uint8_t packedFound = 0;
    uint8_t separateArraysRead = 0;
    uint8_t swappedData = 0;
    uint8_t colorsWereSwizzled = 0;
    // The write stores vertexData (the live colours in R, G, B, A order) in place of the mesh's.
    uint8_t writesStagedVertices = 0;

    // Everything empty, the flags 0.
    void Reset();
};

// ===== The list =====

template <class Visitor>
void Mesh::Fields(Visitor& visitor)
{
    using namespace MeshStored;
    visitor.Version(ClassVersion);
    NamedObject::Fields(visitor);
    UnshareVertexData();
    MeshStoredForm& stage = StoredForm();
    SharedMeshData& data = *sharedData;

    visitor.Sequence("subMeshes", FieldList::ElementsAs<StoredSubMesh>(data.subMeshes), TopLevelMetaFlags,
                     "the submeshes");
    StoredBlendShapeSet blendShapeSet{blendShapes};
    visitor.Record("blendShapes", blendShapeSet, TopLevelMetaFlags);
    visitor.Sequence("bindPoses", data.bindPoses, TopLevelMetaFlags, "the bind poses");
    visitor.Value("bonePathHashes", bonePathHashes, FieldList::ValueForm<WordArrayForm<UInt32WordElement>>{});
    visitor.UInt32("rootBonePathHash", rootBonePathHash, TopLevelMetaFlags);
    visitor.UInt8("compressionLevel", compressionLevel, TopLevelMetaFlags);
    visitor.Bool("cpuReadable", cpuReadable, TopLevelMetaFlags);
    visitor.Bool("retainVertexData", retainVertexData, TopLevelMetaFlags);
    visitor.Bool("retainIndexData", retainIndexData, TopLevelMetaFlags);
    visitor.Align();

    const bool packed = UsesPackedStorage(visitor.HasOption(FieldList::CopyingBetweenObjects));
    stage.packedStorage = packed ? 1 : 0;
    if constexpr (requires { Visitor::Swapped; })
        stage.swappedData = Visitor::Swapped ? 1 : 0;
    else
        stage.swappedData = visitor.HasOption(SwapStoredDataOption) ? 1 : 0;

    // The vertex data's reports of a refused read name the mesh (its name is read by now).
    stage.vertexData.SetReadOwner(GetName(), GetInstanceId());
    data.vertexData.SetReadOwner(GetName(), GetInstanceId());
    if (packed) {
        visitor.ByteArray("indexBytes", stage.indexBytes, "the index bytes");
        visitor.Sequence("skin", FieldList::ElementsAs<StoredBoneWeights>(stage.skin), TopLevelMetaFlags,
                         "the skin");
        visitor.Record("vertexData", stage.vertexData, TopLevelMetaFlags);
    } else {
        visitor.ByteArray("indexBytes", data.indexBytes, "the index bytes");
        visitor.Sequence("skin", FieldList::ElementsAs<StoredBoneWeights>(data.skin), TopLevelMetaFlags,
                         "the skin");
        if (visitor.StoredVersionAtMost(LastSeparateArraysVersion)) {
            stage.separateArraysRead = 1;
            visitor.Sequence("positions", stage.positions, 0, "the positions of an old mesh");
            visitor.Sequence("texCoords", stage.texCoords, 0, "the texture coordinates of an old mesh");
            visitor.Sequence("texCoords1", stage.texCoords1, 0, "the second texture coordinates of an old mesh");
            visitor.Sequence("tangents", stage.tangents, 0, "the tangents of an old mesh");
            visitor.Sequence("normals", stage.normals, 0, "the normals of an old mesh");
            visitor.Sequence("colors", stage.colors, 0, "the colours of an old mesh");
        } else {
            visitor.Record("vertexData", stage.writesStagedVertices != 0 ? stage.vertexData : data.vertexData,
                           TopLevelMetaFlags);
        }
    }
    visitor.Align();
    if constexpr (std::is_same_v<decltype(visitor.Record("packedMesh", stage.packedMesh)), bool>)
        stage.packedFound = visitor.Record("packedMesh", stage.packedMesh, TopLevelMetaFlags) ? 1 : 0;
    else {
        visitor.Record("packedMesh", stage.packedMesh, TopLevelMetaFlags);
        stage.packedFound = 1;
    }
    visitor.Record("meshBounds", meshBounds, TopLevelMetaFlags);
    visitor.Int32("collisionPrecookFlags", stage.collisionPrecookFlags, TopLevelMetaFlags);
    visitor.ByteArray("cookedConvexData", stage.cookedConvexData, "the cooked convex collision data");
    visitor.ByteArray("cookedTriangleData", stage.cookedTriangleData, "the cooked triangle collision data");
}

template <class Query>
void Mesh::BeforeWrite(Query& visitor)
{
    PrepareStoredFormForWrite(visitor.HasOption(FieldList::CopyingBetweenObjects));
}
