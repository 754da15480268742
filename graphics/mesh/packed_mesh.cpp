/*
 * Converts a mesh between strided channel memory and the packed vectors of PackedMesh, and checks
 * that a stored record agrees with itself. CompressPackedMesh builds the record in a local and
 * moves it out at the end; DecodePackedMesh first runs FindFault, then takes the channels from
 * GetPackedMeshLayout and fills whichever targets are given. The 32-bit products of vertex counts
 * rely on the limit of 65535 vertices, which both directions check first. The skin lists carry no
 * lengths per vertex, so the encoder's stopping rule and WalkSkin must stay in step.
 */
#include "graphics/mesh/packed_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/vertex_format.h"

namespace {

// The largest colour component that still decodes into a byte channel; above 1 by half a
// byte step, since the stored range of colours that reach 1 may round a little beyond it.
constexpr double PackedColorMaximum = 1.0 + 1.0 / 512.0;
constexpr float ColorByteScale = 255.0f;

// Bit counts per level {positions, normals and tangents, texture coordinates, colours}; level
// 0 stores raw and has no entry of its own.
constexpr PackedMeshSettings LevelSettings[] = {
    {20, 10, 16, 10},
    {20, 10, 16, 10},
    {16, 8, 10, 8},
    {12, 6, 8, 6},
};

// The product is taken in 64 bits so that a huge itemCount cannot wrap round to a small byte count
// that happens to match. Ten values of 10 bits are 100 bits, and (100 + 7) / 8 gives 13 bytes. A
// bit size of 0 fits any count with no bytes at all, which is why FindFault limits the counts
// separately.
bool VectorFits(uint32_t itemCount, uint32_t bitSize, uint32_t byteCount)
{
    if (bitSize > PackedVectorMaximumBits)
        return false;
    return (uint64_t(itemCount) * bitSize + 7) / 8 == byteCount;
}

bool FloatsFit(const PackedFloatVector& vector)
{
    return VectorFits(vector.itemCount, vector.bitSize, vector.bitData.Size());
}

bool IntsFit(const PackedIntVector& vector) { return VectorFits(vector.itemCount, vector.bitSize, vector.bitData.Size()); }

// Layout 0x65 has nibble 5 for set 0, which is 4 | 1 and so dimension 2, and nibble 6 for set 1,
// which is 4 | 2 and so dimension 3; sets 2 and 3 have nibble 0 and give 0, absent. The top bit of
// a nibble is ignored.
uint32_t LayoutDimension(uint32_t layout, uint32_t set)
{
    const uint32_t nibble = (layout >> (4 * set)) & 0xFu;
    return (nibble & PackedTexCoordPresent) != 0 ? (nibble & 3u) + 1 : 0;
}

// The texture coordinate sets the packed data holds and their dimensions.
void TexCoordDimensions(const PackedMesh& packed, uint32_t vertexCount, uint8_t (&dimensions)[PackedTexCoordSets])
{
    for (uint32_t set = 0; set < PackedTexCoordSets; ++set)
        dimensions[set] = static_cast<uint8_t>(LayoutDimension(packed.texCoordLayout, set));
    if (packed.texCoordLayout == 0 && packed.texCoords.itemCount != 0) {
        // Data written before the layout existed: set 0, and set 1 when there are two sets' worth.
        dimensions[0] = PackedDefaultTexCoordDimension;
        // With 100 vertices, 400 values mean two sets of two components; any other count leaves
        // only set 0, and FindFault then checks that there are enough values for it.
        if (uint64_t(packed.texCoords.itemCount) == uint64_t(vertexCount) * 2 * PackedDefaultTexCoordDimension)
            dimensions[1] = PackedDefaultTexCoordDimension;
    }
}

// Walks the weight and bone lists as the decoder does, one vertex at a time: weights until
// their sum reaches the scale, and after three weights short of it the implicit fourth with
// one more bone. True when the lists describe exactly vertexCount vertices; out (when given)
// receives the records.
bool WalkSkin(const uint32_t* weights, uint32_t weightCount, const uint32_t* bones, uint32_t boneCount,
              uint32_t vertexCount, BoneWeights4* out)
{
    uint32_t nextWeight = 0;
    uint32_t nextBone = 0;
    const float scale = float(PackedSkinWeightScale);
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
        BoneWeights4 record;
        // A stored weight may be up to 32 bits wide, so three of them could wrap a 32-bit sum and
        // make a bad list look short of the scale.
        uint64_t sum = 0;
        for (uint32_t slot = 0;; ++slot) {
            // Both lists are checked before each read, so lists that end in the middle of a vertex
            // fail here instead of being read past their end.
            if (nextWeight >= weightCount || nextBone >= boneCount)
                return false;
            const uint32_t quantised = weights[nextWeight++];
            record.weight[slot] = float(quantised) / scale;
            record.boneIndex[slot] = static_cast<int32_t>(bones[nextBone++]);
            sum += quantised;
            // The sum may pass the scale as well as meet it: source weights of 0.9 and 0.9 are
            // stored as 27 and 27, and the encoder also stops once its sum is 31 or more. Testing
            // for equality would run on into the next vertex's entries.
            if (sum >= PackedSkinWeightScale)
                break;
            // Stored weights 12, 9 and 6 sum to 27, so the fourth bone gets 4 / 31 and takes an
            // entry from the bone list only. The subtraction cannot go below zero, because a sum
            // of 31 or more has already left the loop.
            if (slot == 2) {
                if (nextBone >= boneCount)
                    return false;
                record.weight[3] = float(PackedSkinWeightScale - sum) / scale;
                record.boneIndex[3] = static_cast<int32_t>(bones[nextBone++]);
                break;
            }
        }
        if (out != nullptr)
            out[vertex] = record;
    }
    // Entries left over mean that the lists belong to another vertex count, so they are refused
    // just like lists that are too short.
    return nextWeight == weightCount && nextBone == boneCount;
}

