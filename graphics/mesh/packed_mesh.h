#pragma once
// PackedMesh: the stored form of a mesh whose compressionLevel is not 0. Its vertex channels,
// skin weights and indices are quantised into packed vectors (graphics/mesh/packed_vector.h):
// positions, normal and tangent x and y with the signs of z (and of the tangent's w), colours
// as four floats, every texture coordinate set in one vector whose layout texCoordLayout
// names, the skin as a variable number of quantised weights per vertex, and the 16-bit
// indices.
//
// The record decodes only after IsValid has accepted it: a stored packed mesh comes from a
// file, and its counts and bit data must describe exactly what the decoder reads and writes.
// The encoder and decoder work on strided channel memory that the caller lays out (the mesh's
// vertex data); they allocate only their short-lived gathering buffers (LabelTempThread).

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "graphics/mesh/packed_vector.h"
#include "graphics/mesh/shared_mesh_data.h"

// ===== The record =====

namespace PackedMeshField {
inline constexpr const char* TypeName = "PackedMesh";
inline constexpr const char* Positions = "positions";
inline constexpr const char* TexCoords = "texCoords";
inline constexpr const char* Normals = "normals";
inline constexpr const char* NormalSigns = "normalSigns";
inline constexpr const char* Tangents = "tangents";
inline constexpr const char* TangentSigns = "tangentSigns";
inline constexpr const char* ColorValues = "colorValues";
inline constexpr const char* SkinWeights = "skinWeights";
inline constexpr const char* SkinBoneIndices = "skinBoneIndices";
inline constexpr const char* Indices = "indices";
inline constexpr const char* TexCoordLayout = "texCoordLayout";
}  // namespace PackedMeshField

// The weights of one vertex's skin are stored as whole parts of this many.
inline constexpr uint32_t PackedSkinWeightScale = 31;
// The most vertices and indices a packed mesh may describe: a vector of bit size 0 holds any
// count in no bytes, so the counts alone must never size an allocation.
inline constexpr uint32_t PackedMeshMaximumVertices = 65535;
inline constexpr uint32_t PackedMeshMaximumIndices = 1u << 24;

// texCoordLayout: nibble k describes texture coordinate set k; 4 marks the set present, the
// low two bits hold its dimension - 1.
inline constexpr uint32_t PackedTexCoordPresent = 4;
inline constexpr uint32_t PackedTexCoordSets = 4;
// The dimension of the sets of data written before the layout existed.
inline constexpr uint32_t PackedDefaultTexCoordDimension = 2;

struct PackedMesh {
    // Declaration order; the stored order is that of Fields.
    PackedFloatVector positions;
    PackedFloatVector texCoords;
    PackedFloatVector normals;
    PackedIntVector normalSigns;
    PackedFloatVector tangents;
    PackedIntVector tangentSigns;
    PackedFloatVector colorValues;
    PackedIntVector skinWeights;
    PackedIntVector skinBoneIndices;
    PackedIntVector indices;
    uint32_t texCoordLayout = 0;

    static constexpr const char* TypeName = PackedMeshField::TypeName;
    static constexpr uint32_t MinimumStreamSize =
        5 * PackedFloatVector::MinimumStreamSize + 5 * PackedIntVector::MinimumStreamSize + 4;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record(PackedMeshField::Positions, positions);
        visitor.Record(PackedMeshField::TexCoords, texCoords);
        visitor.Record(PackedMeshField::Normals, normals);
        visitor.Record(PackedMeshField::Tangents, tangents);
        visitor.Record(PackedMeshField::SkinWeights, skinWeights);
        visitor.Record(PackedMeshField::NormalSigns, normalSigns);
        visitor.Record(PackedMeshField::TangentSigns, tangentSigns);
        visitor.Record(PackedMeshField::ColorValues, colorValues);
        visitor.Record(PackedMeshField::SkinBoneIndices, skinBoneIndices);
        visitor.Record(PackedMeshField::Indices, indices);
        visitor.UInt32(PackedMeshField::TexCoordLayout, texCoordLayout);
    }

    uint32_t VertexCount() const { return positions.itemCount / 3; }
    // Null when the record decodes safely, else what is wrong with it (for the report):
    // - every vector of at most 32 bits a value and exactly ceil(itemCount x bitSize / 8)
    //   bytes of bit data;
    // - positions a multiple of 3, n = positions / 3 at most 65535, indices at most 2^24;
    // - normals empty or 2n with n normalSigns; tangents empty or 2n with 2n tangentSigns;
    //   colorValues empty or 4n;
    // - texCoords holding n x the dimensions texCoordLayout sums (2n for a layout of 0);
    // - weight and bone lists that describe exactly n vertices.
    const char* FindFault() const;
    bool IsValid() const { return FindFault() == nullptr; }
};

