// Vertex transform and index copy: the kernel's fills and normal matrix, the layout checks, the
// strip joining and rebasing of indices, and appending for mesh combining.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/vertex_transform.h"

namespace {

// Interleaved vertex: position, normal, colour word, uv0 (2 floats), tangent.
struct FixtureVertex {
    // All members consist of four-byte values, so there is no padding: they start at bytes 0, 12,
    // 24, 28 and 36 and the vertex takes 52 bytes. FixtureSource repeats these offsets by hand, so
    // both have to change together.
    float position[3];
    float normal[3];
    uint32_t color;
    float uv[2];
    float tangent[4];
};

// Describes the fixture vertices as one stream. Leaving out the normal or tangent only leaves its
// channel entry empty; the bytes stay in the vertex and the source stride stays 52. The descriptor
// points into the caller's array, which has to outlive it.
VertexSourceDescriptor FixtureSource(const FixtureVertex* vertices, bool withNormal, bool withTangent)
{
    VertexSourceDescriptor source;
    source.channels[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    if (withNormal)
        source.channels[VertexChannel::Normal] = {0, 12, VertexChannelFormat::Float32, 3};
    source.channels[VertexChannel::Color] = {0, 24, VertexChannelFormat::UNorm8, 4};
    source.channels[VertexChannel::TexCoord0] = {0, 28, VertexChannelFormat::Float32, 2};
    if (withTangent)
        source.channels[VertexChannel::Tangent] = {0, 36, VertexChannelFormat::Float32, 4};
    source.streams[0] = reinterpret_cast<const uint8_t*>(vertices);
    source.strides[0] = sizeof(FixtureVertex);
    return source;
}

// Copies the bytes because a byte buffer may not be read through a float pointer. A colour word in
// the output takes up one float as well, so indices behind it count it.
std::vector<float> Floats(const std::vector<uint8_t>& bytes)
{
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

const FixtureVertex Vertices[2] = {
    {{1, 2, 3}, {1, 0, 0}, 0x11223344u, {0.25f, 0.5f}, {0, 1, 0, -1}},
    {{-1, 0, 0}, {0, 1, 0}, 0x55667788u, {0.75f, 1.0f}, {1, 0, 0, 1}},
};

TEST(VertexTransform, PositionsDirectionsAndCopiedChannels)
{
    Matrix4x4f m;
    // Only x is scaled, so a direction that the kernel scales can be told from one it leaves alone
    // or makes unit length.
    m.SetScale(Vector3f(2, 1, 1));
    m.Get(0, 3) = 10;  // translate x
    const VertexSourceDescriptor source = FixtureSource(Vertices, true, true);
    const uint32_t mask = 0x8F;  // position, normal, colour, uv0, tangent
    const uint32_t stride = PackedVertexStride(source, mask, 0);
    ASSERT_EQ(stride, sizeof(FixtureVertex));
    std::vector<uint8_t> out(stride * 2);
    // The answer is the number of vertices written, with 0 for a layout that is refused.
    ASSERT_EQ(TransformVertices(out.data(), m, source, 0, 2, mask, 0, stride), 2u);
    const std::vector<float> f = Floats(out);
    // Position x is 1 * 2 + 10 = 12. The normal comes out as (2, 0, 0): without options it goes
    // through the matrix without the move and is not made unit length.
    EXPECT_EQ(std::vector<float>(f.begin(), f.begin() + 6), (std::vector<float>{12, 2, 3, 2, 0, 0}));
    uint32_t color = 0;
    std::memcpy(&color, out.data() + 24, 4);
    EXPECT_EQ(color, 0x11223344u);
    // Float 7 is byte 28, where the texture set starts, and float 9 is byte 36, where the tangent
    // starts.
    EXPECT_EQ(f[7], 0.25f);
    EXPECT_EQ((std::vector<float>(f.begin() + 9, f.begin() + 13)), (std::vector<float>{0, 1, 0, -1}));
    // The second vertex, and a first vertex taken from the source's middle.
    EXPECT_EQ(f[13], 8.0f);
    // The first vertex selects where reading starts, not where writing starts: source vertex 1
    // lands at the front of the output.
    ASSERT_EQ(TransformVertices(out.data(), m, source, 1, 1, mask, 0, stride), 1u);
    EXPECT_EQ(Floats(out)[0], 8.0f);
}

TEST(VertexTransform, InverseTransposeAndFilledChannels)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(2, 1, 1));
    // Option 16: (1, 0, 0) becomes (0.5, 0, 0), not renormalised.
    const VertexSourceDescriptor withNormal = FixtureSource(Vertices, true, false);
    std::vector<uint8_t> out(64);
    // Mask 0x03 is position and normal, 12 + 12 = 24 bytes, so float 3 is the normal's x.
    ASSERT_EQ(TransformVertices(out.data(), m, withNormal, 0, 1, 0x03, VertexFill::InverseTransposeNormals, 24), 1u);
    EXPECT_EQ(Floats(out)[3], 0.5f);

    // A mesh without normals and tangents gets the constant directions, so the packed layout
    // matches the meshes that have them.
    const VertexSourceDescriptor bare = FixtureSource(Vertices, false, false);
    const uint32_t options = VertexFill::FillNormal | VertexFill::FillTangent;
    const uint32_t stride = PackedVertexStride(bare, 0x8F, options);
    // A filled direction takes as much room as a copied one: 12 bytes for the normal, 16 for the
    // tangent.
    EXPECT_EQ(stride, PackedVertexStride(FixtureSource(Vertices, true, true), 0x8F, 0));
    out.assign(stride, 0);
    ASSERT_EQ(TransformVertices(out.data(), m, bare, 0, 1, 0x8F, options, stride), 1u);
    const std::vector<float> f = Floats(out);
    EXPECT_EQ((std::vector<float>(f.begin() + 3, f.begin() + 6)), (std::vector<float>{0, 0, 1}));
    // The tangent's x carries the matrix's scale of 2, while its fourth component stays 1.
    EXPECT_EQ((std::vector<float>(f.begin() + 9, f.begin() + 13)), (std::vector<float>{2, 0, 0, 1}));

    // Colour and texture fills of a position-only mesh.
    VertexSourceDescriptor positions = bare;
    positions.channels[VertexChannel::Color] = {};
    positions.channels[VertexChannel::TexCoord0] = {};
    const uint32_t fills = VertexFill::FillColor | VertexFill::FillTexCoord;
    // Mask 0x0D is position, colour and the first texture set: 12 + 4 + 8 = 24 bytes.
    ASSERT_EQ(PackedVertexStride(positions, 0x0D, fills), 24u);
    // Prefilled with a value other than zero, so the zero texture coordinates below must have been
    // written by the fill.
    out.assign(24, 0xAB);
    ASSERT_EQ(TransformVertices(out.data(), m, positions, 0, 1, 0x0D, fills, 24), 1u);
    // The colour fill sits at byte 12, right behind the position, and the two texture floats
    // follow as floats 4 and 5.
    uint32_t white = 0;
    std::memcpy(&white, out.data() + 12, 4);
    EXPECT_EQ(white, 0xFFFFFFFFu);
    EXPECT_EQ(Floats(out)[4], 0.0f);
    EXPECT_EQ(Floats(out)[5], 0.0f);
}

// Many vertices through a general affine matrix, per layout, against the transform written out
// in full: every output byte must match, including the last vertex of an odd count, and the
// bytes past the last packed vertex stay untouched.
TEST(VertexTransform, LongRunsMatchTheWrittenOutTransformBitForBit)
{
    Matrix4x4f m;
    // Each output component mixes all three inputs, so a swapped row or column shows. With columns
    // stored one after another, the last four values are the move and the zeros belong to the
    // bottom row, which the written-out transform never reads.
    const float elements[16] = {0.8f, 0.35f, -0.2f, 0, -0.3f, 1.7f, 0.45f, 0, 0.1f, -0.6f, 0.55f, 0, 3, -1.25f, 7.5f, 1};
    std::memcpy(m.data, elements, sizeof(elements));
    // An odd count leaves one vertex over when a kernel works in groups of two or four.
    constexpr uint32_t Count = 37;
    std::vector<FixtureVertex> vertices(Count);
    for (uint32_t i = 0; i < Count; ++i) {
        const float f = float(i);
        // Every vertex gets its own values, so one that is read or written at the wrong place
        // cannot pass unnoticed. The largest colour, for i = 36, is 0xC4242424, still within 32
        // bits.
        vertices[i] = {{f * 0.37f - 5, 1.0f / (f + 1), f * f * 0.01f},
                       {0.6f - f * 0.01f, 0.8f, f * 0.03f},
                       0xA0000000u + i * 0x01010101u,
                       {f * 0.125f, -f},
                       {0.5f, f * 0.2f, -0.25f, i % 2 ? 1.0f : -1.0f}};
    }
    // The terms are added from left to right with the move last. Float addition gives other low
    // bits in another order, so a kernel that sums differently fails the byte comparison.
    const auto point = [&](const float* p, int row) {
        return m.Get(row, 0) * p[0] + m.Get(row, 1) * p[1] + m.Get(row, 2) * p[2] + m.Get(row, 3);
    };
    // Directions leave out the fourth column, as a move must not change them.
    const auto direction = [&](const float* d, int row) {
        return m.Get(row, 0) * d[0] + m.Get(row, 1) * d[1] + m.Get(row, 2) * d[2];
    };
    struct Case {
        const char* what;
        bool normal, tangent;
        uint32_t mask;
    };
    // The flags and the mask must agree: the expected bytes take normal and tangent from the flags
    // but colour and texture set from the mask. Mask 0x89 is bits 0, 3 and 7, a stride of 12 + 8 +
    // 16 = 36.
    const Case cases[] = {
        {"position, normal, colour", true, false, 0x07},
        {"position, normal, colour, uv0, tangent", true, true, 0x8F},
        {"position and colour", false, false, 0x05},
        {"position and normal", true, false, 0x03},
        {"position, uv0 and tangent", false, true, 0x89},
    };
    for (const Case& c : cases) {
        const VertexSourceDescriptor source = FixtureSource(vertices.data(), c.normal, c.tangent);
        const uint32_t stride = PackedVertexStride(source, c.mask, 0);
        std::vector<uint8_t> expected;
        for (const FixtureVertex& v : vertices) {
            const auto put = [&](const void* bytes, size_t size) {
                const uint8_t* b = static_cast<const uint8_t*>(bytes);
                expected.insert(expected.end(), b, b + size);
            };
            for (int row = 0; row < 3; ++row) {
                const float x = point(v.position, row);
                put(&x, 4);
            }
            if (c.normal) {
                for (int row = 0; row < 3; ++row) {
                    const float x = direction(v.normal, row);
                    put(&x, 4);
                }
            }
            if (c.mask & (1u << VertexChannel::Color))
                put(&v.color, 4);
            if (c.mask & (1u << VertexChannel::TexCoord0))
                put(v.uv, 8);
            if (c.tangent) {
                for (int row = 0; row < 3; ++row) {
                    const float x = direction(v.tangent, row);
                    put(&x, 4);
                }
                // The fourth tangent component is copied as it is; the fixture alternates its sign
                // from vertex to vertex.
                put(&v.tangent[3], 4);
            }
        }
        ASSERT_EQ(expected.size(), size_t(stride) * Count) << c.what;
        // The 32 extra bytes catch a kernel that stores more than the last vertex has room for.
        std::vector<uint8_t> out(expected.size() + 32, 0xEE);
        ASSERT_EQ(TransformVertices(out.data(), m, source, 0, Count, c.mask, 0, stride), Count) << c.what;
        // Compares bits and not values, so even 0 against -0 counts as a difference, which
        // comparing floats would let pass.
        EXPECT_EQ(std::memcmp(out.data(), expected.data(), expected.size()), 0) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + expected.size(), out.end()), std::vector<uint8_t>(32, 0xEE))
            << c.what;
    }
}

