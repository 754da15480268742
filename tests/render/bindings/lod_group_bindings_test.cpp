/*
 * Runs the LOD group's script calls on the fake runtime and checks them against the native group,
 * the global LOD manager and the captured reports. Levels cross the boundary as an array of plain
 * structs copied byte for byte, so the fixture declares a script struct whose layout matches the
 * native one. A derived fixture declares a different layout to show that the level calls then
 * refuse to work. Bad input is answered in two ways, by a reported error or warning or by a raised
 * exception, and the tests keep the two apart.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/log/report.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "render/renderers/lod_group.h"
#include "render/renderers/lod_group_manager.h"
#include "render/renderers/mesh_renderer.h"
#include "scripting/script_class_cache.h"
#include "tests/render/bindings/render_bindings_fixture.h"

#define LOD "Engine.Core.LODGroup::"

namespace {

// The level struct as the engine reads it from a managed array.
struct Level {
    // The order and sizes of these fields matter: whole structs are copied in and out of array
    // elements, and the two floats put the array reference at byte 8.
    float height;
    float fadeWidth;
    ScriptArrayPtr renderers;
};

// The level fields are declared through a virtual call so that a derived fixture can change the
// layout and keep the rest. It is made from SetUp because a call from the constructor wouldn't
// reach the override.
class LodGroupBindingsTest : public RenderBindingsTest {
protected:
    void SetUp() override
    {
        RenderBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        rendererBase = EngineClass("Renderer", component);
        // Declared under Renderer, so that a mesh renderer's wrapper fits in an array of Renderer.
        EngineClass("MeshRenderer", rendererBase);
        lodGroupClass = EngineClass("LODGroup", component);
        // As a value type of the native struct's size, a level lies inline in its array instead of
        // behind a reference.
        levelClass = EngineClass("LOD", nullptr, {.isValueType = true, .valueSize = sizeof(Level)});
        DeclareLevelFields();
        core->RebuildNativeClassIndex();

        Entity* entity = Produce<Entity>();
        Transform* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        group = Produce<LodGroup>();
        group->Reset();
        // The group is attached before the entity is activated. The forcing test needs it
        // registered with the manager and asserts that it is.
        entity->AddComponentInternal(group);
        entity->SetActive(true);
        self = WrapperOf(group);
        renderer = Produce<MeshRenderer>();
        renderer->Reset();
        // The cross-fade time belongs to the global manager, not to a group, so it is saved here
        // and put back in TearDown; otherwise one test's value would reach the next.
        formerCrossFade = LodGroupManager::Get()->GetCrossFadeDuration();
        reports.Clear();
    }
    void TearDown() override
    {
        LodGroupManager::Get()->SetCrossFadeDuration(formerCrossFade);
        RenderBindingsTest::TearDown();
    }

    // The fake gives every field 8 bytes: the height's slot covers both floats, so the renderer
    // array lies at byte 8 as it does on a 64-bit runtime.
    virtual void DeclareLevelFields()
    {
        AddLevelField("screenRelativeTransitionHeight", fake.CoreClass("Single"));
        AddLevelField("renderers", ScriptArray::ClassOf(rendererBase, 1));
    }
    void AddLevelField(const char* name, ScriptClassPtr type)
    {
        fake.AddField(levelClass, name, ScriptFakeRuntime::TypeOf(type));
    }

    ScriptArrayPtr Renderers(const std::vector<ScriptObjectPtr>& wrappers)
    {
        const int32_t referenceSize = int32_t(GetScriptObjectLayout().referenceElementSize);
        ScriptArrayPtr array = ScriptArray::New(rendererBase, referenceSize, wrappers.size());
        for (size_t index = 0; index < wrappers.size(); ++index)
            ScriptArray::SetRef(array, index, wrappers[index]);
        return array;
    }
    // Copies each struct as it stands, so a level's null renderer array reaches the engine as
    // null.
    ScriptArrayPtr Levels(const std::vector<Level>& levels)
    {
        ScriptArrayPtr array = ScriptArray::New(levelClass, sizeof(Level), levels.size());
        for (size_t index = 0; index < levels.size(); ++index)
            std::memcpy(ScriptArray::ElementAddress(array, index, sizeof(Level)), &levels[index], sizeof(Level));
        return array;
    }
    std::vector<float> Heights() const
    {
        std::vector<float> heights;
        for (uint32_t index = 0; index < group->GetLodCount(); ++index)
            heights.push_back(group->GetLod(index).screenRelativeHeight);
        return heights;
    }

    ScriptClassPtr rendererBase = nullptr;
    ScriptClassPtr lodGroupClass = nullptr;
    ScriptClassPtr levelClass = nullptr;
    LodGroup* group = nullptr;
    ScriptObjectPtr self = nullptr;
    MeshRenderer* renderer = nullptr;
    float formerCrossFade = 0.0f;
};

TEST_F(LodGroupBindingsTest, LevelsAreClampedAndMustFallStrictly)
{
    struct Case {
        std::vector<float> heights;
        std::vector<float> stored;  // empty: refused, the group keeps its levels
    };
    // Heights are clamped to 1 before they are compared. 1.5 and 0.5 are stored as 1.0 and 0.5,
    // but 2.0 and 1.0, though falling, both become 1.0 and are refused like any equal pair.
    const Case cases[] = {
        {{0.6f, 0.3f, 0.1f}, {0.6f, 0.3f, 0.1f}},
        {{1.5f, 0.5f}, {1.0f, 0.5f}},
        {{0.6f, 0.6f}, {}},
        {{0.2f, 0.4f}, {}},
        {{2.0f, 1.0f}, {}},
    };
    for (const Case& c : cases) {
        // Each case starts from a single level at 0.25, a height that no case uses, so a refused
        // call is recognised by that level still being there.
        group->SetLods(nullptr, 0);
        const LodEntry kept{0.25f, 0.0f, {}};
        group->SetLods(&kept, 1);
        reports.Clear();
        std::vector<Level> levels;
        for (float height : c.heights)
            levels.push_back({height, 0.5f, nullptr});
        Call<void>(LOD "SetLods", self, Levels(levels));
        EXPECT_EQ(Raised(), "");
        if (c.stored.empty()) {
            EXPECT_EQ(Heights(), std::vector<float>{0.25f}) << c.heights[0] << ", " << c.heights[1];
            // A refusal here is a reported error; the check above has already shown that no
            // exception was raised.
            EXPECT_EQ(ReportsOfMode(ReportMode::Error), 1u);
        } else {
            EXPECT_EQ(Heights(), c.stored);
            EXPECT_EQ(reports.Reports().size(), 0u);
        }
    }
}

TEST_F(LodGroupBindingsTest, NineLevelsAreWarnedAboutAndEightKept)
{
    std::vector<Level> levels;
    // Heights run from 0.9 down to 0.1 in strict order, so the number of levels is the only thing
    // to complain about.
    for (int index = 0; index < 9; ++index)
        levels.push_back({0.9f - 0.1f * float(index), 0.0f, nullptr});
    Call<void>(LOD "SetLods", self, Levels(levels));
    EXPECT_EQ(group->GetLodCount(), 8u);
    ASSERT_EQ(reports.Reports().size(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);
    EXPECT_NE(reports.Reports()[0].text.find('8'), std::string::npos);
    EXPECT_EQ(Call<int32_t>(LOD "GetLodCount", self), 8);

    // A null array stores no levels.
    Call<void>(LOD "SetLods", self, ScriptArrayPtr(nullptr));
    EXPECT_EQ(group->GetLodCount(), 0u);
}

TEST_F(LodGroupBindingsTest, RenderersRoundTripAndANullElementStaysNull)
{
    ScriptObjectPtr rendererWrapper = WrapperOf(renderer);
    // The first level mixes a renderer with a null element, and the second has no array at all;
    // the two kinds of null are treated differently below.
    Call<void>(LOD "SetLods", self,
               Levels({{0.5f, 0.25f, Renderers({rendererWrapper, nullptr})}, {0.1f, 0.0f, nullptr}}));
    ASSERT_EQ(group->GetLodCount(), 2u);
    ASSERT_EQ(group->GetLod(0).renderers.size(), 2u);
    EXPECT_EQ(group->GetLod(0).renderers[0].renderer.instanceId, renderer->GetInstanceId());
    // The null element keeps its place with id 0 instead of being dropped, so the positions of the
    // others don't shift.
    EXPECT_EQ(group->GetLod(0).renderers[1].renderer.instanceId, 0);
    EXPECT_EQ(group->GetLod(1).renderers.size(), 0u);

    ScriptArrayPtr read = Call<ScriptArrayPtr>(LOD "GetLods", self);
    EXPECT_EQ(Raised(), "");
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(ScriptArray::Length(read), 2u);
    Level first;
    std::memcpy(&first, ScriptArray::ElementAddress(read, 0, sizeof(Level)), sizeof(Level));
    EXPECT_EQ(first.height, 0.5f);
    EXPECT_EQ(first.fadeWidth, 0.25f);
    ASSERT_NE(first.renderers, nullptr);
    ASSERT_EQ(ScriptArray::Length(first.renderers), 2u);
    EXPECT_EQ(ScriptArray::GetRef(first.renderers, 0), rendererWrapper);
    EXPECT_EQ(ScriptArray::GetRef(first.renderers, 1), nullptr);
    Level second;
    std::memcpy(&second, ScriptArray::ElementAddress(read, 1, sizeof(Level)), sizeof(Level));
    // A level stored with a null array reads back with an empty one, so the round trip isn't exact
    // for that field.
    ASSERT_NE(second.renderers, nullptr);
    EXPECT_EQ(ScriptArray::Length(second.renderers), 0u);
}

// The levels are read, and refused, before the receiver is looked at.
TEST_F(LodGroupBindingsTest, ADestroyedReceiverRaisesOnlyAfterTheLevelChecks)
{
    ScriptObjectPtr dead = DeadWrapper(lodGroupClass);
    // Equal heights are refused with a report, and the dead receiver goes unnoticed. The single
    // valid level below passes the checks, so that call gets as far as the receiver and raises.
    Call<void>(LOD "SetLods", dead, Levels({{0.6f, 0.0f, nullptr}, {0.6f, 0.0f, nullptr}}));
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(ReportsOfMode(ReportMode::Error), 1u);
    Call<void>(LOD "SetLods", dead, Levels({{0.6f, 0.0f, nullptr}}));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    Call<int32_t>(LOD "GetLodCount", dead);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

TEST_F(LodGroupBindingsTest, CrossFadeTimeMustBePositive)
{
    for (float refused : {0.0f, -1.0f}) {
        Call<void>(LOD "SetCrossFadeTime", refused);
        EXPECT_EQ(RaisedKind(), "ArgumentException") << refused;
        EXPECT_EQ(Call<float>(LOD "GetCrossFadeTime"), formerCrossFade);
    }
    // A tiny positive time is taken unchanged, which shows that the limit is zero itself and that
    // no larger minimum applies.
    Call<void>(LOD "SetCrossFadeTime", 1e-30f);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(Call<float>(LOD "GetCrossFadeTime"), 1e-30f);
}

TEST_F(LodGroupBindingsTest, ForcingALevelWarnsOnlyOutsideTheLevels)
{
    Call<void>(LOD "SetLods", self, Levels({{0.5f, 0.0f, nullptr}, {0.1f, 0.0f, nullptr}}));
    ASSERT_TRUE(group->IsRegistered());
    // The index is converted to unsigned, so the registration assertion above has to come first.
    const uint32_t record = uint32_t(group->GetRecordIndex());
    Call<void>(LOD "ForceLod", self, int32_t(1));
    // The mask has one bit per level: forcing level 1 sets 1 << 1 = 2.
    EXPECT_EQ(LodGroupManager::Get()->GetRecord(record).forcedMask, 2u);
    // -1 is the accepted way to stop forcing: it clears the mask and gives no warning.
    Call<void>(LOD "ForceLod", self, int32_t(-1));
    EXPECT_EQ(LodGroupManager::Get()->GetRecord(record).forcedMask, 0u);
    EXPECT_EQ(reports.Reports().size(), 0u);
    // With two levels, index 2 is the first one outside. It warns and leaves the mask at 0.
    Call<void>(LOD "ForceLod", self, int32_t(2));
    EXPECT_EQ(ReportsOfMode(ReportMode::Warning), 1u);
    EXPECT_EQ(LodGroupManager::Get()->GetRecord(record).forcedMask, 0u);
}

// A level struct whose array lies at byte 16 (each float in a slot of its own) would have the
// engine write references into its floats: the load refuses it, and the level entries raise.
class LodLevelLayoutTest : public LodGroupBindingsTest {
protected:
    void DeclareLevelFields() override
    {
        AddLevelField("screenRelativeTransitionHeight", fake.CoreClass("Single"));
        AddLevelField("fadeTransitionWidth", fake.CoreClass("Single"));
        AddLevelField("renderers", ScriptArray::ClassOf(rendererBase, 1));
    }
};

TEST_F(LodLevelLayoutTest, ALevelStructOfAnotherLayoutIsRefusedWhenTheAssemblyLoads)
{
    // Runs the class cache's build callbacks now, after set-up cleared the reports, so the layout
    // error is captured where it can be counted.
    ScriptClassCache::RunBuildCallbacks();
    size_t layoutErrors = 0;
    for (const ReportCapture::Entry& entry : reports.Reports())
        layoutErrors += entry.mode == ReportMode::Error && entry.text.find("Engine.Core.LOD") != std::string::npos;
    EXPECT_EQ(layoutErrors, 1u);

    // Emptied first, so a count of 0 at the end proves that the refused set stored nothing. The
    // read has to raise even though there are no levels to return.
    group->SetLods(nullptr, 0);
    Call<ScriptArrayPtr>(LOD "GetLods", self);
    EXPECT_EQ(RaisedKind(), "InvalidOperationException");
    Call<void>(LOD "SetLods", self, Levels({{0.5f, 0.0f, nullptr}}));
    EXPECT_EQ(RaisedKind(), "InvalidOperationException");
    EXPECT_EQ(group->GetLodCount(), 0u);
}

}  // namespace
