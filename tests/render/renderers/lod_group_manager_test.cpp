// LOD selection: the level a camera selects per group (start level, forcing, range, the three
// kinds of fade), the animated cross-fades and fade-out stepped over selections, the records'
// removal and the camera states' life, the managers' ids, and the renderer's fade.

#include "render/renderers/lod_group_manager.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "runtime/runtime_service_slots.h"
#include "tests/render/render_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class FakeGroup : public LodGroupSource {
public:
    explicit FakeGroup(std::vector<float> heights, int32_t fadeMode = LodFadeMode::None, bool animate = false,
                       float width = 0.0f)
    {
        for (float height : heights)
            levels.levels.push_back({height, width});
        levels.fadeMode = fadeMode;
        levels.animateCrossFading = animate;
    }
    const LodGroupLevels& GetLodLevels() const override { return levels; }
    void SetManagerIndex(uint32_t index) override { managerIndex = index; }
    int32_t GetReportContext() const override { return 77; }

    LodGroupLevels levels;
    uint32_t managerIndex = 0;
};

// The test's clock, moved by hand.
double now = 100.0;
double TestClock() { return now; }

class LodGroupManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Outside a running engine there is no global manager; the test makes its own.
        ASSERT_EQ(LodGroupManager::Get(), nullptr);
        LodGroupManager::CreateGlobal();
        manager = LodGroupManager::Get();
        manager->SetClock(&TestClock);
        now = 100.0;
    }
    void TearDown() override { LodGroupManager::DestroyGlobal(); }

    // A perspective camera at the origin whose screen factor e is 1 (so the metric is the
    // distance): 2 tan(fov / 2) = 1.
    static CameraLodParameters UnitCamera()
    {
        CameraLodParameters parameters;
        parameters.fieldOfView = 2.0f * std::atan(0.5f) * 180.0f / 3.14159265358979f;
        return parameters;
    }
    // One selection, the clock moved past the minimum interval first.
    CameraLodResult Select(float deltaTime = 0.1f, const Camera* camera = nullptr)
    {
        now += 0.01;
        return manager->ComputeForCamera(UnitCamera(), camera, deltaTime);
    }

    LodGroupManager* manager = nullptr;
};

TEST_F(LodGroupManagerTest, SelectionPicksTheLevelOfTheDistance)
{
    // World size 1: level distances 1 / 0.5 = 2 and 1 / 0.25 = 4.
    struct Case {
        const char* name;
        float distance;
        uint32_t maximumLevel;
        uint32_t forcedMask;
        uint8_t mask;
    };
    const Case cases[] = {
        {"at the camera: the start level", 0.0f, 0, 0, 0x01},
        {"past level 0", 3.0f, 0, 0, 0x02},
        {"beyond the cull distance: nothing", 4.5f, 0, 0, 0x00},
        {"maximum level 1 starts at level 1", 0.0f, 1, 0, 0x02},
        {"maximum level 2 on two levels: out of range", 0.0f, 2, 0, 0x00},
        {"maximum level 9: out of range", 0.0f, 9, 0, 0x00},
        {"forced mask whatever the distance", 100.0f, 0, 0x104, 0x04},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        LodGroupManager::DestroyGlobal();
        SetUp();
        ASSERT_NE(manager, nullptr);
        FakeGroup group({0.5f, 0.25f});
        const uint32_t index = manager->AddGroup(&group, Vector3f{test.distance, 0, 0}, 1.0f);
        ASSERT_EQ(index, 1u);
        manager->SetMaximumLodLevel(test.maximumLevel);
        manager->GetRecord(index).forcedMask = test.forcedMask;
        const CameraLodResult result = Select();
        ASSERT_EQ(result.count, 2u);
        EXPECT_EQ(result.masks[index], test.mask);
        EXPECT_EQ(result.fades[index], 0.0f);
    }
    // Every group of up to 8 levels is out of range from maximum level 9.
    FakeGroup eight({0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f});
    manager->SetMaximumLodLevel(9);
    const uint32_t index = manager->AddGroup(&eight, Vector3f{}, 1.0f);
    EXPECT_EQ(Select().masks[index], 0x00);
}