TEST(VertexTransform, DestinationLayoutIsWhereTheKernelWrites)
{
    // The fixture vertex is packed as the kernel packs: its layout comes back unchanged.
    const VertexSourceDescriptor full = FixtureSource(Vertices, true, true);
    // Not cleared first: BuildDestinationLayout has to write every entry, with zeros for absent
    // channels, because the whole array is compared.
    ChannelInfo layout[VertexChannel::Count];
    EXPECT_EQ(BuildDestinationLayout(full, 0x8F, 0, layout), uint32_t(sizeof(FixtureVertex)));
    EXPECT_EQ(std::memcmp(layout, full.channels, sizeof(layout)), 0);

    // Filled colour and uv0 come before a copied uv1, which keeps its format.
    VertexSourceDescriptor sparse = FixtureSource(Vertices, false, false);
    sparse.channels[VertexChannel::Color] = {};
    sparse.channels[VertexChannel::TexCoord0] = {};
    // Points the second set at the bytes that hold the fixture's only uv pair, so its values are
    // known: 0.25 and 0.5.
    sparse.channels[VertexChannel::TexCoord1] = {0, 28, VertexChannelFormat::Float32, 2};
    const uint32_t fills = VertexFill::FillColor | VertexFill::FillTexCoord;
    // Mask 0x1D is position, colour and the first two texture sets: 12 + 4 + 8 + 8 = 32 bytes.
    const uint32_t stride = BuildDestinationLayout(sparse, 0x1D, fills, layout);
    EXPECT_EQ(stride, PackedVertexStride(sparse, 0x1D, fills));
    // A filled colour is declared as four UNorm8 and a filled texture set as two floats. The
    // copied second set moves from source byte 28 to byte 24.
    const ChannelInfo expected[VertexChannel::Count] = {
        {0, 0, VertexChannelFormat::Float32, 3}, {}, {0, 12, VertexChannelFormat::UNorm8, 4},
        {0, 16, VertexChannelFormat::Float32, 2}, {0, 24, VertexChannelFormat::Float32, 2}, {}, {}, {}};
    EXPECT_EQ(std::memcmp(layout, expected, sizeof(layout)), 0);
    std::vector<uint8_t> out(stride, 0);
    ASSERT_EQ(TransformVertices(out.data(), Matrix4x4f{}, sparse, 0, 1, 0x1D, fills, stride), 1u);
    // Float 6 is byte 24, the place the layout gives for the second set, so layout and kernel
    // agree.
    EXPECT_EQ(Floats(out)[6], 0.25f);  // uv1 read from the source's bytes 28..35
}

