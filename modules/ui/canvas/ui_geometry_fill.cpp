#include "modules/ui/canvas/ui_geometry_fill.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "math/color.h"
#include "math/color_space.h"

namespace UIBatching {

namespace {

constexpr float ByteScale = 255.0f;

static_assert(sizeof(UIMeshVertex) == 60, "the canvas vertex stream is 60 bytes a vertex");

// One source channel: its first vertex's bytes and the stride, or null when the mesh lacks it
// in a form this fill reads.
struct SourceChannel {
    const uint8_t* data = nullptr;
    uint32_t stride = 0;
    uint8_t format = 0;
};

SourceChannel FloatChannel(const VertexData& vertexData, int32_t channel, uint32_t minimumDimension)
{
    SourceChannel source;
    if (!vertexData.HasChannel(channel))
        return source;
    const ChannelInfo& info = vertexData.channels[channel];
    if (info.format != VertexChannelFormat::Float32 || info.dimension < minimumDimension)
        return source;
    source.data = vertexData.GetChannelData(channel);
    source.stride = vertexData.GetChannelStride(channel);
    source.format = info.format;
    return source;
}

SourceChannel ColourChannel(const VertexData& vertexData)
{
    SourceChannel source;
    if (!vertexData.HasChannel(VertexChannel::Color))
        return source;
    const ChannelInfo& info = vertexData.channels[VertexChannel::Color];
    const bool bytes = info.format == VertexChannelFormat::UNorm8 && info.dimension == 4;
    const bool floats = info.format == VertexChannelFormat::Float32 && info.dimension == 4;
    if (!bytes && !floats)
        return source;
    source.data = vertexData.GetChannelData(VertexChannel::Color);
    source.stride = vertexData.GetChannelStride(VertexChannel::Color);
    source.format = info.format;
    return source;
}

void ReadFloats(const SourceChannel& channel, uint32_t vertex, float* out, uint32_t count)
{
    std::memcpy(out, channel.data + size_t(vertex) * channel.stride, count * sizeof(float));
}

// The colour word in the device's byte order.
uint32_t ColourWord(const SourceChannel& channel, uint32_t vertex, bool swizzle)
{
    if (channel.data == nullptr)
        return 0xFFFFFFFFu;
    const uint8_t* at = channel.data + size_t(vertex) * channel.stride;
    uint8_t bytes[4];
    if (channel.format == VertexChannelFormat::UNorm8) {
        std::memcpy(bytes, at, 4);
    } else {
        float rgba[4];
        std::memcpy(rgba, at, sizeof(rgba));
        bytes[0] = FloatToIntRounded(swizzle ? rgba[2] : rgba[0]);
        bytes[1] = FloatToIntRounded(rgba[1]);
        bytes[2] = FloatToIntRounded(swizzle ? rgba[0] : rgba[2]);
        bytes[3] = FloatToIntRounded(rgba[3]);
    }
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
}

// The unit value of each byte, and its linearised value, computed once with the same
// arithmetic a per-vertex division and conversion would do, so a table lookup gives the very
// same float. identity: a byte scaled by 1 and quantised again is itself, for every byte.
struct ByteTables {
    float unit[256];
    float linear[256];
    bool identity = true;
    ByteTables()
    {
        for (int32_t b = 0; b < 256; ++b) {
            unit[b] = float(b) / ByteScale;
            linear[b] = GammaToLinear(unit[b]);
            identity = identity && FloatToIntRounded(unit[b] * 1.0f) == b;
        }
    }
};

// Made before any fill runs (at load), so no fill thread waits on its construction.
const ByteTables byteTables;

// A white tint in gamma space leaves every byte as it is: most entries of a canvas take the word
// unchanged.
bool TintKeepsBytes(const float (&tint)[4], const FillSettings& settings)
{
    return byteTables.identity && settings.linearColour == 0 && tint[0] == 1.0f && tint[1] == 1.0f &&
           tint[2] == 1.0f && tint[3] == 1.0f;
}

inline ColorRGBA32 TintColour(uint32_t word, const float (&tint)[4], const FillSettings& settings)
{
    const float* colourTable = settings.linearColour != 0 ? byteTables.linear : byteTables.unit;
    uint8_t bytes[4];
    std::memcpy(bytes, &word, 4);
    // Byte position of red, green, blue and alpha.
    const int32_t red = settings.swizzle != 0 ? 2 : 0;
    const int32_t blue = settings.swizzle != 0 ? 0 : 2;
    uint8_t out[4];
    out[red] = FloatToIntRounded(colourTable[bytes[red]] * tint[0]);
    out[1] = FloatToIntRounded(colourTable[bytes[1]] * tint[1]);
    out[blue] = FloatToIntRounded(colourTable[bytes[blue]] * tint[2]);
    out[3] = FloatToIntRounded(byteTables.unit[bytes[3]] * tint[3]);
    return ColorRGBA32(out[0], out[1], out[2], out[3]);
}

inline ColorRGBA32 WordColour(uint32_t word)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &word, 4);
    return ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
}