// The skin lists decoded; false when memory runs out or a list does not decode.
bool UnpackSkinLists(const PackedMesh& packed, DynamicArray<uint32_t>& weights, DynamicArray<uint32_t>& bones)
{
    // The buffers take their size from the stored counts, so a caller has to have limited those
    // first. FindFault does so before its call, and DecodePackedMesh comes here only after
    // FindFault has passed.
    return weights.Resize(packed.skinWeights.itemCount) && bones.Resize(packed.skinBoneIndices.itemCount) &&
           UnpackUInt32(packed.skinWeights, weights.Data()) && UnpackUInt32(packed.skinBoneIndices, bones.Data());
}

// The whole part of weight x scale, the weight taken as 0 .. 1 (a NaN as 0).
uint32_t QuantiseWeight(float weight)
{
    const float clamped = weight > 0.0f ? std::min(weight, 1.0f) : 0.0f;
    // The cast cuts the fraction off, so 0.5 becomes 15 (from 15.5). Two halves then sum to 30 and
    // leave a rest of 1 for the encoder to hand out; rounding to nearest would make them 32 and
    // overshoot the scale.
    return static_cast<uint32_t>(clamped * float(PackedSkinWeightScale));
}

// Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and 1 gives 255.5, cut to 255. The
// clamp comes first because converting a float outside the byte's range is undefined; a NaN fails
// the comparison and becomes 0.
uint8_t ColorByte(float value)
{
    const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
    return static_cast<uint8_t>(clamped * ColorByteScale + 0.5f);
}

// Copies the bytes because a byte pointer into a channel promises no float alignment, and reading
// through a cast pointer would break the aliasing rules.
float LoadFloat(const uint8_t* bytes)
{
    float value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

void StoreFloat(uint8_t* bytes, float value) { std::memcpy(bytes, &value, sizeof(value)); }

// Packs the x and y of every element as two floats and the signs of the components at
// signOffsets (bytes into the element) as flags, one per offset and element.
bool PackDirections(PackedFloatVector& values, PackedIntVector& signs, PackedConstChannel channel,
                    uint32_t vertexCount, const uint32_t* signOffsets, uint32_t signCount, uint32_t bits)
{
    DynamicArray<float> xy(LabelTempThread);
    DynamicArray<uint32_t> flags(LabelTempThread);
    if (!xy.Resize(vertexCount * 2) || !flags.Resize(vertexCount * signCount))
        return false;
    // Only x and y are quantised; z is worked out again from unit length when decoding, so its
    // sign is all that has to be kept. The source directions are therefore expected to have unit
    // length.
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
        const uint8_t* element = channel.data + size_t(vertex) * channel.stride;
        xy[vertex * 2] = LoadFloat(element);
        xy[vertex * 2 + 1] = LoadFloat(element + 4);
        // A component of exactly 0, or a NaN, gets flag 0 and so decodes on the negative side. The
        // offsets must lie inside the element: 8 is z, and 12 is the w of a four-float tangent.
        for (uint32_t sign = 0; sign < signCount; ++sign)
            flags[vertex * signCount + sign] = LoadFloat(element + signOffsets[sign]) > 0.0f ? 1 : 0;
    }
    return PackFloats(values, xy.Data(), 2, 8, vertexCount, bits, false) &&
           PackUInt32(signs, flags.Data(), vertexCount * signCount);
}

