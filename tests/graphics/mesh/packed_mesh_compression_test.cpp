// A live mesh to its packed form and back: random meshes stay within one quantisation step,
// channels of other formats are converted before packing, and inconsistent packed data leaves
// the mesh as it was.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "graphics/mesh/packed_mesh.h"
#include "tests/graphics/mesh/mesh_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class PackedMeshCompressionTest : public MeshStoredTest {};

// The quantisation step of a packed vector in the units of its values: its range divided by the
// highest code. A range of 40 at 16 bits gives 40 / 65535, about 0.0006.
double Step(const PackedFloatVector& vector)
{
    // With no bits, what decodes is the start value, so there is no step to allow for. Without
    // this case the divisor would be 2^0 - 1 = 0.
    return vector.bitSize == 0 ? 0.0 : double(vector.range) / (std::pow(2.0, vector.bitSize) - 1.0);
}

}  // namespace

// The seed is fixed, so a failing round can be run again. The tolerances are taken from the range
// and bit size of the packed vectors, so the checks need no table of bounds for each compression
// level.
TEST_F(PackedMeshCompressionTest, RandomMeshesComeBackWithinOneStep)
{
    std::mt19937 random(4412);
    std::uniform_real_distribution<float> spread(-20.0f, 20.0f);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const uint32_t n = 3 + random() % 60;
        Mesh* mesh = MakeMesh();
        SetLayout(*mesh,
                  {{VertexChannel::Position, VertexChannelFormat::Float32, 3},
                   {VertexChannel::Normal, VertexChannelFormat::Float32, 3},
                   {VertexChannel::Color, VertexChannelFormat::UNorm8, 4},
                   {VertexChannel::TexCoord0, VertexChannelFormat::Float32, 2},
                   {VertexChannel::TexCoord1, VertexChannelFormat::Float32, 2},
                   {VertexChannel::Tangent, VertexChannelFormat::Float32, 4}},
                  n);
        VertexData& vertexData = mesh->sharedData->vertexData;
        // Walks by the channel's stride, because the values of one channel need not lie next to
        // each other. Use it for Float32 channels only; Color is UNorm8 here.
        auto floats = [&](int32_t channel, uint32_t vertex) {
            return reinterpret_cast<float*>(vertexData.GetChannelData(channel) +
                                            size_t(vertex) * vertexData.GetChannelStride(channel));
        };
        // Has to come before the loop, which writes skin[vertex] in place. The zero fill also
        // matters: weight[3] is not set below and must be 0 for the weights to sum to 1.
        mesh->sharedData->skin.ResizeZeroFilled(n, Label51);
        for (uint32_t vertex = 0; vertex < n; ++vertex) {
            for (int k = 0; k < 3; ++k)
                floats(VertexChannel::Position, vertex)[k] = spread(random);
            const float a = spread(random), b = spread(random);
            // Spherical angles give unit length for whatever a and b are drawn. That is a
            // precondition of the comparison, since z is not stored but rebuilt from x, y and a
            // sign.
            const float normal[3] = {std::cos(a) * std::sin(b), std::sin(a) * std::sin(b), std::cos(b)};
            std::memcpy(floats(VertexChannel::Normal, vertex), normal, 12);
            // The normal with its components rotated, so it is of unit length too. Its w
            // alternates between -1 and 1, so both handedness signs occur.
            const float tangent[4] = {normal[1], normal[2], normal[0], (vertex % 2) != 0 ? 1.0f : -1.0f};
            std::memcpy(floats(VertexChannel::Tangent, vertex), tangent, 16);
            for (int k = 0; k < 2; ++k) {
                // This set spans -2 to 2 and the next -20 to 20. Both end up in the one
                // packed.texCoords vector, so the wider set decides the step for both.
                floats(VertexChannel::TexCoord0, vertex)[k] = spread(random) / 10.0f;
                floats(VertexChannel::TexCoord1, vertex)[k] = spread(random);
            }
            BoneWeights4& skin = mesh->sharedData->skin[vertex];
            skin.weight[0] = 0.6f;
            // The weights are 0.6, 0.3, 0.1, or 0.6, 0, 0.4 for each third vertex, which puts a
            // zero between two used weights.
            skin.weight[1] = (vertex % 3) == 0 ? 0.0f : 0.3f;
            skin.weight[2] = 1.0f - skin.weight[0] - skin.weight[1];
            for (int k = 0; k < 4; ++k)
                skin.boneIndex[k] = int32_t(random() % 40);
        }
        // Whole triangles, from 3 to 90 indices. They are taken modulo n, at most 62, so they
        // refer to existing vertices and fit 16 bits.
        std::vector<uint16_t> indices(3 * (1 + random() % 30));
        for (uint16_t& index : indices)
            index = uint16_t(random() % n);
        ASSERT_TRUE(mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, MeshTopology::Triangles,
                                     Mesh::SetIndicesOptions::Indices16));

        PackedMesh packed;
        // The level cycles through 1, 2 and 3, so each gets four of the twelve rounds.
        ASSERT_TRUE(CompressMesh(packed, *mesh, GetPackedMeshSettings(1 + round % 3)));
        Mesh* decoded = MakeMesh();
        ASSERT_TRUE(DecompressMesh(packed, *decoded));
        ASSERT_EQ(decoded->GetVertexCount(), n);
        EXPECT_EQ(decoded->GetChannelMask(), mesh->GetChannelMask());
        EXPECT_EQ(Indices(*decoded), indices) << "indices are exact";

        struct Channel {
            int32_t channel;
            const PackedFloatVector& vector;
            // A step does not bound z, as z is the root of 1 - x² - y². Near the rim of the unit
            // circle a small error grows: 0.001 in x can move z by about 0.045.
            uint32_t checked;  // the components a step bounds (normals and tangents: x and y)
        };
        const Channel channels[] = {{VertexChannel::Position, packed.positions, 3},
                                    {VertexChannel::Normal, packed.normals, 2},
                                    {VertexChannel::Tangent, packed.tangents, 2},
                                    {VertexChannel::TexCoord0, packed.texCoords, 2},
                                    {VertexChannel::TexCoord1, packed.texCoords, 2}};
        for (const Channel& c : channels) {
            SCOPED_TRACE(c.channel);
            const std::vector<float> in = Floats(*mesh, c.channel);
            const std::vector<float> out = Floats(*decoded, c.channel);
            ASSERT_EQ(in.size(), out.size());
            // Floats returns the components of one vertex after another, so the index modulo the
            // dimension is the component. For tangents index 6 is 6 % 4 = 2, the z of the second
            // vertex, which is skipped here.
            const uint32_t dimension = mesh->GetVertexData().channels[c.channel].dimension;
            for (size_t index = 0; index < in.size(); ++index) {
                const uint32_t component = uint32_t(index % dimension);
                if (component < c.checked) {
                    // The extra 1e-5 covers float rounding, and is the whole tolerance when the
                    // vector stores no bits.
                    ASSERT_NEAR(out[index], in[index], Step(c.vector) + 1e-5) << index;
                }
            }
        }
        const std::vector<float> normalsIn = Floats(*mesh, VertexChannel::Normal);
        const std::vector<float> normalsOut = Floats(*decoded, VertexChannel::Normal);
        const std::vector<float> tangentsIn = Floats(*mesh, VertexChannel::Tangent);
        const std::vector<float> tangentsOut = Floats(*decoded, VertexChannel::Tangent);
        for (uint32_t vertex = 0; vertex < n; ++vertex) {
            // Compares sign bits, not values, because z can decode as -0.0, which equals 0.0. An
            // input z of exactly 0 counts as negative, hence the negated comparison.
            ASSERT_EQ(std::signbit(normalsOut[vertex * 3 + 2]), !(normalsIn[vertex * 3 + 2] > 0.0f));
            ASSERT_EQ(std::signbit(tangentsOut[vertex * 4 + 2]), !(tangentsIn[vertex * 4 + 2] > 0.0f));
            // Exact, because w is kept as a sign and not quantised.
            ASSERT_EQ(tangentsOut[vertex * 4 + 3], tangentsIn[vertex * 4 + 3]);
        }
        const std::vector<uint8_t> colorsIn = ChannelBytes(*mesh, VertexChannel::Color);
        const std::vector<uint8_t> colorsOut = ChannelBytes(*decoded, VertexChannel::Color);
        ASSERT_EQ(colorsIn.size(), colorsOut.size());
        // Step is in the 0 to 1 scale of colours, so 255 turns it into byte units; the added 1
        // allows for rounding to a byte.
        for (size_t index = 0; index < colorsIn.size(); ++index)
            ASSERT_NEAR(colorsOut[index], colorsIn[index], 255.0 * Step(packed.colorValues) + 1.0);
        ASSERT_EQ(decoded->GetSharedData().skin.Size(), n);
        for (uint32_t vertex = 0; vertex < n; ++vertex) {
            const BoneWeights4& skin = decoded->GetSharedData().skin[vertex];
            ASSERT_NEAR(skin.weight[0] + skin.weight[1] + skin.weight[2] + skin.weight[3], 1.0f, 1e-5f);
            // Only the first slot is compared, because the bones of unused trailing slots are not
            // stored and come back as 0.
            ASSERT_EQ(skin.boneIndex[0], mesh->GetSharedData().skin[vertex].boneIndex[0]);
        }
    }
}

