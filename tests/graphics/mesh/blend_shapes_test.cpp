// Blend shapes: frames stored with only the vertices they move, channel weights turned into frame
// weights (one frame scaled, two cross-faded, the last in full beyond it), the whole-mesh form over
// a vertex buffer and the four-vertex form's bisection.

#include "graphics/mesh/blend_shapes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "core/hash/crc32.h"
#include "graphics/mesh/shared_mesh_data.h"
#include "graphics/mesh/skin_job.h"

namespace {

// Position, normal and tangent (four floats) of one vertex.
struct Vertex {
    float position[3];
    float normal[3];
    float tangent[4];
};

// Holds one shape set, a three-vertex source mesh and the weights a job points to. A test fills
// the set through AddChannel, then runs a job over the source through Job or Apply.
class BlendShapesTest : public ::testing::Test {
protected:
    static constexpr uint32_t VertexCount = 3;

    // A channel of the given full weights; frame k moves vertex 1 by (k + 1, 0, 0) and its normal
    // by (0, k + 1, 0), vertex 2 by nothing at all.
    void AddChannel(const char* name, std::vector<float> fullWeights)
    {
        // All channels share one frame list, so a channel is a start and a count in it. The start
        // has to be read before the loop appends: after "a" with one frame, "b" starts at 1.
        const int32_t first = int32_t(set.frames.Size());
        for (size_t k = 0; k < fullWeights.size(); ++k) {
            const float d = float(k + 1);
            const Vector3f positions[VertexCount] = {{0, 0, 0}, {d, 0, 0}, {0, 0, 0}};
            const Vector3f normals[VertexCount] = {{0, 0, 0}, {0, d, 0}, {0, 0, 0}};
            BlendShapeFrame frame;
            // A failed ASSERT leaves this helper but not the calling test, which goes on with the
            // channel missing and the failure recorded.
            ASSERT_TRUE(BlendShapes::AddFrameDeltas(positions, normals, nullptr, set.deltaVertices, frame, VertexCount));
            set.frames.PushBack(frame);
            set.frameWeights.PushBack(fullWeights[k]);
        }
        BlendShapeChannel channel;
        BlendShapes::MakeChannel(name, first, int32_t(fullWeights.size()), channel);
        set.channels.push_back(channel);
    }
    // The job holds bare pointers to the fixture's source, set and heldWeights. It must not
    // outlive the fixture, and the next call of Job replaces the weights that an earlier job
    // reads.
    SkinJob Job(const std::vector<float>& weights)
    {
        SkinJob job;
        job.source = reinterpret_cast<const uint8_t*>(source);
        job.sourceStride = sizeof(Vertex);
        job.vertexCount = VertexCount;
        job.normalOffset = offsetof(Vertex, normal);
        job.tangentOffset = offsetof(Vertex, tangent);
        job.hasNormals = 1;
        job.hasTangents = 1;
        // The weights are copied into the fixture because the caller may pass a temporary, as the
        // braced lists given to Apply are; the job's pointer would dangle otherwise.
        heldWeights = weights;
        job.blendShapeWeights = heldWeights.data();
        job.blendShapeCount = int32_t(heldWeights.size());
        job.blendShapeData = &set;
        return job;
    }
    std::vector<Vertex> Apply(const std::vector<float>& weights)
    {
        // The output starts zeroed and not as a copy of the source, so an unmoved vertex that
        // matches the source later must have been written by ApplyBlendShapes.
        std::vector<Vertex> out(VertexCount);
        const SkinJob job = Job(weights);
        ApplyBlendShapes(job, reinterpret_cast<uint8_t*>(out.data()));
        return out;
    }

    BlendShapeSet set;
    std::vector<float> heldWeights;  // the weights of the last job made
    Vertex source[VertexCount] = {
        {{1, 2, 3}, {0, 0, 1}, {1, 0, 0, -1}},
        {{4, 5, 6}, {0, 1, 0}, {0, 1, 0, 1}},
        {{7, 8, 9}, {1, 0, 0}, {0, 0, 1, 1}},
    };
};

TEST_F(BlendShapesTest, OnlyMovedVerticesAreStoredAndShortNormalsDoNotCount)
{
    const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {1e-7f, 0, 0}};
    const Vector3f zeroNormals[3] = {};
    BlendShapeFrame frame;
    ASSERT_TRUE(BlendShapes::AddFrameDeltas(positions, zeroNormals, nullptr, set.deltaVertices, frame, 3));
    EXPECT_EQ(frame.firstVertex, 0u);
    ASSERT_EQ(frame.vertexCount, 1u) << "vertices 0 and 2 move less than the threshold";
    EXPECT_EQ(set.deltaVertices[0].vertexIndex, 1u);
    EXPECT_EQ(frame.hasNormals, 0) << "all-zero normal deltas";
    EXPECT_EQ(frame.hasTangents, 0);
    const Vector3f tangents[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 2}};
    BlendShapeFrame second;
    ASSERT_TRUE(BlendShapes::AddFrameDeltas(positions, nullptr, tangents, set.deltaVertices, second, 3));
    // Both frames append to the same deltaVertices. The first stored one record, so the second
    // begins at record 1 and adds two: vertex 1 for its position and vertex 2 for its tangent.
    EXPECT_EQ(second.firstVertex, 1u);
    EXPECT_EQ(second.vertexCount, 2u) << "a tangent delta alone stores the vertex";
    EXPECT_EQ(second.hasTangents, 1);
}

