// The realtime lighting and debug view script calls on the fake runtime: the indirect scale's
// range rule, every manager and view entry before the manager exists (no renderer check), the
// renderer checks once it does, and the view's stepping through the atlas's renderers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "math/rect.h"
#include "render/lighting/realtime/gi_debug_view.h"
#include "render/lighting/realtime/lighting_data_manager.h"
#include "render/renderers/mesh_renderer.h"
#include "tests/render/bindings/render_bindings_fixture.h"

namespace {

// Both macros are prefixes for literal joining, so REALTIME "GetIndirectScale" is one string that
// names the script call.
#define REALTIME "Engine.Core.RealtimeGI::"
#define VIEW "Engine.Core.RealtimeGIDebugView::"

// Runs each test with a lighting data manager present, and builds atlases in which every renderer
// has its own tile.
class RealtimeGIBindingsTest : public RenderBindingsTest {
protected:
    void SetUp() override
    {
        RenderBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        // Read before Create, since afterwards the answer would be true in any case. TearDown uses
        // it to put the manager back as it was.
        managerExisted = LightingDataManager::Exists();
        LightingDataManager::Create();
        rendererClass = EngineClass("MeshRenderer", component);
        core->RebuildNativeClassIndex();
    }
    void TearDown() override
    {
        // A manager that was not there before the test is removed. One that was there is created
        // again, because a test may have destroyed it.
        if (!managerExisted)
            LightingDataManager::Destroy();
        else
            LightingDataManager::Create();
        RenderBindingsTest::TearDown();
    }

    // Renderers in the atlas, each in the tile of its system.
    void AddRenderers(const std::vector<Hash128>& systems)
    {
        LightmapAtlasData& atlas = lighting->GetAtlasData();
        for (const Hash128& system : systems) {
            auto* renderer = Produce<MeshRenderer>();
            renderer->Reset();
            AtlasTileRecord tile;
            tile.systemId = system;
            // Both cross references are read before either list grows, so each is the index its
            // partner is about to get. For the third renderer, the tile's firstObject is 2 and the
            // object's firstTile is 2.
            tile.firstObject = atlas.objects.Size();
            tile.objectCount = 1;
            AtlasObjectRecord object;
            object.object.instanceId = renderer->GetInstanceId();
            object.firstTile = int32_t(atlas.tiles.Size());
            atlas.tiles.PushBack(tile);
            atlas.objects.PushBack(object);
            renderers.push_back(renderer);
        }
        // Done once after the loop, when the object list is complete, so that lookups by object
        // find every renderer added.
        atlas.RebuildObjectIndex();
    }

    // Makes identifiers that differ in their first byte, which is enough to tell the tests'
    // systems apart.
    static Hash128 System(uint8_t first)
    {
        Hash128 hash;
        hash.bytes[0] = first;
        return hash;
    }

    bool managerExisted = false;
    ScriptClassPtr rendererClass = nullptr;
    // Kept in atlas order, so renderers[i] is the one the view should target at currentIndex i, as
    // long as AddRenderers is called once per test.
    std::vector<MeshRenderer*> renderers;
};

TEST_F(RealtimeGIBindingsTest, TheIndirectScaleIsClampedToItsRangeWithAWarningOutsideIt)
{
    struct Case {
        float given;
        float stored;
        bool warns;
    };
    // Both ends, 0 and 5, are inside the range and give no warning. 5.5 is stored as 5 and -1 as
    // 0, each with one warning, and 2.5 passes through unchanged.
    for (const Case& c : {Case{5.0f, 5.0f, false}, Case{0.0f, 0.0f, false}, Case{5.5f, 5.0f, true},
                          Case{-1.0f, 0.0f, true}, Case{2.5f, 2.5f, false}}) {
        // Reports pile up otherwise: after 5.5 and -1 the count would be 2, and the check for
        // exactly one would fail.
        reports.Clear();
        Call<void>(REALTIME "SetIndirectScale", c.given);
        EXPECT_EQ(Call<float>(REALTIME "GetIndirectScale"), c.stored) << c.given;
        // Fatal, because reading the first report below needs the list to hold one.
        ASSERT_EQ(reports.Count(), c.warns ? 1u : 0u) << c.given;
        if (c.warns) {
            EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);
            EXPECT_NE(reports.Reports()[0].text.find("between 0 and 5"), std::string::npos) << reports.Reports()[0].text;
        }
    }
    Call<void>(REALTIME "SetAlbedoScale", 7.5f);
    EXPECT_EQ(Call<float>(REALTIME "GetAlbedoScale"), 7.5f) << "no range";
    EXPECT_EQ(lighting->GetRealtimeGISettings().albedoScale, 7.5f);
}