// The source holds half floats and signed bytes, while the decoded mesh is read back as floats.
// The inputs are few and exact, so the expected values can be written out.
TEST_F(PackedMeshCompressionTest, ChannelsOfOtherFormatsAreConvertedBeforePacking)
{
    Mesh* mesh = MakeMesh();
    SetLayout(*mesh,
              {{VertexChannel::Position, VertexChannelFormat::Float16, 3},
               {VertexChannel::Normal, VertexChannelFormat::SNorm8, 4}},
              2);
    VertexData& vertexData = mesh->sharedData->vertexData;
    // Halves 0.5, 1, 2 and -2, 4, 0; normals (0, 0, 127) and (127, 0, 0).
    const uint16_t halves[2][3] = {{0x3800, 0x3C00, 0x4000}, {0xC000, 0x4400, 0x0000}};
    const int8_t normals[2][4] = {{0, 0, 127, 0}, {127, 0, 0, 0}};
    for (uint32_t vertex = 0; vertex < 2; ++vertex) {
        std::memcpy(vertexData.GetChannelData(VertexChannel::Position) +
                        vertex * vertexData.GetChannelStride(VertexChannel::Position),
                    halves[vertex], 6);
        std::memcpy(vertexData.GetChannelData(VertexChannel::Normal) +
                        vertex * vertexData.GetChannelStride(VertexChannel::Normal),
                    normals[vertex], 4);
    }
    PackedMesh packed;
    ASSERT_TRUE(CompressMesh(packed, *mesh, GetPackedMeshSettings(1)));
    Mesh* decoded = MakeMesh();
    ASSERT_TRUE(DecompressMesh(packed, *decoded));
    const std::vector<float> positions = Floats(*decoded, VertexChannel::Position);
    const std::vector<float> expected = {0.5f, 1, 2, -2, 4, 0};
    ASSERT_EQ(positions.size(), expected.size());
    for (size_t index = 0; index < expected.size(); ++index)
        EXPECT_NEAR(positions[index], expected[index], 1e-4f) << index;
    const std::vector<float> decodedNormals = Floats(*decoded, VertexChannel::Normal);
    // Three components for each of two vertices, although the source channel had four. Index 2 is
    // z of the first normal and index 3 is x of the second; both were 127, which stands for 1.
    ASSERT_EQ(decodedNormals.size(), 6u);
    EXPECT_NEAR(decodedNormals[2], 1.0f, 1e-2f);
    EXPECT_NEAR(decodedNormals[3], 1.0f, 1e-2f);
}

