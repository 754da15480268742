// The screen-space shadow mask on the recording device: a missing mask material warns once a run
// and gives no mask, the mask pass draws one quad whose corners carry the view rays to the far
// plane (the same rays whichever way they are computed), side-by-side stereo eyes each cover half
// of the mask, the mask material's tagged variants are picked (never a perspective one for an
// orthographic camera), and the forward pass binds the mask in place of the map.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "core/log/report_once.h"
#include "core/memory/labelled_new.h"
#include "core/memory/ref_counted_object.h"
#include "graphics/graphics_caps.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_name_to_index.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/shaders/shader_system.h"
#include "render/camera/camera_culling_results.h"
#include "render/effects/builtin_shader_settings.h"
#include "render/lighting/active_light.h"
#include "render/lighting/light_shared_data.h"
#include "render/lighting/shadow_map_cache.h"
#include "render/shadows/forward_shadows.h"
#include "render/shadows/screen_space_shadow_choice.h"
#include "render/shadows/screen_space_shadow_mask.h"
#include "render/shadows/shadow_map_job.h"
#include "render/shadows/shadow_map_render.h"
#include "runtime/quality_settings.h"
#include "tests/render/sky/sky_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// The tests collect masks on a recording device and judge the result by the logged calls, the
// captured reports and the number of textures the pool has in use. A shadow map taken from the
// pool is handed to the collecting code, which swaps it for a mask or leaves it with its holder,
// and the pool counts show which of the two happened. The fixture supplies the global managers and
// the current camera, while a test adds the mask shader, caps, quality level and depth texture it
// needs. Much of this state is global, so set-up and tear-down both reset it.
constexpr TemporaryTextureDescriptor MapDescriptor{64, 64, 1, 3, 0, 1, 0, 1};
constexpr int32_t Directional = 1;

class ScreenSpaceShadowMaskTest : public SkyTest {
protected:
    void RegisterTestClasses() override
    {
        QualitySettings::RegisterClass();
    }

    void SetUp() override
    {
        SkyTest::SetUp();
        // The shader tables may already exist when the test starts. Remembering that lets TearDown
        // clean up only the tables made here and leave another owner's alone.
        hadTables = ShaderNameTable::Exists();
        if (!hadTables)
            InitShaderSystem();
        builtins = Produce<BuiltinShaderSettings>();
        SetGlobalManager(BuiltinShaderSettings::Slot, builtins);
        // The mask material and the record of reports already made outlive a single test. Without
        // these two resets an earlier test's warning would silence the one this test counts.
        ResetScreenSpaceShadowMaterial();
        ReportOnce::Clear();
        camera = MakeEntityCamera();
        // The mask takes the current camera's size.
        GetCameraRegistry()->SetCurrentCamera(camera);
    }

    void TearDown() override
    {
        // The global slots and the current camera are cleared before the base class tears down, so
        // none of them is left pointing at an object of this test. The shader tables go last,
        // after the objects that may use them.
        GetCameraRegistry()->SetCurrentCamera(nullptr);
        ResetScreenSpaceShadowMaterial();
        ReportOnce::Clear();
        SetGlobalManager(BuiltinShaderSettings::Slot, nullptr);
        SetGlobalManager(QualitySettings::Slot, nullptr);
        // The side-by-side test leaves the device in stereo mode 2, so the mode is put back here.
        device->SetStereoRenderingMode(0);
        SkyTest::TearDown();
        if (!hadTables)
            CleanupShaderSystem();
    }

    // The settings slot names its shader by instance id. A test that leaves out this call takes
    // the missing material path.
    void GiveMaskShader() { builtins->GetSlot(ScreenSpaceShadowMask::MaterialSlot)->shader.instanceId = MakeShader(1, "Mask")->GetInstanceId(); }

    // The pool counts the map as in use from here on, so each test has to account for its return.
    RenderTexture* TakeMap() { return RenderTexturePool::Get()->GetTemporary(MapDescriptor); }