// Decodes x and y into the channel's first two floats and gives z the rest of unit length, or
// makes (x, y, 0) unit length when x^2 + y^2 exceeds 1; z is negated where its flag is 0.
// Flags hold signStep values per element, the z flag first.
void DecodeDirections(PackedChannel channel, uint32_t vertexCount,
                      const uint32_t* flags, uint32_t signStep)
{
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
        uint8_t* element = channel.data + size_t(vertex) * channel.stride;
        float x = LoadFloat(element);
        float y = LoadFloat(element + 4);
        // For x = 0.6 and y = 0 the rest is 0.64 and z becomes 0.8. Quantising can push x and y
        // slightly outside the unit circle, which makes the rest negative, and its square root
        // would be a NaN. That case is scaled back instead: 0.8 and 0.8 have length 1.131 and
        // become 0.707 each, with z = 0.
        const float rest = 1.0f - x * x - y * y;
        float z = 0.0f;
        if (rest >= 0.0f) {
            z = std::sqrt(rest);
        } else {
            const float length = std::sqrt(x * x + y * y);
            x /= length;
            y /= length;
        }
        if (flags[size_t(vertex) * signStep] == 0)
            z = -z;
        StoreFloat(element, x);
        StoreFloat(element + 4, y);
        StoreFloat(element + 8, z);
    }
}

}  // namespace

// ===== Consistency =====

const char* PackedMesh::FindFault() const
{
    // This check comes first because the later ones, and the unpacking of the skin lists, rely on
    // each vector holding the bits that its count claims.
    if (!FloatsFit(positions) || !FloatsFit(texCoords) || !FloatsFit(normals) || !FloatsFit(tangents) ||
        !FloatsFit(colorValues) || !IntsFit(normalSigns) || !IntsFit(tangentSigns) || !IntsFit(skinWeights) ||
        !IntsFit(skinBoneIndices) || !IntsFit(indices))
        return "a packed vector's bit data does not match its count and bit size";
    if (positions.itemCount % 3 != 0)
        return "the position count is not a multiple of 3";
    const uint64_t n = VertexCount();
    // From here on n fits 16 bits, so casting it to uint32_t below loses nothing and products such
    // as 4 * n stay small in the decoder too.
    if (n > PackedMeshMaximumVertices)
        return "more than 65535 vertices";
    if (indices.itemCount > PackedMeshMaximumIndices)
        return "more than 2^24 indices";
    // The signs are compared only when there are normals, since the decoder ignores them
    // otherwise. The tangents below need two flags per vertex, for z and w.
    if (normals.itemCount != 0 && (normals.itemCount != 2 * n || normalSigns.itemCount != n))
        return "the normals or their signs do not match the vertex count";
    if (tangents.itemCount != 0 && (tangents.itemCount != 2 * n || tangentSigns.itemCount != 2 * n))
        return "the tangents or their signs do not match the vertex count";
    if (colorValues.itemCount != 0 && colorValues.itemCount != 4 * n)
        return "the colours do not match the vertex count";
    uint8_t dimensions[PackedTexCoordSets];
    TexCoordDimensions(*this, static_cast<uint32_t>(n), dimensions);
    uint64_t texCoordValues = 0;
    for (const uint8_t dimension : dimensions)
        texCoordValues += dimension * n;
    // Surplus values are accepted: the decoder reads only n x dimension values per set from the
    // front, so it never reaches them.
    if (texCoords.itemCount < texCoordValues)
        return "the texture coordinates are fewer than their layout needs";
    if (skinWeights.itemCount == 0 && skinBoneIndices.itemCount != 0)
        return "skin bones without weights";
    if (skinWeights.itemCount != 0) {
        // At most three stored weights and four bones a vertex; beyond that the walk below
        // cannot end well, and the counts must not size its buffers.
        if (skinWeights.itemCount > 3 * n || skinBoneIndices.itemCount > 4 * n)
            return "the skin lists are longer than the vertices can use";
        DynamicArray<uint32_t> weightList(LabelTempThread);
        DynamicArray<uint32_t> boneList(LabelTempThread);
        if (!UnpackSkinLists(*this, weightList, boneList))
            return "the skin lists do not decode";
        // With a null output the walk is only a check. DecodePackedMesh repeats it over the same
        // lists to write the records.
        if (!WalkSkin(weightList.Data(), weightList.Size(), boneList.Data(), boneList.Size(),
                      static_cast<uint32_t>(n), nullptr))
            return "the skin lists do not describe exactly one skin per vertex";
    }
    return nullptr;
}

