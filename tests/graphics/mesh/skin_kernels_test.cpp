// CPU skinning: the nine SSE kernels against a scalar reference, the last vertex through the
// temporaries with nothing written past the destination, the stride refusal, and the job's roads
// (bones, blend shapes, neither with a spare matrix, an influence count it has no kernel for).

#include "graphics/mesh/skin_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/mesh/blend_shapes.h"
#include "graphics/mesh/skin_job.h"
#include "tests/graphics/mesh/skin_reference.h"
#include "tests/support/report_capture.h"

namespace {

// Channels lie back to back: position at byte 0, normal at 12, tangent at 24, 40 bytes in all. A
// four-float store of the position therefore runs into normal[0], which is why channels have to be
// written in this order.
struct Vertex {
    float position[3];
    float normal[3];
    float tangent[4];
};
constexpr int32_t VertexStride = int32_t(sizeof(Vertex));
constexpr int32_t NormalOffset = int32_t(offsetof(Vertex, normal));
constexpr int32_t TangentOffset = int32_t(offsetof(Vertex, tangent));
// Fills whole buffers, not just the guard, so the same value also tells whether a destination was
// written at all.
constexpr uint8_t GuardByte = 0xCD;
constexpr size_t GuardBytes = 64;

// A destination of count vertices of stride bytes followed by guard bytes.
struct GuardedBuffer {
    // Both members are computed from the parameters alone, so their declaration order doesn't
    // matter. With a count of 0 the buffer is nothing but guard bytes.
    GuardedBuffer(int32_t count, int32_t stride) : bytes(size_t(count) * size_t(stride) + GuardBytes, GuardByte),
                                                   size(size_t(count) * size_t(stride)) {}
    uint8_t* Data() { return bytes.data(); }
    // Looks only at the bytes from size onward, so writes inside the destination don't matter
    // here.
    bool GuardIntact() const
    {
        for (size_t index = size; index < bytes.size(); ++index)
            if (bytes[index] != GuardByte)
                return false;
        return true;
    }
    // Looks at the destination and the guard together, for the cases where a job must write
    // nothing.
    bool Untouched() const
    {
        for (uint8_t byte : bytes)
            if (byte != GuardByte)
                return false;
        return true;
    }
    // The offset is in bytes, while indexing the result counts floats: Floats(NormalOffset)[0] is
    // the same float as Floats()[3].
    const float* Floats(size_t byteOffset = 0) const { return reinterpret_cast<const float*>(bytes.data() + byteOffset); }
    std::vector<uint8_t> bytes;
    size_t size;
};

// Starts from the default matrix, which has to be the identity for this to be a pure translation.
// Storage is by columns, so the fourth column is elements 12 to 14.
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.data[12] = x;
    m.data[13] = y;
    m.data[14] = z;
    return m;
}

// Source and destination share one stride. hasNormals and hasTangents keep their defaults, so a
// test that wants those channels has to switch them on itself. The job holds plain pointers, and
// the arrays passed in must outlive the run.
SkinJob JobOver(const void* source, int32_t count, int32_t stride, uint8_t* destination, Matrix4x4f* matrices,
                int32_t boneCount, const void* skin, int32_t bonesPerVertex)
{
    SkinJob job;
    job.source = static_cast<const uint8_t*>(source);
    job.vertexCount = count;
    job.sourceStride = job.destinationStride = stride;
    job.destination = destination;
    job.normalOffset = NormalOffset;
    job.tangentOffset = TangentOffset;
    job.boneMatrices = matrices;
    job.boneCount = boneCount;
    job.boneWeights = skin;
    job.bonesPerVertex = bonesPerVertex;
    return job;
}

// Accepts equal values and direct neighbours on either side, since nextafter steps a one value
// towards b. The first comparison also lets +0 match -0, and a NaN fails both.
bool WithinOneUlp(float a, float b)
{
    if (a == b)
        return true;
    return std::nextafter(a, b) == b;
}

