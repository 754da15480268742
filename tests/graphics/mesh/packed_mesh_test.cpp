/*
 * Tests the packed mesh codec on plain memory, without a live mesh. Interleaved vertices are
 * described to the encoder by a PackedMeshSource of pointers and strides, and to the decoder by
 * the PackedMeshTarget that TargetOf builds. Some tests run the encoder and check the packed
 * values and the decoded result; others assemble a PackedMesh by hand from FloatsOf and IntsOf, to
 * reach states that are easier to write down than to provoke. The target carries pointers but no
 * sizes, so a test must size its vertices, indices and skin before it decodes.
 */
#include "graphics/mesh/packed_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "graphics/vertex_format.h"
#include "tests/support/report_capture.h"

namespace {

// Packs loose floats as single components 4 bytes apart. The default of 16 bits is enough where
// only the counts matter; tests that compare within 1e-6 ask for 32, since the values 0 to 7 at 16
// bits would have a step of about 0.0001.
PackedFloatVector FloatsOf(const std::vector<float>& values, uint32_t bits = 16)
{
    PackedFloatVector vector;
    // EXPECT rather than ASSERT, because the fatal form returns without a value and does not
    // compile in a function that returns one.
    EXPECT_TRUE(PackFloats(vector, values.data(), 1, 4, static_cast<uint32_t>(values.size()), bits, false));
    return vector;
}

PackedIntVector IntsOf(const std::vector<uint32_t>& values)
{
    PackedIntVector vector;
    EXPECT_TRUE(PackUInt32(vector, values.data(), static_cast<uint32_t>(values.size())));
    return vector;
}

// Sizes the result from the item count before unpacking, as UnpackUInt32 is handed only a pointer
// to write to.
std::vector<uint32_t> Unpacked(const PackedIntVector& vector)
{
    std::vector<uint32_t> values(vector.itemCount);
    EXPECT_TRUE(UnpackUInt32(vector, values.data()));
    return values;
}

// A vertex of every channel the packed form knows, as the decoder and encoder see memory.
struct Vertex {
    // The members are all of 4-byte alignment or less and add up to 64 bytes, so there is no
    // padding. The refusal test relies on this when it compares whole vertices byte by byte.
    float position[3];
    float normal[3];
    float tangent[4];
    uint8_t color[4];
    float uv0[2];
    float uv1[3];
};

// The target points into the vectors passed in, so they must outlive it and must not be resized
// before the decode. The texture coordinate fields differ in width: a mesh decoded through this
// target may have two components in set 0 and three in set 1. Indices and skin stay null for tests
// whose packed mesh has none.
PackedMeshTarget TargetOf(std::vector<Vertex>& vertices, std::vector<uint16_t>* indices = nullptr,
                          std::vector<BoneWeights4>* skin = nullptr)
{
    auto* base = reinterpret_cast<uint8_t*>(vertices.data());
    PackedMeshTarget target;
    target.positions = {base + offsetof(Vertex, position), sizeof(Vertex)};
    target.normals = {base + offsetof(Vertex, normal), sizeof(Vertex)};
    target.tangents = {base + offsetof(Vertex, tangent), sizeof(Vertex)};
    target.colors = {base + offsetof(Vertex, color), sizeof(Vertex)};
    target.texCoords[0] = {base + offsetof(Vertex, uv0), sizeof(Vertex)};
    target.texCoords[1] = {base + offsetof(Vertex, uv1), sizeof(Vertex)};
    target.indices = indices != nullptr ? indices->data() : nullptr;
    target.skin = skin != nullptr ? skin->data() : nullptr;
    return target;
}

// One start and one range serve x, y and z together, so the three components must be equal, not
// just the three points. The range is then 0, and nine items take no bits and no bytes.
TEST(PackedMeshTest, PositionsOnOnePointStoreNoBits)
{
    std::vector<Vertex> vertices(3);
    for (Vertex& vertex : vertices) {
        vertex.position[0] = 1.5f;
        vertex.position[1] = 1.5f;
        vertex.position[2] = 1.5f;
    }
    PackedMeshSource source;
    source.vertexCount = 3;
    // No offset is needed as position is the first member. The other channels of the source are
    // left unset, which is why the mask below holds Position alone.
    source.positions = {reinterpret_cast<const uint8_t*>(vertices.data()), sizeof(Vertex)};
    PackedMesh packed;
    ASSERT_TRUE(CompressPackedMesh(packed, source, GetPackedMeshSettings(2)));
    EXPECT_EQ(packed.positions.itemCount, 9u);
    EXPECT_EQ(packed.positions.bitSize, 0);
    EXPECT_EQ(packed.positions.bitData.Size(), 0u);
    EXPECT_EQ(packed.positions.start, 1.5f);
    EXPECT_EQ(GetPackedMeshLayout(packed).channelMask, 1u << VertexChannel::Position);

    std::vector<Vertex> decoded(3);
    ASSERT_TRUE(DecodePackedMesh(packed, TargetOf(decoded)));
    for (const Vertex& vertex : decoded) {
        for (const float component : vertex.position)
            EXPECT_EQ(component, 1.5f);
    }
}

// A stored normal is x, y and a sign. For (0.6, 0) z is the root of 1 - 0.36, which is 0.8,
// negated when the sign is 0. For (0.9, 0.9) the sum of squares is 1.62, so no real z exists: x
// and y are divided by the root of 1.62, giving about 0.7071 each, and z becomes 0.
TEST(PackedMeshTest, NormalsOutsideTheUnitDiscAreMadeUnitLengthInThePlane)
{
    struct Case {
        float x, y;
        uint32_t sign;
        float expected[3];
        bool negativeZero;
    };
    const float half = std::sqrt(0.5f);
    const Case cases[] = {
        {0.9f, 0.9f, 0, {half, half, 0.0f}, true},
        {0.9f, 0.9f, 1, {half, half, 0.0f}, false},
        {0.6f, 0.0f, 1, {0.6f, 0.0f, 0.8f}, false},
        {0.6f, 0.0f, 0, {0.6f, 0.0f, -0.8f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " sign " << c.sign);
        PackedMesh packed;
        // Three values make one vertex; the vertex count the normals are checked against comes
        // from the positions.
        packed.positions = FloatsOf({0, 0, 0});
        packed.normals = FloatsOf({c.x, c.y}, 32);
        packed.normalSigns = IntsOf({c.sign});
        std::vector<Vertex> decoded(1);
        ASSERT_TRUE(DecodePackedMesh(packed, TargetOf(decoded)));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(decoded[0].normal[k], c.expected[k], 1e-6f);
        // EXPECT_NEAR cannot tell -0.0 from 0.0, so the sign bit is checked apart. The sign still
        // applies to a z of zero: 0 gives -0.0 and 1 gives 0.0.
        if (c.expected[2] == 0.0f) {
            EXPECT_EQ(std::signbit(decoded[0].normal[2]), c.negativeZero);
        }
    }
}

// Weights are cut down to parts of 31, and the last non-zero one takes what is left: 0.8 * 31 =
// 24.8 gives 24, and 0.2 then gets 31 - 24 = 7. Storing stops once the parts reach 31. If three
// parts fall short, the fourth is not stored but its bone is: 7 + 7 + 7 = 21 leaves 10. A zero
// weight before the last used one keeps its place and its bone.
TEST(PackedMeshTest, SkinWeightsStoreWholePartsOf31)
{
    struct Case {
        const char* what;
        BoneWeights4 record;
        std::vector<uint32_t> weights;
        std::vector<uint32_t> bones;
        float decoded[4];
    };
    const Case cases[] = {
        {"one bone", {{1, 0, 0, 0}, {5, 6, 7, 8}}, {31}, {5}, {1, 0, 0, 0}},
        {"four equal weights: the fourth is implicit",
         {{0.25f, 0.25f, 0.25f, 0.25f}, {1, 2, 3, 4}},
         {7, 7, 7},
         {1, 2, 3, 4},
         {7 / 31.0f, 7 / 31.0f, 7 / 31.0f, 10 / 31.0f}},
        {"two halves: the last takes the rest", {{0.5f, 0.5f, 0, 0}, {3, 9, 0, 0}}, {15, 16}, {3, 9}, {15 / 31.0f, 16 / 31.0f, 0, 0}},
        {"no weight: the first takes all", {{0, 0, 0, 0}, {2, 0, 0, 0}}, {31}, {2}, {1, 0, 0, 0}},
        {"a negative bone survives", {{0.8f, 0.0f, 0.2f, 0}, {-1, 4, 6, 0}}, {24, 0, 7}, {0xFFFFFFFFu, 4, 6}, {24 / 31.0f, 0, 7 / 31.0f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Vertex> vertices(1);
        PackedMeshSource source;
        source.vertexCount = 1;
        source.positions = {reinterpret_cast<const uint8_t*>(vertices.data()), sizeof(Vertex)};
        // The source points at the record inside the case table, which outlives the compression.
        source.skin = &c.record;
        source.skinCount = 1;
        PackedMesh packed;
        ASSERT_TRUE(CompressPackedMesh(packed, source, GetPackedMeshSettings(1)));
        EXPECT_EQ(Unpacked(packed.skinWeights), c.weights);
        EXPECT_EQ(Unpacked(packed.skinBoneIndices), c.bones);

        std::vector<BoneWeights4> skin(1);
        ASSERT_TRUE(DecodePackedMesh(packed, TargetOf(vertices, nullptr, &skin)));
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(skin[0].weight[k], c.decoded[k]) << k;
            sum += skin[0].weight[k];
            // Bones are stored only up to the last used slot, and later slots decode as 0. In the
            // first case 5 is kept while 6, 7 and 8 are dropped.
            const int32_t bone = k < int(c.bones.size()) ? c.record.boneIndex[k] : 0;
            EXPECT_EQ(skin[0].boneIndex[k], bone) << k;
        }
        EXPECT_FLOAT_EQ(sum, 1.0f);
    }
}

// With texCoordLayout left at its default, the sets are told from the value count alone: 4n values
// are two sets of two. The sets lie one after the other, not interleaved by vertex, so with n = 2
// set 1 begins at value 4.
TEST(PackedMeshTest, DataWithoutLayoutDecodesTwoSetsOfTwo)
{
    // Two vertices, 4n values: set 0 is (0, 1), (2, 3) and set 1 is (4, 5), (6, 7).
    PackedMesh packed;
    packed.positions = FloatsOf({0, 0, 0, 1, 1, 1});
    packed.texCoords = FloatsOf({0, 1, 2, 3, 4, 5, 6, 7}, 32);
    const PackedMeshLayout layout = GetPackedMeshLayout(packed);
    EXPECT_EQ(layout.texCoordDimension[0], 2);
    EXPECT_EQ(layout.texCoordDimension[1], 2);
    EXPECT_EQ(layout.channelMask, 1u << VertexChannel::Position | 1u << VertexChannel::TexCoord0 |
                                      1u << VertexChannel::TexCoord1);
    std::vector<Vertex> decoded(2);
    ASSERT_TRUE(DecodePackedMesh(packed, TargetOf(decoded)));
    EXPECT_NEAR(decoded[0].uv0[1], 1.0f, 1e-6f);
    EXPECT_NEAR(decoded[1].uv0[0], 2.0f, 1e-6f);
    EXPECT_NEAR(decoded[0].uv1[0], 4.0f, 1e-6f);
    EXPECT_NEAR(decoded[1].uv1[1], 7.0f, 1e-6f);

    // 2n values alone are set 0 only.
    packed.texCoords = FloatsOf({0, 1, 2, 3});
    EXPECT_EQ(GetPackedMeshLayout(packed).texCoordDimension[1], 0);
}

// A NaN has no place in a range, so it must neither spoil the start and range of the other values
// nor decode as NaN.
TEST(PackedMeshTest, ANaNOrAnInfiniteRangePacksAsStart)
{
    const float withNaN[] = {1.0f, std::nanf(""), 2.0f};
    PackedFloatVector vector;
    ASSERT_TRUE(PackFloats(vector, withNaN, 1, 4, 3, 8, true));
    float decoded[3] = {};
    ASSERT_TRUE(UnpackFloats(vector, decoded, 1, 4, 0, -1));
    EXPECT_EQ(decoded[0], 1.0f);
    // The NaN comes back as 1, the smallest of the other values. The 2 is exact despite the 8 bits
    // because it is the top of the range.
    EXPECT_EQ(decoded[1], 1.0f);
    EXPECT_EQ(decoded[2], 2.0f);

    // The range overflows to infinity: the bit count grows to 32 at the most.
    const float extremes[] = {-3.0e38f, 3.0e38f, 0.0f};
    // 3.0e38 minus -3.0e38 is 6.0e38, above the largest float of about 3.4e38. The test holds the
    // bit count to its limit and checks only the first value, which is the start.
    ASSERT_TRUE(PackFloats(vector, extremes, 1, 4, 3, 8, true));
    EXPECT_LE(vector.bitSize, 32);
    ASSERT_TRUE(UnpackFloats(vector, decoded, 1, 4, 0, -1));
    EXPECT_EQ(decoded[0], -3.0e38f);
}

// A consistent packed mesh of two vertices with every channel and a skin.
PackedMesh ValidPackedMesh()
{
    PackedMesh packed;
    packed.positions = FloatsOf({0, 1, 2, 3, 4, 5});
    packed.texCoords = FloatsOf({0, 1, 2, 3, 4, 5});
    // Each set takes four bits: 0x4 marks it as present and the low two bits hold its dimension
    // less one. So 0x5 is a set of two and 0x4 a set of one, which needs 2 * 2 + 2 * 1 = 6 values.
    packed.texCoordLayout = 0x5 | 0x4 << 4;  // set 0 of 2, set 1 of 1
    packed.normals = FloatsOf({0, 1, 0, 1});
    packed.normalSigns = IntsOf({0, 1});
    packed.tangents = FloatsOf({0, 1, 0, 1});
    packed.tangentSigns = IntsOf({0, 1, 1, 0});
    packed.colorValues = FloatsOf({0, 1, 0, 1, 0, 1, 0, 1});
    // The first vertex is complete with 31 alone. The second has 7, 7, 7 and an implicit 10.
    packed.skinWeights = IntsOf({31, 7, 7, 7});
    // One bone for the first vertex and four for the second, as the implicit weight has a bone
    // too.
    packed.skinBoneIndices = IntsOf({1, 2, 3, 4, 5});
    packed.indices = IntsOf({0, 1, 1});
    return packed;
}

// Runs one kind of damage at a time against a mesh known to be consistent. The layout cases change
// only texCoordLayout: a third set of one would need 8 values and a single set of four also 8,
// where 6 are held.
TEST(PackedMeshTest, InconsistentDataIsRefusedAndNothingWritten)
{
    // Without this baseline a fault in the sample mesh itself would make the cases below pass for
    // the wrong reason.
    ASSERT_EQ(ValidPackedMesh().FindFault(), nullptr);
    struct Case {
        const char* what;
        std::function<void(PackedMesh&)> damage;
    };
    const Case cases[] = {
        {"normal signs fewer than n", [](PackedMesh& p) { p.normalSigns = IntsOf({1}); }},
        {"normals of another count", [](PackedMesh& p) { p.normals = FloatsOf({0, 1}); }},
        {"tangent signs one per vertex", [](PackedMesh& p) { p.tangentSigns = IntsOf({0, 1}); }},
        {"colours of three components", [](PackedMesh& p) { p.colorValues = FloatsOf({0, 1, 0, 1, 0, 1}); }},
        {"positions not a multiple of three", [](PackedMesh& p) { p.positions = FloatsOf({0, 1, 2, 3}); }},
        {"a bit size above 32", [](PackedMesh& p) { p.indices.bitSize = 33; }},
        {"bit data shorter than the count", [](PackedMesh& p) { p.colorValues.bitData.Resize(1); }},
        {"bit data longer than the count", [](PackedMesh& p) { p.indices.bitData.PushBack(0); }},
        {"65536 vertices in no bytes",
         [](PackedMesh& p) {
             p = PackedMesh{};
             // Items of no bits need no bytes, so a huge count agrees with empty bit data. The
             // size check cannot catch this; it takes a limit on the count.
             p.positions.itemCount = 3 * 65536;
         }},
        {"2^24 + 1 indices in no bytes",
         [](PackedMesh& p) {
             p.indices = PackedIntVector{};
             // The same for indices: 16777217 items that take no storage, in a mesh that is
             // otherwise left intact.
             p.indices.itemCount = (1u << 24) + 1;
         }},
        {"texture coordinates short of their layout", [](PackedMesh& p) { p.texCoordLayout |= 0x4 << 8; }},
        {"a layout beyond the data", [](PackedMesh& p) { p.texCoordLayout = 0x7; }},
        {"weights running out early", [](PackedMesh& p) { p.skinWeights = IntsOf({31, 7, 7}); }},
        {"weights for a third vertex", [](PackedMesh& p) { p.skinWeights = IntsOf({31, 7, 7, 7, 31}); }},
        {"bones running out early", [](PackedMesh& p) { p.skinBoneIndices = IntsOf({1, 2, 3, 4}); }},
        {"bones left over", [](PackedMesh& p) { p.skinBoneIndices = IntsOf({1, 2, 3, 4, 5, 6}); }},
        {"bones without weights", [](PackedMesh& p) { p.skinWeights = PackedIntVector{}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh mesh for each case, so that damage does not add up.
        PackedMesh packed = ValidPackedMesh();
        c.damage(packed);
        EXPECT_FALSE(packed.IsValid());

        std::vector<Vertex> vertices(2);
        // A fill that is neither zero nor a likely result, so a stray write shows even if it
        // writes zeros.
        std::memset(vertices.data(), 0xAB, vertices.size() * sizeof(Vertex));
        std::vector<uint16_t> indices(4, 0xABAB);
        std::vector<BoneWeights4> skin(2);
        std::memset(static_cast<void*>(skin.data()), 0xAB, skin.size() * sizeof(BoneWeights4));
        ReportCapture reports;
        // The targets hold two vertices however many the damaged mesh claims, so the refusal must
        // come before the first write.
        EXPECT_FALSE(DecodePackedMesh(packed, TargetOf(vertices, &indices, &skin)));
        EXPECT_EQ(reports.CountContaining({"inconsistent"}), 1u);
        for (const Vertex& vertex : vertices) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(&vertex);
            for (size_t i = 0; i < sizeof(Vertex); ++i)
                ASSERT_EQ(bytes[i], 0xAB);
        }
        EXPECT_EQ(indices, std::vector<uint16_t>(4, 0xABAB));
        // Byte 31 is the last of the first record, within boneIndex[3]. A decoder that had started
        // would have put 0 there, since the first vertex uses one bone.
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(skin.data())[31], 0xAB);
    }
}

// Random meshes of every channel: the decoded form stays within one quantisation step of
// what was stored, signs survive, indices are exact and weights sum to 1.
TEST(PackedMeshTest, RoundTripStaysWithinOneStep)
{
    std::mt19937 random(44);
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> uv(-3.0f, 7.0f);
    std::uniform_int_distribution<int> byte(0, 255);
    auto step = [](const PackedFloatVector& vector) {
        return vector.bitSize == 0 ? 0.0 : double(vector.range) / (std::pow(2.0, vector.bitSize) - 1.0);
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // From 1 to 200 vertices, so single-vertex meshes are possible.
        const uint32_t n = 1 + random() % 200;
        std::vector<Vertex> vertices(n);
        std::vector<BoneWeights4> skin(n);
        for (uint32_t i = 0; i < n; ++i) {
            Vertex& v = vertices[i];
            for (float& p : v.position)
                p = coordinate(random);
            float length = 0.0f;
            for (float& c : v.normal) {
                c = unit(random);
                length += c * c;
            }
            // The small addend keeps the division below defined for a vector of length zero.
            length = std::sqrt(length) + 1e-6f;
            for (float& c : v.normal)
                c /= length;
            for (int k = 0; k < 3; ++k)
                v.tangent[k] = v.normal[(k + 1) % 3];
            v.tangent[3] = (random() % 2) != 0 ? 1.0f : -1.0f;
            for (uint8_t& c : v.color)
                c = static_cast<uint8_t>(byte(random));
            for (float& c : v.uv0)
                c = uv(random);
            for (float& c : v.uv1)
                c = uv(random);
            // About one weight in three is zero, and the others lie between 0 and 2 before they
            // are scaled to a sum of 1. All four can be zero; the loop condition then skips the
            // division and the encoder gives the first bone the full weight.
            float total = 0.0f;
            for (int k = 0; k < 4; ++k) {
                skin[i].weight[k] = (random() % 3 == 0) ? 0.0f : unit(random) + 1.0f;
                total += skin[i].weight[k];
                skin[i].boneIndex[k] = static_cast<int32_t>(random() % 60);
            }
            for (int k = 0; total > 0.0f && k < 4; ++k)
                skin[i].weight[k] /= total;
        }
        // May be empty, which also covers a mesh without indices.
        std::vector<uint16_t> indices(3 * (random() % 50));
        for (uint16_t& index : indices)
            index = static_cast<uint16_t>(random() % n);

        const auto* base = reinterpret_cast<const uint8_t*>(vertices.data());
        PackedMeshSource source;
        source.vertexCount = n;
        source.positions = {base + offsetof(Vertex, position), sizeof(Vertex)};
        source.normals = {base + offsetof(Vertex, normal), sizeof(Vertex)};
        source.tangents = {base + offsetof(Vertex, tangent), sizeof(Vertex)};
        source.colors = {base + offsetof(Vertex, color), sizeof(Vertex)};
        source.texCoords[0] = {base + offsetof(Vertex, uv0), sizeof(Vertex)};
        // The source has to state how many components each set has, as the pointer and stride do
        // not tell. These widths match uv0 and uv1.
        source.texCoordDimension[0] = 2;
        source.texCoords[1] = {base + offsetof(Vertex, uv1), sizeof(Vertex)};
        source.texCoordDimension[1] = 3;
        source.indices = indices.data();
        source.indexCount = static_cast<uint32_t>(indices.size());
        source.skin = skin.data();
        source.skinCount = n;

        PackedMesh packed;
        ASSERT_TRUE(CompressPackedMesh(packed, source, GetPackedMeshSettings(1 + round % 3)));
        ASSERT_EQ(packed.FindFault(), nullptr);
        // Set 0 has two components, 1 + 4 = 5, and set 1 has three, 2 + 4 = 6, so the whole value
        // is 0x65.
        EXPECT_EQ(packed.texCoordLayout, 0x1u | 0x4u | (0x2u | 0x4u) << 4);
        const PackedMeshLayout layout = GetPackedMeshLayout(packed);
        // Checked before decoding, because Vertex has room for four colour bytes and not for four
        // floats.
        ASSERT_FALSE(layout.floatColors);

        std::vector<Vertex> decoded(n);
        std::vector<uint16_t> decodedIndices(indices.size());
        std::vector<BoneWeights4> decodedSkin(n);
        ASSERT_TRUE(DecodePackedMesh(packed, TargetOf(decoded, &decodedIndices, &decodedSkin)));
        EXPECT_EQ(decodedIndices, indices);

        // Room for float rounding on top of the step: near 50, neighbouring floats are already
        // about 4e-6 apart.
        const double tolerance = 1e-5;
        for (uint32_t i = 0; i < n; ++i) {
            const Vertex& in = vertices[i];
            const Vertex& out = decoded[i];
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(out.position[k], in.position[k], step(packed.positions) + tolerance);
            // Only x and y of normals and tangents are held to a step; z is derived from them, so
            // its sign alone is checked further down.
            for (int k = 0; k < 2; ++k) {
                ASSERT_NEAR(out.normal[k], in.normal[k], step(packed.normals) + tolerance);
                ASSERT_NEAR(out.tangent[k], in.tangent[k], step(packed.tangents) + tolerance);
                ASSERT_NEAR(out.uv0[k], in.uv0[k], step(packed.texCoords) + tolerance);
            }
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(out.uv1[k], in.uv1[k], step(packed.texCoords) + tolerance);
            // z may decode as a signed zero where x and y round past the unit circle.
            ASSERT_EQ(std::signbit(out.normal[2]), !(in.normal[2] > 0.0f));
            ASSERT_EQ(std::signbit(out.tangent[2]), !(in.tangent[2] > 0.0f));
            ASSERT_EQ(out.tangent[3], in.tangent[3]);
            // A colour byte is off by at most one step of its packed range and the byte rounding.
            for (int k = 0; k < 4; ++k)
                ASSERT_NEAR(out.color[k], in.color[k], 255.0 * step(packed.colorValues) + 1.0);
            float sum = 0.0f;
            for (const float weight : decodedSkin[i].weight)
                sum += weight;
            ASSERT_NEAR(sum, 1.0f, 1e-5f);
            // The first slot keeps its bone even when its weight is zero; later slots may lose
            // theirs, so they are not compared.
            ASSERT_EQ(decodedSkin[i].boneIndex[0], skin[i].boneIndex[0]);
        }
    }
}

}  // namespace