PackedMeshSettings GetPackedMeshSettings(uint32_t compressionLevel)
{
    // The level is used as the index itself and is capped at the last row, so level 7 gets the
    // settings of level 3.
    constexpr uint32_t last = sizeof(LevelSettings) / sizeof(LevelSettings[0]) - 1;
    return LevelSettings[std::min(compressionLevel, last)];
}

// ===== Compression =====

bool CompressPackedMesh(PackedMesh& packed, const PackedMeshSource& source, const PackedMeshSettings& settings)
{
    const uint32_t n = source.vertexCount;
    // The limit is tested before anything is allocated. A skin must have one record per vertex or
    // be absent, because the packing loop below indexes it by vertex.
    if (n > PackedMeshMaximumVertices || (source.skinCount != 0 && source.skinCount != n))
        return false;
    // Everything is packed into this local, so each early return leaves the caller's record as it
    // was.
    PackedMesh result;

    // The decoder takes its vertex count from these values divided by 3, so a source with null
    // positions packs as a mesh of 0 vertices.
    if (source.positions.data != nullptr &&
        !PackFloats(result.positions, reinterpret_cast<const float*>(source.positions.data), 3,
                    source.positions.stride, n, settings.positionBits, false))
        return false;
    if (source.indexCount != 0 && !PackUInt16(result.indices, source.indices, source.indexCount))
        return false;

    // Every present set, set 0 first, each as all its vertices' components, in one vector.
    uint32_t texCoordComponents = 0;
    for (uint32_t set = 0; set < PackedTexCoordSets; ++set) {
        const uint32_t dimension = source.texCoords[set].data != nullptr ? source.texCoordDimension[set] : 0;
        if (dimension == 0)
            continue;
        // Dimension 3 in set 1 adds (2 | 4) << 4 = 0x60. The dimension must be 1 to 4, or
        // dimension - 1 would spill out of its two bits.
        result.texCoordLayout |= ((dimension - 1) | PackedTexCoordPresent) << (4 * set);
        texCoordComponents += dimension;
    }
    if (texCoordComponents != 0 && n != 0) {
        DynamicArray<float> gathered(LabelTempThread);
        if (!gathered.Resize(texCoordComponents * n))
            return false;
        float* cursor = gathered.Data();
        // The order here is the one the decoder steps through: all of set 0, then all of the next
        // present set. With 100 vertices and sets of dimension 2 and 3, set 1 starts at value 200.
        for (uint32_t set = 0; set < PackedTexCoordSets; ++set) {
            const uint32_t dimension = source.texCoords[set].data != nullptr ? source.texCoordDimension[set] : 0;
            for (uint32_t vertex = 0; dimension != 0 && vertex < n; ++vertex) {
                std::memcpy(cursor, source.texCoords[set].data + size_t(vertex) * source.texCoords[set].stride,
                            dimension * sizeof(float));
                cursor += dimension;
            }
        }
        // The gathered values go in as a single run, since the sets may differ in dimension and
        // share no common element size.
        if (!PackFloats(result.texCoords, gathered.Data(), texCoordComponents * n, 0, 1, settings.texCoordBits,
                        true))
            return false;
    }

    if (source.normals.data != nullptr) {
        const uint32_t zOffset[] = {8};
        if (!PackDirections(result.normals, result.normalSigns, source.normals, n, zOffset, 1, settings.normalBits))
            return false;
    }
    if (source.tangents.data != nullptr) {
        const uint32_t zwOffsets[] = {8, 12};
        if (!PackDirections(result.tangents, result.tangentSigns, source.tangents, n, zwOffsets, 2,
                            settings.normalBits))
            return false;
    }

    if (source.colors.data != nullptr) {
        DynamicArray<float> colors(LabelTempThread);
        if (!colors.Resize(4 * n))
            return false;
        for (uint32_t vertex = 0; vertex < n; ++vertex) {
            const uint8_t* element = source.colors.data + size_t(vertex) * source.colors.stride;
            float* rgba = colors.Data() + size_t(vertex) * 4;
            if (source.colorsAsBytes) {
                // Only the red and blue bytes change places between the two orders, so green and
                // alpha are read from the same position either way. The packed colours are thus R,
                // G, B, A whatever the source order.
                const bool swapped = source.colorsSwizzled;
                rgba[0] = float(element[swapped ? 2 : 0]) / ColorByteScale;
                rgba[1] = float(element[1]) / ColorByteScale;
                rgba[2] = float(element[swapped ? 0 : 2]) / ColorByteScale;
                rgba[3] = float(element[3]) / ColorByteScale;
            } else {
                std::memcpy(rgba, element, 4 * sizeof(float));
            }
        }
        if (!PackFloats(result.colorValues, colors.Data(), 4, 16, n, settings.colorBits, false))
            return false;
    }

    if (source.skinCount != 0) {
        DynamicArray<uint32_t> weights(LabelTempThread);
        DynamicArray<uint32_t> bones(LabelTempThread);
        // A vertex adds at most three weights and four bones, the same limits that FindFault holds
        // the stored lists to.
        if (!weights.Reserve(3 * n) || !bones.Reserve(4 * n))
            return false;
        for (uint32_t vertex = 0; vertex < n; ++vertex) {
            const BoneWeights4& record = source.skin[vertex];
            uint32_t last = 0;
            // Looks for the last used slot and does not count the used ones, because a zero may
            // lie between them: 0.5, 0, 0.5, 0 gives last = 2, and all three slots are stored.
            for (uint32_t slot = 1; slot < 4; ++slot) {
                if (record.weight[slot] != 0.0f)
                    last = slot;
            }
            uint32_t sum = 0;
            // The loop stops as soon as the sum reaches the scale, since WalkSkin ends the vertex
            // there and would take any further entry for the next vertex's.
            for (uint32_t slot = 0; slot < 3 && slot <= last && sum < PackedSkinWeightScale; ++slot) {
                const uint32_t quantised = QuantiseWeight(record.weight[slot]);
                weights.PushBack(quantised);
                bones.PushBack(static_cast<uint32_t>(record.boneIndex[slot]));
                sum += quantised;
            }
            // Cutting off fractions leaves the sum short, so the last stored weight takes the
            // rest: 15, 0, 15 becomes 15, 0, 16. A record of four zero weights stores 0 raised to
            // 31, which gives slot 0 the full weight. With a fourth weight in use nothing is
            // topped up; its bone alone is added, and the decoder gives it the rest.
            if (last < 3 && sum < PackedSkinWeightScale)
                weights[weights.Size() - 1] += PackedSkinWeightScale - sum;
            else if (last == 3 && sum < PackedSkinWeightScale)
                bones.PushBack(static_cast<uint32_t>(record.boneIndex[3]));
        }
        if (!PackUInt32(result.skinWeights, weights.Data(), weights.Size()) ||
            !PackUInt32(result.skinBoneIndices, bones.Data(), bones.Size()))
            return false;
    }

    packed = std::move(result);
    return true;
}