Vector3f Transform3(const float (&n)[9], const float* v)
{
    return Vector3f(n[0] * v[0] + n[3] * v[1] + n[6] * v[2], n[1] * v[0] + n[4] * v[1] + n[7] * v[2],
                    n[2] * v[0] + n[5] * v[1] + n[8] * v[2]);
}

// The channels a mesh's vertex data offers the fill; the entries of one mesh share them.
struct MeshChannels {
    SourceChannel position;
    SourceChannel normal;
    SourceChannel colour;
    SourceChannel uv0;
    SourceChannel uv1;
    SourceChannel tangent;
};

MeshChannels ChannelsOf(const VertexData& vertexData)
{
    MeshChannels channels;
    channels.position = FloatChannel(vertexData, VertexChannel::Position, 3);
    channels.normal = FloatChannel(vertexData, VertexChannel::Normal, 3);
    channels.colour = ColourChannel(vertexData);
    channels.uv0 = FloatChannel(vertexData, VertexChannel::TexCoord0, 2);
    channels.uv1 = FloatChannel(vertexData, VertexChannel::TexCoord1, 2);
    channels.tangent = FloatChannel(vertexData, VertexChannel::Tangent, 4);
    return channels;
}

// What an entry's matrix gives every vertex beyond the position transform: the normal matrix
// (the linear part scaled by the inverse length of its first column) and the transformed default
// normal and tangent. Entries whose matrices share the linear part (renderers moved, not turned
// or scaled, against their canvas) share it.
struct EntryFrame {
    float linear[9] = {};
    float normalMatrix[9] = {};
    Vector3f fixedNormal;
    Vector3f fixedTangent;
    bool valid = false;
};

constexpr float DefaultNormal[3] = {0.0f, 0.0f, DefaultNormalZ};
constexpr float DefaultTangent[4] = {1.0f, 0.0f, 0.0f, DefaultNormalZ};

void UpdateFrame(EntryFrame& frame, const Matrix4x4f& matrix)
{
    const float* m = matrix.data;
    const float linear[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
    if (frame.valid && std::memcmp(frame.linear, linear, sizeof(linear)) == 0)
        return;
    std::memcpy(frame.linear, linear, sizeof(linear));
    const float columnLength = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    const float k = columnLength > NormalScaleEpsilon ? 1.0f / columnLength : 1.0f;
    for (int32_t i = 0; i < 9; ++i)
        frame.normalMatrix[i] = k * linear[i];
    frame.fixedNormal = Transform3(frame.normalMatrix, DefaultNormal);
    frame.fixedTangent = Transform3(frame.normalMatrix, DefaultTangent);
    frame.valid = true;
}

bool EntryInsideMesh(const UIMeshVertexJobEntry& entry)
{
    const SharedMeshData& mesh = *entry.meshData;
    const uint64_t vertexEnd = uint64_t(entry.firstVertex) + entry.vertexCount;
    const uint64_t indexEnd = uint64_t(entry.firstIndexByte) + uint64_t(entry.indexCount) * 2;
    return vertexEnd <= mesh.vertexData.vertexCount && indexEnd <= mesh.indexBytes.Size() &&
           (entry.firstIndexByte & 1u) == 0;
}

// The entry's vertices from channels of its own mesh, whose range the caller checked, with the
// frame of its matrix.
void FillFromChannels(const UIMeshVertexJobEntry& entry, const MeshChannels& channels, const EntryFrame& frame,
                      UIMeshVertex* out, const FillSettings& settings)
{
    const auto& [position, normal, colour, uv0, uv1, tangent] = channels;
    const float* m = entry.matrix.data;
    const float(&normalMatrix)[9] = frame.normalMatrix;
    const Vector3f fixedNormal = frame.fixedNormal;
    const Vector3f fixedTangent = frame.fixedTangent;
    // The tinted colour of a mesh without colours is the same for every vertex.
    const ColorRGBA32 fixedColour =
        colour.data == nullptr ? TintColour(0xFFFFFFFFu, entry.colour, settings) : ColorRGBA32();
    const bool keepBytes = TintKeepsBytes(entry.colour, settings);
    const bool swizzle = settings.swizzle != 0;
    for (uint32_t n = 0; n < entry.vertexCount; ++n) {
        const uint32_t s = entry.firstVertex + n;
        UIMeshVertex& v = out[n];
        if (position.data != nullptr) {
            float p[3];
            ReadFloats(position, s, p, 3);
            v.position = Vector3f(m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
                                  m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                                  m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]);
        } else {
            v.position = Vector3f(0.0f, 0.0f, 0.0f);
        }
        if (normal.data != nullptr) {
            float nv[3];
            ReadFloats(normal, s, nv, 3);
            v.normal = Transform3(normalMatrix, nv);
        } else {
            v.normal = fixedNormal;
        }
        if (colour.data == nullptr)
            v.colour = fixedColour;
        else if (keepBytes)
            v.colour = WordColour(ColourWord(colour, s, swizzle));
        else
            v.colour = TintColour(ColourWord(colour, s, swizzle), entry.colour, settings);
        float uv[2] = {0.0f, 0.0f};
        if (uv0.data != nullptr)
            ReadFloats(uv0, s, uv, 2);
        v.uv0 = Vector2f(uv[0], uv[1]);
        uv[0] = uv[1] = 0.0f;
        if (uv1.data != nullptr)
            ReadFloats(uv1, s, uv, 2);
        v.uv1 = Vector2f(uv[0], uv[1]);
        if (tangent.data != nullptr) {
            float t[4];
            ReadFloats(tangent, s, t, 4);
            const Vector3f turned = Transform3(normalMatrix, t);
            v.tangent = Vector4f(turned.x, turned.y, turned.z, t[3]);
        } else {
            v.tangent = Vector4f(fixedTangent.x, fixedTangent.y, fixedTangent.z, DefaultTangent[3]);
        }
    }
}

