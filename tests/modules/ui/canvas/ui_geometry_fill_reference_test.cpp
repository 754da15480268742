// The vertex fill against a plain reference: random runs of entries over meshes of every channel
// layout, matrices, tints and colour settings, every output byte compared with what a
// vertex-by-vertex fill, written here from the fill's rules, writes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/mesh/shared_mesh_data.h"
#include "graphics/mesh/vertex_data.h"
#include "math/color.h"
#include "math/color_space.h"
#include "modules/ui/canvas/ui_geometry_fill.h"

namespace {

// ======== The reference: one vertex at a time, nothing kept between entries ========

struct ReferenceChannel {
    // A null data pointer is how both channel lookups say a channel cannot be used. The callers
    // test only this field and then fall back to a default, so stride and format have no meaning
    // while it is null.
    const uint8_t* data = nullptr;
    uint32_t stride = 0;
    uint8_t format = 0;
};

// Finds a float channel, or returns the empty one when the mesh lacks it, stores it in another
// format or has fewer components than asked for. A wider channel is accepted, since Read copies
// only the leading components it is told to.
ReferenceChannel ReferenceFloats(const VertexData& vertexData, int32_t channel, uint32_t minimumDimension)
{
    ReferenceChannel source;
    if (!vertexData.HasChannel(channel))
        return source;
    const ChannelInfo& info = vertexData.channels[channel];
    if (info.format != VertexChannelFormat::Float32 || info.dimension < minimumDimension)
        return source;
    return {vertexData.GetChannelData(channel), vertexData.GetChannelStride(channel), info.format};
}

// Colours need exactly four components, unlike the float channels, where more will do. Two storage
// formats pass, and the format travels with the pointer because ReferenceColour unpacks each
// differently.
ReferenceChannel ReferenceColours(const VertexData& vertexData)
{
    ReferenceChannel source;
    if (!vertexData.HasChannel(VertexChannel::Color))
        return source;
    const ChannelInfo& info = vertexData.channels[VertexChannel::Color];
    if (info.dimension != 4 || (info.format != VertexChannelFormat::UNorm8 && info.format != VertexChannelFormat::Float32))
        return source;
    return {vertexData.GetChannelData(VertexChannel::Color), vertexData.GetChannelStride(VertexChannel::Color),
            info.format};
}

void Read(const ReferenceChannel& channel, uint32_t vertex, float* out, uint32_t count)
{
    // Copied as bytes, so the channel need not be aligned for floats. The vertex number is widened
    // before the multiplication to keep the offset from wrapping at 32 bits.
    std::memcpy(out, channel.data + size_t(vertex) * channel.stride, count * sizeof(float));
}

// Multiplies by a 3x3 matrix stored column by column: n[0] to n[2] are the image of the x axis.
// Only three components of v are read, so a four-component tangent can be passed. The output must
// not overlap v, because out[0] is written before v[0] is read for the last time.
void Turn(const float (&n)[9], const float* v, float* out)
{
    out[0] = n[0] * v[0] + n[3] * v[1] + n[6] * v[2];
    out[1] = n[1] * v[0] + n[4] * v[1] + n[7] * v[2];
    out[2] = n[2] * v[0] + n[5] * v[1] + n[8] * v[2];
}

// Colour bytes in the device's order: red, green, blue, alpha, or blue, green, red, alpha.
void ReferenceColour(const ReferenceChannel& colour, uint32_t vertex, const UIMeshVertexJobEntry& entry,
                     const UIBatching::FillSettings& settings, uint8_t (&out)[4])
{
    const bool swizzle = settings.swizzle != 0;
    // A mesh without usable colours counts as opaque white, so the result is the tint alone.
    uint8_t bytes[4] = {255, 255, 255, 255};
    if (colour.data != nullptr) {
        const uint8_t* at = colour.data + size_t(vertex) * colour.stride;
        // Stored bytes are taken to be in device order already and are copied unchanged. Floats
        // are always red, green, blue, alpha, so for them the swap happens here. From here on both
        // formats have the same byte order.
        if (colour.format == VertexChannelFormat::UNorm8) {
            std::memcpy(bytes, at, 4);
        } else {
            float rgba[4];
            std::memcpy(rgba, at, sizeof(rgba));
            bytes[0] = FloatToIntRounded(swizzle ? rgba[2] : rgba[0]);
            bytes[1] = FloatToIntRounded(rgba[1]);
            bytes[2] = FloatToIntRounded(swizzle ? rgba[0] : rgba[2]);
            bytes[3] = FloatToIntRounded(rgba[3]);
        }
    }
    const float* tint = entry.colour;
    // Compared exactly and including alpha: a tint of (1, 1, 1, 0.5) is not white and has to take
    // the multiplying path.
    const bool white = tint[0] == 1.0f && tint[1] == 1.0f && tint[2] == 1.0f && tint[3] == 1.0f;
    // White over gamma colours leaves the stored bytes as they are. Linear output cannot take this
    // way out, because even under a white tint the colour bytes still have to be converted.
    if (colour.data != nullptr && white && settings.linearColour == 0) {
        std::memcpy(out, bytes, 4);
        return;
    }
    // The tint is in red, green, blue order whatever the device wants, so red and blue look up
    // their byte position. With swizzle, bytes 10, 20, 30, 40 under a tint whose blue is 0 become
    // 0, 20, 30, 40: blue lives in byte 0.
    const int32_t red = swizzle ? 2 : 0;
    const int32_t blue = swizzle ? 0 : 2;
    auto unit = [](uint8_t b) { return float(b) / 255.0f; };
    auto colourValue = [&](uint8_t b) { return settings.linearColour != 0 ? GammaToLinear(unit(b)) : unit(b); };
    // The stored colour is linearised first and then multiplied by the tint, which is used as
    // given. A byte of 128 is about 0.502, or 0.216 once linear, and is written as 55 under white.
    out[red] = FloatToIntRounded(colourValue(bytes[red]) * tint[0]);
    out[1] = FloatToIntRounded(colourValue(bytes[1]) * tint[1]);
    out[blue] = FloatToIntRounded(colourValue(bytes[blue]) * tint[2]);
    // Alpha is coverage, not light, so it is never linearised: 128 stays 128 in either setting.
    out[3] = FloatToIntRounded(unit(bytes[3]) * tint[3]);
}

// Writes every field of one vertex, looking up channels and matrix afresh each time. That is slow
// on purpose of the comparison: with nothing carried over, a value the real fill wrongly keeps
// between vertices or entries shows as a difference. The caller must have checked the entry with
// ReferenceReadable, since nothing here tests ranges.
void ReferenceVertex(const UIMeshVertexJobEntry& entry, uint32_t vertex, const UIBatching::FillSettings& settings,
                     UIMeshVertex& v)
{
    const VertexData& data = entry.meshData->vertexData;
    const ReferenceChannel position = ReferenceFloats(data, VertexChannel::Position, 3);
    const ReferenceChannel normal = ReferenceFloats(data, VertexChannel::Normal, 3);
    const ReferenceChannel uv0 = ReferenceFloats(data, VertexChannel::TexCoord0, 2);
    const ReferenceChannel uv1 = ReferenceFloats(data, VertexChannel::TexCoord1, 2);
    const ReferenceChannel tangent = ReferenceFloats(data, VertexChannel::Tangent, 4);
    const float* m = entry.matrix.data;
    // The matrix is stored by columns with the translation in elements 12 to 14. Elements 3, 7 and
    // 11 are the bottom row and are skipped.
    const float linear[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
    // The scale is taken from the first column alone. A scale of 2 on all axes gives k = 0.5 and
    // cancels out; with unequal columns the others keep their length relative to the first.
    const float columnLength = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    // A column of almost no length would make the division blow up, so such a matrix is used
    // unscaled.
    const float k = columnLength > UIBatching::NormalScaleEpsilon ? 1.0f / columnLength : 1.0f;
    // k goes into the matrix before the turn, not into the turned vector after it. The two round
    // differently, and the outputs are compared bit by bit, so the order of operations is part of
    // the result.
    float normalMatrix[9];
    for (int32_t i = 0; i < 9; ++i)
        normalMatrix[i] = k * linear[i];

    float p[3] = {0.0f, 0.0f, 0.0f};
    if (position.data != nullptr) {
        Read(position, vertex, p, 3);
        v.position = Vector3f(m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                              m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]);
    } else {
        // Without positions the vertex is the origin itself, not the entry's translation: the
        // matrix is left out altogether.
        v.position = Vector3f(0.0f, 0.0f, 0.0f);
    }
    // The default normal passes through the same turn as a stored one, so it follows the entry's
    // matrix.
    float nv[3] = {0.0f, 0.0f, UIBatching::DefaultNormalZ};
    if (normal.data != nullptr)
        Read(normal, vertex, nv, 3);
    float turned[3];
    Turn(normalMatrix, nv, turned);
    v.normal = Vector3f(turned[0], turned[1], turned[2]);
    uint8_t bytes[4];
    ReferenceColour(ReferenceColours(data), vertex, entry, settings, bytes);
    v.colour = ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
    float uv[2] = {0.0f, 0.0f};
    if (uv0.data != nullptr)
        Read(uv0, vertex, uv, 2);
    v.uv0 = Vector2f(uv[0], uv[1]);
    // Cleared again, or a mesh without second coordinates would repeat its first ones in uv1.
    uv[0] = uv[1] = 0.0f;
    if (uv1.data != nullptr)
        Read(uv1, vertex, uv, 2);
    v.uv1 = Vector2f(uv[0], uv[1]);
    float t[4] = {1.0f, 0.0f, 0.0f, UIBatching::DefaultNormalZ};
    if (tangent.data != nullptr)
        Read(tangent, vertex, t, 4);
    Turn(normalMatrix, t, turned);
    // Only the first three tangent components are turned; the fourth is passed through as stored,
    // or as the default.
    v.tangent = Vector4f(turned[0], turned[1], turned[2], t[3]);
}

// Decides for the entry as a whole: one range that does not fit makes both its vertices and its
// indices zero.
bool ReferenceReadable(const UIMeshVertexJobEntry& entry)
{
    if (entry.meshData == nullptr)
        return false;
    const SharedMeshData& mesh = *entry.meshData;
    // The sums are made in 64 bits, so a huge first vertex plus a count cannot wrap round to a
    // small number and pass. A range may end exactly at the end of the mesh. Indices take two
    // bytes each, and an odd byte offset is refused.
    return uint64_t(entry.firstVertex) + entry.vertexCount <= mesh.vertexData.vertexCount &&
           uint64_t(entry.firstIndexByte) + uint64_t(entry.indexCount) * 2 <= mesh.indexBytes.Size() &&
           (entry.firstIndexByte & 1u) == 0;
}

// Both outputs must already have the size of the active entries' totals, as they are written by
// position and never grown.
void ReferenceFill(const std::vector<UIMeshVertexJobEntry>& entries, const UIBatching::FillSettings& settings,
                   std::vector<UIMeshVertex>& vertices, std::vector<uint16_t>& indices)
{
    uint32_t vertexTotal = 0;
    uint32_t indexTotal = 0;
    for (const UIMeshVertexJobEntry& entry : entries) {
        // An inactive entry takes no room in either output, even when its counts are not zero.
        if (entry.active == 0)
            continue;
        // An unreadable entry still takes its full room, filled with zeros, so the entries after
        // it land where the totals say.
        const bool readable = ReferenceReadable(entry);
        for (uint32_t n = 0; n < entry.vertexCount; ++n) {
            UIMeshVertex& v = vertices[vertexTotal + n];
            if (readable)
                ReferenceVertex(entry, entry.firstVertex + n, settings, v);
            else
                std::memset(static_cast<void*>(&v), 0, sizeof(v));
        }
        for (uint32_t j = 0; j < entry.indexCount; ++j) {
            uint16_t index = 0;
            if (readable) {
                std::memcpy(&index, entry.meshData->indexBytes.Data() + entry.firstIndexByte + size_t(j) * 2, 2);
                // Moves a mesh index to the entry's place in its batch. Index 6 of an entry
                // starting at mesh vertex 4, written at vertex 10 of a batch based at 8, becomes 6
                // + 10 - 8 - 4 = 4. The unsigned sum may wrap: a random index below firstVertex,
                // such as 2 with a first vertex of 5 at the batch's start, gives 65533.
                index = uint16_t(index + vertexTotal - uint32_t(entry.batchBaseVertex) - entry.firstVertex);
            }
            indices[indexTotal + j] = index;
        }
        vertexTotal += entry.vertexCount;
        indexTotal += entry.indexCount;
    }
}

// ======== Random meshes and entries ========

struct Random {
    // The whole state of the generator, so one seed always yields the same meshes and entries and
    // a failure can be repeated.
    uint32_t state;
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, and Below takes a
        // remainder, which would expose them. Dropping eight bits leaves 24 better ones.
        return state >> 8;
    }
    // n must not be zero; the callers see to it that at least one choice is left.
    uint32_t Below(uint32_t n) { return Next() % n; }
    float Between(float low, float high) { return low + (high - low) * float(Next() & 0xFFFF) / 65535.0f; }
};

