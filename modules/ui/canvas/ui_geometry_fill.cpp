#include "modules/ui/canvas/ui_geometry_fill.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "math/color.h"
#include "math/color_space.h"
#include "modules/ui/canvas/mesh_reference_run.h"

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
    // The matrix's first three columns as stored; the fourth float of each is not part of the
    // linear part and is masked out of comparisons.
    __m128i columns[3] = {};
    float normalMatrix[9] = {};
    Vector3f fixedNormal;
    Vector3f fixedTangent;
    bool valid = false;
};

constexpr float DefaultNormal[3] = {0.0f, 0.0f, DefaultNormalZ};
constexpr float DefaultTangent[4] = {1.0f, 0.0f, 0.0f, DefaultNormalZ};

// Whether the matrix has the frame's linear part, bit for bit.
inline bool SameLinearPart(const EntryFrame& frame, const __m128i (&columns)[3])
{
    const __m128i same = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(columns[0], frame.columns[0]),
                                                     _mm_cmpeq_epi32(columns[1], frame.columns[1])),
                                       _mm_cmpeq_epi32(columns[2], frame.columns[2]));
    return (_mm_movemask_ps(_mm_castsi128_ps(same)) & 0x7) == 0x7;
}

inline void LoadLinearColumns(const Matrix4x4f& matrix, __m128i (&columns)[3])
{
    for (int32_t c = 0; c < 3; ++c)
        columns[c] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(matrix.data + 4 * c));
}

// The frame of the matrix, whose linear columns the caller loaded; answers whether it changed.
bool UpdateFrame(EntryFrame& frame, const __m128i (&columns)[3], const Matrix4x4f& matrix)
{
    const float* m = matrix.data;
    if (frame.valid && SameLinearPart(frame, columns))
        return false;
    for (int32_t c = 0; c < 3; ++c)
        frame.columns[c] = columns[c];
    const float linear[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
    const float columnLength = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    const float k = columnLength > NormalScaleEpsilon ? 1.0f / columnLength : 1.0f;
    for (int32_t i = 0; i < 9; ++i)
        frame.normalMatrix[i] = k * linear[i];
    frame.fixedNormal = Transform3(frame.normalMatrix, DefaultNormal);
    frame.fixedTangent = Transform3(frame.normalMatrix, DefaultTangent);
    frame.valid = true;
    return true;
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
bool HasCommonLayout(const MeshChannels& channels, const float (&tint)[4], const FillSettings& settings)
{
    const bool plainColour =
        channels.colour.data == nullptr ||
        (channels.colour.format == VertexChannelFormat::UNorm8 && TintKeepsBytes(tint, settings));
    return channels.position.data != nullptr && channels.normal.data == nullptr && channels.uv1.data == nullptr &&
           channels.tangent.data == nullptr && plainColour;
}

// The bytes of every vertex of the common layout that the vertex itself does not change (the
// normal, the colour of a mesh without colours, zero coordinates and the tangent), in the four
// 16-byte pieces a vertex is stored as: bytes 0-15 (the normal's x in the last lane), 16-31,
// 32-47 and 44-59 (the tangent). The lanes the vertex fills are zero in the pieces.
struct CommonTail {
    __m128i first;
    __m128i second;
    __m128i third;
    __m128i tangent;
};

static_assert(offsetof(UIMeshVertex, normal) == 12 && offsetof(UIMeshVertex, colour) == 24 &&
              offsetof(UIMeshVertex, uv0) == 28 && offsetof(UIMeshVertex, uv1) == 36 &&
              offsetof(UIMeshVertex, tangent) == 44);

CommonTail MakeCommonTail(const MeshChannels& channels, const EntryFrame& frame, const float (&tint)[4],
                          const FillSettings& settings)
{
    UIMeshVertex pattern{};
    pattern.normal = frame.fixedNormal;
    pattern.colour = channels.colour.data == nullptr ? TintColour(0xFFFFFFFFu, tint, settings) : ColorRGBA32();
    pattern.tangent = Vector4f(frame.fixedTangent.x, frame.fixedTangent.y, frame.fixedTangent.z, DefaultTangent[3]);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&pattern);
    CommonTail made;
    made.first = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), _mm_setr_epi32(0, 0, 0, -1));
    made.second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16));
    made.third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 32));
    made.tangent = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 44));
    return made;
}