// The layout most canvas meshes have: positions, byte colours or none, first texture coordinates
// or none, and no normals, second coordinates or tangents, under a tint that keeps every byte.
bool HasCommonLayout(const MeshChannels& channels, const UIMeshVertexJobEntry& entry, const FillSettings& settings)
{
    const bool plainColour =
        channels.colour.data == nullptr ||
        (channels.colour.format == VertexChannelFormat::UNorm8 && TintKeepsBytes(entry.colour, settings));
    return channels.position.data != nullptr && channels.normal.data == nullptr && channels.uv1.data == nullptr &&
           channels.tangent.data == nullptr && plainColour;
}

// The common layout four lanes wide. Every vertex gets its transformed position in one store
// (whose fourth lane the next store writes over), then bytes 12 to 59 from a template of the
// entry's fixed values (normal, colour, zero coordinates, tangent), then its own colour and
// first coordinates. The position sums run in the scalar path's order, so both give the same
// floats.
void FillCommonLayout(const UIMeshVertexJobEntry& entry, const MeshChannels& channels, const EntryFrame& frame,
                      UIMeshVertex* out, const FillSettings& settings)
{
    static_assert(offsetof(UIMeshVertex, normal) == 12 && offsetof(UIMeshVertex, uv1) == 36);
    constexpr size_t TailOffset = 12;
    UIMeshVertex pattern{};
    pattern.normal = frame.fixedNormal;
    pattern.colour = channels.colour.data == nullptr ? TintColour(0xFFFFFFFFu, entry.colour, settings) : ColorRGBA32();
    pattern.tangent = Vector4f(frame.fixedTangent.x, frame.fixedTangent.y, frame.fixedTangent.z, DefaultTangent[3]);
    const uint8_t* tail = reinterpret_cast<const uint8_t*>(&pattern) + TailOffset;
    const __m128i tail0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail));
    const __m128i tail1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail + 16));
    const __m128i tail2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail + 32));
    const float* m = entry.matrix.data;
    const __m128 c0 = _mm_loadu_ps(m), c1 = _mm_loadu_ps(m + 4), c2 = _mm_loadu_ps(m + 8), c3 = _mm_loadu_ps(m + 12);
    const SourceChannel& position = channels.position;
    const SourceChannel& colour = channels.colour;
    const SourceChannel& uv0 = channels.uv0;
    for (uint32_t n = 0; n < entry.vertexCount; ++n) {
        const size_t s = size_t(entry.firstVertex) + n;
        float p[3];
        std::memcpy(p, position.data + s * position.stride, sizeof(p));
        const __m128 placed = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(p[0])), _mm_mul_ps(c1, _mm_set1_ps(p[1]))),
                       _mm_mul_ps(c2, _mm_set1_ps(p[2]))),
            c3);
        uint8_t* v = reinterpret_cast<uint8_t*>(out + n);
        _mm_storeu_ps(reinterpret_cast<float*>(v), placed);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + TailOffset), tail0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + TailOffset + 16), tail1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + TailOffset + 32), tail2);
        if (colour.data != nullptr)
            std::memcpy(v + offsetof(UIMeshVertex, colour), colour.data + s * colour.stride, 4);
        if (uv0.data != nullptr)
            std::memcpy(v + offsetof(UIMeshVertex, uv0), uv0.data + s * uv0.stride, 8);
    }
}