constexpr uint32_t Bit(int32_t channel) { return 1u << channel; }

// Vertex data of the mask with random values (float colours partly outside [0, 1]) and random
// indices within the mesh.
SharedMeshData* RandomMesh(Random& random, uint32_t vertexCount, uint32_t mask, uint8_t colourFormat)
{
    // The creating reference passes to the caller, who has to release it.
    SharedMeshData* mesh = SharedMeshData::Create();
    ChannelFormatDim formats[VertexChannel::Count];
    std::memcpy(formats, DefaultChannelFormats, sizeof(formats));
    formats[VertexChannel::Color] = ChannelFormatDim{colourFormat, 4};
    uint32_t streams[VertexStreamCount];
    std::memcpy(streams, DefaultStreamMasks, sizeof(streams));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a pointer.
    EXPECT_TRUE(mesh->vertexData.Resize(vertexCount, mask, 0, streams, formats));
    VertexData& data = mesh->vertexData;
    for (int32_t channel = 0; channel < VertexChannel::Count; ++channel) {
        if (!data.HasChannel(channel))
            continue;
        const ChannelInfo& info = data.channels[channel];
        for (uint32_t v = 0; v < vertexCount; ++v) {
            uint8_t* at = data.GetChannelData(channel) + size_t(v) * data.GetChannelStride(channel);
            if (info.format == VertexChannelFormat::UNorm8) {
                for (uint32_t b = 0; b < info.dimension; ++b)
                    at[b] = uint8_t(random.Next());
            } else if (info.format == VertexChannelFormat::Float32) {
                for (uint32_t d = 0; d < info.dimension; ++d) {
                    // Colours below 0 and above 1 make the clamping to bytes part of the
                    // comparison.
                    const float value = channel == VertexChannel::Color ? random.Between(-0.25f, 1.25f)
                                                                        : random.Between(-500.0f, 500.0f);
                    std::memcpy(at + d * sizeof(float), &value, sizeof(float));
                }
            }
        }
    }
    // At least four vertices are asked for, which gives six indices or more, so drawing a first
    // index from this list never divides by zero.
    const uint32_t indexCount = vertexCount * 3 / 2;
    for (uint32_t i = 0; i < indexCount; ++i) {
        const uint16_t index = uint16_t(random.Below(vertexCount));
        mesh->indexBytes.PushBack(uint8_t(index & 0xFF));
        mesh->indexBytes.PushBack(uint8_t(index >> 8));
    }
    return mesh;
}