TEST_F(LodGroupManagerTest, BandsAndContinuousFadesFollowTheDistance)
{
    // Cross-fade mode with width 0.5 on levels 0.5 and 0.25 of world size 1: level 0 ends at 2
    // and fades from 2 - 1 / 0.75 = 2/3 before its end.
    FakeGroup banded({0.5f, 0.25f}, LodFadeMode::CrossFade, false, 0.5f);
    const uint32_t bandedIndex = manager->AddGroup(&banded, Vector3f{1.8f, 0, 0}, 1.0f);
    EXPECT_NEAR(std::bit_cast<float>(manager->GetRecord(bandedIndex).fadeCode[0]), 2.0f - 1.0f / 0.75f, 1e-6f);
    // Continuous mode: every level but the last fades across its range.
    FakeGroup continuous({0.5f, 0.25f}, LodFadeMode::Continuous);
    const uint32_t continuousIndex = manager->AddGroup(&continuous, Vector3f{1.5f, 0, 0}, 1.0f);
    EXPECT_EQ(manager->GetRecord(continuousIndex).fadeCode[0], LodFadeCode::Continuous);
    EXPECT_EQ(manager->GetRecord(continuousIndex).fadeCode[1], 0u);
    // Two levels at one distance leave nothing to fade over: fade 0, never a division by 0.
    FakeGroup flat({1.0f, 0.5f}, LodFadeMode::Continuous);
    const uint32_t flatIndex = manager->AddGroup(&flat, Vector3f{0.5f, 0, 0}, 1.0f);

    const CameraLodResult result = Select();
    EXPECT_EQ(result.masks[bandedIndex], 0x03);
    EXPECT_NEAR(result.fades[bandedIndex], 0.2f / (2.0f - 1.0f / 0.75f), 1e-5f);
    EXPECT_EQ(result.masks[continuousIndex], 0x01);
    EXPECT_NEAR(result.fades[continuousIndex], (1.5f - 1.0f) / (2.0f - 1.0f), 1e-6f);
    EXPECT_EQ(result.masks[flatIndex], 0x01);
    EXPECT_EQ(result.fades[flatIndex], 0.0f);
}

TEST_F(LodGroupManagerTest, AnimatedCrossFadesStepByDeltaOverDuration)
{
    // Duration 0.5 and delta 0.2: each selection moves the fade by 0.4.
    FakeGroup group({0.5f, 0.25f}, LodFadeMode::CrossFade, true);
    const uint32_t index = manager->AddGroup(&group, Vector3f{1.0f, 0, 0}, 1.0f);
    EXPECT_EQ(manager->GetRecord(index).fadeCode[0], LodFadeCode::Animated);
    EXPECT_EQ(manager->GetRecord(index).fadeCode[1], LodFadeCode::AnimatedBoth);
    EXPECT_EQ(Select(0.2f).masks[index], 0x01);

    // Moving out to level 1: both levels at fade 1, then down to 0 and level 1 alone.
    manager->GetRecord(index).position = Vector3f{3.0f, 0, 0};
    const float outward[][2] = {{0x03, 1.0f}, {0x03, 0.6f}, {0x03, 0.2f}, {0x02, 0.0f}};
    for (const auto& [mask, fade] : outward) {
        const CameraLodResult result = Select(0.2f);
        EXPECT_EQ(result.masks[index], uint8_t(mask));
        EXPECT_NEAR(result.fades[index], fade, 1e-6f);
    }
    // Back in from the coarser side: fade 0, then up to 1 and level 0 alone.
    manager->GetRecord(index).position = Vector3f{1.0f, 0, 0};
    const float inward[][2] = {{0x03, 0.0f}, {0x03, 0.4f}, {0x03, 0.8f}, {0x01, 0.0f}};
    for (const auto& [mask, fade] : inward) {
        const CameraLodResult result = Select(0.2f);
        EXPECT_EQ(result.masks[index], uint8_t(mask));
        EXPECT_NEAR(result.fades[index], fade, 1e-6f);
    }
    // Delta time 0 animates nothing.
    manager->GetRecord(index).position = Vector3f{3.0f, 0, 0};
    EXPECT_EQ(Select(0.0f).masks[index], 0x02);
    EXPECT_EQ(Select(0.0f).fades[index], 0.0f);

    // Past the cull distance the last level fades out into bit 2 alone.
    manager->GetRecord(index).position = Vector3f{9.0f, 0, 0};
    const float fadeOut[][2] = {{0x06, 1.0f}, {0x06, 0.6f}, {0x06, 0.2f}, {0x04, 0.0f}};
    for (const auto& [mask, fade] : fadeOut) {
        const CameraLodResult result = Select(0.2f);
        EXPECT_EQ(result.masks[index], uint8_t(mask));
        EXPECT_NEAR(result.fades[index], fade, 1e-6f);
    }
}