TEST_F(RealtimeGIBindingsTest, BeforeTheManagerExistsEveryEntryAnswersFalseOrZeroWithoutTestingItsRenderer)
{
    // Removes the manager that SetUp made, and the debug view must be absent too before the calls
    // start.
    LightingDataManager::Destroy();
    ASSERT_FALSE(GIDebugView::Exists());
    const ColorRGBAf colour{1.0f, 1.0f, 1.0f, 1.0f};
    const Rectf rectangle{0.0f, 0.0f, 1.0f, 1.0f};
    Call<void>(REALTIME "SetSynchronousMode", true);
    // The switch was just set to true, so false shows that the value was not kept anywhere while
    // there is no manager.
    EXPECT_FALSE(Call<bool>(REALTIME "GetSynchronousMode"));
    EXPECT_FALSE(Call<bool>(REALTIME "SetEmissive", ScriptObjectPtr{}, &colour));
    EXPECT_FALSE(Call<bool>(REALTIME "UpdateMaterials", ScriptObjectPtr{}));
    // Even a dead wrapper raises nothing here, because the missing manager is noticed first. The
    // next test makes the same call with a manager and gets an exception.
    EXPECT_FALSE(Call<bool>(REALTIME "UpdateMaterialsInRect", DeadWrapper(rendererClass), &rectangle));
    Call<void>(REALTIME "ResetRuntimeData");
    Call<void>(REALTIME "UpdateEnvironment");
    EXPECT_EQ(Raised(), "");

    Call<void>(VIEW "Enable");
    Call<void>(VIEW "Freeze");
    Call<void>(VIEW "SetMode", int32_t(1));
    Call<void>(VIEW "StepSystem", int32_t(1));
    EXPECT_FALSE(Call<bool>(VIEW "IsEnabled"));
    EXPECT_FALSE(Call<bool>(VIEW "IsFrozen"));
    // SetMode(1) above had nothing to act on, so the mode still reads as 0.
    EXPECT_EQ(Call<int32_t>(VIEW "GetMode"), 0);
    EXPECT_FALSE(GIDebugView::Exists()) << "no entry makes the view";
}

// UpdateMaterials and UpdateMaterialsInRect check the renderer wrapper themselves and raise.
// SetEmissive lets null through and just answers false.
TEST_F(RealtimeGIBindingsTest, WithTheManagerARendererArgumentIsCheckedAndTheSwitchIsStored)
{
    const ColorRGBAf colour{1.0f, 0.0f, 0.0f, 1.0f};
    const Rectf rectangle{0.0f, 0.0f, 1.0f, 1.0f};
    EXPECT_FALSE(Call<bool>(REALTIME "UpdateMaterials", ScriptObjectPtr{}));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    EXPECT_FALSE(Call<bool>(REALTIME "UpdateMaterialsInRect", DeadWrapper(rendererClass), &rectangle));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    // A null renderer reaches the manager, which refuses it.
    EXPECT_FALSE(Call<bool>(REALTIME "SetEmissive", ScriptObjectPtr{}, &colour));
    EXPECT_EQ(Raised(), "");

    AddRenderers({System(1)});
    EXPECT_TRUE(Call<bool>(REALTIME "UpdateMaterials", WrapperOf(renderers[0])));
    // The renderer is in the atlas now, so the request is accepted and waits under a single key.
    EXPECT_EQ(LightingDataManager::Get()->pendingMaterialUpdates.Keys().size(), 1u);

    Call<void>(REALTIME "SetSynchronousMode", true);
    EXPECT_TRUE(Call<bool>(REALTIME "GetSynchronousMode"));
    EXPECT_TRUE(LightingDataManager::Get()->GetConvergeEachFrame());
}