TEST(VertexTransform, LayoutsTheKernelCannotTakeWriteNothing)
{
    // Each case starts from the full fixture layout, which the kernel accepts, and replaces one
    // channel, so that channel alone causes the refusal.
    struct Case {
        const char* what;
        int32_t channel;
        ChannelInfo info;
    };
    // In the gap case the colour ends at byte 28 but the texture set starts at 32, so the copied
    // channels are not one unbroken run. Three UNorm8 values make 3 bytes, which is no whole
    // number of four-byte words.
    const Case cases[] = {
        {"position in half floats", VertexChannel::Position, {0, 0, VertexChannelFormat::Float16, 3}},
        {"position not at the start", VertexChannel::Position, {0, 4, VertexChannelFormat::Float32, 3}},
        {"normal in another stream", VertexChannel::Normal, {1, 0, VertexChannelFormat::Float32, 3}},
        {"copied channels with a gap", VertexChannel::TexCoord0, {0, 32, VertexChannelFormat::Float32, 2}},
        {"copied bytes not whole words", VertexChannel::Color, {0, 24, VertexChannelFormat::UNorm8, 3}},
        {"stream out of range", VertexChannel::Position, {7, 0, VertexChannelFormat::Float32, 3}},
    };
    for (const Case& c : cases) {
        VertexSourceDescriptor source = FixtureSource(Vertices, true, true);
        source.channels[c.channel] = c.info;
        std::vector<uint8_t> out(256, 0xCD);
        // Asked of the altered source itself, so the kernel gets the stride that belongs to this
        // layout and not that of the intact one.
        const uint32_t stride = PackedVertexStride(source, 0x8F, 0);
        EXPECT_EQ(TransformVertices(out.data(), Matrix4x4f{}, source, 0, 2, 0x8F, 0, stride), 0u) << c.what;
        EXPECT_EQ(out[0], 0xCD) << c.what;
    }
    // A destination stride other than the packed size.
    std::vector<uint8_t> out(256);
    // The fixture packs to 52 bytes, so 48 is refused.
    EXPECT_EQ(TransformVertices(out.data(), Matrix4x4f{}, FixtureSource(Vertices, true, true), 0, 1, 0x8F, 0, 48), 0u);
}

