// The per-scene lighting settings: their defaults and stored forms, the shared block render jobs
// hold, and the merging and removal of additively loaded scenes' lightmaps with the shift of
// the renderers' lightmap indices.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "files/cache/byte_array_cache_providers.h"
#include "objects/global_manager_table.h"
#include "objects/object_destruction.h"
#include "render/lighting/light_probe_data.h"
#include "render/lighting/lighting_settings.h"
#include "render/lighting/visibility_settings.h"
#include "render/renderers/mesh_renderer.h"
#include "runtime/scene.h"
#include "runtime/scene_manager.h"
#include "serialize/object_copy.h"
#include "serialize/transfer_by_name.h"
#include "tests/render/render_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"
#include "tests/support/report_capture.h"

namespace {

// Checks the lighting settings by driving them directly: defaults, stored forms, shared data
// blocks and the joining of scenes' lightmaps. The tests make settings, lightmap pairs and
// renderers through the fixture's helpers, call the settings, then read back the lightmap list,
// the ranges and the two index halves on the renderer nodes. Instance ids mark where a lightmap
// came from, so a test can follow it through a merge or an unload. The scene manager and the
// global manager slots outlive a single test, so teardown must empty them.
class LightingSettingsTest : public RenderTest {
protected:
    // The slots hold plain pointers, so a pointer left behind would still be there for the next
    // test; the defaults test, for one, expects an empty slot before it places its own settings.
    // The scenes go first, because they place settings in these same slots, and the base class
    // tears down last.
    void TearDown() override
    {
        SceneManager::Destroy();
        SetGlobalManager(LightingSettings::Slot, nullptr);
        SetGlobalManager(VisibilitySettings::Slot, nullptr);
        RenderTest::TearDown();
    }

    // Reset supplies the defaults that the tests compare with, such as mode 1. The object is not
    // put in the slot, so a test that needs LightingSettings::Get must place it there.
    static LightingSettings* Make()
    {
        LightingSettings* settings = Produce<LightingSettings>();
        settings->Reset();
        return settings;
    }

    // Ids count up from firstId: Pairs(3, 2000) gives 2000, 2001 and 2002, which keeps two scenes'
    // lightmaps apart. In calls such as Pairs(2).Data() the array dies at the end of the full
    // statement, so that pointer must not be kept.
    static DynamicArray<LightmapPair> Pairs(int32_t count, int32_t firstId = 1000)
    {
        DynamicArray<LightmapPair> pairs(LabelTempThread);
        for (int32_t i = 0; i < count; ++i)
            pairs.PushBack({ObjectRef{firstId + i}, ObjectRef{0}});
        return pairs;
    }

    // The low half indexes the lightmap list and the high half follows the atlas systems. The
    // merge leaves the low values 0xFFFE and 0xFFFF as they are.
    static Renderer* MakeRenderer(uint16_t low, uint16_t high)
    {
        MeshRenderer* renderer = Produce<MeshRenderer>();
        renderer->GetNode().lightmapIndices[0] = low;
        renderer->GetNode().lightmapIndices[1] = high;
        return renderer;
    }

    // The reader gets the form's own type tree, so fields are matched by name and may be absent.
    // The caller finishes the form first. A failed ASSERT returns from this helper alone, and the
    // calling test carries on.
    static void ReadByName(LightingSettings& settings, StoredFormWriter& form)
    {
        DynamicArray<uint8_t> bytes(LabelTempThread);
        ASSERT_TRUE(bytes.Resize(uint32_t(form.bytes.size())));
        std::memcpy(bytes.Data(), form.bytes.data(), form.bytes.size());
        ByteArrayReadProvider provider(bytes);
        ReadObjectByName(settings, form.tree, provider, 0, form.size, 0);
    }