// ===== Settings =====

// The bit counts of one compression level.
struct PackedMeshSettings {
    uint8_t positionBits;
    uint8_t normalBits;  // normals and tangents
    uint8_t texCoordBits;
    uint8_t colorBits;
};

// The settings of a compressionLevel (1 low, 2 medium, 3 high; a higher level is level 3).
PackedMeshSettings GetPackedMeshSettings(uint32_t compressionLevel);

// ===== Channels in memory =====

// A channel in caller memory: element i at data + i x stride.
struct PackedChannel {
    uint8_t* data = nullptr;
    uint32_t stride = 0;
};

struct PackedConstChannel {
    const uint8_t* data = nullptr;
    uint32_t stride = 0;
};

// What CompressPackedMesh reads: n vertices in strided Float channels (a null channel is
// absent), the colours either as four bytes in R, G, B, A order (or B, G, R, A when
// colorsSwizzled) or as four floats, the 16-bit indices and the skin (0 or n records).
struct PackedMeshSource {
    uint32_t vertexCount = 0;
    PackedConstChannel positions;  // 3 floats
    PackedConstChannel normals;    // 3 floats
    PackedConstChannel tangents;   // 4 floats
    PackedConstChannel texCoords[PackedTexCoordSets];
    uint8_t texCoordDimension[PackedTexCoordSets] = {};  // 1 to 4; 0: set absent
    PackedConstChannel colors;
    bool colorsAsBytes = true;
    bool colorsSwizzled = false;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    const BoneWeights4* skin = nullptr;
    uint32_t skinCount = 0;
};

// Replaces packed with the quantised form of the source. False, packed unchanged, when memory
// runs out or the source has more than 65535 vertices.
bool CompressPackedMesh(PackedMesh& packed, const PackedMeshSource& source, const PackedMeshSettings& settings);

// The channels a valid packed mesh decodes into.
struct PackedMeshLayout {
    uint32_t vertexCount = 0;
    uint32_t channelMask = 0;  // bits of VertexChannel
    uint8_t texCoordDimension[PackedTexCoordSets] = {};
    // Colours outside 0 .. 1 need a Float channel; others decode into bytes.
    bool floatColors = false;
};
PackedMeshLayout GetPackedMeshLayout(const PackedMesh& packed);

// Where DecodePackedMesh writes: one channel per channel of the layout (a null one is
// skipped), indexCount = indices.itemCount 16-bit values and vertexCount skin records when the
// packed mesh has a skin. Colours as bytes are written in R, G, B, A order.
struct PackedMeshTarget {
    PackedChannel positions;  // 3 floats
    PackedChannel normals;    // 3 floats
    PackedChannel tangents;   // 4 floats
    PackedChannel texCoords[PackedTexCoordSets];
    PackedChannel colors;  // 4 floats when the layout's floatColors, else 4 bytes
    uint16_t* indices = nullptr;
    BoneWeights4* skin = nullptr;
};

// Decodes a packed mesh that IsValid accepted. False, with a report, for one it refuses (the
// caller has then written nothing) or when memory for a temporary runs out.
bool DecodePackedMesh(const PackedMesh& packed, const PackedMeshTarget& target);

// ===== A mesh and its packed form =====

class Mesh;

// Builds packed from the mesh's vertices, index bytes and skin. Position, normal, tangent and
// texture channels of another format than Float are converted first, so that the packed form
// decodes; colours pack from UNorm8 x4 bytes in R, G, B, A order whatever order the mesh
// holds them in. False when memory runs out.
bool CompressMesh(PackedMesh& packed, Mesh& mesh, const PackedMeshSettings& settings);

// Replaces the mesh's index bytes, vertices and skin with the packed data's; the colours come
// in the device's preferred order. A packed mesh that IsValid refuses is reported, naming the
// mesh, and leaves the mesh unchanged.
bool DecompressMesh(const PackedMesh& packed, Mesh& mesh);