TEST(SkinKernels, EveryKernelMatchesTheScalarReferenceOnRandomMeshes)
{
    // A fixed seed gives the same meshes on each run, so a failure can be repeated.
    std::mt19937 random(20261230);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    constexpr int32_t Count = 37;
    constexpr int32_t BoneCount = 6;
    std::vector<Matrix4x4f> matrices(BoneCount);
    // All sixteen elements are random, and so are the weights, which need not add up to 1. The
    // comparison is about arithmetic, not about meaningful poses.
    for (Matrix4x4f& m : matrices)
        for (float& element : m.data)
            element = value(random);
    std::vector<BoneWeights4> skin4(Count);
    std::vector<BoneWeights2> skin2(Count);
    std::vector<BoneWeights1> skin1(Count);
    std::uniform_int_distribution<int32_t> bone(0, BoneCount - 1);
    for (int32_t v = 0; v < Count; ++v) {
        for (int k = 0; k < 4; ++k) {
            skin4[v].weight[k] = value(random);
            skin4[v].boneIndex[k] = bone(random);
        }
        // The narrower skins reuse the first influences of the four-bone skin, so the three kernel
        // widths work on related data.
        skin2[v] = {{skin4[v].weight[0], skin4[v].weight[1]}, {skin4[v].boneIndex[0], skin4[v].boneIndex[1]}};
        skin1[v].boneIndex = skin4[v].boneIndex[0];
    }
    // Packed channels, where each channel's fourth float is stored over by the next channel,
    // and spaced ones, where every fourth float is the source's.
    struct Layout {
        const char* name;
        int32_t stride;
        int32_t normalOffset;
        int32_t tangentOffset;
    };
    // In the packed layout the channels start at floats 0, 3 and 6, so each fourth float overlaps
    // the next channel. In the spaced one they start at floats 0, 4 and 8 and don't overlap.
    const Layout layouts[] = {{"packed", VertexStride, NormalOffset, TangentOffset}, {"spaced", 48, 16, 32}};
    const void* skins[3] = {skin1.data(), skin2.data(), skin4.data()};
    const int32_t bonesOf[3] = {1, 2, 4};
    for (const Layout& layout : layouts) {
        // The reference reads four floats at the last vertex's channels, so its source has room.
        const size_t floatsPerVertex = size_t(layout.stride) / sizeof(float);
        std::vector<float> source((Count + 1) * floatsPerVertex);
        for (float& f : source)
            f = value(random);
        // Three channel sets (positions, with normals, with normals and tangents) times three bone
        // counts give the nine kernels, run once per layout.
        for (int32_t channels = 0; channels < 3; ++channels) {
            for (int32_t b = 0; b < 3; ++b) {
                SCOPED_TRACE(testing::Message() << layout.name << ", channels " << channels << ", bones "
                                                << bonesOf[b]);
                GuardedBuffer out(Count, layout.stride);
                SkinJob job = JobOver(source.data(), Count, layout.stride, out.Data(), matrices.data(), BoneCount,
                                      skins[b], bonesOf[b]);
                job.normalOffset = layout.normalOffset;
                job.tangentOffset = layout.tangentOffset;
                job.hasNormals = channels >= 1;
                job.hasTangents = channels >= 2;
                SkinVertices(job);
                std::vector<float> expected((Count + 1) * floatsPerVertex);
                // The expected buffer starts as the kernel's own output and the reference then
                // writes over it. Floats that neither is meant to write thus agree from the start,
                // and differences can come only from skinned channels.
                std::memcpy(expected.data(), out.Data(), size_t(Count) * layout.stride);
                SkinReference::Skin(reinterpret_cast<const uint8_t*>(source.data()), Count, layout.normalOffset,
                                    layout.tangentOffset, layout.stride, reinterpret_cast<uint8_t*>(expected.data()),
                                    matrices.data(), skins[b], bonesOf[b], channels);
                // The floats the channels cover: up to the end of the last channel written.
                const int32_t lastChannel = channels == 0 ? 0 : channels == 1 ? layout.normalOffset
                                                                               : layout.tangentOffset;
                // In floats: packed normals give 12 / 4 + 4 = 7 and packed tangents 24 / 4 + 4 =
                // 10, while spaced tangents give 32 / 4 + 4 = 12. The minimum keeps the count
                // within one vertex.
                const size_t written = std::min(floatsPerVertex, size_t(lastChannel) / sizeof(float) + 4);
                for (int32_t v = 0; v < Count; ++v)
                    for (size_t f = 0; f < written; ++f) {
                        const size_t at = v * floatsPerVertex + f;
                        ASSERT_TRUE(WithinOneUlp(out.Floats()[at], expected[at]))
                            << "vertex " << v << " float " << f << ": " << out.Floats()[at] << " against "
                            << expected[at];
                    }
                EXPECT_TRUE(out.GuardIntact());
            }
        }
    }
}

