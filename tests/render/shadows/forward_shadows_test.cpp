// The forward pass's shadows: the main light's receivers gather in an entry of their own and
// other shadowed lights in the list; a light's map, matrix and fade reach the device only for
// receivers, and every other draw has the shadow keyword bits cleared.

#include <gtest/gtest.h>

#include "graphics/builtin_property_tables.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "render/camera/camera.h"
#include "render/camera/camera_culling_results.h"
#include "render/lighting/active_light.h"
#include "render/lighting/shadow_map_cache.h"
#include "render/shadows/forward_shadows.h"
#include "tests/render/shadows/shadow_map_test_support.h"

namespace {

// Keeps one light of each case as a member: a directional main light, a shadowed spot and an
// unshadowed spot. Entries refer to lights by address, and members keep theirs for the whole test.
class ForwardShadowsTest : public ShadowMapTestBase {
protected:
    // The light returned holds one reference to its shared data; for the three members, TearDown
    // gives it back.
    ActiveLight MakeLight(LightType kind, int32_t shadowType)
    {
        ActiveLight light;
        light.sharedData = CreateRefCounted<LightSharedData>(Label52);
        light.sharedData->type = int32_t(kind);
        light.sharedData->range = 10.0f;
        light.sharedData->shadows.shadowType = shadowType;
        light.onScreen = 1;
        return light;
    }

    void SetUp() override
    {
        ShadowMapTestBase::SetUp();
        sun = MakeLight(LightType::Directional, 1);
        spot = MakeLight(LightType::Spot, 2);
        unshadowed = MakeLight(LightType::Spot, 0);
    }

    void TearDown() override
    {
        for (ActiveLight* light : {&sun, &spot, &unshadowed})
            ReleaseRefCounted(light->sharedData);
        ShadowMapTestBase::TearDown();
    }