TEST(CopyIndicesWithOffset, RebasesAndJoinsStrips)
{
    const uint16_t source[] = {10, 11, 12, 13, 14};
    std::vector<uint16_t> out(16, 0);
    // A list: every index rebased from base 10 onto base 0.
    EXPECT_EQ(CopyIndicesWithOffset(out.data(), source, 3, 10, 0, IndexJoin::List), 3u);
    EXPECT_EQ((std::vector<uint16_t>(out.begin(), out.begin() + 3)), (std::vector<uint16_t>{0, 1, 2}));

    // The first strip piece of even count is copied as it is.
    out.assign(16, 0);
    // Four indices leave the strip at an even length, so no extra index is added.
    uint32_t written = CopyIndicesWithOffset(out.data(), source, 4, 10, 0, IndexJoin::StripFirst);
    EXPECT_EQ(written, 4u);
    // An appended strip piece: two degenerate indices, then one more after its odd count.
    written += CopyIndicesWithOffset(out.data() + written, source, 5, 10, 4, IndexJoin::StripAppend);
    EXPECT_EQ(written, 4u + 2 + 5 + 1);
    EXPECT_EQ((std::vector<uint16_t>(out.begin(), out.begin() + written)),
              (std::vector<uint16_t>{0, 1, 2, 3, 3, 4, 4, 5, 6, 7, 8, 8}));
    // An empty piece adds no joining indices either; here nothing lies in front of the destination
    // that could be repeated.
    EXPECT_EQ(CopyIndicesWithOffset(out.data(), source, 0, 0, 0, IndexJoin::StripAppend), 0u);
}

