// Drawing a shadow map on the recording device: the casters' order, bias and culling, the
// tile's viewport and scissor, how the render jobs share casters and faces, the keyword bits,
// and a whole render recorded inline and on worker devices alike.

#include <gtest/gtest.h>

#include "core/threads/job_queue.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "tests/render/shadows/shadow_map_test_support.h"

namespace {

// LastBefore compares these with the slot field of the recorded calls, so they must match the
// numbers under which the recording device logs creating and setting a raster state.
constexpr int32_t CreateRasterStateSlot = 13;
constexpr int32_t SetRasterStateSlot = 15;

class ShadowMapRenderTest : public ShadowMapTestBase {
protected:
    // The arguments of the last call of the slot logged before a position of the device's log.
    std::string LastBefore(int32_t slot, size_t position) const
    {
        // Walks backwards from the position, which is itself excluded. A draw's callsBefore is the
        // log's length when it ran, so the first match is the call still in force at that draw.
        // The min keeps a position past the end of the log in range.
        for (size_t index = std::min(position, device->calls.size()); index > 0; --index)
            if (device->calls[index - 1].slot == slot)
                return device->calls[index - 1].arguments;
        return "";
    }

    // Draws casterEntries as they stand, so the test must have called CollectCasters first. The
    // bias goes in directly instead of being derived from the light, which lets a test pick
    // numbers it can recognise in the log. The globals are a copy, so nothing the draw writes to
    // them reaches the shared instance.
    void Draw(ShadowMapJob& job, const float bias[4])
    {
        GlobalShaderProperties globals;
        globals.CopyFrom(*GlobalShaderProperties::Get());
        DrawShadowCasters(*device, job, 0, globals, job.casterEntries.Data(), int32_t(job.casterEntries.Size()),
                          bias);
    }
};

// The two-sided caster has the lowest material id, 1, and would come first in a sort by id alone.
// Its place after ids 2 and 3 shows that sidedness outranks the material.
TEST_F(ShadowMapRenderTest, CastersDrawByMaterialWithTwoSidedOnesLastAndUnculled)
{
    ShadowMapJob& job = MakeJob(LightType::Spot);
    Shader& shader = MakeShader();
    const uint32_t first = AddNode(job, {MakeMaterial(shader, 2)}, {0, 0, -5});
    const uint32_t twoSided = AddNode(job, {MakeMaterial(shader, 1)}, {0, 0, -6}, 0, ShadowMapJob::TwoSidedCasting);
    const uint32_t second = AddNode(job, {MakeMaterial(shader, 3)}, {0, 0, -7});
    AddNode(job, {MakeMaterial(MakeShader(false), 4)}, {0, 0, -8});  // no caster pass: not drawn
    job.CollectCasters();
    // Four nodes went in and three entries come out: the node whose shader was made without a
    // caster pass is dropped while collecting, before any drawing.
    ASSERT_EQ(job.casterEntries.Size(), 3u);

    const float bias[4] = {0.1f, 0.0f, 0.0f, 0.0f};
    Draw(job, bias);
    ASSERT_EQ(DrawnNodes(), (std::vector<uint32_t>{first, second, twoSided}));
    // The one-sided casters draw with their pass's raster state; the two-sided one with another,
    // made for it (culling off).
    const std::string passState = LastBefore(SetRasterStateSlot, drawn[0].callsBefore);
    // Holds whether or not the state is set again between the two draws, because the search runs
    // back to the latest earlier call.
    EXPECT_EQ(LastBefore(SetRasterStateSlot, drawn[1].callsBefore), passState);
    const std::string twoSidedState = LastBefore(SetRasterStateSlot, drawn[2].callsBefore);
    EXPECT_NE(twoSidedState, passState);
    EXPECT_NE(LastBefore(CreateRasterStateSlot, drawn[2].callsBefore), "");
}

// The four nodes share a material, so nothing but the renderer kind differs between the draws. The
// normal bias therefore has to be switched off and back on for single draws, not just when the
// material changes.
TEST_F(ShadowMapRenderTest, ParticleLikeRenderersDrawWithoutNormalBiasInsideARunOfOneMaterial)
{
    ShadowMapJob& job = MakeJob(LightType::Directional);
    MaterialSharedData* material = MakeMaterial(MakeShader(), 1);
    // One material; the depths keep the order mesh, particles (kind 5), mesh, trail (kind 7).
    AddNode(job, {material}, {0, 0, -3});
    AddNode(job, {material}, {0, 0, -4}, 5);
    AddNode(job, {material}, {0, 0, -5});
    AddNode(job, {material}, {0, 0, -6}, 7);
    job.CollectCasters();
    const float bias[4] = {0.1f, 1.0f, 0.25f, 0.0f};
    Draw(job, bias);
    ASSERT_EQ(DrawnNodes(), (std::vector<uint32_t>{0, 1, 2, 3}));
    // LogDraw records component 2 of the bias vector, here 0.25. Kinds 5 and 7 must see 0 there,
    // and the mesh after the particles must get 0.25 back.
    const float expected[] = {0.25f, 0.0f, 0.25f, 0.0f};
    for (size_t index = 0; index < drawn.size(); ++index)
        EXPECT_EQ(drawn[index].normalBias, expected[index]) << "draw " << index;
}

TEST_F(ShadowMapRenderTest, TilesGetTheirViewportsAndASingleCascadeKeepsItsOuterTexelRingClear)
{
    // The expected calls must appear in the trace in the listed order, with other calls allowed
    // between them; scissor says whether any SetScissorRect may appear at all.
    struct Case {
        int32_t cascades;
        std::vector<std::string> expected;
        bool scissor;
    };
    // One cascade fills the 512 square, and its scissor starts at 1 and spans 512 - 2 = 510, which
    // leaves a one-texel border on every side. Two cascades share a 512 by 256 map as two 256
    // squares side by side.
    const Case cases[] = {
        {1, {"SetViewport({0 0 512 512})", "SetScissorRect({1 1 510 510})", "DisableScissor()"}, true},
        {2, {"SetViewport({0 0 256 256})", "SetViewport({256 0 256 256})"}, false},
    };
    Shader& shader = MakeShader();
    for (const Case& c : cases) {
        ShadowMapJob& job = MakeJob(LightType::Directional, c.cascades);
        AddNode(job, {MakeMaterial(shader, 1)}, {0, 0, -3});
        // With the two-cascade split at a quarter of the 40-unit shadow distance, depths 3 and 30
        // fall on either side of it, so both slices have a caster.
        AddNode(job, {MakeMaterial(shader, 1)}, {0, 0, -30});
        ShadowMapJob::SetupJob(&job);
        ASSERT_EQ(job.cascadeCount, c.cascades);
        // Asserted before anything is recorded, so that a failure here points to the setup and not
        // to the drawing.
        for (int32_t k = 0; k < c.cascades; ++k)
            ASSERT_EQ(job.cascades[k].valid, 1) << c.cascades << " cascades, cascade " << k;

        // The device's log keeps growing over the cases; starting here keeps the first case's
        // scissor calls out of the second case's trace.
        const size_t from = device->calls.size();
        ShadowRenderJob* renderJob[1] = {};
        CreateShadowRenderJobs(renderJob, 1, job, *GlobalShaderProperties::Get(), nullptr);
        RunShadowRenderJob(renderJob[0], &job);
        // Running the job does not release it; the reference from CreateShadowRenderJobs is the
        // caller's to drop.
        renderJob[0]->Release();
        const std::string trace = device->Trace(from);
        size_t at = 0;
        for (const std::string& call : c.expected) {
            // Each search starts where the last match began, which enforces the order as long as
            // neighbouring strings differ. After a miss, at is npos and the remaining searches of
            // that case fail too.
            at = trace.find(call, at);
            EXPECT_NE(at, std::string::npos) << c.cascades << " cascades: " << call << " in\n" << trace;
        }
        EXPECT_EQ(trace.find("SetScissorRect") != std::string::npos, c.scissor) << trace;
    }
}

TEST_F(ShadowMapRenderTest, RenderJobsShareTheCastersInOrderAndAPointLightsFaces)
{
    Shader& shader = MakeShader();
    MaterialSharedData* material = MakeMaterial(shader, 1);
    ShadowMapJob& directional = MakeJob(LightType::Directional);
    // One material and steadily growing distances, 2.0 to 21.9, make the sorted order equal to the
    // node order, which the index checks below depend on.
    for (int32_t index = 0; index < 200; ++index)
        AddNode(directional, {material}, {0, 0, -2.0f - float(index) * 0.1f});
    directional.CollectCasters();
    ShadowRenderJob* jobs2[2] = {};
    // The result is the number of cube faces per job, so it is 0 for a light that has no faces.
    // The 200 casters are cut into consecutive runs: 0 to 99 and 100 to 199.
    EXPECT_EQ(CreateShadowRenderJobs(jobs2, 2, directional, *GlobalShaderProperties::Get(), nullptr), 0);
    EXPECT_EQ(jobs2[0]->entries.Size(), 100u);
    EXPECT_EQ(jobs2[0]->entries[0].nodeIndex, 0);
    EXPECT_EQ(jobs2[1]->entries.Size(), 100u);
    EXPECT_EQ(jobs2[1]->entries[0].nodeIndex, 100);
    EXPECT_EQ(jobs2[1]->entries[99].nodeIndex, 199);
    for (ShadowRenderJob* job : jobs2)
        job->Release();

    ShadowMapJob& point = MakeJob(LightType::Point);
    for (int32_t index = 0; index < 10; ++index)
        AddNode(point, {material}, {float(index), 0, -5});
    point.CollectCasters();
    ShadowRenderJob* jobs3[3] = {};
    // Six faces over three jobs give two each: job 1 gets faces 2 and 3. The casters are not
    // divided here, since any of them may show in any face, so every job holds all 10.
    EXPECT_EQ(CreateShadowRenderJobs(jobs3, 3, point, *GlobalShaderProperties::Get(), nullptr), 2);
    for (int32_t index = 0; index < 3; ++index) {
        EXPECT_EQ(jobs3[index]->firstFace, 2 * index);
        EXPECT_EQ(jobs3[index]->lastFace, 2 * index + 1);
        EXPECT_EQ(jobs3[index]->entries.Size(), 10u);
        jobs3[index]->Release();
    }
}

// The rows separate the inputs: Soft needs both shadow type 2 and softAllowed, screenSpace swaps
// LocalLight for Collected on kind 1, and CascadedDirectional follows kindAgain but goes away when
// the shadow type is 0.
TEST(ShadowKeywordBitsTest, KindsShadowTypesAndTheMask)
{
    struct Case {
        int32_t kind, shadowType, kindAgain;
        bool screenSpace, softAllowed;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 1, 0, false, true, ShadowKeywordBits::LocalLight},
        {0, 2, 0, false, true, ShadowKeywordBits::LocalLight | ShadowKeywordBits::Soft},
        {0, 2, 0, false, false, ShadowKeywordBits::LocalLight},
        {2, 1, 2, false, true, ShadowKeywordBits::PointLight},
        {1, 1, 1, false, true, ShadowKeywordBits::LocalLight | ShadowKeywordBits::CascadedDirectional},
        {1, 1, 1, true, true, ShadowKeywordBits::Collected | ShadowKeywordBits::CascadedDirectional},
        {1, 1, 0, true, true, ShadowKeywordBits::Collected},
        {1, 0, 1, true, true, ShadowKeywordBits::Collected},
    };
    for (const Case& c : cases) {
        // Bits outside 5-10 stay as they were; the shadow bits are replaced.
        uint32_t word = 0x1Fu | ShadowKeywordBits::SingleCascade | (1u << 24);
        SetShadowKeywordBits(word, c.kind, c.shadowType, c.kindAgain, c.screenSpace, c.softAllowed);
        EXPECT_EQ(word, c.expected | 0x1Fu | (1u << 24)) << c.kind << " " << c.shadowType << " " << c.screenSpace;
        ClearShadowKeywordBits(word);
        EXPECT_EQ(word, 0x1Fu | (1u << 24));
    }
}