    // A bare job of a directional light with hard shadows, which holds the light; sun names it.
    ShadowMapJob* MakeSunJob(ActiveLight& sun, int32_t instanceId = 0)
    {
        LightSharedData* light = CreateRefCounted<LightSharedData>(LabelTempShared);
        light->type = Directional;
        light->shadows.shadowType = 1;
        light->ownerInstanceId = instanceId;
        const ShadowCullingContext context;
        ShadowMapJob* job = NewLabelled<ShadowMapJob>(LabelTempShared, context, *light, noReceivers);
        // This gives up the creation reference and leaves the job's as the one that holds the
        // light. The raw pointer in sun is therefore valid only while the job lives, and the job
        // must be released after the last use of sun.
        light->Release();
        job->lightKind = Directional;
        job->shadowType = 1;
        // A map whose data has cascadesAllowed at 0 gets no mask, so the job has to allow
        // cascades.
        job->cascadesAllowed = 1;
        sun.sharedData = light;  // the job's reference keeps it
        return job;
    }

    // What the mask needs beside its material: shadow caps, quality shadows and a drawn depth
    // texture.
    void AllowMasks()
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.supportsShadows = caps.supportsScreenSpaceShadows = caps.supportsRenderTextures = 1;
        caps.shadowShaderLevel = 30;
        QualitySettings* quality = Produce<QualitySettings>();
        quality->Reset();
        // Shadow mode 1 is enough for a mask; mode 0 refuses it, as the forward pass test checks.
        quality->CurrentLevel()->shadowMode = 1;
        SetGlobalManager(QualitySettings::Slot, quality);
        camera->SetDepthTextureMode(DepthTextureMode::Depth);
        CameraCullingResults results;
        // The cull results are empty, so nothing is drawn into the depth texture; the mask only
        // asks that the texture exists.
        camera->RenderDepthTextures(results, nullptr, *globals, 0);
        // A failed ASSERT ends this helper but not the test that called it, so the test would run
        // on without a depth texture.
        ASSERT_NE(camera->GetDepthTexture(), nullptr);
    }

    // The three floats of every logged call of the name from index from on.
    std::vector<Vector3f> Logged(const char* name, size_t from = 0) const
    {
        std::vector<Vector3f> out;
        // Passing the log size taken before a step as from leaves out earlier calls of the same
        // name. Arguments that do not parse as three floats fail the test without ending the loop.
        for (size_t index = from; index < device->calls.size(); ++index) {
            if (std::string(device->calls[index].name) != name)
                continue;
            Vector3f v;
            EXPECT_EQ(std::sscanf(device->calls[index].arguments.c_str(), "%f, %f, %f", &v.x, &v.y, &v.z), 3)
                << device->calls[index].arguments;
            out.push_back(v);
        }
        return out;
    }

    BuiltinShaderSettings* builtins = nullptr;
    Camera* camera = nullptr;
    bool hadTables = false;
    const MinMaxAABB noReceivers;
};

TEST_F(ScreenSpaceShadowMaskTest, AMissingMaterialWarnsOncePerRunAndGivesNoMask)
{
    RenderTexturePool& pool = *RenderTexturePool::Get();
    ReportCapture reports;
    for (int32_t render = 0; render < 3; ++render) {
        // The word starts at 0 and has to stay 0: without a mask no keyword bit may claim that
        // shadows were collected.
        uint32_t word = 0;
        EXPECT_EQ(CollectScreenSpaceShadows(*camera, nullptr, TakeMap(), 1, Directional, *globals, word), nullptr);
        EXPECT_EQ(pool.InUseCount(), 0u) << "the map went back to the pool, render " << render;
        EXPECT_EQ(word, 0u);
    }
    // The first count shows that the warning came once in three renders, the second that nothing
    // else was reported beside it.
    EXPECT_EQ(reports.CountContaining({"screen-space shadow material"}), 1u);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ScreenSpaceShadowMask::MissingMaterialReportMode);
}