TEST_F(LodGroupManagerTest, AnEightLevelAnimatedGroupWarnsOnceAndRegistersWithoutAnimation)
{
    ReportCapture reports;
    FakeGroup group({0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f}, LodFadeMode::CrossFade, true);
    const uint32_t index = manager->AddGroup(&group, Vector3f{}, 1.0f);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);
    EXPECT_EQ(reports.Reports()[0].context, 77);
    EXPECT_EQ(reports.CountContaining({"8"}), 1u);
    for (uint32_t level = 0; level < MaxLodLevels; ++level)
        EXPECT_EQ(manager->GetRecord(index).fadeCode[level], 0u) << level;
}

TEST_F(LodGroupManagerTest, RemovalMovesTheLastRecordAndItsCameraValuesIntoTheHole)
{
    FakeGroup near({0.5f}), middle({0.5f}), far({0.5f, 0.25f});
    manager->AddGroup(&near, Vector3f{}, 1.0f);
    manager->AddGroup(&middle, Vector3f{}, 1.0f);
    manager->AddGroup(&far, Vector3f{3.0f, 0, 0}, 1.0f);
    const Camera* camera = reinterpret_cast<const Camera*>(&near);
    EXPECT_EQ(Select(0.1f, camera).masks[3], 0x02);

    manager->RemoveGroup(1);
    EXPECT_EQ(far.managerIndex, 1u);
    ASSERT_EQ(manager->GetRecordCount(), 3u);
    EXPECT_EQ(manager->GetRecord(1).group, &far);
    const CameraLodResult kept = manager->ComputeForCamera(UnitCamera(), camera, 0.1f);
    EXPECT_EQ(kept.count, 3u);
    EXPECT_EQ(kept.masks[1], 0x02);

    // The last record removed is re-indexed to its own index first.
    manager->RemoveGroup(2);
    EXPECT_EQ(middle.managerIndex, 2u);
    EXPECT_EQ(manager->GetRecordCount(), 2u);
    manager->RemoveGroup(0);
    manager->RemoveGroup(5);
    EXPECT_EQ(manager->GetRecordCount(), 2u);
    manager->Clear();
    EXPECT_EQ(manager->GetRecordCount(), 1u);
    EXPECT_EQ(manager->ComputeForCamera(UnitCamera(), camera, 0.1f).count, 1u);
}

TEST_F(LodGroupManagerTest, CameraStatesAreReusedWithinTheIntervalAndDroppedWhenIdle)
{
    FakeGroup group({0.5f, 0.25f});
    const uint32_t index = manager->AddGroup(&group, Vector3f{}, 1.0f);
    const Camera* first = reinterpret_cast<const Camera*>(&group);
    const Camera* second = reinterpret_cast<const Camera*>(&index);
    EXPECT_EQ(Select(0.1f, first).masks[index], 0x01);
    // Within the minimum interval the selection stands, though the group moved.
    manager->GetRecord(index).position = Vector3f{3.0f, 0, 0};
    EXPECT_EQ(manager->ComputeForCamera(UnitCamera(), first, 0.1f).masks[index], 0x01);
    EXPECT_EQ(Select(0.1f, first).masks[index], 0x02);
    Select(0.1f, second);
    EXPECT_EQ(manager->GetCameraStateCount(), 2u);
    // A group added later gets mask 0 in every state.
    FakeGroup added({0.5f});
    const uint32_t addedIndex = manager->AddGroup(&added, Vector3f{}, 1.0f);
    EXPECT_EQ(manager->ComputeForCamera(UnitCamera(), second, 0.1f).masks[addedIndex], 0x00);

    // The first camera idles past the cross-fade duration; the second keeps rendering.
    now += 0.4;
    Select(0.1f, second);
    now += 0.2;
    manager->PurgeStaleCameras();
    EXPECT_EQ(manager->GetCameraStateCount(), 1u);
    manager->RemoveCamera(second);
    EXPECT_EQ(manager->GetCameraStateCount(), 0u);
}