    // environmentMode and bakedGI are stored as 0, so a 1 read back for either must come from
    // conversion. A negative environmentIsRealtime leaves the older field out, since 0 is itself a
    // value to store.
    static void WriteRealtime(StoredFormWriter& form, int32_t version, uint8_t realtimeGI, int32_t environmentIsRealtime)
    {
        form.Begin("realtimeGISettings", RealtimeGISettings::TypeName, version);
        form.UInt("environmentMode", 0);
        form.Bool("bakedGI", 0);
        form.Bool("realtimeGI", realtimeGI);
        if (environmentIsRealtime >= 0)
            form.Bool(RealtimeGISettings::OlderEnvironmentFieldName, uint8_t(environmentIsRealtime));
        form.Align();
        form.End();
    }
};

TEST_F(LightingSettingsTest, FreshSettingsHoldTheDefaults)
{
    LightingSettings* settings = Make();
    EXPECT_EQ(settings->GetLightmapsMode(), 1);
    EXPECT_EQ(settings->GetProcessorShare(), 25);
    const RealtimeGISettings& realtime = settings->GetRealtimeGISettings();
    EXPECT_EQ(realtime.bounceScale, 1.0f);
    EXPECT_EQ(realtime.indirectScale, 1.0f);
    EXPECT_EQ(realtime.albedoRenderScale, 1.0f);
    EXPECT_EQ(realtime.albedoScale, 1.0f);
    EXPECT_EQ(realtime.environmentMode, 0u);
    EXPECT_EQ(realtime.bakedGI, 1);
    EXPECT_EQ(realtime.realtimeGI, 1);
    // Making and resetting settings must not activate them; the slot is filled by the explicit
    // call below.
    EXPECT_EQ(LightingSettings::Get(), nullptr);
    SetGlobalManager(LightingSettings::Slot, settings);
    EXPECT_EQ(LightingSettings::Get(), settings);
    // The current probe data is reached through the settings in the slot, so it is null until
    // those settings are given some.
    EXPECT_EQ(LightProbeData::GetCurrent(), nullptr);
    LightProbeData* probes = Produce<LightProbeData>();
    settings->SetLightProbeData(probes);
    EXPECT_EQ(LightProbeData::GetCurrent(), probes);
    // Attached probe data that holds no probes does not count as having them.
    EXPECT_FALSE(settings->HasLightProbes());
}

// Each scene brings default lighting and visibility settings of its own; activating a scene puts
// them in their slots, the lightmaps merged so far move along, and destroyed settings leave the slot.
TEST_F(LightingSettingsTest, EveryScenePlacesItsOwnSettingsInTheirSlotsAndTheActiveOnesTakeTheMergedLightmaps)
{
    SceneManager::Create();
    SceneManager* manager = SceneManager::Get();
    Scene* first = manager->CreateEmptySceneAndActivate();
    LightingSettings* firstLighting = LightingSettings::Get();
    VisibilitySettings* firstVisibility = VisibilitySettings::Get();
    ASSERT_NE(firstLighting, nullptr);
    ASSERT_NE(firstVisibility, nullptr);
    EXPECT_EQ(first->GetSceneObject(LightingSettings::Slot), firstLighting);
    EXPECT_EQ(first->GetSceneObject(VisibilitySettings::Slot), firstVisibility);
    EXPECT_EQ(firstLighting->GetLightmapsMode(), 1);
    EXPECT_EQ(firstLighting->GetProcessorShare(), LightingSettings::DefaultProcessorShare);
    EXPECT_EQ(firstVisibility->GetData(), nullptr);
    // The ids 1000 and 1001 are set on the first scene's settings alone, so finding them on the
    // second later proves the move.
    firstLighting->SetLightmaps(Pairs(2).Data(), 2);

    // Creating a scene this way does not activate it; the slots change with SetActiveScene.
    Scene* second = manager->CreateEmptyScene();
    ASSERT_TRUE(manager->SetActiveScene(second));
    LightingSettings* secondLighting = LightingSettings::Get();
    ASSERT_NE(secondLighting, nullptr);
    EXPECT_NE(secondLighting, firstLighting);
    EXPECT_EQ(second->GetSceneObject(LightingSettings::Slot), secondLighting);
    EXPECT_EQ(VisibilitySettings::Get(), second->GetSceneObject(VisibilitySettings::Slot));
    EXPECT_NE(VisibilitySettings::Get(), firstVisibility);
    ASSERT_EQ(secondLighting->GetLightmaps().Size(), 2u);
    // Id 1001 at position 1 shows that the order survived the move as well as the count.
    EXPECT_EQ(secondLighting->GetLightmaps()[1].color.instanceId, 1001);

    // Destroying the active settings must clear the slot, or Get would return a dangling pointer.
    // The probe lookup has to cope with the empty slot too.
    DestroyObjectChecked(secondLighting, false);
    EXPECT_EQ(GetGlobalManager(LightingSettings::Slot), nullptr);
    EXPECT_EQ(LightingSettings::Get(), nullptr);
    EXPECT_EQ(LightProbeData::GetCurrent(), nullptr);
}

TEST_F(LightingSettingsTest, OlderStoredVersionsConvertTheModeAndTheLegacyLighting)
{
    struct Case {
        int32_t version;
        int32_t realtimeVersion;
        int32_t environmentIsRealtime;  // -1: not stored
        int32_t lightmapsMode;
        uint8_t bakedGI;
        uint8_t realtimeGI;
        uint32_t environmentMode;
    };
    // The form stores mode 2, baked 0, realtime 1 and environment mode 0 in each row, so an
    // expectation that differs from these shows a conversion. In the third row, version 1 gives
    // mode 1, baked 1 and realtime 0.
    const Case cases[] = {
        {7, 2, -1, 2, 0, 1, 0},  // current: as stored
        {3, 2, -1, 1, 0, 1, 0},  // the mode was not stored
        {1, 2, -1, 1, 1, 0, 0},  // legacy: baked on, realtime off
        {7, 1, 0, 2, 0, 1, 1},   // the environment was not realtime
        {7, 1, -1, 2, 0, 1, 0},  // absent means realtime
    };
    for (const Case& c : cases) {
        // The trace joins both versions: 32 means settings version 3 with realtime version 2. The
        // last two rows both print 71 and differ in the older environment field.
        SCOPED_TRACE(c.version * 10 + c.realtimeVersion);
        StoredFormWriter form("LightingSettings", c.version, LabelTempThread);
        // Mode 2 differs from the default 1, so a stored mode that was ignored can be told from
        // one that was read.
        form.Int("lightmapsMode", 2);
        form.Align();
        WriteRealtime(form, c.realtimeVersion, 1, c.environmentIsRealtime);
        form.Finish();
        LightingSettings* settings = Make();
        ReadByName(*settings, form);
        EXPECT_EQ(settings->GetLightmapsMode(), c.lightmapsMode);
        EXPECT_EQ(settings->GetRealtimeGISettings().bakedGI, c.bakedGI);
        EXPECT_EQ(settings->GetRealtimeGISettings().realtimeGI, c.realtimeGI);
        EXPECT_EQ(settings->GetRealtimeGISettings().environmentMode, c.environmentMode);
    }
}

TEST_F(LightingSettingsTest, TheWriteStoresEnvironmentModeOneOnlyWithBakedLighting)
{
    for (const uint8_t baked : {uint8_t(0), uint8_t(1)}) {
        LightingSettings* source = Make();
        source->GetRealtimeGISettings().environmentMode = 1;
        source->GetRealtimeGISettings().bakedGI = baked;
        // Neither 2 nor 60 is a default, so a value lost in the write or the read would show up as
        // 1 or 25.
        source->SetLightmapsMode(2);
        source->SetProcessorShare(60);
        DynamicArray<uint8_t> bytes(LabelTempThread);
        ASSERT_TRUE(WriteObjectToBuffer(bytes, *source, 0));
        // The write adjusts what it stores and must leave the live object alone: with baked
        // lighting off, 0 is stored while the source still says 1.
        EXPECT_EQ(source->GetRealtimeGISettings().environmentMode, 1u);
        LightingSettings* read = Make();
        ASSERT_TRUE(ReadObjectFromBuffer(*read, bytes, 0));
        EXPECT_EQ(read->GetRealtimeGISettings().environmentMode, baked != 0 ? 1u : 0u);
        EXPECT_EQ(read->GetLightmapsMode(), 2);
        EXPECT_EQ(read->GetProcessorShare(), 60);
    }
}

TEST_F(LightingSettingsTest, AJobKeepsTheBlockItAcquiredWhileTheLightmapsChange)
{
    LightingSettings* settings = Make();
    settings->SetLightmaps(Pairs(2).Data(), 2);
    // The acquired reference keeps this block alive and unchanged; a later change to the lightmaps
    // has to go to another block. Each acquire is matched by a Release at the end.
    LightingSettingsSharedData* held = settings->AcquireSharedData();
    ASSERT_EQ(held->lightmapTextureIds.size(), 2u);
    // A copy of the pair, so that the later comparison would notice a change made inside the held
    // block.
    const LightmapTexturePair before = held->lightmapTextureIds[0];
    settings->SetLightmaps(Pairs(3).Data(), 3);
    EXPECT_EQ(held->lightmapTextureIds.size(), 2u);
    EXPECT_EQ(held->lightmapTextureIds[0].color, before.color);
    LightingSettingsSharedData* next = settings->AcquireSharedData();
    EXPECT_NE(next, held);
    EXPECT_EQ(next->lightmapTextureIds.size(), 3u);
    held->Release();
    next->Release();
}

TEST_F(LightingSettingsTest, AddingAndUnloadingScenesShiftsTheRenderersLightmapIndices)
{
    LightingSettings* active = Make();
    // Five pairs take positions 0 to 4, so the next scene's lightmaps start at 5.
    ASSERT_TRUE(active->AppendLightmaps(1, Pairs(5)));
    LightingSettings* added = Make();
    added->SetLightmaps(Pairs(3, 2000).Data(), 3);
    DynamicArray<NativeObject*> loaded(LabelTempThread);
    // Low halves 0 and 2 are real indices and become 5 and 7. The other two must be skipped:
    // 0xFFFE plus 5 would wrap in 16 bits to 3, which is a valid index.
    Renderer* renderers[] = {MakeRenderer(0, 0xFFFF), MakeRenderer(2, 0), MakeRenderer(0xFFFE, 0xFFFE),
                             MakeRenderer(0xFFFF, 0)};
    for (Renderer* renderer : renderers)
        loaded.PushBack(renderer);
    active->MergeLoadedScene(2, *added, loaded);
    EXPECT_EQ(renderers[0]->GetNode().lightmapIndices[0], 5);
    EXPECT_EQ(renderers[0]->GetNode().lightmapIndices[1], 0xFFFF);
    EXPECT_EQ(renderers[1]->GetNode().lightmapIndices[0], 7);
    EXPECT_EQ(renderers[2]->GetNode().lightmapIndices[0], 0xFFFE);
    EXPECT_EQ(renderers[3]->GetNode().lightmapIndices[0], 0xFFFF);
    ASSERT_EQ(active->GetLightmapRanges().Size(), 2u);
    EXPECT_EQ(active->GetLightmapRanges()[1].owner, 2);
    EXPECT_EQ(active->GetLightmapRanges()[1].first, 5);
    EXPECT_EQ(active->GetLightmapRanges()[1].count, 3);
    EXPECT_EQ(active->GetLightmaps()[5].color.instanceId, 2000);

    // Unloading the first scene closes up the later lightmaps and the indices past them.
    active->UnloadScene(1);
    EXPECT_EQ(active->GetLightmaps().Size(), 3u);
    EXPECT_EQ(active->GetLightmaps()[0].color.instanceId, 2000);
    ASSERT_EQ(active->GetLightmapRanges().Size(), 1u);
    EXPECT_EQ(active->GetLightmapRanges()[0].first, 0);
    // The indices go from 5 to 0 and from 7 to 2. Unloading is given just the owner, so the
    // renderers are found without a list from the caller.
    EXPECT_EQ(renderers[0]->GetNode().lightmapIndices[0], 0);
    EXPECT_EQ(renderers[1]->GetNode().lightmapIndices[0], 2);
    EXPECT_EQ(renderers[2]->GetNode().lightmapIndices[0], 0xFFFE);
    // The last scene: its pairs go, nothing shifts.
    active->UnloadScene(2);
    EXPECT_EQ(active->GetLightmaps().Size(), 0u);
    EXPECT_EQ(renderers[1]->GetNode().lightmapIndices[0], 2);
}

TEST_F(LightingSettingsTest, UnloadingTheFirstOfTwoRangesMovesLaterIndicesDown)
{
    LightingSettings* active = Make();
    ASSERT_TRUE(active->AppendLightmaps(11, Pairs(2)));
    ASSERT_TRUE(active->AppendLightmaps(12, Pairs(3, 2000)));
    Renderer* low = MakeRenderer(1, 0);
    Renderer* high = MakeRenderer(3, 0);
    // The result is the first index to move and the amount. Owner 11 held positions 0 and 1, so
    // indices from 2 on move by -2.
    EXPECT_EQ(active->RemoveSceneLightmaps(11), std::make_pair(2, -2));
    // Removing the range does not touch renderers; this separate call does. The last two arguments
    // are the same -1 and 0 that a removal returns when there is nothing to shift.
    LightingSettings::ShiftRendererLightmapIndices(2, -2, -1, 0);
    // Index 1 lies below the start of 2 and stays, while 3 becomes 1.
    EXPECT_EQ(low->GetNode().lightmapIndices[0], 1);
    EXPECT_EQ(high->GetNode().lightmapIndices[0], 1);
    ASSERT_EQ(active->GetLightmapRanges().Size(), 1u);
    EXPECT_EQ(active->GetLightmapRanges()[0].owner, 12);
    EXPECT_EQ(active->GetLightmapRanges()[0].first, 0);
    EXPECT_EQ(active->GetLightmapRanges()[0].count, 3);
    // An unknown owner changes nothing and reports no shift.
    EXPECT_EQ(active->RemoveSceneLightmaps(99), std::make_pair(-1, 0));
}

TEST_F(LightingSettingsTest, TheLightmapLimitRefusesBeforeAnyIndexMoves)
{
    LightingSettings* active = Make();
    // Leaves room for two more lightmaps, one fewer than the added scene brings.
    ASSERT_TRUE(active->AppendLightmaps(1, Pairs(LightingSettings::MaximumLightmapCount - 2)));
    LightingSettings* added = Make();
    added->SetLightmaps(Pairs(3).Data(), 3);
    // The active settings have mode 1, so this mismatch draws the second report.
    added->SetLightmapsMode(0);
    added->GetAtlasData().tiles.PushBack({});
    added->GetAtlasData().systems.PushBack({});
    Renderer* renderer = MakeRenderer(1, 0);
    DynamicArray<NativeObject*> loaded(LabelTempThread);
    loaded.PushBack(renderer);
    // With one system already present, the added scene's system 0 becomes system 1.
    active->GetAtlasData().systems.PushBack({});
    ReportCapture reports;
    active->MergeLoadedScene(2, *added, loaded);
    EXPECT_EQ(reports.CountContaining({"3", "65533"}), 1u);
    EXPECT_EQ(reports.CountContaining({"Directional", "Non-Directional"}), 1u);
    EXPECT_EQ(reports.Count(), 2u);
    // The scene's lightmaps are refused as a whole: the two free places are not filled with part
    // of the three.
    EXPECT_EQ(active->GetLightmaps().Size(), uint32_t(LightingSettings::MaximumLightmapCount - 2));
    EXPECT_EQ(active->GetLightmapsMode(), 1);
    // The low half stays; the atlas still merged, so the high half follows its systems.
    EXPECT_EQ(renderer->GetNode().lightmapIndices[0], 1);
    EXPECT_EQ(renderer->GetNode().lightmapIndices[1], 1);
    EXPECT_EQ(active->GetAtlasData().tiles.Size(), 1u);

    // Up to the limit exactly is accepted.
    reports.Clear();
    // Two pairs fill the two free places, so the limit itself is still allowed.
    added->SetLightmaps(Pairs(2).Data(), 2);
    EXPECT_TRUE(active->AppendLightmaps(3, added->GetLightmaps()));
    EXPECT_EQ(active->GetLightmaps().Size(), uint32_t(LightingSettings::MaximumLightmapCount));
    EXPECT_EQ(reports.Count(), 0u);
}

}  // namespace