// ===== Decompression =====

PackedMeshLayout GetPackedMeshLayout(const PackedMesh& packed)
{
    PackedMeshLayout layout;
    layout.vertexCount = packed.VertexCount();
    if (layout.vertexCount != 0)
        layout.channelMask |= 1u << VertexChannel::Position;
    if (packed.normals.itemCount != 0)
        layout.channelMask |= 1u << VertexChannel::Normal;
    if (packed.tangents.itemCount != 0)
        layout.channelMask |= 1u << VertexChannel::Tangent;
    if (packed.colorValues.itemCount != 0) {
        layout.channelMask |= 1u << VertexChannel::Color;
        // Judges by the range the vector can decode to, not by its values: start 0 with range 1
        // decodes into bytes, start 0 with range 1.5 needs floats. The sum is taken in double so
        // that it adds no rounding of its own.
        const double start = packed.colorValues.start;
        layout.floatColors = start < 0.0 || start + double(packed.colorValues.range) > PackedColorMaximum;
    }
    TexCoordDimensions(packed, layout.vertexCount, layout.texCoordDimension);
    for (uint32_t set = 0; set < PackedTexCoordSets; ++set) {
        if (layout.texCoordDimension[set] != 0)
            layout.channelMask |= 1u << (VertexChannel::TexCoord0 + set);
    }
    return layout;
}