// Two vertices and two bones that only translate, so results can be added up by hand. GoogleTest
// builds a new fixture object for each test, so a change to these arrays doesn't reach the next
// one.
class SkinJobTest : public ::testing::Test {
protected:
    Vertex vertices[2] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0, -1}},
        {{1, 2, 3}, {1, 0, 0}, {0, 0, 1, 1}},
    };
    // Bone 0 moves by 4 along x, bone 1 by 4 along y, so the axis of a shift tells which bone
    // caused it.
    Matrix4x4f matrices[2] = {Translation(4, 0, 0), Translation(0, 4, 0)};
    // Vertex 0 blends to a shift of 0.25 x 4 = 1 along x and 0.75 x 4 = 3 along y. Vertex 1
    // follows bone 0 alone.
    BoneWeights2 twoBones[2] = {{{0.25f, 0.75f}, {0, 1}}, {{1.0f, 0.0f}, {0, 1}}};
    // The bones are crossed: vertex 0 follows bone 1 and vertex 1 follows bone 0, so using the
    // vertex number as the bone number would fail.
    BoneWeights1 oneBone[2] = {{1}, {0}};
};

TEST_F(SkinJobTest, OneVertexGoesThroughTheTemporariesAndNoVertexWritesNothing)
{
    GuardedBuffer out(1, VertexStride);
    // With a single vertex, the first is also the last, so the path that must not write past the
    // end does all the work.
    SkinJob job = JobOver(vertices, 1, VertexStride, out.Data(), matrices, 2, twoBones, 2);
    job.hasNormals = job.hasTangents = 1;
    SkinJob::Run(job);
    EXPECT_FLOAT_EQ(out.Floats()[0], 1.0f);
    EXPECT_FLOAT_EQ(out.Floats()[1], 3.0f);
    EXPECT_TRUE(out.GuardIntact());

    GuardedBuffer none(0, VertexStride);
    job = JobOver(vertices, 0, VertexStride, none.Data(), matrices, 2, twoBones, 2);
    SkinJob::Run(job);
    EXPECT_TRUE(none.Untouched());
}

TEST_F(SkinJobTest, APositionOnlyDestinationOfTwelveBytesIsNeverOverrun)
{
    const float positions[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The last vertex has its whole weight in the fourth influence, so a kernel that dropped that
    // influence would leave the vertex at the origin.
    const BoneWeights4 fourBones[3] = {{{1, 0, 0, 0}, {1, 0, 0, 0}}, {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}},
                                       {{0, 0, 0, 1}, {0, 0, 0, 0}}};
    const BoneWeights2 twoBonesEach[3] = {{{1, 0}, {1, 0}}, {{0.5f, 0.5f}, {0, 1}}, {{1, 0}, {0, 0}}};
    const BoneWeights1 oneBoneEach[3] = {{1}, {0}, {0}};
    const void* skins[3] = {oneBoneEach, twoBonesEach, fourBones};
    const int32_t bones[3] = {1, 2, 4};
    for (int b = 0; b < 3; ++b) {
        SCOPED_TRACE(bones[b]);
        // Three vertices of 12 bytes end at byte 36. A plain four-float store at the last vertex
        // would cover bytes 24 to 39 and damage the guard.
        GuardedBuffer out(3, 12);
        SkinJob job = JobOver(positions, 3, 12, out.Data(), matrices, 2, skins[b], bones[b]);
        SkinJob::Run(job);
        EXPECT_TRUE(out.GuardIntact());
        EXPECT_FLOAT_EQ(out.Floats()[6], 4.0f);  // the last vertex, moved by bone 0
        EXPECT_FLOAT_EQ(out.Floats()[8], 1.0f);
    }
}

TEST_F(SkinJobTest, TangentHandednessAndUnmovedDirectionsPassThrough)
{
    GuardedBuffer out(2, VertexStride);
    SkinJob job = JobOver(vertices, 2, VertexStride, out.Data(), matrices, 2, oneBone, 1);
    job.hasNormals = job.hasTangents = 1;
    SkinJob::Run(job);
    const Vertex* skinned = reinterpret_cast<const Vertex*>(out.Data());
    // Compared exactly, because the fourth tangent float is carried over from the source and not
    // computed.
    EXPECT_EQ(skinned[0].tangent[3], -1.0f);
    EXPECT_EQ(skinned[1].tangent[3], 1.0f);
    // Translations move positions, never normals or tangents.
    EXPECT_FLOAT_EQ(skinned[0].position[1], 4.0f);
    EXPECT_FLOAT_EQ(skinned[0].normal[1], 1.0f);
    EXPECT_FLOAT_EQ(skinned[0].tangent[0], 1.0f);
    EXPECT_FLOAT_EQ(skinned[1].position[0], 5.0f);
    EXPECT_TRUE(out.GuardIntact());
}