TEST_F(BlendShapesTest, ChannelsAreFoundByNameAndByHash)
{
    AddChannel("smile", {100});
    AddChannel("blink", {100});
    EXPECT_EQ(BlendShapes::FindChannelByName(set, "blink"), 1);
    EXPECT_EQ(BlendShapes::FindChannelByName(set, "frown"), -1);
    EXPECT_EQ(BlendShapes::FindChannelByHash(set, Crc32OfCString("smile")), 0);
    // Zero stands for a hash that belongs to neither channel, and the lookup answers -1 as it does
    // for an unknown name.
    EXPECT_EQ(BlendShapes::FindChannelByHash(set, 0), -1);
}

TEST_F(BlendShapesTest, ChannelWeightsBecomeFrameWeights)
{
    struct Case {
        const char* what;
        std::vector<float> fullWeights;
        float weight;
        float moved;  // vertex 1's x offset: frame k moves it by k + 1
    };
    // Between two full weights the share is t = (weight - lower) / (upper - lower). For {50, 100}
    // at 75, t = 25 / 50 = 0.5, so vertex 1 moves by 0.5 * 1 + 0.5 * 2 = 1.5, from x = 4 to 5.5.
    // Below the first frame the scale is weight / first weight: 25 / 50 = 0.5.
    const Case cases[] = {
        {"one frame at half its weight", {100}, 50, 0.5f},
        {"one frame beyond its weight applies once", {100}, 150, 1.0f},
        {"two frames, between them: both at 0.5", {50, 100}, 75, 0.5f * 1 + 0.5f * 2},
        {"two frames, below the first: the first at 0.5", {50, 100}, 25, 0.5f},
        {"at a frame's full weight: that frame alone (t = 1)", {50, 100}, 100, 2.0f},
        {"at the first frame's weight", {50, 100}, 50, 1.0f},
        {"beyond the last of several: the last in full", {50, 100}, 250, 2.0f},
        {"three frames, between the last two", {10, 20, 40}, 30, 0.5f * 2 + 0.5f * 3},
        {"at the threshold: nothing", {100}, BlendShapeWeightThreshold, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the frames and the channel of the previous case would stay in the set, and
        // weight 0 of the list would drive the old channel.
        set.Clear();
        AddChannel("shape", c.fullWeights);
        const std::vector<Vertex> out = Apply({c.weight});
        EXPECT_FLOAT_EQ(out[1].position[0], 4.0f + c.moved);
        EXPECT_FLOAT_EQ(out[1].normal[1], 1.0f + c.moved) << "normals move with the same weights";
        EXPECT_EQ(std::memcmp(&out[0], &source[0], sizeof(Vertex)), 0) << "an unmoved vertex is copied";
        EXPECT_EQ(std::memcmp(&out[2], &source[2], sizeof(Vertex)), 0);
        // AddChannel passes no tangent deltas, so the tangent of the moved vertex must keep its
        // bits while its position and normal change.
        EXPECT_EQ(std::memcmp(out[1].tangent, source[1].tangent, sizeof(source[1].tangent)), 0);
    }
}

TEST_F(BlendShapesTest, WeightsAtOrBelowTheThresholdLeaveEveryVertexBitIdentical)
{
    AddChannel("a", {100});
    AddChannel("b", {50, 100});
    const std::vector<Vertex> out = Apply({0.0f, BlendShapeWeightThreshold});
    EXPECT_EQ(std::memcmp(out.data(), source, sizeof(source)), 0);
    // A weight list longer than the channels, or channels outside the frames, reads nothing past them.
    set.channels[1].frameCount = 7;
    // Channel 1 starts at frame 1 and now claims 7 frames where the set holds 3, so its weight of
    // 75 must move nothing. The last two weights have no channel at all, and the 0 for channel 0
    // adds nothing.
    const std::vector<Vertex> guarded = Apply({0.0f, 75.0f, 50.0f, 50.0f});
    EXPECT_EQ(std::memcmp(guarded.data(), source, sizeof(source)), 0);
}

TEST_F(BlendShapesTest, TheFourVertexFormFindsEachLanesRecordByBisection)
{
    AddChannel("shape", {100});
    const std::vector<float> weights = {50};
    SkinJob job = Job(weights);
    // The lanes are out of order, and vertex 1 appears twice, so each lane has to search for its
    // own record; vertices 0 and 2 have none.
    const uint32_t lanes[4] = {2, 1, 0, 1};
    // The twelve floats are laid out by component: four x values, then four y, then four z. Lane
    // 1's x is therefore at index 1 and its normal y at index 5.
    float positions[12] = {};
    float normals[12] = {};
    ApplyBlendShapesAt4(job, lanes, positions, normals);
    EXPECT_EQ(std::vector<float>(positions, positions + 4), (std::vector<float>{0, 0.5f, 0, 0.5f})) << "x lanes";
    EXPECT_EQ(std::vector<float>(normals + 4, normals + 8), (std::vector<float>{0, 0.5f, 0, 0.5f})) << "normal y";
    job.hasNormals = 0;
    float noNormals[12] = {};
    // The positions are not cleared in between, and the deltas are added to what is there. Lane 1
    // goes from 0.5 to 1.0, which also shows that positions still move when normals are off.
    ApplyBlendShapesAt4(job, lanes, positions, noNormals);
    EXPECT_EQ(std::vector<float>(noNormals, noNormals + 12), std::vector<float>(12, 0.0f));
    EXPECT_FLOAT_EQ(positions[1], 1.0f);
}

// ---- The skin job's block ------------------------------------------------------------------------

TEST(SkinJobBlock, MatricesAndWeightsFollowTheRecordInOneAlignedBlock)
{
    // One request to Allocate and the arrays it must yield. With spare set, a job with no bones
    // still gets room for one matrix.
    struct Case {
        int32_t bones, weights;
        bool spare;
        bool hasMatrices, hasWeights;
    };
    for (const Case& c : {Case{3, 2, false, true, true}, Case{0, 0, true, true, false}, Case{0, 0, false, false, false},
                          Case{0, 4, false, false, true}}) {
        // Packs the case into one number for the failure message: 3 bones, 2 weights and no spare
        // give 320, and the lone spare gives 1.
        SCOPED_TRACE(c.bones * 100 + c.weights * 10 + int32_t(c.spare));
        SkinJob* job = SkinJob::Allocate(c.bones, c.weights, c.spare);
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(job) % 64, 0u);
        EXPECT_EQ(job->freeAfterRun, 1);
        EXPECT_EQ(job->boneCount, 0) << "the caller fills the counts";
        EXPECT_EQ(job->boneMatrices != nullptr, c.hasMatrices);
        EXPECT_EQ(job->blendShapeWeights != nullptr, c.hasWeights);
        // The record's size is rounded up to a multiple of 64, so the first array begins on a
        // 64-byte boundary too. The end pointer then walks the block in order: matrices first,
        // weights straight after them or, with no matrices, straight after the record.
        const auto* end = reinterpret_cast<const uint8_t*>(job) + ((sizeof(SkinJob) + 63) / 64) * 64;
        if (job->boneMatrices != nullptr) {
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(job->boneMatrices), end);
            end += (c.bones == 0 ? 1 : c.bones) * sizeof(Matrix4x4f);
        }
        if (job->blendShapeWeights != nullptr) {
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(job->blendShapeWeights), end);
            job->blendShapeWeights[c.weights - 1] = 1.0f;  // the last weight is inside the block
        }
        SkinJob::Free(job);
    }
    // A negative count yields null instead of a block, and Free accepts null.
    EXPECT_EQ(SkinJob::Allocate(-1, 0, false), nullptr);
    SkinJob::Free(nullptr);
}

TEST(SkinJobBlock, FreeLetsGoOfTheMeshBlockTheRecordKeeps)
{
    SharedMeshData* block = SharedMeshData::Create();
    ASSERT_NE(block, nullptr);
    // The block now has two references: one stays with the test, the other is handed to the job
    // below by plain assignment. Free gives back the job's one, so the count falls from 2 to 1 and
    // the test can still read it.
    block->Retain();
    SkinJob* job = SkinJob::Allocate(1, 0, false);
    ASSERT_NE(job, nullptr);
    job->sharedDataRef = block;
    EXPECT_EQ(block->RefCount(), 2);
    SkinJob::Free(job);
    EXPECT_EQ(block->RefCount(), 1);
    ReleaseRefCounted(block);
}

}  // namespace
