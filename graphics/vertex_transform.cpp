/*
 * Transforms vertices on the CPU into one tightly packed stream and rebases 16-bit indices.
 * TransformVertices checks a source description, turns it into plain offsets and strides and
 * passes them to TransformVerticesBatched, which picks one of eight compiled loops. The written
 * order is position, normal, filled colour, filled texture coordinate, copied channels, tangent.
 * PackedVertexStride and BuildDestinationLayout work out that same order on their own, so a change
 * to it has to be made in all three places. TransformAndAppend joins the vertex and index steps
 * for one mesh.
 */
#include "graphics/vertex_transform.h"

#include <emmintrin.h>

#include <cstring>

namespace {

struct Direction3 {
    float m[9];  // column-major 3x3
};

Direction3 Upper3x3(const Matrix4x4f& matrix)
{
    Direction3 d;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            d.m[column * 3 + row] = matrix.Get(row, column);
    return d;
}

// The inverse transpose of the upper 3x3; a singular matrix keeps the plain 3x3, so degenerate
// scales never write infinities into the batch.
Direction3 InverseTranspose3x3(const Matrix4x4f& matrix)
{
    const Direction3 a = Upper3x3(matrix);
    auto at = [&](int row, int column) { return a.m[column * 3 + row]; };
    float cofactor[3][3];
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Taking the next two rows and columns cyclically builds the sign into the cofactor.
            // Row 0, column 1 gives at(1,2)*at(2,0) - at(1,0)*at(2,2), which is the minor already
            // negated.
            const int r0 = (row + 1) % 3, r1 = (row + 2) % 3;
            const int c0 = (column + 1) % 3, c1 = (column + 2) % 3;
            cofactor[row][column] = at(r0, c0) * at(r1, c1) - at(r0, c1) * at(r1, c0);
        }
    }
    const float determinant = at(0, 0) * cofactor[0][0] + at(0, 1) * cofactor[0][1] + at(0, 2) * cofactor[0][2];
    if (determinant == 0.0f)
        return a;
    // inverse = adjugate / det = cofactor^T / det, so its transpose is cofactor / det.
    Direction3 d;
    // A scale of (2, 1, 1) has determinant 2 and cofactors 1, 2, 2 on the diagonal, giving 0.5, 1,
    // 1: normals shrink along the stretched axis and so stay perpendicular to the surface.
    const float inverse = 1.0f / determinant;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            d.m[column * 3 + row] = cofactor[row][column] * inverse;
    return d;
}

inline uint8_t* Store(uint8_t* out, const float* values, size_t count)
{
    std::memcpy(out, values, count * sizeof(float));
    return out + count * sizeof(float);
}

// Three columns of a 3x3 (and a translation) in SSE registers, lane 3 zero. Each output lane
// is summed in the same order as the scalar x*c0 + y*c1 + z*c2 (+ t), so the results are the
// same bits as the scalar form.
struct Columns {
    __m128 c0, c1, c2, c3;
};

Columns DirectionColumns(const Direction3& d)
{
    return {_mm_setr_ps(d.m[0], d.m[1], d.m[2], 0.0f), _mm_setr_ps(d.m[3], d.m[4], d.m[5], 0.0f),
            _mm_setr_ps(d.m[6], d.m[7], d.m[8], 0.0f), _mm_setzero_ps()};
}

Columns PointColumns(const Matrix4x4f& m)
{
    const auto column = [&](int c) { return _mm_setr_ps(m.Get(0, c), m.Get(1, c), m.Get(2, c), 0.0f); };
    return {column(0), column(1), column(2), column(3)};
}

// Sources and destinations are packed bytes of any alignment: every access goes through memcpy.
inline __m128 Combine(const Columns& c, const uint8_t* in)
{
    // Three 4-byte reads touch exactly 12 bytes, so the last vertex of a buffer is not read past
    // its end, as a 16-byte load could do.
    float x, y, z;
    std::memcpy(&x, in, 4);
    std::memcpy(&y, in + 4, 4);
    std::memcpy(&z, in + 8, 4);
    const __m128 sum = _mm_add_ps(_mm_mul_ps(c.c0, _mm_set1_ps(x)), _mm_mul_ps(c.c1, _mm_set1_ps(y)));
    return _mm_add_ps(sum, _mm_mul_ps(c.c2, _mm_set1_ps(z)));
}