TEST_F(ScreenSpaceShadowMaskTest, TheMaskIsAClearedScreenQuadWhoseCornersCarryTheFarPlaneRays)
{
    GiveMaskShader();
    RenderTexturePool& pool = *RenderTexturePool::Get();
    RenderTexture* map = TakeMap();
    uint32_t word = 0;
    // Calls logged up to here belong to the set-up and are skipped below.
    const size_t from = device->calls.size();
    RenderTexture* mask = CollectScreenSpaceShadows(*camera, nullptr, map, 1, Directional, *globals, word);
    ASSERT_NE(mask, nullptr);
    EXPECT_STREQ(mask->GetName(), ScreenSpaceShadowMask::TextureName);
    EXPECT_EQ(pool.InUseCount(), 1u) << "only the mask is held; the map went back";
    EXPECT_EQ(word, ShadowKeywordBits::Collected | ShadowKeywordBits::CascadedDirectional);
    size_t clears = 0;
    for (size_t index = from; index < device->calls.size(); ++index)
        clears += std::string(device->calls[index].name) == "Clear" ? 1 : 0;
    EXPECT_EQ(clears, 1u) << "the mask starts unshadowed";

    const float far = camera->GetFarClipPlane();
    // The field of view is the full vertical angle in degrees, so multiplying by pi / 360 gives
    // half of it in radians. For 60 degrees and a far plane at 100, h is tan(30 degrees) * 100,
    // about 57.7, and w is that times the aspect.
    const float h = std::tan(camera->GetFieldOfView() * 3.14159265f / 360.0f) * far;
    const float w = h * camera->GetAspect();
    // The corners run bottom left, bottom right, top right, top left, with the view direction
    // along positive z. The quad's normals have to come in the same order, or the rays would be
    // paired with the wrong corners.
    const Vector3f expected[4] = {{-w, -h, far}, {w, -h, far}, {w, h, far}, {-w, h, far}};
    const std::vector<Vector3f> normals = Logged("ImmediateNormal", from);
    const std::vector<Vector3f> uvs = Logged("ImmediateTexCoordAll", from);
    const std::vector<Vector3f> vertices = Logged("ImmediateVertex", from);
    ASSERT_EQ(normals.size(), 4u);
    ASSERT_EQ(uvs.size(), 4u);
    for (int32_t c = 0; c < 4; ++c) {
        // The tolerance grows with the far distance, as the rounding error of the rays does.
        EXPECT_NEAR(normals[c].x, expected[c].x, far * 1e-4f) << c;
        EXPECT_NEAR(normals[c].y, expected[c].y, far * 1e-4f) << c;
        EXPECT_NEAR(normals[c].z, expected[c].z, far * 1e-4f) << c;
        // Vertex positions and texture coordinates agree at each corner, so the quad maps the
        // screen onto the mask one to one.
        EXPECT_EQ(uvs[c].x, vertices[c].x) << c;
        EXPECT_EQ(uvs[c].y, vertices[c].y) << c;
    }
    // The mask is let go as the active target before it returns to the pool, so the device does
    // not keep a target that the pool may hand out again.
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    pool.ReleaseTemporary(mask);
}

// A camera that renders in stereo keeps its map after the mask (its receivers' stereo pass
// returns it), with or without the material.
TEST_F(ScreenSpaceShadowMaskTest, AStereoCameraLeavesItsMapToTheCaller)
{
    // The manager lives on the stack, so the global pointer to it must be cleared before the test
    // returns.
    FakeVrManager vr;
    SetVrManager(&vr);
    ASSERT_TRUE(camera->IsStereoEnabled());
    RenderTexturePool& pool = *RenderTexturePool::Get();
    ReportCapture reports;
    // The round without the material has to come first, since nothing in the loop takes the shader
    // away again once it is given.
    for (const bool withMaterial : {false, true}) {
        if (withMaterial)
            GiveMaskShader();
        RenderTexture* map = TakeMap();
        uint32_t word = 0;
        RenderTexture* mask = CollectScreenSpaceShadows(*camera, nullptr, map, 1, Directional, *globals, word);
        EXPECT_EQ(mask != nullptr, withMaterial);
        // With the material both the map and the new mask are in use; without it the map is the
        // only one.
        EXPECT_EQ(pool.InUseCount(), withMaterial ? 2u : 1u) << "the map is still held, material " << withMaterial;
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        pool.ReleaseTemporary(map);
        pool.ReleaseTemporary(mask);
    }
    EXPECT_EQ(reports.Count(), 1u) << "the missing material";
    SetVrManager(nullptr);
}