bool DecodePackedMesh(const PackedMesh& packed, const PackedMeshTarget& target)
{
    // Refuses bad data before the first write. All the reads and writes below trust the counts
    // that this check has accepted.
    if (const char* fault = packed.FindFault()) {
        ReportAt(FormatString("The packed mesh data is inconsistent: %s", fault).c_str(), ReportMode::Error);
        return false;
    }
    const PackedMeshLayout layout = GetPackedMeshLayout(packed);
    const uint32_t n = layout.vertexCount;

    if (target.indices != nullptr && !UnpackUInt16(packed.indices, target.indices))
        return false;
    if (target.positions.data != nullptr && n != 0 &&
        !UnpackFloats(packed.positions, reinterpret_cast<float*>(target.positions.data), 3, target.positions.stride,
                      0, static_cast<int32_t>(n)))
        return false;

    uint32_t texCoordItem = 0;
    for (uint32_t set = 0; set < PackedTexCoordSets; ++set) {
        const uint32_t dimension = layout.texCoordDimension[set];
        if (dimension == 0)
            continue;
        if (target.texCoords[set].data != nullptr &&
            !UnpackFloats(packed.texCoords, reinterpret_cast<float*>(target.texCoords[set].data), dimension,
                          target.texCoords[set].stride, texCoordItem, static_cast<int32_t>(n)))
            return false;
        // Moves on even when the set has no target, because the next set's values still lie behind
        // this one's.
        texCoordItem += n * dimension;
    }

    DynamicArray<uint32_t> flags(LabelTempThread);
    if (packed.normals.itemCount != 0 && target.normals.data != nullptr) {
        // x and y are unpacked straight into the target, with its stride; DecodeDirections then
        // reads them from there and rewrites all three floats, so the unpacking must come first.
        if (!flags.Resize(packed.normalSigns.itemCount) || !UnpackUInt32(packed.normalSigns, flags.Data()) ||
            !UnpackFloats(packed.normals, reinterpret_cast<float*>(target.normals.data), 2, target.normals.stride, 0,
                          static_cast<int32_t>(n)))
            return false;
        DecodeDirections(target.normals, n, flags.Data(), 1);
    }
    if (packed.tangents.itemCount != 0 && target.tangents.data != nullptr) {
        if (!flags.Resize(packed.tangentSigns.itemCount) || !UnpackUInt32(packed.tangentSigns, flags.Data()) ||
            !UnpackFloats(packed.tangents, reinterpret_cast<float*>(target.tangents.data), 2, target.tangents.stride,
                          0, static_cast<int32_t>(n)))
            return false;
        DecodeDirections(target.tangents, n, flags.Data(), 2);
        // Writes w, which DecodeDirections leaves alone. The second flag of each pair decides
        // between 1 and -1, so a tangent's w keeps only its sign.
        for (uint32_t vertex = 0; vertex < n; ++vertex)
            StoreFloat(target.tangents.data + size_t(vertex) * target.tangents.stride + 12,
                       flags[vertex * 2 + 1] != 0 ? 1.0f : -1.0f);
    }

    if (packed.colorValues.itemCount != 0 && target.colors.data != nullptr) {
        if (layout.floatColors) {
            if (!UnpackFloats(packed.colorValues, reinterpret_cast<float*>(target.colors.data), 4,
                              target.colors.stride, 0, static_cast<int32_t>(n)))
                return false;
        } else {
            // Byte colours pass through a temporary of four floats per vertex, because the target
            // element has room for only four bytes.
            DynamicArray<float> colors(LabelTempThread);
            if (!colors.Resize(4 * n) || !UnpackFloats(packed.colorValues, colors.Data(), 4, 16, 0, -1))
                return false;
            for (uint32_t vertex = 0; vertex < n; ++vertex) {
                uint8_t* element = target.colors.data + size_t(vertex) * target.colors.stride;
                for (uint32_t component = 0; component < 4; ++component)
                    element[component] = ColorByte(colors[vertex * 4 + component]);
            }
        }
    }

    if (packed.skinWeights.itemCount != 0 && target.skin != nullptr) {
        DynamicArray<uint32_t> weights(LabelTempThread);
        DynamicArray<uint32_t> bones(LabelTempThread);
        if (!UnpackSkinLists(packed, weights, bones) ||
            !WalkSkin(weights.Data(), weights.Size(), bones.Data(), bones.Size(), n, target.skin))
            return false;
    }
    return true;
}