// What one source vertex of the common layout gives every entry of a run (one mesh, one linear
// part, one tint): the linear part of its transform, before the entry's translation is added,
// and bytes 16-47 with its colour and first coordinates in place.
struct OwnPieces {
    __m128 turned;
    __m128i second;
    __m128i third;
};

// The pieces of count source vertices from firstVertex. The sums run in the scalar path's order,
// and the translation is added last there too, so adding it later gives the same floats.
template <bool HasColour, bool HasUv0>
void MakeOwnPieces(const MeshChannels& channels, const EntryFrame& frame, const CommonTail& tail, uint32_t firstVertex,
                   uint32_t count, OwnPieces* pieces)
{
    const __m128 c0 = _mm_castsi128_ps(frame.columns[0]), c1 = _mm_castsi128_ps(frame.columns[1]),
                 c2 = _mm_castsi128_ps(frame.columns[2]);
    const size_t positionStride = channels.position.stride;
    const size_t colourStride = channels.colour.stride;
    const size_t uv0Stride = channels.uv0.stride;
    const __m128i second = tail.second, third = tail.third;
    const uint8_t* position = channels.position.data + size_t(firstVertex) * positionStride;
    const uint8_t* colour = HasColour ? channels.colour.data + size_t(firstVertex) * colourStride : nullptr;
    const uint8_t* uv0 = HasUv0 ? channels.uv0.data + size_t(firstVertex) * uv0Stride : nullptr;
    for (uint32_t n = 0; n < count; ++n) {
        const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(position)));
        const __m128 z = _mm_load_ss(reinterpret_cast<const float*>(position + 8));
        position += positionStride;
        OwnPieces& piece = pieces[n];
        piece.turned =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_shuffle_ps(xy, xy, 0x00)), _mm_mul_ps(c1, _mm_shuffle_ps(xy, xy, 0x55))),
                       _mm_mul_ps(c2, _mm_shuffle_ps(z, z, 0x00)));
        __m128i second16 = second;
        __m128i third32 = third;
        __m128i own = _mm_setzero_si128();  // colour, uv0.x, 0, uv0.y
        if constexpr (HasColour) {
            int32_t word;
            std::memcpy(&word, colour, sizeof(word));
            own = _mm_cvtsi32_si128(word);
            colour += colourStride;
        }
        if constexpr (HasUv0) {
            const __m128i uv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(uv0));
            uv0 += uv0Stride;
            own = _mm_unpacklo_epi32(own, uv);
            third32 = _mm_or_si128(third32, _mm_srli_si128(own, 12));
        }
        if constexpr (HasColour || HasUv0)
            second16 = _mm_or_si128(second16, _mm_slli_si128(own, 8));
        piece.second = second16;
        piece.third = third32;
    }
}

using PieceMaker = void (*)(const MeshChannels&, const EntryFrame&, const CommonTail&, uint32_t, uint32_t, OwnPieces*);

PieceMaker PieceMakerFor(const MeshChannels& channels)
{
    const bool colour = channels.colour.data != nullptr;
    const bool uv0 = channels.uv0.data != nullptr;
    return colour ? (uv0 ? &MakeOwnPieces<true, true> : &MakeOwnPieces<true, false>)
                  : (uv0 ? &MakeOwnPieces<false, true> : &MakeOwnPieces<false, false>);
}

// Stores count vertices from their pieces and the entry's translation, each as four 16-byte
// pieces (the last two overlap on the tangent's x, which both hold).
void StorePieces(const OwnPieces* pieces, uint32_t count, const __m128 translation, const CommonTail& tail,
                 UIMeshVertex* out)
{
    const __m128i positionLanes = _mm_setr_epi32(-1, -1, -1, 0);
    const __m128i first = tail.first, tangent = tail.tangent;
    uint8_t* v = reinterpret_cast<uint8_t*>(out);
    for (uint32_t n = 0; n < count; ++n, v += sizeof(UIMeshVertex)) {
        const __m128 placed = _mm_add_ps(pieces[n].turned, translation);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v),
                         _mm_or_si128(_mm_and_si128(_mm_castps_si128(placed), positionLanes), first));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + 16), pieces[n].second);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + 32), pieces[n].third);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + 44), tangent);
    }
}