// The bottom row stays 0, 0, 0, 1 and the rest is free, so shears, mirrorings and unequal scales
// occur as well as turns. The translation drawn here is overwritten for each entry.
Matrix4x4f RandomTurn(Random& random)
{
    Matrix4x4f matrix;
    for (int32_t i = 0; i < 16; ++i)
        matrix.data[i] = i % 4 == 3 ? (i == 15 ? 1.0f : 0.0f) : random.Between(-3.0f, 3.0f);
    return matrix;
}

class UIGeometryFillReferenceTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(UIGeometryFillReferenceTest, RandomRunsFillEveryByteTheReferenceFills)
{
    constexpr uint32_t P = Bit(VertexChannel::Position), N = Bit(VertexChannel::Normal), C = Bit(VertexChannel::Color),
                       U0 = Bit(VertexChannel::TexCoord0), U1 = Bit(VertexChannel::TexCoord1),
                       T = Bit(VertexChannel::Tangent);
    struct Layout {
        uint32_t mask;
        uint8_t colourFormat;
    };
    // Each of the six channels is present in at least one layout and absent from at least one
    // other, so both the stored value and the default are compared.
    const Layout layouts[] = {{P | C | U0, VertexChannelFormat::UNorm8},
                              {P | U0, VertexChannelFormat::UNorm8},
                              {P, VertexChannelFormat::UNorm8},
                              {P | C, VertexChannelFormat::UNorm8},
                              {P | C | U0, VertexChannelFormat::Float32},
                              {P | N | C | U0 | U1 | T, VertexChannelFormat::UNorm8},
                              {C | U0, VertexChannelFormat::UNorm8},
                              {P | C | U0 | U1, VertexChannelFormat::UNorm8}};
    Random random{uint32_t(20261230 + GetParam())};
    std::vector<SharedMeshData*> meshes;
    for (const Layout& layout : layouts)
        meshes.push_back(RandomMesh(random, 4 + random.Below(40), layout.mask, layout.colourFormat));
    // Entries of hundreds of vertices, as text gives them.
    meshes.push_back(RandomMesh(random, 300, P | C | U0, VertexChannelFormat::UNorm8));