TEST_F(SkinJobTest, TwoBoneWeightsBlendTheBonesTranslations)
{
    GuardedBuffer out(2, VertexStride);
    SkinJob job = JobOver(vertices, 2, VertexStride, out.Data(), matrices, 2, twoBones, 2);
    // Normals without tangents, the middle of the three channel sets.
    job.hasNormals = 1;
    SkinJob::Run(job);
    EXPECT_FLOAT_EQ(out.Floats()[0], 1.0f);
    EXPECT_FLOAT_EQ(out.Floats()[1], 3.0f);
    EXPECT_FLOAT_EQ(out.Floats()[2], 0.0f);
}

TEST_F(SkinJobTest, InfluenceCountsWithoutAKernelAndOverWideVerticesWriteNothing)
{
    struct Case {
        const char* name;
        int32_t bonesPerVertex;
        int32_t stride;
        int32_t tangentOffset;
        // Reports expected: an influence count with no kernel is passed over silently, while a
        // vertex that is too wide is reported once.
        size_t reports;
    };
    const Case cases[] = {
        {"three influences", 3, VertexStride, TangentOffset, 0},
        {"a 52-byte stride", 2, 52, TangentOffset, 1},
        {"a tangent ending past 48 bytes", 2, 48, 36, 1},
    };
    // Sized for the widest stride, 52 bytes a vertex. The vertices are copied in at their own
    // 40-byte spacing, which does no harm because no case here is meant to produce output.
    std::vector<uint8_t> wide(2 * 52, 0);
    std::memcpy(wide.data(), vertices, sizeof(vertices));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case, so the count covers that case's run alone.
        ReportCapture reports;
        GuardedBuffer out(2, c.stride);
        SkinJob job = JobOver(wide.data(), 2, c.stride, out.Data(), matrices, 2, twoBones, c.bonesPerVertex);
        // In the third case the tangent starts at 36 and takes 16 bytes, ending at 52, past the
        // 48-byte vertex.
        job.tangentOffset = c.tangentOffset;
        job.hasNormals = job.hasTangents = 1;
        SkinJob::Run(job);
        EXPECT_TRUE(out.Untouched());
        EXPECT_EQ(reports.Count(), c.reports);
    }
}

TEST_F(SkinJobTest, WithoutBonesBlendShapesAreCopiedAndASpareMatrixOnlyRotatesAndScales)
{
    // One channel whose single frame moves vertex 1 by (10, 0, 0) at full weight 100.
    BlendShapeSet set;
    const Vector3f deltas[2] = {{0, 0, 0}, {10, 0, 0}};
    BlendShapeFrame frame;
    // The two null arguments mean that the shape has no normal or tangent deltas. The call puts
    // the deltas into the set's shared array and fills in the frame, so it has to come before the
    // frame is stored.
    ASSERT_TRUE(BlendShapes::AddFrameDeltas(deltas, nullptr, nullptr, set.deltaVertices, frame, 2));
    set.frames.PushBack(frame);
    // Runs parallel to frames: entry 0 is the weight at which frame 0 applies in full.
    set.frameWeights.PushBack(100.0f);
    BlendShapeChannel channel;
    BlendShapes::MakeChannel("bulge", 0, 1, channel);
    set.channels.push_back(channel);

    GuardedBuffer blended(2, VertexStride);

    float weight = 50.0f;
    // No matrices and no bones, so blending is the one thing left to do. The weight is passed by
    // address and must stay alive until Run returns.
    SkinJob blend = JobOver(vertices, 2, VertexStride, blended.Data(), nullptr, 0, nullptr, 0);
    blend.blendShapeWeights = &weight;
    blend.blendShapeCount = 1;
    blend.blendShapeData = &set;
    SkinJob::Run(blend);
    EXPECT_FLOAT_EQ(blended.Floats()[10], 6.0f);  // 1 + 10 x 0.5
    EXPECT_FLOAT_EQ(blended.Floats()[11], 2.0f);
    // Seven floats from the normal onward are vertex 0's normal and tangent, which must come
    // through bit for bit.
    EXPECT_EQ(std::memcmp(blended.Floats(NormalOffset), vertices[0].normal, sizeof(float) * 7), 0);
    EXPECT_TRUE(blended.GuardIntact());

    // A quarter turn about z, scale 2 and a translation the copy must not take.
    Matrix4x4f spare;
    // By columns, the x axis maps to (0, 2, 0) and the y axis to (-2, 0, 0). For vertex 1, x
    // becomes -2 x 2 = -4, y becomes 2 x 1 = 2 and z becomes 2 x 3 = 6.
    spare.data[0] = 0, spare.data[1] = 2, spare.data[4] = -2, spare.data[5] = 0, spare.data[10] = 2;
    spare.data[12] = 100, spare.data[13] = 100, spare.data[14] = 100;
    GuardedBuffer rotated(2, VertexStride);
    // A matrix pointer together with a bone count of 0 selects the copy that applies this one
    // matrix to positions.
    SkinJob plain = JobOver(vertices, 2, VertexStride, rotated.Data(), &spare, 0, nullptr, 0);
    SkinJob::Run(plain);
    EXPECT_FLOAT_EQ(rotated.Floats()[10], -4.0f);  // (1, 2, 3) -> (-4, 2, 6)
    EXPECT_FLOAT_EQ(rotated.Floats()[11], 2.0f);
    EXPECT_FLOAT_EQ(rotated.Floats()[12], 6.0f);
    EXPECT_EQ(rotated.Floats()[13], 1.0f);  // the normal is copied, not turned
    EXPECT_TRUE(rotated.GuardIntact());
}