TEST(TransformAndAppend, FillsMissingDirectionsAndOffsetsIndices)
{
    const VertexSourceDescriptor bare = FixtureSource(Vertices, false, false);
    // Mask 0x83 is position, normal and tangent, 12 + 12 + 16 = 40 bytes. The stride has to count
    // both fills, because the append below fills the missing directions without being given any
    // options.
    const uint32_t stride = PackedVertexStride(bare, 0x83, VertexFill::FillNormal | VertexFill::FillTangent);
    ASSERT_EQ(stride, 40u);
    std::vector<uint8_t> vertices(stride * 2);
    const uint16_t indices[] = {0, 1, 1};
    uint16_t out[3] = {};
    // The last argument, 7, is added to each index, so 0 and 1 become 7 and 8. The answer counts
    // vertices, 2, and not the 3 indices.
    EXPECT_EQ(TransformAndAppend(vertices.data(), out, 0x83, Matrix4x4f{}, bare, 0, 2, stride, indices, 3, 7), 2u);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[2], 8);
    // Float 5 is the normal's z, behind three position floats and the normal's x and y.
    EXPECT_EQ(Floats(vertices)[5], 1.0f);  // constant normal (0, 0, 1)
}

TEST(IsCopyOnlyLayout, NeedsNoTransformedChannelAndWholeWords)
{
    ChannelInfo layout[VertexChannel::Count] = {};
    layout[VertexChannel::Color] = {0, 0, VertexChannelFormat::UNorm8, 4};
    layout[VertexChannel::TexCoord0] = {0, 4, VertexChannelFormat::Float32, 2};
    EXPECT_TRUE(IsCopyOnlyLayout(layout));
    // One half float is 2 bytes and breaks the whole-word rule, even though nothing in the layout
    // needs a transform. Two of them make 4 bytes and pass.
    layout[VertexChannel::TexCoord1] = {0, 12, VertexChannelFormat::Float16, 1};
    EXPECT_FALSE(IsCopyOnlyLayout(layout));
    layout[VertexChannel::TexCoord1] = {0, 12, VertexChannelFormat::Float16, 2};
    EXPECT_TRUE(IsCopyOnlyLayout(layout));
    // Any one of the three transformed channels is enough to rule out a plain copy, even in whole
    // floats.
    for (int32_t channel : {VertexChannel::Position, VertexChannel::Normal, VertexChannel::Tangent}) {
        ChannelInfo with[VertexChannel::Count];
        // Starts from the accepted layout each time, so a channel added in one round does not
        // carry over into the next.
        std::memcpy(with, layout, sizeof(with));
        with[channel] = {0, 20, VertexChannelFormat::Float32, 3};
        EXPECT_FALSE(IsCopyOnlyLayout(with)) << channel;
    }
}

}  // namespace