TEST_F(RealtimeGIBindingsTest, TheViewStepsThroughTheAtlasRenderersAndEnablingAgainOnlyClearsTheFreeze)
{
    // Five renderers in five different systems take indices 0 to 4, and every step below wraps
    // within that range.
    AddRenderers({System(1), System(2), System(3), System(4), System(5)});
    GIDebugView& view = GIDebugView::Get();
    Call<void>(VIEW "Enable");
    EXPECT_TRUE(Call<bool>(VIEW "IsEnabled"));
    EXPECT_EQ(view.currentIndex, 0);
    EXPECT_EQ(view.target, renderers[0]->GetInstanceId());
    EXPECT_EQ(Call<int32_t>(VIEW "GetMode"), GIDebugView::DefaultMode);

    Call<void>(VIEW "StepSystem", int32_t(-1));
    // From index 0, a step of -1 wraps to 4, the last renderer, whose system is System(5).
    EXPECT_EQ(view.currentIndex, 4);
    EXPECT_EQ(view.target, renderers[4]->GetInstanceId());
    EXPECT_EQ(view.systemId, System(5));
    Call<void>(VIEW "StepSystem", int32_t(2));
    // 4 + 2 = 6, which wraps round five entries to 1.
    EXPECT_EQ(view.currentIndex, 1);
    Call<void>(VIEW "StepToOtherSystem", int32_t(-3));
    // 1 - 3 = -2, which wraps to 3. Each neighbour has another system here, so this call moves
    // just as StepSystem would.
    EXPECT_EQ(view.currentIndex, 3);

    Call<void>(VIEW "Freeze");
    EXPECT_TRUE(Call<bool>(VIEW "IsFrozen"));
    // The view is already enabled, so this call lifts the freeze and leaves the index at 3. Only
    // going through Disable starts again from 0.
    Call<void>(VIEW "Enable");
    EXPECT_FALSE(Call<bool>(VIEW "IsFrozen"));
    EXPECT_EQ(view.currentIndex, 3) << "an enabled view keeps its system";

    Call<void>(VIEW "Disable");
    EXPECT_FALSE(Call<bool>(VIEW "IsEnabled"));
    EXPECT_EQ(view.target, 0);
    Call<void>(VIEW "Enable");
    EXPECT_EQ(view.currentIndex, 0) << "off and on again restarts";
}

// With one system shared by all three renderers, a search for a different one can never succeed.
// It has to give up after one round instead of looping forever.
TEST_F(RealtimeGIBindingsTest, SteppingToAnotherSystemOverOneSharedSystemStopsAfterOneCycle)
{
    AddRenderers({System(9), System(9), System(9)});
    GIDebugView& view = GIDebugView::Get();
    view.SetEnabled(true);
    // StepSystem moves on regardless of the system, here from 0 to 1. Starting away from 0 means
    // that a reset to the first entry would be noticed too.
    view.StepSystem(1);
    ASSERT_EQ(view.currentIndex, 1);
    // Covers forward, backward and a step longer than the list of three. Each must leave both the
    // index and the target where they were.
    for (int32_t step : {1, -1, 7}) {
        Call<void>(VIEW "StepToOtherSystem", step);
        EXPECT_EQ(view.currentIndex, 1) << step;
        EXPECT_EQ(view.target, renderers[1]->GetInstanceId()) << step;
    }
}

}  // namespace