void FillEntry(const UIMeshVertexJobEntry& entry, const MeshChannels& channels, const EntryFrame& frame,
               UIMeshVertex* out, const FillSettings& settings)
{
    if (HasCommonLayout(channels, entry, settings))
        FillCommonLayout(entry, channels, frame, out, settings);
    else
        FillFromChannels(entry, channels, frame, out, settings);
}

}  // namespace

void FillVertices(const UIMeshVertexJobEntry& entry, uint32_t firstOutputVertex, UIMeshVertex* vertices,
                  const FillSettings& settings)
{
    UIMeshVertex* out = vertices + firstOutputVertex;
    if (entry.meshData == nullptr || !EntryInsideMesh(entry)) {
        std::memset(static_cast<void*>(out), 0, size_t(entry.vertexCount) * sizeof(UIMeshVertex));
        return;
    }
    EntryFrame frame;
    UpdateFrame(frame, entry.matrix);
    FillEntry(entry, ChannelsOf(entry.meshData->vertexData), frame, out, settings);
}

FillTotals FillEntries(UIMeshVertexJobEntry* entries, int32_t count, void* vertexPointer, void* indexPointer,
                       const FillSettings& settings)
{
    FillTotals totals;
    if (vertexPointer != nullptr && indexPointer != nullptr) {
        UIMeshVertex* vertices = static_cast<UIMeshVertex*>(vertexPointer);
        uint8_t* indices = static_cast<uint8_t*>(indexPointer);
        // Consecutive entries of one mesh (its submeshes, or one mesh drawn many times) read its
        // channel layout once.
        const SharedMeshData* channelsMesh = nullptr;
        MeshChannels channels;
        EntryFrame frame;
        for (int32_t e = 0; e < count; ++e) {
            const UIMeshVertexJobEntry& entry = entries[e];
            if (entry.active == 0)
                continue;
            const bool readable = entry.meshData != nullptr && EntryInsideMesh(entry);
            UIMeshVertex* out = vertices + totals.vertices;
            if (readable) {
                if (entry.meshData != channelsMesh) {
                    channels = ChannelsOf(entry.meshData->vertexData);
                    channelsMesh = entry.meshData;
                }
                UpdateFrame(frame, entry.matrix);
                FillEntry(entry, channels, frame, out, settings);
            } else {
                std::memset(static_cast<void*>(out), 0, size_t(entry.vertexCount) * sizeof(UIMeshVertex));
            }
            uint8_t* target = indices + size_t(totals.indices) * 2;
            if (readable) {
                const uint8_t* source = entry.meshData->indexBytes.Data() + entry.firstIndexByte;
                const uint16_t shift = uint16_t(totals.vertices - uint32_t(entry.batchBaseVertex) - entry.firstVertex);
                for (uint32_t j = 0; j < entry.indexCount; ++j) {
                    uint16_t index;
                    std::memcpy(&index, source + size_t(j) * 2, 2);
                    index = uint16_t(index + shift);
                    std::memcpy(target + size_t(j) * 2, &index, 2);
                }
            } else {
                std::memset(target, 0, size_t(entry.indexCount) * 2);
            }
            totals.vertices += entry.vertexCount;
            totals.indices += entry.indexCount;
        }
    }
    // Consecutive entries of one mesh let go of their references together.
    SharedMeshData* held = nullptr;
    int32_t heldCount = 0;
    for (int32_t e = 0; e < count; ++e) {
        SharedMeshData* mesh = entries[e].active != 0 ? entries[e].meshData : nullptr;
        if (mesh == nullptr)
            continue;
        if (mesh != held) {
            if (held != nullptr)
                held->ReleaseReferences(heldCount);
            held = mesh;
            heldCount = 0;
        }
        ++heldCount;
        entries[e].meshData = nullptr;
    }
    if (held != nullptr)
        held->ReleaseReferences(heldCount);
    return totals;
}

}  // namespace UIBatching