    // The last tint leaves [0, 1] in both directions to reach the clamping, and the third differs
    // from white in alpha only.
    const float tints[][4] = {{1.0f, 1.0f, 1.0f, 1.0f}, {0.5f, 0.25f, 1.0f, 0.75f}, {1.0f, 1.0f, 1.0f, 0.5f},
                              {2.0f, -1.0f, 0.3f, 1.0f}};
    // Runs of one mesh, one turn and one tint, as canvases give them, broken at random; now and
    // then an inactive entry, one without a mesh, or one reaching past its mesh.
    std::vector<UIMeshVertexJobEntry> entries;
    uint32_t vertexTotal = 0;
    int32_t base = 0;
    while (entries.size() < 600) {
        SharedMeshData* mesh = meshes[random.Below(uint32_t(meshes.size()))];
        const Matrix4x4f turn = random.Below(3) == 0 ? RandomTurn(random) : Matrix4x4f();
        // White comes up three times in four: two thirds directly, and a quarter of the remaining
        // third.
        const float* tint = tints[random.Below(3) == 0 ? random.Below(4) : 0];
        const uint32_t runLength = 1 + random.Below(12);
        for (uint32_t r = 0; r < runLength; ++r) {
            UIMeshVertexJobEntry entry;
            const uint32_t meshVertices = mesh->vertexData.vertexCount;
            const uint32_t meshIndices = uint32_t(mesh->indexBytes.Size() / 2);
            // The first vertex lies inside the mesh, so at least one vertex remains to be drawn
            // and the range ends within the mesh. The index range is drawn likewise but may be
            // empty.
            entry.firstVertex = random.Below(meshVertices);
            entry.vertexCount = 1 + random.Below(meshVertices - entry.firstVertex);
            entry.firstIndexByte = 2 * random.Below(meshIndices);
            entry.indexCount = random.Below(meshIndices - entry.firstIndexByte / 2 + 1);
            // One draw selects at most one oddity: 0 a vertex range too long, 1 an odd index
            // offset, 2 an inactive entry, 3 a missing mesh.
            const uint32_t odd = random.Below(40);
            if (odd == 0)
                entry.vertexCount = meshVertices + 1;
            else if (odd == 1)
                entry.firstIndexByte += 1;
            entry.matrix = turn;
            // Only the translation changes within a run; the 3x3 part and the tint stay equal from
            // entry to entry.
            entry.matrix.data[12] = random.Between(-900.0f, 900.0f);
            entry.matrix.data[13] = random.Between(-900.0f, 900.0f);
            entry.matrix.data[14] = random.Below(4) == 0 ? random.Between(-5.0f, 5.0f) : 0.0f;
            std::memcpy(entry.colour, tint, sizeof(entry.colour));
            entry.active = odd == 2 ? 0 : 1;
            if (entry.active != 0) {
                if (odd != 3) {
                    // FillEntries releases one reference per entry with a mesh, so each entry has
                    // to hold its own.
                    mesh->Retain();
                    entry.meshData = mesh;
                }
                // Starts a new batch once the current one has passed 3000 vertices, so that base
                // vertices other than zero are covered too.
                if (vertexTotal - uint32_t(base) > 3000)
                    base = int32_t(vertexTotal);
                entry.batchBaseVertex = base;
                vertexTotal += entry.vertexCount;
            }
            entries.push_back(entry);
        }
    }
    uint32_t indexTotal = 0;
    for (const UIMeshVertexJobEntry& entry : entries)
        indexTotal += entry.active != 0 ? entry.indexCount : 0;