// The target and the packed mesh differ in vertex count and in channels, so even a partly applied
// decompression would show in the checks at the end.
TEST_F(PackedMeshCompressionTest, InconsistentPackedDataLeavesTheMeshAsItWas)
{
    Mesh* mesh = MakeMesh();
    mesh->SetName("kept");
    SetLayout(*mesh, {{VertexChannel::Position, VertexChannelFormat::Float32, 3}}, 3);
    const uint16_t indices[] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(indices, 3, 0, MeshTopology::Triangles, Mesh::SetIndicesOptions::Indices16));
    const std::vector<uint8_t> before = ChannelBytes(*mesh, VertexChannel::Position);

    Mesh* source = MakeMesh();
    SetLayout(*source,
              {{VertexChannel::Position, VertexChannelFormat::Float32, 3},
               {VertexChannel::Normal, VertexChannelFormat::Float32, 3}},
              4);
    PackedMesh packed;
    ASSERT_TRUE(CompressMesh(packed, *source, GetPackedMeshSettings(2)));
    // The packed mesh has four vertices and needs four normal signs. Three are packed well-formed,
    // so the vector itself is sound and only its count disagrees with the rest.
    const uint32_t fewer[] = {1, 0, 1};
    ASSERT_TRUE(PackUInt32(packed.normalSigns, fewer, 3));

    // Starts after the setup, so the count below covers the failing call alone. The report has to
    // name the mesh that was to be filled.
    ReportCapture reports;
    EXPECT_FALSE(DecompressMesh(packed, *mesh));
    EXPECT_EQ(reports.CountContaining({"kept", "inconsistent"}), 1u);
    EXPECT_EQ(mesh->GetVertexCount(), 3u);
    EXPECT_EQ(mesh->GetChannelMask(), 1u << VertexChannel::Position);
    EXPECT_EQ(ChannelBytes(*mesh, VertexChannel::Position), before);
    EXPECT_EQ(Indices(*mesh), (std::vector<uint16_t>{0, 1, 2}));
}