TEST_F(LodGroupManagerTest, ManagersTakeIdsFromTheAllocatorAndCamerasCollectThem)
{
    EXPECT_EQ(manager->GetId(), 0);
    {
        LodGroupManager terrainTrees(Label52);
        EXPECT_EQ(terrainTrees.GetId(), 1);
        std::vector<LodGroupManager*> list;
        // Without a terrain system only the global manager is listed.
        CollectLodManagers(nullptr, list, false);
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[0], manager);
        EXPECT_EQ(list[1], nullptr);
    }
    LodGroupManager reused(Label52);
    EXPECT_EQ(reused.GetId(), 1);
    // A manager that outlives the allocator's emptying is destroyed without it.
    auto* outliving = new LodGroupManager(Label52);
    LodGroupManager::DestroyGlobal();
    delete outliving;
    LodGroupManager::CreateGlobal();
    EXPECT_EQ(LodGroupManager::Get()->GetId(), 0);
}

TEST(ComputeRendererLodFade, SignsAndBands)
{
    struct Case {
        const char* name;
        uint32_t rendererMask;
        uint8_t groupMask;
        float groupFade;
        float fade;
    };
    const Case cases[] = {
        {"single level: minus the fade", 0x01, 0x01, 0.3f, -0.3f},
        {"single level never positive", 0x01, 0x01, -0.3f, 0.0f},
        {"three levels", 0x01, 0x07, 0.3f, 0.0f},
        {"in both levels", 0x03, 0x03, 0.3f, 0.0f},
        {"the finer level takes the fade", 0x01, 0x03, 0.3f, 0.3f},
        {"the coarser level takes the rest", 0x02, 0x03, 0.3f, 0.7f},
        {"never 0", 0x01, 0x03, 0.0f, 1.0f / 255.0f},
        {"never 1", 0x02, 0x03, 0.0f, 1.0f - 1.0f / 255.0f},
        {"never the half from below", 0x04, 0x0C, 0.4999f, 0.5f - 1.0f / 255.0f},
        {"never the half from above", 0x08, 0x0C, 0.4999f, 0.5f + 1.0f / 255.0f},
    };
    for (const Case& test : cases)
        EXPECT_FLOAT_EQ(ComputeRendererLodFade(test.rendererMask, test.groupMask, test.groupFade), test.fade)
            << test.name;
}

// The running engine's global manager takes the quality settings' bias and maximum level.
class LodQualitySlotsTest : public RenderTest {};

TEST_F(LodQualitySlotsTest, TheQualitySettingsReachTheGlobalManager)
{
    LodGroupManager* global = LodGroupManager::Get();
    ASSERT_NE(global, nullptr);
    ASSERT_TRUE(RuntimeHasLodManager());
    const RuntimeServiceSlots& slots = GetRuntimeServiceSlots();
    slots.SetLodBias(2.0f);
    slots.SetLodMaximumLevel(3);
    EXPECT_EQ(global->GetLodBias(), 2.0f);
    EXPECT_EQ(global->GetMaximumLodLevel(), 3u);
    slots.SetLodMaximumLevel(-1);
    EXPECT_EQ(global->GetMaximumLodLevel(), 0u);
}

TEST_F(LodQualitySlotsTest, ADestroyedCameraLeavesNoSelectionState)
{
    LodGroupManager* global = LodGroupManager::Get();
    ASSERT_NE(global, nullptr);
    Camera* kept = MakeCamera();
    Camera* destroyed = MakeCamera();
    global->ComputeForCamera(CameraLodParameters{}, kept, 0.1f);
    global->ComputeForCamera(CameraLodParameters{}, destroyed, 0.1f);
    ASSERT_EQ(global->GetCameraStateCount(), 2u);
    NativeObject::Destroy(destroyed);
    EXPECT_EQ(global->GetCameraStateCount(), 1u);
    NativeObject::Destroy(kept);
    EXPECT_EQ(global->GetCameraStateCount(), 0u);
}

}  // namespace