    for (uint8_t linear : {0, 1})
        for (uint8_t swizzle : {0, 1}) {
            const UIBatching::FillSettings settings{linear, swizzle};
            std::vector<UIMeshVertex> expected(vertexTotal);
            std::vector<uint16_t> expectedIndices(indexTotal);
            ReferenceFill(entries, settings, expected, expectedIndices);
            // Filled over garbage, so that a byte the fill skips shows.
            std::vector<UIMeshVertex> vertices(vertexTotal);
            std::memset(static_cast<void*>(vertices.data()), 0xA5, vertices.size() * sizeof(UIMeshVertex));
            std::vector<uint16_t> indices(indexTotal, 0xA5A5);
            // The fill clears the mesh pointers of the entries it is given. It works on a copy, so
            // the originals serve all four settings.
            std::vector<UIMeshVertexJobEntry> filled = entries;
            // Copying the entries copies bare pointers, so the copies need references of their own
            // for the fill to release.
            for (const UIMeshVertexJobEntry& entry : filled)
                if (entry.meshData != nullptr)
                    entry.meshData->Retain();
            const UIBatching::FillTotals totals =
                UIBatching::FillEntries(filled.data(), int32_t(filled.size()), vertices.data(), indices.data(), settings);
            EXPECT_EQ(totals.vertices, vertexTotal);
            EXPECT_EQ(totals.indices, indexTotal);
            // Comparing raw memory is sound because the 60 bytes of a vertex are all members, with
            // no padding. It also tells 0.0 from -0.0. The loop stops at the first difference to
            // keep a failure readable.
            for (uint32_t v = 0; v < vertexTotal; ++v)
                if (std::memcmp(&vertices[v], &expected[v], sizeof(UIMeshVertex)) != 0) {
                    ADD_FAILURE() << "vertex " << v << " differs, linear " << int(linear) << " swizzle " << int(swizzle);
                    break;
                }
            EXPECT_EQ(indices, expectedIndices) << "linear " << int(linear) << " swizzle " << int(swizzle);
            for (const UIMeshVertexJobEntry& entry : filled)
                EXPECT_EQ(entry.meshData, nullptr);
        }
    for (UIMeshVertexJobEntry& entry : entries)
        if (entry.meshData != nullptr)
            entry.meshData->Release();
    for (SharedMeshData* mesh : meshes) {
        // The entries' own references went just before, so 1 means the four fills released exactly
        // what was retained for them.
        EXPECT_EQ(mesh->RefCount(), 1);
        mesh->Release();
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, UIGeometryFillReferenceTest, ::testing::Values(0, 1, 2));

}  // namespace