TEST_F(ScreenSpaceShadowMaskTest, EveryWayOfMakingTheRaysGivesTheSameRays)
{
    Vector3f fromViewport[4], fromFieldOfView[4], fromProjection[4];
    // Eye -1 and eye 0 take different roads to the corners. Both calls must come before the
    // projection is set below, because that switches the camera to the third road.
    ComputeFullScreenRays(*camera, *device, -1, fromViewport);
    ComputeFullScreenRays(*camera, *device, 0, fromFieldOfView);
    // An explicit projection takes the inverse-projection road.
    const Matrix4x4f projection = camera->GetProjectionMatrix();
    // Eye 0 gets the very matrix the camera had, so the rays should not change although they are
    // now computed by inverting it.
    device->SetStereoMatrix(0, StereoMatrixKind::DeviceProjection, projection);
    camera->SetProjectionMatrix(projection);
    ASSERT_FALSE(camera->IsProjectionImplicit());
    ComputeFullScreenRays(*camera, *device, 0, fromProjection);
    const float far = camera->GetFarClipPlane();
    for (int32_t c = 0; c < 4; ++c) {
        for (const Vector3f* other : {&fromFieldOfView[c], &fromProjection[c]}) {
            EXPECT_NEAR(fromViewport[c].x, other->x, far * 1e-4f) << c;
            EXPECT_NEAR(fromViewport[c].y, other->y, far * 1e-4f) << c;
            EXPECT_NEAR(fromViewport[c].z, other->z, far * 1e-4f) << c;
        }
        // Agreement alone would also hold if all three roads were wrong in the same way, so the
        // depth is checked against the far plane itself.
        EXPECT_NEAR(fromViewport[c].z, far, far * 1e-4f) << c;
    }
}

TEST_F(ScreenSpaceShadowMaskTest, SideBySideEyesEachDrawTheirHalfOfTheMask)
{
    struct Case {
        int32_t stereoMode;
        std::vector<float> us;
        std::vector<std::string> eyeMasks;
    };
    // Mode 1 draws two quads, one with u from 0 to 0.5 and one from 0.5 to 1, while mode 2 gives
    // both eyes the full width. The eye masks are bits: 1 and 2 select one eye for its quad, and
    // the closing 3 = 1 | 2 turns both on again, so later draws reach both eyes.
    const Case cases[] = {
        {0, {0, 1, 1, 0}, {}},
        {1, {0, 0.5f, 0.5f, 0, 0.5f, 1, 1, 0.5f}, {"1", "2", "3"}},
        {2, {0, 1, 1, 0, 0, 1, 1, 0}, {"1", "2", "3"}},
    };
    for (const Case& c : cases) {
        device->SetStereoRenderingMode(c.stereoMode);
        const size_t from = device->calls.size();
        DrawFullScreenQuadWithRays(*device, *camera);
        std::vector<float> us;
        for (const Vector3f& uv : Logged("ImmediateTexCoordAll", from))
            us.push_back(uv.x);
        EXPECT_EQ(us, c.us) << "stereo mode " << c.stereoMode;
        std::vector<std::string> masks;
        for (size_t index = from; index < device->calls.size(); ++index)
            if (std::string(device->calls[index].name) == "SetStereoEyeMask")
                masks.push_back(device->calls[index].arguments);
        EXPECT_EQ(masks, c.eyeMasks) << "stereo mode " << c.stereoMode;
    }
}