bool SameTint(const float (&a)[4], const float (&b)[4])
{
    const __m128i same = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
    return _mm_movemask_ps(_mm_castsi128_ps(same)) == 0xF;
}

// What runs of entries share, worked out again only when it changes: the mesh's channels, the
// frame of the matrix's linear part, and, for the tint of the run, whether the common layout
// applies, its tail, and the pieces of the source vertices last used. Canvases give long runs of one mesh (a renderer's submeshes, a mesh drawn
// many times), one linear part (renderers moved, not turned) and one tint (most are white).
class RunState {
public:
    explicit RunState(const FillSettings& fillSettings) : settings(fillSettings) {}

    // Any entry. One that goes on with the run (its mesh, tint and linear part) over vertices
    // whose pieces are kept only adds its translation: this check and the stores are most of a
    // canvas's entries, so they stay in the caller's loop; the others go to FillEntry, with the
    // linear columns the check loaded.
    [[gnu::always_inline]] void Fill(const UIMeshVertexJobEntry& entry, UIMeshVertex* out)
    {
        __m128i columns[3];
        if (entry.meshData != mesh || makePieces == nullptr || entry.firstVertex < piecesFirst ||
            entry.firstVertex + entry.vertexCount > piecesEnd || !SameTint(tint, entry.colour)) {
            LoadLinearColumns(entry.matrix, columns);
            FillEntry(entry, columns, out);
            return;
        }
        LoadLinearColumns(entry.matrix, columns);
        if (!SameLinearPart(frame, columns)) {
            FillEntry(entry, columns, out);
            return;
        }
        StorePieces(pieces + (entry.firstVertex - piecesFirst), entry.vertexCount,
                    _mm_loadu_ps(entry.matrix.data + 12), tail, out);
    }

    // Any entry, with its matrix's linear columns; out of line, so that the loop around Fill
    // stays small.
    [[gnu::noinline]] void FillEntry(const UIMeshVertexJobEntry& entry, const __m128i (&columns)[3], UIMeshVertex* out)
    {
        bool changed = false;
        if (entry.meshData != mesh) {
            channels = ChannelsOf(entry.meshData->vertexData);
            mesh = entry.meshData;
            changed = true;
        }
        changed = UpdateFrame(frame, columns, entry.matrix) || changed;
        if (changed || !SameTint(tint, entry.colour)) {
            std::memcpy(tint, entry.colour, sizeof(tint));
            makePieces = HasCommonLayout(channels, tint, settings) ? PieceMakerFor(channels) : nullptr;
            if (makePieces != nullptr)
                tail = MakeCommonTail(channels, frame, tint, settings);
            piecesFirst = piecesEnd = 0;
        }
        if (makePieces != nullptr)
            FillCommon(entry, out);
        else
            FillFromChannels(entry, channels, frame, out, settings);
    }

private:
    // Through pieces made for the entry, a part at a time; the last part's are kept for the
    // entries after it (an entry over kept pieces stops in Fill).
    void FillCommon(const UIMeshVertexJobEntry& entry, UIMeshVertex* out)
    {
        const __m128 translation = _mm_loadu_ps(entry.matrix.data + 12);
        for (uint32_t done = 0; done < entry.vertexCount; done += PieceCount) {
            const uint32_t part = entry.vertexCount - done < PieceCount ? entry.vertexCount - done : PieceCount;
            piecesFirst = entry.firstVertex + done;
            piecesEnd = piecesFirst + part;
            makePieces(channels, frame, tail, piecesFirst, part, pieces);
            StorePieces(pieces, part, translation, tail, out + done);
        }
    }

    static constexpr uint32_t PieceCount = 128;

    const FillSettings settings;
    const SharedMeshData* mesh = nullptr;
    MeshChannels channels;
    EntryFrame frame;
    float tint[4] = {};
    PieceMaker makePieces = nullptr;
    CommonTail tail = {};
    // The pieces of source vertices [piecesFirst, piecesEnd) for the current run.
    uint32_t piecesFirst = 0;
    uint32_t piecesEnd = 0;
    OwnPieces pieces[PieceCount];
};