inline uint8_t* Store3(uint8_t* out, __m128 value)
{
    // The double only carries the bits of lanes 0 and 1, and movehl brings lane 2 down to lane 0.
    // Just 12 bytes are written, so lane 3 does not spill into the next field.
    const double xy = _mm_cvtsd_f64(_mm_castps_pd(value));
    const float z = _mm_cvtss_f32(_mm_movehl_ps(value, value));
    std::memcpy(out, &xy, 8);
    std::memcpy(out + 8, &z, 4);
    return out + 12;
}

inline uint8_t* StorePoint(uint8_t* out, const Columns& c, const uint8_t* in)
{
    return Store3(out, _mm_add_ps(Combine(c, in), c.c3));
}

inline uint8_t* StoreDirection(uint8_t* out, const Columns& c, const uint8_t* in) { return Store3(out, Combine(c, in)); }

// Copies one vertex's extra words. The single word (a colour) gets a fixed-size copy, and the
// compiler splits the loop on this test; a copy of a length it does not know is a library call
// per vertex.
inline uint8_t* CopyExtra(uint8_t* out, const uint8_t* extra, uint32_t extraBytes)
{
    if (extraBytes == 4)
        std::memcpy(out, extra, 4);
    else
        std::memcpy(out, extra, extraBytes);
    return out + extraBytes;
}

// The flags take per-vertex tests out of the loop. HasNormal and HasTangent win over their fills;
// HasFill only says that some fill bit is set, so the single bits are still tested inside. The out
// pointer moves on by just what was written, which leaves no padding between vertices.
template <bool HasNormal, bool HasTangent, bool HasFill>
void TransformLoop(uint8_t* out, const Matrix4x4f& matrix, uint32_t count, const uint8_t* source,
                   int32_t normalOffset, int32_t tangentOffset, uint32_t stride, const uint8_t* extra,
                   uint32_t extraStride, uint32_t extraBytes, uint32_t options, const Direction3& normalMatrix,
                   const Direction3& upperMatrix)
{
    // Columns by value: out is a byte pointer and may alias anything behind a reference, so the
    // compiler would otherwise read every matrix element again after each store.
    const Columns point = PointColumns(matrix);
    const Columns normals = DirectionColumns(normalMatrix);
    const Columns upper = DirectionColumns(upperMatrix);
    // The third column is the matrix applied to (0, 0, 1), and the first column, used below, is it
    // applied to (1, 0, 0). A filled normal or tangent is that axis, transformed once for the
    // whole batch.
    float constantNormal[3] = {normalMatrix.m[6], normalMatrix.m[7], normalMatrix.m[8]};
    const float constantTangent[4] = {upperMatrix.m[0], upperMatrix.m[1], upperMatrix.m[2], 1.0f};
    const float zeroTexCoord[2] = {0.0f, 0.0f};
    const uint32_t white = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < count; ++i) {
        out = StorePoint(out, point, source);
        if constexpr (HasNormal) {
            out = StoreDirection(out, normals, source + normalOffset);
        } else if constexpr (HasFill) {
            if (options & VertexFill::FillNormal)
                out = Store(out, constantNormal, 3);
        }
        if constexpr (HasFill) {
            if (options & VertexFill::FillColor) {
                std::memcpy(out, &white, 4);
                out += 4;
            }
            if (options & VertexFill::FillTexCoord)
                out = Store(out, zeroTexCoord, 2);
        }
        if (extraBytes != 0) {
            out = CopyExtra(out, extra, extraBytes);
            extra += extraStride;
        }
        if constexpr (HasTangent) {
            // The handedness in w is copied, not rotated.
            out = StoreDirection(out, upper, source + tangentOffset);
            std::memcpy(out, source + tangentOffset + 12, 4);
            out += 4;
        } else if constexpr (HasFill) {
            if (options & VertexFill::FillTangent)
                out = Store(out, constantTangent, 4);
        }
        source += stride;
    }
}

using LoopFunction = void (*)(uint8_t*, const Matrix4x4f&, uint32_t, const uint8_t*, int32_t, int32_t, uint32_t,
                              const uint8_t*, uint32_t, uint32_t, uint32_t, const Direction3&, const Direction3&);