TEST_F(ScreenSpaceShadowMaskTest, TaggedVariantsArePickedAndOrthographicCamerasNeverTakeAPerspectiveOne)
{
    const int32_t tag = ShaderNameToIndex(ScreenSpaceShadowMask::PassTagName);
    // Each value in the list becomes one pass of a single subshader, and a null value gives a pass
    // without the tag. The pass index a case expects is therefore the value's position in the
    // list.
    const auto makeShader = [&](std::initializer_list<const char*> values) {
        auto* runtime = new ShaderRuntime();
        auto sub = std::make_unique<SubShaderRuntime>();
        for (const char* value : values) {
            auto* pass = new ShaderPassRuntime(ShaderPassRuntime::KindNormal);
            if (value != nullptr)
                pass->tags.tags[tag] = ShaderNameToIndex(value);
            sub->AppendPass(pass);
        }
        runtime->subShaders.push_back(std::move(sub));
        runtime->slotSubShader[0] = 0;
        auto shader = std::make_unique<Shader>();
        shader->SetRuntime(runtime);
        return shader;
    };
    using namespace ScreenSpaceShadowMask;
    // The untagged pass 0 serves the hard, non-perspective case and is also the fallback when no
    // tag matches.
    auto all = makeShader({nullptr, HardPerspectiveTagValue, SoftTagValue, SoftPerspectiveTagValue});
    // The tags stand in another order here, so a choice by fixed position instead of by tag would
    // fail.
    auto noSoftPerspective = makeShader({nullptr, SoftTagValue, HardPerspectiveTagValue});
    auto plain = makeShader({nullptr});

    Camera* orthographic = MakeEntityCamera();
    orthographic->SetOrthographic(true);
    // The flags come from real cameras, so the cases cover the whole way from camera settings to
    // pass index.
    const bool perspective = IsPerspectiveProjection(camera->GetOrthographic(), camera->GetProjectionMatrix());
    const bool orthoPerspective =
        IsPerspectiveProjection(orthographic->GetOrthographic(), orthographic->GetProjectionMatrix());
    ASSERT_TRUE(perspective);
    ASSERT_FALSE(orthoPerspective);

    struct Case {
        const Shader* shader;
        bool soft, perspective;
        int32_t pass;
    };
    // A missing soft perspective variant falls back to the soft pass, here 1, and not to the hard
    // perspective pass at 2. With no tags at all, each request ends at pass 0.
    const Case cases[] = {
        {all.get(), false, perspective, 1},      {all.get(), true, perspective, 3},
        {all.get(), false, orthoPerspective, 0}, {all.get(), true, orthoPerspective, 2},
        {noSoftPerspective.get(), true, perspective, 1}, {noSoftPerspective.get(), false, perspective, 2},
        {plain.get(), true, perspective, 0},     {plain.get(), false, perspective, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseScreenSpaceShadowMaskPass(*c.shader, c.soft, c.perspective), c.pass)
            << "soft " << c.soft << " perspective " << c.perspective;
    // The runtimes were made with plain new, so each is destroyed through its shader before the
    // shaders themselves go out of scope.
    for (auto* shader : {&all, &noSoftPerspective, &plain})
        (*shader)->DestroyOwnRuntime();
}

TEST_F(ScreenSpaceShadowMaskTest, TheForwardPassBindsTheSunsMaskInPlaceOfItsMap)
{
    GiveMaskShader();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.supportsShadows = caps.supportsScreenSpaceShadows = 1;
    caps.shadowShaderLevel = 30;
    QualitySettings* quality = Produce<QualitySettings>();
    quality->Reset();
    SetGlobalManager(QualitySettings::Slot, quality);

    ActiveLight sun;
    ShadowMapJob* job = MakeSunJob(sun);
    ForwardShadows shadows;
    shadows.main.entry.light = &sun;
    shadows.main.job = job;
    // From here the entry looks as if its map had just been rendered. The test then changes
    // main.data and no longer the job.
    AdoptRenderedShadowMap(shadows.main, TakeMap());
    RenderTexturePool& pool = *RenderTexturePool::Get();

    // The refusals come one at a time: each check lifts the condition that stopped the one before,
    // so the next condition alone is at work. The map has to survive them all, because receivers
    // fall back to it when there is no mask.
    quality->CurrentLevel()->shadowMode = 0;
    EXPECT_FALSE(CollectForwardScreenSpaceShadows(shadows, *camera, *globals)) << "quality shadows off";
    quality->CurrentLevel()->shadowMode = 1;
    shadows.main.data.cascadesAllowed = 0;
    EXPECT_FALSE(CollectForwardScreenSpaceShadows(shadows, *camera, *globals)) << "the tier allows no cascades";
    EXPECT_EQ(shadows.main.mask, nullptr);
    shadows.main.data.cascadesAllowed = 1;
    EXPECT_FALSE(CollectForwardScreenSpaceShadows(shadows, *camera, *globals)) << "no depth texture to read";
    EXPECT_NE(shadows.main.texture, nullptr) << "receivers keep the map";
    // Render texture support is switched on this late so that the camera has no depth texture
    // during the checks above.
    caps.supportsRenderTextures = 1;
    camera->SetDepthTextureMode(DepthTextureMode::Depth);
    CameraCullingResults results;
    camera->RenderDepthTextures(results, nullptr, *globals, 0);
    ASSERT_NE(camera->GetDepthTexture(), nullptr);

    ASSERT_TRUE(CollectForwardScreenSpaceShadows(shadows, *camera, *globals));
    ASSERT_NE(shadows.main.mask, nullptr);
    EXPECT_EQ(shadows.main.texture, nullptr) << "outside stereo the map went back to the pool";
    EXPECT_EQ(pool.InUseCount(), 2u) << "the mask and the depth texture";
    // Collecting sets shadow keywords for its own draw; bits left in the global words would leak
    // into whatever is drawn next.
    EXPECT_EQ(globals->keywords.words[0] & ShadowKeywordBits::All, 0u) << "the pass leaves no shadow bits behind";

    const ForwardShadowMap* map = shadows.Find(&sun);
    ASSERT_EQ(map, &shadows.main);
    uint32_t word = 0;
    BindForwardShadow(map, true, word, *device);
    EXPECT_EQ(word & ShadowKeywordBits::KindMask, ShadowKeywordBits::Collected);
    // The mask takes built-in texture slot 1, so its id has to be there after the bind.
    EXPECT_EQ(device->GetBuiltinValues().textures[1].words[0], int32_t(shadows.main.mask->GetTextureId()));
    // The word still carries the Collected bit from the bind above, so this shows that a bind
    // without shadows clears old bits and does not merely add none.
    BindForwardShadow(map, false, word, *device);
    EXPECT_EQ(word & ShadowKeywordBits::All, 0u) << "a renderer that takes no shadows";

    // The camera's own target comes back before the mask goes, as after the forward pass.
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    FinishForwardShadows(shadows);
    EXPECT_EQ(shadows.main.mask, nullptr);
    // Finishing the shadows returns the mask but not the camera's depth texture, which has to be
    // released separately before the pool is empty.
    camera->ReleaseDepthTextures();
    EXPECT_EQ(pool.InUseCount(), 0u);
}

// The camera's shadow map cache across the passes of one render: outside stereo it keeps the
// sun's mask, which a later pass binds as it is without storing it again; in stereo it keeps the
// map, and each pass collects its own mask and returns it after the pass. Every texture is back
// in the pool once the render clears the cache.
TEST_F(ScreenSpaceShadowMaskTest, TheCameraCacheKeepsTheSunsMaskOutsideStereoAndItsMapInStereo)
{
    GiveMaskShader();
    AllowMasks();
    FakeVrManager vr;
    RenderTexturePool& pool = *RenderTexturePool::Get();
    ShadowMapCache& cache = camera->GetShadowMapCache();
    // The depth texture stays in use for the whole test, so the later counts are measured from
    // this number and not from zero.
    const uint32_t depthOnly = pool.InUseCount();
    // The cache finds an entry by the light's owner instance id, so the id given to the job must
    // be the one looked up below.
    constexpr int32_t SunId = -12;
    ActiveLight sun;
    ShadowMapJob* job = MakeSunJob(sun, SunId);
    CameraCullingResults results;

    for (const bool stereo : {false, true}) {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        SetVrManager(stereo ? &vr : nullptr);
        ASSERT_EQ(camera->IsStereoEnabled(), stereo);
        RenderTexture* firstMask = nullptr;
        for (int32_t pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            // Each pass starts with new ForwardShadows, so the camera's cache is the only thing
            // that carries a texture from the first pass to the second.
            ForwardShadows shadows;
            shadows.main.entry.light = &sun;
            SetupForwardShadowJobs(shadows, results, *camera);
            if (pass == 0) {
                // The first pass finds nothing (and the empty cull makes no job): it draws the map.
                ASSERT_EQ(shadows.main.job, nullptr);
                ASSERT_EQ(cache.Size(), 0u);
                shadows.main.entry.light = &sun;
                // The job is handed over once per round and a reference goes with it. The extra
                // one keeps the job, and through it the light behind sun, alive until the final
                // Release.
                job->Retain();
                shadows.main.job = job;
                AdoptRenderedShadowMap(shadows.main, TakeMap());
            } else {
                EXPECT_EQ(shadows.main.job, nullptr) << "a cached map makes no job";
                EXPECT_EQ(shadows.main.entry.light, &sun);
            }
            const bool collected = CollectForwardScreenSpaceShadows(shadows, *camera, *globals);
            // Outside stereo the second pass already has the mask from the cache, so there is
            // nothing to collect and the result is false. In stereo the cache holds the map, and
            // both passes collect.
            EXPECT_EQ(collected, stereo || pass == 0) << "outside stereo the cached mask is used as it is";
            StoreForwardShadowMaps(shadows, cache, stereo);
            ASSERT_EQ(cache.Size(), 1u);
            const CachedShadowMap& kept = *ShadowMapCache::Find(cache, SunId);
            // The flag tells a later pass what the kept texture is: 1 for a mask to bind as it is,
            // 0 for a map that still needs collecting.
            EXPECT_EQ(kept.screenSpaceMask, stereo ? 0 : 1);
            ASSERT_NE(shadows.main.mask, nullptr);
            if (pass == 0)
                firstMask = shadows.main.mask;
            // Outside stereo the second pass must still find the first pass's mask here; a second
            // store would have put another texture in its place.
            EXPECT_EQ(kept.texture, stereo ? shadows.main.texture : firstMask) << "stored once, by the first pass";

            uint32_t word = 0;
            BindForwardShadow(shadows.Find(&sun), true, word, *device);
            EXPECT_EQ(word & ShadowKeywordBits::KindMask, ShadowKeywordBits::Collected);
            EXPECT_EQ(device->GetBuiltinValues().textures[1].words[0], int32_t(shadows.main.mask->GetTextureId()));

            RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
            FinishForwardShadows(shadows);
            // Finishing must leave the cache's texture alone. Outside stereo that is the mask
            // itself, which is therefore not returned here; in stereo the pass's mask goes back
            // and the map stays.
            EXPECT_EQ(pool.InUseCount(), depthOnly + 1) << "only the cache's texture is still held";
        }
        // Clearing returns the kept texture and also empties the cache for the stereo round, whose
        // first pass expects to find nothing.
        ShadowMapCache::Clear(cache);
        EXPECT_EQ(pool.InUseCount(), depthOnly);
    }
    SetVrManager(nullptr);
    // This drops the test's own reference, and it comes after the loop because sun's shared data
    // lives only as long as the job.
    job->Release();
    camera->ReleaseDepthTextures();
}

}  // namespace