TEST_F(ShadowMapRenderTest, ThreadedAndInlineRendersRecordTheSameCalls)
{
    // The pool is global and may already exist, so the test remembers whether it made it and
    // destroys it at the end only in that case.
    const bool hadPool = RenderTexturePool::Get() != nullptr;
    if (!hadPool)
        RenderTexturePool::CreateGlobal();
    JobQueue::CreateMain("Test.ShadowRender", 4);
    GlobalShaderProperties::Get()->parallelRendering = 1;

    Shader& shader = MakeShader();
    std::vector<MaterialSharedData*> palette;
    for (int32_t id = 1; id <= 5; ++id)
        palette.push_back(MakeMaterial(shader, id));
    // The first run makes the programs, states and the pooled texture; the next two find them.
    std::string traces[3];
    for (int32_t run = 0; run < 3; ++run) {
        // The runs differ in this switch alone: 0 and 1 record inline, 2 on workers.
        // threadedRendering is set for all three, so the job takes the same route up to the
        // device.
        device->parallelRenderJobs = run == 2;
        ShadowMapJob& job = MakeJob(LightType::Directional, 2);
        job.threadedRendering = 1;
        // A grid of 20 columns by 30 rows, from z -2 to -16.5. Neighbours cycle through the five
        // materials, so sorting has to gather 120 casters for each.
        for (int32_t index = 0; index < 600; ++index)
            AddNode(job, {palette[size_t(index) % palette.size()]},
                    {float(index % 20) * 0.5f - 5.0f, 0.0f, -2.0f - float(index / 20) * 0.5f});
        // Setup runs right here on the calling thread, so the job carries an empty fence with
        // nothing to wait for.
        job.setupFence = JobFence{};
        ShadowMapJob::SetupJob(&job);
        const size_t from = device->calls.size();
        drawn.clear();
        RenderTexture* map = job.Render(*GlobalShaderProperties::Get());
        ASSERT_NE(map, nullptr);
        // A lower bound, because a caster that touches both cascades is drawn once in each.
        EXPECT_GE(drawn.size(), 600u) << "every caster in one cascade at least";
        traces[run] = device->Trace(from);
        // The map is unbound before it goes back to the pool, so that the next run does not
        // receive a texture that is still the active target.
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        RenderTexturePool::Get()->ReleaseTemporary(map);
    }
    EXPECT_EQ(device->parallelRenderJobRuns, 1);
    EXPECT_GT(device->parallelRenderJobCount, 1);
    // Run 0 is left out because its trace also holds the calls that create resources.
    EXPECT_EQ(traces[1], traces[2]);

    GlobalShaderProperties::Get()->parallelRendering = 0;
    DestroyMainJobQueue();
    if (!hadPool)
        RenderTexturePool::DestroyGlobal();
}

}  // namespace