// The entry's indices, moved by shift (16-bit arithmetic, so that they come out relative to the
// batch's base vertex), eight at a time and then four, two and one, never reading or writing past
// either list.
void CopyShiftedIndices(const uint8_t* source, uint8_t* target, uint32_t count, uint16_t shift)
{
    const __m128i shifts = _mm_set1_epi16(int16_t(shift));
    uint32_t j = 0;
    for (; j + 8 <= count; j += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + size_t(j) * 2),
                         _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + size_t(j) * 2)), shifts));
    if (j + 4 <= count) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(target + size_t(j) * 2),
                         _mm_add_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + size_t(j) * 2)), shifts));
        j += 4;
    }
    if (j + 2 <= count) {
        int32_t pair;
        std::memcpy(&pair, source + size_t(j) * 2, sizeof(pair));
        pair = _mm_cvtsi128_si32(_mm_add_epi16(_mm_cvtsi32_si128(pair), shifts));
        std::memcpy(target + size_t(j) * 2, &pair, sizeof(pair));
        j += 2;
    }
    if (j < count) {
        uint16_t index;
        std::memcpy(&index, source + size_t(j) * 2, 2);
        index = uint16_t(index + shift);
        std::memcpy(target + size_t(j) * 2, &index, 2);
    }
}

// Hands the reference an active entry holds on its mesh (as the caller read it; an inactive entry
// holds none) to the run that lets go of it.
void ReleaseEntryReference(MeshReferenceRun<MeshReferenceChange::Release>& releases, UIMeshVertexJobEntry& entry,
                           SharedMeshData* mesh)
{
    if (mesh == nullptr)
        return;
    releases.Add(mesh);
    entry.meshData = nullptr;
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
    __m128i columns[3];
    LoadLinearColumns(entry.matrix, columns);
    RunState(settings).FillEntry(entry, columns, out);
}

FillTotals FillEntries(UIMeshVertexJobEntry* entries, int32_t count, void* vertexPointer, void* indexPointer,
                       const FillSettings& settings)
{
    FillTotals totals;
    MeshReferenceRun<MeshReferenceChange::Release> releases;
    if (vertexPointer == nullptr || indexPointer == nullptr) {
        for (int32_t e = 0; e < count; ++e)
            if (entries[e].active != 0)
                ReleaseEntryReference(releases, entries[e], entries[e].meshData);
        return totals;
    }
    UIMeshVertex* vertices = static_cast<UIMeshVertex*>(vertexPointer);
    uint8_t* indices = static_cast<uint8_t*>(indexPointer);
    RunState run(settings);
    for (int32_t e = 0; e < count; ++e) {
        UIMeshVertexJobEntry& entry = entries[e];
        if (entry.active == 0)
            continue;
        // The mesh and the counts are read before the index and vertex stores, which may alias
        // the entry as far as the compiler knows, so that the totals and the release need not
        // load them again behind those stores. The vertex fill reads the entry's other fields
        // after the index stores: taken before them, they are held across the index copy, which
        // measured slower.
        SharedMeshData* const mesh = entry.meshData;
        const uint32_t vertexCount = entry.vertexCount;
        const uint32_t indexCount = entry.indexCount;
        UIMeshVertex* out = vertices + totals.vertices;
        uint8_t* target = indices + size_t(totals.indices) * 2;
        if (mesh != nullptr && EntryInsideMesh(entry)) {
            const uint16_t shift = uint16_t(totals.vertices - uint32_t(entry.batchBaseVertex) - entry.firstVertex);
            CopyShiftedIndices(mesh->indexBytes.Data() + entry.firstIndexByte, target, indexCount, shift);
            run.Fill(entry, out);
        } else {
            std::memset(static_cast<void*>(out), 0, size_t(vertexCount) * sizeof(UIMeshVertex));
            std::memset(target, 0, size_t(indexCount) * 2);
        }
        totals.vertices += vertexCount;
        totals.indices += indexCount;
        // Released as the fill goes, while the entry is at hand.
        ReleaseEntryReference(releases, entry, mesh);
    }
    return totals;
}

}  // namespace UIBatching