// Indexed by 4 for normal plus 2 for tangent plus 1 for fill, so the order of the entries is
// fixed. Normal and fill without tangent is 5, TransformLoop<true, false, true>.
constexpr LoopFunction Loops[8] = {
    TransformLoop<false, false, false>, TransformLoop<false, false, true>, TransformLoop<false, true, false>,
    TransformLoop<false, true, true>,   TransformLoop<true, false, false>, TransformLoop<true, false, true>,
    TransformLoop<true, true, false>,   TransformLoop<true, true, true>,
};

bool IsFloatChannel(const ChannelInfo& channel, uint8_t dimension)
{
    return channel.format == VertexChannelFormat::Float32 && channel.dimension == dimension;
}

// The copied channels 2..6 of mask, located: stream, first byte offset and byte total. False
// when they are not packed one after the other in one stream or are not whole words.
bool LocateCopiedChannels(const VertexSourceDescriptor& source, uint32_t channelMask, int32_t& stream,
                          uint32_t& offset, uint32_t& bytes)
{
    stream = -1;
    offset = 0;
    bytes = 0;
    for (int32_t c = VertexChannel::Color; c <= VertexChannel::TexCoord3; ++c) {
        const ChannelInfo& channel = source.channels[c];
        if (!(channelMask & (1u << c)) || channel.dimension == 0)
            continue;
        // The first channel found sets the start, and each later one must begin where the bytes so
        // far end, because the loop copies the run as one block. A four-byte colour at 24 and two
        // floats at 28 give offset 24 and 12 bytes; the same floats at 32 fail.
        if (stream < 0) {
            stream = channel.stream;
            offset = channel.offset;
        } else if (channel.stream != stream || channel.offset != offset + bytes) {
            return false;
        }
        bytes += VertexChannelByteSize(channel);
    }
    return bytes % 4 == 0 && (stream < VertexSourceStreamCount);
}

bool SourceHas(const VertexSourceDescriptor& source, uint32_t channelMask, int32_t channel)
{
    return (channelMask & (1u << channel)) != 0 && source.channels[channel].dimension != 0;
}

}  // namespace

uint32_t VertexChannelByteSize(const ChannelInfo& channel)
{
    return GetChannelFormatSize(channel.format) * channel.dimension;
}

// The caller answers for formats, strides and room in out. A negative normalOffset or
// tangentOffset means the source has none, and the matching fill bit then decides whether a
// constant is written.
void TransformVerticesBatched(void* out, const Matrix4x4f& matrix, uint32_t count, const void* source,
                              int32_t normalOffset, int32_t tangentOffset, uint32_t stride, const void* extraSource,
                              uint32_t extraStride, uint32_t extraBytes, uint32_t options)
{
    const Direction3 upper = Upper3x3(matrix);
    // Normals are not renormalised on either path: under a uniform scale of 2 the plain 3x3
    // doubles their length and the inverse transpose halves it.
    const Direction3 normalMatrix = (options & VertexFill::InverseTransposeNormals) ? InverseTranspose3x3(matrix) : upper;
    const bool hasNormal = normalOffset >= 0;
    const bool hasTangent = tangentOffset >= 0;
    const bool hasFill = (options & VertexFill::FillMask) != 0;
    if (extraSource == nullptr)
        extraBytes = 0;
    Loops[(hasNormal ? 4 : 0) | (hasTangent ? 2 : 0) | (hasFill ? 1 : 0)](
        static_cast<uint8_t*>(out), matrix, count, static_cast<const uint8_t*>(source), normalOffset, tangentOffset,
        stride, static_cast<const uint8_t*>(extraSource), extraStride, extraBytes, options, normalMatrix, upper);
}

// Position, normal, a copied run of colour and two floats, and tangent come to 12 + 12 + 12 + 16 =
// 52 bytes. A normal that is both present and asked for as a fill counts once, as the loop writes
// it once.
uint32_t PackedVertexStride(const VertexSourceDescriptor& source, uint32_t channelMask, uint32_t options)
{
    int32_t stream = 0;
    uint32_t offset = 0, extraBytes = 0;
    LocateCopiedChannels(source, channelMask, stream, offset, extraBytes);
    uint32_t size = 12 + extraBytes;
    if (SourceHas(source, channelMask, VertexChannel::Normal) || (options & VertexFill::FillNormal))
        size += 12;
    if (options & VertexFill::FillColor)
        size += 4;
    if (options & VertexFill::FillTexCoord)
        size += 8;
    if (SourceHas(source, channelMask, VertexChannel::Tangent) || (options & VertexFill::FillTangent))
        size += 16;
    return size;
}