    ActiveLight sun;
    ActiveLight spot;
    ActiveLight unshadowed;
};

TEST_F(ForwardShadowsTest, TheMainLightKeepsItsOwnEntryAndOtherShadowedLightsAreListed)
{
    ForwardShadows shadows;
    const ActiveLight* pixelLights[] = {&sun, &spot, &unshadowed};
    const Matrix4x4f view;
    // The sun is passed both as the main light and among the pixel lights; it must still end up
    // only in the main entry.
    AddForwardShadowReceiver(shadows, &sun, pixelLights, 3, view, 40.0f, AABB(Vector3f(0, 0, -5), Vector3f(1, 1, 1)));
    // A second receiver one box further along x: the bounds grow to 4 + 1 = 5 while the minimum
    // stays at 0 - 1 = -1, and no second entry for the spot appears.
    AddForwardShadowReceiver(shadows, &sun, pixelLights, 2, view, 40.0f, AABB(Vector3f(4, 0, -5), Vector3f(1, 1, 1)));
    EXPECT_EQ(shadows.main.entry.light, &sun);
    EXPECT_EQ(shadows.main.entry.receiverBounds.min.x, -1.0f);
    EXPECT_EQ(shadows.main.entry.receiverBounds.max.x, 5.0f);
    ASSERT_EQ(shadows.others.Size(), 1u);
    EXPECT_EQ(shadows.others[0].entry.light, &spot);
    EXPECT_EQ(shadows.others[0].entry.receiverBounds.max.x, 5.0f);
    // No map yet: nothing to bind.
    EXPECT_EQ(shadows.Find(&sun), nullptr);
}

TEST_F(ForwardShadowsTest, OnlyReceiversGetTheLightsMapMatrixAndFade)
{
    // The pool is global. The test creates it only when there is none and destroys only what it
    // created, so a pool set up elsewhere survives.
    const bool hadPool = RenderTexturePool::Get() != nullptr;
    if (!hadPool)
        RenderTexturePool::CreateGlobal();
    ShadowMapJob& job = MakeJob(LightType::Directional);
    // The job needs something that casts a shadow; the assert below makes sure a valid first
    // cascade came out of it before its matrix is used.
    AddNode(job, {MakeMaterial(MakeShader(), 1)}, {0, 0, -3});
    ShadowMapJob::SetupJob(&job);
    ASSERT_EQ(job.cascades[0].valid, 1);

    ForwardShadows shadows;
    shadows.main.entry.light = &sun;
    // The pass gets a counted reference of its own, separate from the one the test goes on using.
    job.Retain();
    shadows.main.job = &job;
    // Width and height differ, so offsets that mixed up the two axes would show below.
    TemporaryTextureDescriptor descriptor{64, 32, 1, 3, 0, 1, 0, 1};
    AdoptRenderedShadowMap(shadows.main, RenderTexturePool::Get()->GetTemporary(descriptor));
    ASSERT_NE(shadows.main.texture, nullptr);
    const float fade[4] = {0.25f, 2.0f, 0.0f, 1.0f};
    std::copy(fade, fade + 4, shadows.main.fade);
    const ForwardShadowMap* map = shadows.Find(&sun);
    // Find gives the main entry only now that it has a texture.
    ASSERT_EQ(map, &shadows.main);

    BuiltinValueBlock& block = device->GetBuiltinValues();
    // Stands for keyword bits that have nothing to do with shadows and must survive each call.
    const uint32_t lightBits = 0x3u;
    // Starts with every shadow bit set, as if left by an earlier draw, so the test sees that they
    // are cleared and not merely left unset.
    uint32_t word = lightBits | ShadowKeywordBits::All;
    BindForwardShadow(map, false, word, *device);
    EXPECT_EQ(word, lightBits) << "a renderer that takes no shadows draws without them";
    EXPECT_EQ(block.textures[1].words[0], 0);

    BindForwardShadow(map, true, word, *device);
    // A directional map with one cascade sets these three bits together, on top of the untouched
    // light bits.
    EXPECT_EQ(word, lightBits | ShadowKeywordBits::LocalLight | ShadowKeywordBits::CascadedDirectional |
                        ShadowKeywordBits::SingleCascade);
    EXPECT_EQ(block.textures[1].words[0], int32_t(shadows.main.texture->GetTextureId()));
    EXPECT_TRUE(std::equal(std::begin(block.matrices[ShadowBuiltin::WorldToShadow0].data),
                           std::end(block.matrices[ShadowBuiltin::WorldToShadow0].data),
                           std::begin(job.cascadeWorldToShadow[0].data)));
    EXPECT_TRUE(std::equal(fade, fade + 4, block.vectors[ShadowBuiltin::ShadowStrength]));
    // Half a texel each way, by the map's own width and height.
    const float offsets[ShadowBuiltin::ShadowOffsetCount][2] = {
        {-0.5f / 64, -0.5f / 32}, {0.5f / 64, -0.5f / 32}, {-0.5f / 64, 0.5f / 32}, {0.5f / 64, 0.5f / 32}};
    // The four corners around a texel, x changing first: 0.5 / 64 = 0.0078125 across and 0.5 / 32
    // = 0.015625 down, with the signs of the table above.
    for (int32_t k = 0; k < ShadowBuiltin::ShadowOffsetCount; ++k) {
        EXPECT_FLOAT_EQ(block.vectors[ShadowBuiltin::ShadowOffsets0 + k][0], offsets[k][0]) << k;
        EXPECT_FLOAT_EQ(block.vectors[ShadowBuiltin::ShadowOffsets0 + k][1], offsets[k][1]) << k;
    }

    // The word still carries the shadow bits of the bind before. Without a map they have to go
    // even though the renderer takes shadows.
    BindForwardShadow(nullptr, true, word, *device);
    EXPECT_EQ(word, lightBits) << "a light without a map";

    // Has to come before the pool is destroyed, as the map was taken from it.
    FinishForwardShadows(shadows);
    EXPECT_EQ(shadows.main.texture, nullptr);
    if (!hadPool)
        RenderTexturePool::DestroyGlobal();
}

// A point light's receivers read its position and 1 / range, which its cube map's distances are
// scaled by; the named entries of the value block carry them.
TEST_F(ForwardShadowsTest, APointLightsMapCarriesItsPositionAndInverseRange)
{
    ShadowMapJob& job = MakeJob(LightType::Point);
    job.lightPosition = Vector3f(1.0f, 2.0f, 3.0f);
    job.range = 4.0f;
    BuiltinValueBlock& block = device->GetBuiltinValues();
    SetShadowLightValues(*device, job);
    // The fourth value is 1 / range = 1 / 4.
    const float expected[4] = {1.0f, 2.0f, 3.0f, 0.25f};
    EXPECT_TRUE(std::equal(expected, expected + 4, block.vectors[ShadowBuiltin::LightPositionRange]));
    // The tables are global too, so they are destroyed at the end only if they were not there
    // before.
    const bool hadTables = BuiltinPropertyTables::IsBuilt();
    BuiltinPropertyTables::Build();
    int32_t index = -1;
    EXPECT_TRUE(FindBuiltinVector("eg_LightPositionRange", index));
    EXPECT_EQ(index, ShadowBuiltin::LightPositionRange);
    EXPECT_TRUE(FindBuiltinVector("eg_ShadowOffsets0", index));
    EXPECT_EQ(index, ShadowBuiltin::ShadowOffsets0);
    EXPECT_TRUE(FindBuiltinVector("eg_ShadowOffsets3", index));
    // The offsets lie in consecutive entries, so the last of them is found at the first index plus
    // the count less one; the loop in the binding test relies on the same layout.
    EXPECT_EQ(index, ShadowBuiltin::ShadowOffsets0 + ShadowBuiltin::ShadowOffsetCount - 1);
    if (!hadTables)
        BuiltinPropertyTables::Destroy();
}

// The camera's shadow map cache across the passes of one render: the first pass draws the sun's
// map and leaves it in the cache; a later pass binds that map, with the same matrices, without a
// job or a draw; the render's end hands it back. A light without an instance id is not cached.
TEST_F(ForwardShadowsTest, ALaterPassOfTheRenderBindsTheCachedMapWithoutDrawingItAgain)
{
    const bool hadPool = RenderTexturePool::Get() != nullptr;
    if (!hadPool)
        RenderTexturePool::CreateGlobal();
    RenderTexturePool& pool = *RenderTexturePool::Get();
    Camera* camera = MakeCamera();
    ShadowMapCache& cache = camera->GetShadowMapCache();
    ShadowMapJob& job = MakeJob(LightType::Directional);
    AddNode(job, {MakeMaterial(MakeShader(), 1)}, {0, 0, -3});
    ShadowMapJob::SetupJob(&job);
    // A nonzero id lets the light's map into the cache; the last part of the test sets it to 0 to
    // keep the map out.
    sun.sharedData->ownerInstanceId = 7;

    ForwardShadows first;
    first.main.entry.light = &sun;
    job.Retain();
    first.main.job = &job;
    ASSERT_TRUE(PrepareForwardShadows(first, *camera, *GlobalShaderProperties::Get()));
    RenderTexture* map = first.main.texture;
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(DrawnNodes().size(), 1u);
    EXPECT_EQ(cache.Size(), 1u);
    // Ends the pass but not the render: the texture must stay with the cache and not go back to
    // the pool.
    FinishForwardShadows(first);
    EXPECT_EQ(pool.InUseCount(), 1u) << "the cache holds the map";

    // Emptied so that anything recorded from here on would be a draw by the second pass.
    drawn.clear();
    ForwardShadows second;
    second.main.entry.light = &sun;
    CameraCullingResults results;  // a miss could make no job from this cull
    // The cache is looked up here, before any job is made: on a hit the entry gets the texture and
    // its job stays null.
    SetupForwardShadowJobs(second, results, *camera);
    EXPECT_EQ(second.main.job, nullptr);
    EXPECT_EQ(second.main.texture, map);
    ASSERT_TRUE(PrepareForwardShadows(second, *camera, *GlobalShaderProperties::Get()));
    EXPECT_TRUE(drawn.empty()) << "the map is not drawn again";
    EXPECT_EQ(cache.Size(), 1u);
    uint32_t word = 0;
    BindForwardShadow(second.Find(&sun), true, word, *device);
    const BuiltinValueBlock& block = device->GetBuiltinValues();
    EXPECT_EQ(block.textures[1].words[0], int32_t(map->GetTextureId()));
    // The second pass has no job to take matrices from, so these come from the cache and must
    // equal those the first pass rendered with.
    EXPECT_TRUE(std::equal(std::begin(block.matrices[ShadowBuiltin::WorldToShadow0].data),
                           std::end(block.matrices[ShadowBuiltin::WorldToShadow0].data),
                           std::begin(job.cascadeWorldToShadow[0].data)));
    // The cascade bit too has to be known from the cached map alone.
    EXPECT_EQ(word & ShadowKeywordBits::SingleCascade, ShadowKeywordBits::SingleCascade);
    // The second pass only borrowed the map, so finishing it must leave the pool's count at 1.
    FinishForwardShadows(second);
    EXPECT_EQ(pool.InUseCount(), 1u);
    ShadowMapCache::Clear(cache);
    EXPECT_EQ(pool.InUseCount(), 0u) << "the render's end returns the cached map";

    sun.sharedData->ownerInstanceId = 0;
    ForwardShadows unnamed;
    unnamed.main.entry.light = &sun;
    // Another reference for the third pass, which uses the same job again.
    job.Retain();
    unnamed.main.job = &job;
    ASSERT_TRUE(PrepareForwardShadows(unnamed, *camera, *GlobalShaderProperties::Get()));
    EXPECT_EQ(cache.Size(), 0u);
    // With no cache entry to hold the map, the pass is its only user and gives it back itself.
    FinishForwardShadows(unnamed);
    EXPECT_EQ(pool.InUseCount(), 0u) << "the pass returns a map it could not cache";

    // The camera goes before the pool: its cache takes textures from there.
    NativeObject::Destroy(camera);
    if (!hadPool)
        RenderTexturePool::DestroyGlobal();
}

}  // namespace