TEST_F(SkinJobTest, RunAndReleaseWritesThroughTheOverrideAndFreesTheRecord)
{
    SkinJob* job = SkinJob::Allocate(2, 0, false);
    ASSERT_NE(job, nullptr);
    // The record comes with room for the matrices asked for, so they are written through
    // boneMatrices instead of pointing it elsewhere. The other fields are set by hand, boneCount
    // included.
    job->boneMatrices[0] = matrices[0];
    job->boneMatrices[1] = matrices[1];
    job->source = reinterpret_cast<const uint8_t*>(vertices);
    job->vertexCount = 2;
    job->sourceStride = job->destinationStride = VertexStride;
    job->boneCount = 2;
    job->boneWeights = twoBones;
    job->bonesPerVertex = 2;
    GuardedBuffer unused(2, VertexStride);
    GuardedBuffer mapped(2, VertexStride);
    job->destination = unused.Data();
    // When set, the override takes the place of destination, so the first buffer must stay as it
    // was.
    job->destinationOverride = mapped.Data();
    SkinJob::RunAndRelease(job);  // freed: ASan reports a leak otherwise
    EXPECT_TRUE(unused.Untouched());
    EXPECT_FLOAT_EQ(mapped.Floats()[1], 3.0f);
}

TEST(BlendBoneMatrices, BlendTheVertexsMatricesAndRefuseIndicesOutsideTheBones)
{
    const Matrix4x4f matrices[2] = {Translation(4, 0, 0), Translation(0, 4, 0)};
    // Entry 1 has index 2, one past the two bones, and entry 2 has index -1, so both ends of the
    // range are tried.
    const BoneWeights2 two[3] = {{{0.25f, 0.75f}, {0, 1}}, {{0.5f, 0.5f}, {0, 2}}, {{0.5f, 0.5f}, {-1, 0}}};
    // Entry 1 has its bad index, 5, in a slot of weight 0. It is refused all the same: indices are
    // checked whatever their weight.
    const BoneWeights4 four[2] = {{{0.25f, 0.25f, 0.25f, 0.25f}, {0, 1, 1, 0}}, {{1, 0, 0, 0}, {0, 0, 0, 5}}};
    Matrix4x4f out;
    ASSERT_TRUE(BlendBoneMatrices2(out, matrices, 2, two, 0));
    EXPECT_FLOAT_EQ(out.data[12], 1.0f);
    EXPECT_FLOAT_EQ(out.data[13], 3.0f);
    // The weights add up to 1, so the corner element stays 1 and the blend is still an affine
    // matrix.
    EXPECT_FLOAT_EQ(out.data[15], 1.0f);
    ASSERT_TRUE(BlendBoneMatrices4(out, matrices, 2, four, 0));
    // Bones 0 and 1 each appear twice at 0.25, so each adds 0.5 x 4 = 2 on its own axis.
    EXPECT_FLOAT_EQ(out.data[12], 2.0f);
    EXPECT_FLOAT_EQ(out.data[13], 2.0f);

    // Taken after a successful blend, so the comparison below shows that the three refusals leave
    // an already filled matrix alone.
    const Matrix4x4f before = out;
    EXPECT_FALSE(BlendBoneMatrices2(out, matrices, 2, two, 1));
    EXPECT_FALSE(BlendBoneMatrices2(out, matrices, 2, two, 2));
    EXPECT_FALSE(BlendBoneMatrices4(out, matrices, 2, four, 1));
    EXPECT_EQ(std::memcmp(&out, &before, sizeof(out)), 0);
}

}  // namespace