uint32_t BuildDestinationLayout(const VertexSourceDescriptor& source, uint32_t channelMask, uint32_t options,
                                ChannelInfo (&layout)[VertexChannel::Count])
{
    for (ChannelInfo& channel : layout)
        channel = ChannelInfo{};
    uint32_t offset = 0;
    // Each call takes the running offset and then moves it on, so the order of the calls is the
    // layout.
    const auto place = [&](int32_t channel, uint8_t format, uint8_t dimension, uint32_t bytes) {
        layout[channel] = ChannelInfo{0, static_cast<uint8_t>(offset), format, dimension};
        offset += bytes;
    };
    place(VertexChannel::Position, VertexChannelFormat::Float32, 3, 12);
    if (SourceHas(source, channelMask, VertexChannel::Normal) || (options & VertexFill::FillNormal))
        place(VertexChannel::Normal, VertexChannelFormat::Float32, 3, 12);
    if (options & VertexFill::FillColor)
        place(VertexChannel::Color, VertexChannelFormat::UNorm8, 4, 4);
    if (options & VertexFill::FillTexCoord)
        place(VertexChannel::TexCoord0, VertexChannelFormat::Float32, 2, 8);
    int32_t stream = 0;
    uint32_t firstOffset = 0, extraBytes = 0;
    LocateCopiedChannels(source, channelMask, stream, firstOffset, extraBytes);
    for (int32_t c = VertexChannel::Color; c <= VertexChannel::TexCoord3 && extraBytes != 0; ++c) {
        const ChannelInfo& channel = source.channels[c];
        // The copied run keeps its inner spacing and only its start moves. With no normal and no
        // fills the run starts at 12, so colour at 24 and coordinates at 28 in the source land at
        // 12 + 24 - 24 = 12 and 12 + 28 - 24 = 16.
        if (SourceHas(source, channelMask, c))
            layout[c] = ChannelInfo{0, static_cast<uint8_t>(offset + channel.offset - firstOffset), channel.format,
                                          channel.dimension};
    }
    offset += extraBytes;
    if (SourceHas(source, channelMask, VertexChannel::Tangent) || (options & VertexFill::FillTangent))
        place(VertexChannel::Tangent, VertexChannelFormat::Float32, 4, 16);
    return offset;
}

// A return of 0 after a failed check means nothing was written, since the checks all come before
// the batched call. An empty range also answers 0.
uint32_t TransformVertices(void* destination, const Matrix4x4f& matrix, const VertexSourceDescriptor& source,
                           uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask, uint32_t options,
                           uint32_t stride)
{
    const ChannelInfo& position = source.channels[VertexChannel::Position];
    // The loop reads the position at the vertex start and counts the normal and tangent offsets
    // from there, so the position has to sit at offset 0.
    if (!IsFloatChannel(position, 3) || position.offset != 0 || position.stream >= VertexSourceStreamCount)
        return 0;
    const uint8_t* positions = source.streams[position.stream];
    const uint32_t positionStride = source.strides[position.stream];
    if (positions == nullptr)
        return 0;
    int32_t normalOffset = -1, tangentOffset = -1;
    if (SourceHas(source, channelMask, VertexChannel::Normal)) {
        const ChannelInfo& normal = source.channels[VertexChannel::Normal];
        // One source pointer with one stride walks position, normal and tangent, so a normal in
        // another stream is out of the loop's reach.
        if (!IsFloatChannel(normal, 3) || normal.stream != position.stream)
            return 0;
        normalOffset = normal.offset;
        // Source data beats the fill, and clearing the bit lets a loop without fill tests be
        // chosen when no other fill is asked for.
        options &= ~VertexFill::FillNormal;
    }
    if (SourceHas(source, channelMask, VertexChannel::Tangent)) {
        const ChannelInfo& tangent = source.channels[VertexChannel::Tangent];
        if (!IsFloatChannel(tangent, 4) || tangent.stream != position.stream)
            return 0;
        tangentOffset = tangent.offset;
        options &= ~VertexFill::FillTangent;
    }
    int32_t extraStream = -1;
    uint32_t extraOffset = 0, extraBytes = 0;
    if (!LocateCopiedChannels(source, channelMask, extraStream, extraOffset, extraBytes))
        return 0;
    const uint8_t* extra = nullptr;
    uint32_t extraStride = 0;
    if (extraBytes != 0) {
        if (source.streams[extraStream] == nullptr)
            return 0;
        extraStride = source.strides[extraStream];
        extra = source.streams[extraStream] + uint64_t(firstVertex) * extraStride + extraOffset;
    }
    // The loop writes without padding, so a stride that differs from the packed size would
    // misplace every vertex after the first.
    if (stride != PackedVertexStride(source, channelMask, options))
        return 0;
    TransformVerticesBatched(destination, matrix, vertexCount, positions + uint64_t(firstVertex) * positionStride,
                             normalOffset, tangentOffset, positionStride, extra, extraStride, extraBytes, options);
    return vertexCount;
}

