/*
 * Exercises light probe volumes, which resample a probe mesh into 3D textures and publish one
 * render record per volume through a shared manager. The fixture turns on the needed graphics
 * capabilities, installs lighting settings and builds entities carrying volumes. Most tests then
 * change a volume's fields, run the manager's Update and look at the textures, the dirty flag and
 * the published data. Others call a single step directly, such as validation, bounds, the sampling
 * plan or texel packing. Probe values equal probe positions, so a sampled texel can be checked
 * against plain coordinates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/startup/global_callbacks.h"
#include "core/threads/job_queue.h"
#include "graphics/graphics_caps.h"
#include "graphics/texture/texture3d.h"
#include "render/lighting/light_probe_data.h"
#include "render/lighting/light_probe_volume.h"
#include "render/lighting/light_probe_volume_manager.h"
#include "render/lighting/lighting_settings.h"
#include "tests/render/lighting/light_test_support.h"
#include "tests/render/lighting/probe_mesh_builder.h"

namespace {

// The capability table and the settings slot are global, so the fixture saves what it changes and
// puts it back. A test may therefore switch a capability off midway without affecting the tests
// after it.
class LightProbeVolumeTest : public LightTest {
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        GraphicsCaps& caps = GetGraphicsCaps();
        // The former values are read before the two writes below; the other way round, TearDown
        // would restore the forced 1s.
        formerVolumes = caps.supports3DTextures;
        formerFormatSix = caps.supportsTextureFormat[6];
        caps.supports3DTextures = 1;
        caps.supportsTextureFormat[6] = 1;
        lighting = Produce<LightingSettings>();
        lighting->Reset();
        SetGlobalManager(LightingSettings::Slot, lighting);
        manager = LightProbeVolumeManager::Get();
        // A fatal check, because nearly every test dereferences manager without looking at it.
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override
    {
        // The slot is emptied before the base fixture is torn down, so the global does not keep
        // pointing at this test's settings.
        SetGlobalManager(LightingSettings::Slot, nullptr);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.supports3DTextures = formerVolumes;
        caps.supportsTextureFormat[6] = formerFormatSix;
        LightTest::TearDown();
    }

    // A 3 x 3 x 3 grid of probes over (0..2)^3 whose red coefficient 0 is the probe's x, green
    // its y and blue its z: the blend at a point inside reproduces the point.
    LightProbeData* InstallProbes()
    {
        LightProbeData* data = Produce<LightProbeData>();
        LightProbeMesh mesh = ProbeMeshBuilder::JitteredGrid(3, 0.0f, 1);
        DynamicArray<SphericalHarmonicsL2> coefficients(LabelTempThread);
        DynamicArray<ProbeOcclusionRecord> occlusion(LabelTempThread);
        // Mesh positions, coefficients and occlusion are parallel arrays with one entry per probe,
        // appended in probe order. Coefficients other than number 0 stay zero, which the texel
        // checks rely on.
        for (int32_t probe = 0; probe < mesh.ProbeCount(); ++probe) {
            SphericalHarmonicsL2 sh{};
            const Vector3f& p = mesh.positions[uint32_t(probe)];
            sh.Coefficient(0, 0) = p.x;
            sh.Coefficient(1, 0) = p.y;
            sh.Coefficient(2, 0) = p.z;
            coefficients.PushBack(sh);
            occlusion.PushBack({-1, 1.0f});
        }
        // The mesh is moved from here, so its positions must all have been read by the loop above.
        data->SetMesh(std::move(mesh), std::move(coefficients), std::move(occlusion));
        lighting->SetLightProbeData(data);
        return data;
    }

    // An active, enabled volume on an entity at position, with a custom box of size around it.
    static LightProbeVolume* MakeVolume(const Vector3f& position, const Vector3f& size, int32_t refreshMode = 0)
    {
        Entity* entity = Produce<Entity>();
        Transform* transform = Produce<Transform>();
        transform->Reset();
        // The transform joins the entity before it is positioned and before the volume is added,
        // so the volume is listed with its place already set.
        entity->AddComponentInternal(transform);
        transform->SetPosition(position);
        LightProbeVolume* volume = Produce<LightProbeVolume>();
        volume->Reset();
        // These fields are assigned after Reset, so the values given here are the ones that stand.
        // Validate is not called, which lets a test pass a box size that Validate would replace.
        volume->boundingMode = ProbeVolumeMode::BoundsCustom;
        volume->boxSize = size;
        volume->refreshMode = refreshMode;
        entity->AddComponentInternal(volume);
        entity->SetActive(true);
        volume->AddToManager();
        return volume;
    }

    // Returns a copy of the bytes, so a later comparison is against a snapshot and not against the
    // live texture memory.
    static std::vector<uint8_t> Pixels(const Texture3D& texture)
    {
        return std::vector<uint8_t>(texture.GetData(), texture.GetData() + texture.GetDataSize());
    }

    LightingSettings* lighting = nullptr;
    LightProbeVolumeManager* manager = nullptr;
    uint8_t formerVolumes = 0;
    uint8_t formerFormatSix = 0;
};

}  // namespace

// Each row gives a grid size and a density with their values after Validate. Grid sizes are held
// to 1..32, so 0 becomes 1 and 40 becomes 32. A NaN density has to end at the minimum; if it
// survived, the equality check would fail, since NaN equals nothing.
TEST_F(LightProbeVolumeTest, ValidateKeepsGridSizesAndDensityInTheirBounds)
{
    LightProbeVolume* volume = Produce<LightProbeVolume>();
    volume->Reset();
    const struct {
        uint32_t grid;
        float density;
        uint32_t gridAfter;
        float densityAfter;
    } cases[] = {
        {0, 0.0f, 1, LightProbeVolume::MinimumProbeDensity},
        {40, 1000.0f, 32, LightProbeVolume::MaximumProbeDensity},
        {7, 2.5f, 7, 2.5f},  // a density above 1 within the bounds is kept, not replaced by the maximum
        {32, std::numeric_limits<float>::quiet_NaN(), 32, LightProbeVolume::MinimumProbeDensity},
    };
    for (const auto& c : cases) {
        std::fill(std::begin(volume->customGridResolution), std::end(volume->customGridResolution), c.grid);
        volume->probeDensity = c.density;
        volume->Validate();
        for (uint32_t axis : volume->customGridResolution)
            EXPECT_EQ(axis, c.gridAfter) << c.grid;
        EXPECT_EQ(volume->probeDensity, c.densityAfter) << c.density;
    }
}

// Rounding is by distance, with ties going up: 5 is nearer to 4 than to 8, while 6 lies midway and
// gives 8, as 3 gives 4 and 12 gives 16. Zero, negative and NaN sizes all give 1, so an axis has
// at least one sample. The huge size stops at 65536, which shows that the limit of 32 is not
// applied by this function.
TEST(LightProbeVolumeResolutionTest, AutomaticAxesTakeTheNearerPowerOfTwo)
{
    const struct {
        float size;
        int32_t expected;
    } cases[] = {{6.0f, 8}, {5.0f, 4}, {3.0f, 4}, {2.4f, 2}, {1.0f, 1}, {0.0f, 1}, {-4.0f, 1}, {12.0f, 16}, {1e30f, 65536}};
    for (const auto& c : cases)
        EXPECT_EQ(ProbeVolumeAxisResolution(c.size, 1.0f), c.expected) << c.size;
    EXPECT_EQ(ProbeVolumeAxisResolution(std::numeric_limits<float>::quiet_NaN(), 1.0f), 1);
}

// Sizes 6 and 5 round to 8 and 4, and 100 is cut to the maximum of 32. The width is 8 * 4 = 32
// texels because each row holds four blocks of 8, the first three for red, green and blue. Both
// textures get this size, though a single update samples only one of them.
TEST_F(LightProbeVolumeTest, GridFollowsTheBoxAndTheTextureIsFourTimesAsWide)
{
    InstallProbes();
    LightProbeVolume* volume = MakeVolume({1, 1, 1}, {6, 5, 100});
    manager->Update();
    EXPECT_EQ(volume->resolution[0], 8);
    EXPECT_EQ(volume->resolution[1], 4);
    EXPECT_EQ(volume->resolution[2], LightProbeVolume::MaximumResolution);
    for (int32_t index : {0, 1}) {
        Texture3D* texture = volume->GetTexture(index);
        ASSERT_NE(texture, nullptr) << index;
        EXPECT_EQ(texture->GetDataWidth(), 32);
        EXPECT_EQ(texture->GetDataHeight(), 4);
        EXPECT_EQ(texture->GetDepth(), 32);
    }
    ASSERT_EQ(manager->GetRenderData().Size(), 1u);
    const ProbeVolumeRenderData& data = manager->GetRenderData()[0];
    // The reciprocal of the full texture width of 32, not of the 8 samples along the axis.
    EXPECT_EQ(data.texelWidth, 1.0f / 32.0f);
    EXPECT_EQ(data.localSpace, 1);
    // Update clears the flag once the volume has been sampled; otherwise an automatic volume would
    // be resampled at every update.
    EXPECT_EQ(volume->dirty, 0);
}

TEST_F(LightProbeVolumeTest, SamplesReproduceTheProbesAtEachGridPoint)
{
    InstallProbes();
    // A 2 x 2 x 2 grid over the box (0.5..1.5)^3: cell centres at 0.75 and 1.25 on each axis.
    LightProbeVolume* volume = MakeVolume({1, 1, 1}, {1, 1, 1});
    // Mode 1 takes the grid from customGridResolution. Derived from the box size of 1, each axis
    // would have a single sample.
    volume->resolutionMode = 1;
    std::fill(std::begin(volume->customGridResolution), std::end(volume->customGridResolution), 2u);
    // Mode 1 samples at cell centres. In the other mode the outer samples lie on the box faces,
    // here at 0.5 and 1.5, and the expected coordinates would not match.
    volume->probePositionMode = 1;
    manager->Update();
    Texture3D* texture = volume->GetCurrentTexture();
    ASSERT_NE(texture, nullptr);
    const auto* pixels = reinterpret_cast<const float*>(texture->GetData());
    // Format 6 order: the fourth float of a channel's texel is c0 - c6.
    const float coordinates[2] = {0.75f, 1.25f};
    for (int32_t z = 0; z < 2; ++z)
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 2; ++x) {
                // A row is 8 texels, four blocks of two, and rows follow each other by y, then z.
                // For x = 1, y = 0, z = 1 and blue, the row starts at texel 16, the texel is 16 +
                // 4 + 1 = 21 and the float is 21 * 4 + 3 = 87, which should hold 1.25. Coefficient
                // 6 is zero in all probes, so c0 - c6 is c0 itself.
                const size_t row = size_t(y + z * 2) * 8;
                const float expected[3] = {coordinates[x], coordinates[y], coordinates[z]};
                for (int32_t channel = 0; channel < 3; ++channel)
                    EXPECT_NEAR(pixels[(row + size_t(channel) * 2 + size_t(x)) * 4 + 3], expected[channel], 1e-5f)
                        << x << y << z << " channel " << channel;
            }
}

// A resample writes the other of the two textures and makes it current, so a changed
// currentTexture index is the sign that sampling took place. This tells only one resample from
// none: after two, the index is back where it began.
TEST_F(LightProbeVolumeTest, ResamplingFollowsTheRefreshModeAndTheProbeEvent)
{
    InstallProbes();
    LightProbeVolume* automatic = MakeVolume({1, 1, 1}, {1, 1, 1}, 0);
    LightProbeVolume* everyFrame = MakeVolume({1, 1, 1}, {1, 1, 1}, 1);
    LightProbeVolume* onRequest = MakeVolume({1, 1, 1}, {1, 1, 1}, 2);
    // The first update gives each volume a settled starting point; the next one shows which modes
    // resample with nothing changed.
    manager->Update();
    const int32_t first[3] = {automatic->currentTexture, everyFrame->currentTexture, onRequest->currentTexture};
    manager->Update();
    EXPECT_EQ(automatic->currentTexture, first[0]);
    EXPECT_NE(everyFrame->currentTexture, first[1]);
    EXPECT_EQ(onRequest->currentTexture, first[2]);

    GlobalCallbacks::Get().Invoke<GlobalList::LightProbeDataChanged>();
    // The event only marks volumes, and the work waits for the next Update. Mode 2 is left
    // unmarked by changed probes.
    EXPECT_EQ(automatic->dirty, 1);
    EXPECT_EQ(onRequest->dirty, 0);
    manager->Update();
    EXPECT_NE(automatic->currentTexture, first[0]);
}

TEST_F(LightProbeVolumeTest, ResizingRemakesBothTexturesAndAResampleSparesThePublishedOne)
{
    InstallProbes();
    LightProbeVolume* volume = MakeVolume({1, 1, 1}, {2, 2, 2});
    manager->Update();
    const int32_t before[2] = {volume->textures[0].instanceId, volume->textures[1].instanceId};
    // Only the size changes and dirty is left alone, so the changed grid must itself cause the new
    // textures. The axes go from 2 to 4 samples and the width from 8 to 16.
    volume->boxSize = Vector3f(4, 4, 4);
    manager->Update();
    for (int32_t index : {0, 1}) {
        EXPECT_NE(volume->textures[index].instanceId, before[index]) << index;
        EXPECT_EQ(volume->GetTexture(index)->GetDataWidth(), 16) << index;
    }

    // The published texture keeps its bytes while the other one is written.
    Texture3D* published = volume->GetCurrentTexture();
    const uint32_t publishedId = manager->GetRenderData()[0].textureId;
    ASSERT_EQ(publishedId, published->GetUnscaledTextureId());
    const std::vector<uint8_t> kept = Pixels(*published);
    // The size is unchanged this time, so the flag is what asks for the resample, and the existing
    // textures are reused.
    volume->dirty = 1;
    manager->Update();
    EXPECT_NE(volume->GetCurrentTexture(), published);
    EXPECT_EQ(Pixels(*published), kept);
}

// A volume that cannot be sampled still gets a render record, so the record count matches the
// volume list. The record carries the empty texture id and infinite extents, and no texture is
// created for it.
TEST_F(LightProbeVolumeTest, WithoutProbesOrSupportVolumesPublishWithoutSampling)
{
    LightProbeVolume* volume = MakeVolume({1, 1, 1}, {1, 1, 1});
    manager->Update();
    EXPECT_FALSE(manager->IsSupported());
    EXPECT_EQ(volume->textures[0].instanceId, 0);
    ASSERT_EQ(manager->GetRenderData().Size(), 1u);
    const ProbeVolumeRenderData empty = LightProbeVolumeManager::EmptyRenderData();
    EXPECT_EQ(manager->GetRenderData()[0].textureId, empty.textureId);
    EXPECT_EQ(manager->GetRenderData()[0].extents, Maths::InfinityVector);

    // Probes are installed first, so that the missing 3D texture support is the only reason left
    // for IsSupported to be false.
    InstallProbes();
    GetGraphicsCaps().supports3DTextures = 0;
    manager->Update();
    EXPECT_FALSE(manager->IsSupported());
    EXPECT_EQ(manager->GetRenderData().Size(), 1u);
}

TEST_F(LightProbeVolumeTest, RemovingFromTheMiddleMovesTheLastVolumeIntoItsPlace)
{
    // Elements of a braced list are evaluated left to right, so the volumes are listed at indices
    // 0, 1 and 2.
    LightProbeVolume* volumes[3] = {MakeVolume({}, {1, 1, 1}), MakeVolume({}, {1, 1, 1}), MakeVolume({}, {1, 1, 1})};
    volumes[1]->RemoveFromManager();
    ASSERT_EQ(manager->GetVolumes().Size(), 2u);
    EXPECT_EQ(manager->GetVolumes()[0], volumes[0]);
    EXPECT_EQ(manager->GetVolumes()[1], volumes[2]);
    // The moved volume must learn its new index, 1 instead of 2, or its own later removal would
    // hit the wrong entry. The removed one gets -1, the mark for not listed, which makes a second
    // removal harmless.
    EXPECT_EQ(volumes[2]->listIndex, 1);
    EXPECT_EQ(volumes[1]->listIndex, -1);
    // Removing twice, or a volume that is not listed, changes nothing.
    volumes[1]->RemoveFromManager();
    EXPECT_EQ(manager->GetVolumes().Size(), 2u);
}

TEST_F(LightProbeVolumeTest, AVolumeWithNoRendererBelowGetsAUnitCube)
{
    LightProbeVolume* world = MakeVolume({3, 4, 5}, {1, 1, 1});
    world->boundingMode = ProbeVolumeMode::BoundsWorld;
    // Called directly, without a manager update. The cube is centred on the entity's position, and
    // extents are half sizes, so 0.5 means a side of 1.
    world->UpdateBounds();
    EXPECT_EQ(world->volumeBounds.center, Vector3f(3, 4, 5));
    EXPECT_EQ(world->volumeBounds.extents, Vector3f(0.5f, 0.5f, 0.5f));

    // A custom box never set is fitted to the renderers below, here none: the local unit cube.
    LightProbeVolume* custom = MakeVolume({3, 4, 5}, Maths::InfinityVector);
    // An infinite box size marks a box that was never set, and Validate replaces it. The origin
    // becomes zero and not (3, 4, 5), because a custom box is kept in the entity's local space.
    custom->Validate();
    EXPECT_EQ(custom->boxSize, Vector3f(1, 1, 1));
    EXPECT_EQ(custom->boxOrigin, Vector3f(0, 0, 0));
}

// With n samples at cell centres, extents are scaled by n / (n - 1). For n = 4 the box spans 8/3
// in cells of 2/3, so the first centre is at -4/3 + 1/3 = -1, exactly on the face. One sample
// would divide by zero, so that axis keeps its extents.
TEST_F(LightProbeVolumeTest, SamplingBoxPutsTheOuterSamplesOnTheFacesAndKeepsASingleSample)
{
    LightProbeVolume* volume = MakeVolume({}, {2, 2, 2});
    volume->volumeBounds = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    volume->resolution[0] = 4;
    volume->resolution[1] = 1;
    volume->resolution[2] = 2;
    const AABB box = volume->GetSamplingBox();
    EXPECT_FLOAT_EQ(box.extents.x, 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(box.extents.y, 1.0f);
    EXPECT_FLOAT_EQ(box.extents.z, 2.0f);
    volume->probePositionMode = 1;
    EXPECT_EQ(volume->GetSamplingBox().extents, Vector3f(1, 1, 1));
}

TEST_F(LightProbeVolumeTest, SamplingRunsInBatchesOfSixtyFourWithTheSameBytesOnAnyWorkerCount)
{
    InstallProbes();
    LightProbeVolume* volume = MakeVolume({1, 1, 1}, {2, 2, 2});
    // The grid is set by hand and Update is not run, since it would derive a different one from
    // the box size. The 8 * 4 * 5 = 160 points split into batches of 64, 64 and 32.
    volume->resolution[0] = 8;
    volume->resolution[1] = 4;
    volume->resolution[2] = 5;
    volume->UpdateBounds();
    const SceneLightingContext context =
        SceneLightingContext::Capture(SphericalHarmonicsL2{}, 0.0f, &lighting->GetLightProbeData()->GetRenderView());
    const size_t floats = size_t(4 * 8) * 4 * 5 * 4;

    auto sample = [&](JobQueue* queue) {
        // The filler is the same in each run, so parts that sampling leaves alone compare equal
        // and the whole buffer can be checked with memcmp.
        std::vector<float> pixels(floats, -7.0f);
        const ProbeVolumeSamplePlan plan = volume->PlanSampling(context, -1, pixels.data());
        EXPECT_EQ(plan.batches.size(), 3u);  // 160 points
        EXPECT_EQ(plan.batches[0].count, 64u);
        EXPECT_EQ(plan.batches[2].firstPoint, 128u);
        EXPECT_EQ(plan.batches[2].count, 32u);
        // The plan carries a raw pointer into pixels, so the jobs must have finished when this
        // returns, as the vector is handed back next. A null queue does the work on the calling
        // thread.
        RunProbeVolumeSampleJobs(queue, plan, true);
        return pixels;
    };
    const std::vector<float> inPlace = sample(nullptr);
    JobQueue one(1, 0, "probe volume 1");
    JobQueue eight(8, 0, "probe volume 8");
    const std::vector<float> onOne = sample(&one);
    const std::vector<float> onEight = sample(&eight);
    EXPECT_EQ(std::memcmp(inPlace.data(), onOne.data(), floats * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(inPlace.data(), onEight.data(), floats * sizeof(float)), 0);
    // The fourth block of every row is never written.
    EXPECT_EQ(inPlace[size_t(3 * 8) * 4], -7.0f);
    // The counterpart of the check above: the filler is gone where samples belong, so equal
    // buffers cannot simply mean that nothing was written.
    EXPECT_NE(inPlace[0], -7.0f);
}

// Each coefficient is channel * 10 + k, so a texel value names its source: 13 is coefficient 3 of
// green. With the flag set the order is c3, c1, c2, c0 - c6; without it, c0 - c6 comes first and
// the other three follow.
TEST(LightProbeVolumeTexelsTest, ChannelsGoIntoTheOrderOfTheDevicesFormat)
{
    SphericalHarmonicsL2 sh{};
    for (int32_t channel = 0; channel < 3; ++channel)
        for (int32_t k = 0; k < 9; ++k)
            sh.Coefficient(channel, k) = float(channel * 10 + k);
    float texels[3][4];
    ShToVolumeTexels(sh, true, texels);
    EXPECT_EQ(texels[1][0], 13.0f);
    EXPECT_EQ(texels[1][1], 11.0f);
    EXPECT_EQ(texels[1][2], 12.0f);
    EXPECT_EQ(texels[1][3], 10.0f - 16.0f);
    ShToVolumeTexels(sh, false, texels);
    EXPECT_EQ(texels[2][0], 20.0f - 26.0f);
    EXPECT_EQ(texels[2][1], 23.0f);
    EXPECT_EQ(texels[2][2], 21.0f);
    EXPECT_EQ(texels[2][3], 22.0f);
}