// Returns the number of indices written, which for an appended strip can reach count + 3: two for
// the join and one for padding.
uint32_t CopyIndicesWithOffset(uint16_t* destination, const uint16_t* source, uint32_t count, uint32_t oldBase,
                               uint32_t newBase, IndexJoin join)
{
    // Indices are 16-bit: the sum wraps like the device reads it; runs keep below 65536 vertices.
    const uint16_t delta = static_cast<uint16_t>(newBase - oldBase);
    uint16_t* out = destination;
    if (count == 0)
        return 0;
    if (join == IndexJoin::StripAppend) {
        // The previous strip's last index and the new strip's first are repeated, which makes
        // zero-area triangles between the two, so destination[-1] has to exist. Appending {0, 1,
        // 2} with delta 4 after a strip ending in 3 writes 3, 4, 4, 5, 6 and a padding 6, and
        // returns 6.
        out[0] = destination[-1];
        out[1] = static_cast<uint16_t>(source[0] + delta);
        out += 2;
    }
    if (delta == 0) {
        std::memcpy(out, source, count * sizeof(uint16_t));
        out += count;
    } else {
        for (uint32_t i = 0; i < count; ++i)
            *out++ = static_cast<uint16_t>(source[i] + delta);
    }
    // Padding to an even length lets the next strip start at an even position, where its triangles
    // keep their winding.
    if (join != IndexJoin::List && (count & 1u) != 0) {
        *out = out[-1];
        ++out;
    }
    return static_cast<uint32_t>(out - destination);
}

// Takes indices that count from 0 at firstVertex: index 2 with vertexOffset 100 becomes 102. Only
// a missing normal or tangent is filled; a missing colour or texture coordinate takes no bytes,
// and stride has to reflect that.
uint32_t TransformAndAppend(void* destinationVertices, uint16_t* destinationIndices, uint32_t channelMask,
                            const Matrix4x4f& matrix, const VertexSourceDescriptor& source, uint32_t firstVertex,
                            uint32_t vertexCount, uint32_t stride, const uint16_t* indices, uint32_t indexCount,
                            uint32_t vertexOffset)
{
    uint32_t options = 0;
    if ((channelMask & (1u << VertexChannel::Normal)) && source.channels[VertexChannel::Normal].dimension == 0)
        options |= VertexFill::FillNormal;
    if ((channelMask & (1u << VertexChannel::Tangent)) && source.channels[VertexChannel::Tangent].dimension == 0)
        options |= VertexFill::FillTangent;
    const uint32_t written =
        TransformVertices(destinationVertices, matrix, source, firstVertex, vertexCount, channelMask, options, stride);
    // Refused vertices leave the indices untouched, so no triangle points at vertices that were
    // not written.
    if (written == 0 || indexCount == 0)
        return written;
    CopyIndicesWithOffset(destinationIndices, indices, indexCount, 0, vertexOffset, IndexJoin::List);
    return written;
}

// Position, normal and tangent are the channels the matrix changes, so one of them present is
// enough for false.
bool IsCopyOnlyLayout(const ChannelInfo (&channels)[VertexChannel::Count])
{
    if (channels[VertexChannel::Position].dimension != 0 || channels[VertexChannel::Normal].dimension != 0 ||
        channels[VertexChannel::Tangent].dimension != 0)
        return false;
    uint32_t bytes = 0;
    for (int32_t c = VertexChannel::TexCoord0; c <= VertexChannel::TexCoord3; ++c)
        bytes += VertexChannelByteSize(channels[c]);
    return bytes % 4 == 0;
}
