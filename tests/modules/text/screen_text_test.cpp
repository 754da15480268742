/*
 * Draws screen texts on the device of the font fixture, which records its calls, and judges the
 * result by the first world matrix set after a remembered call index. No such call means that
 * nothing was drawn. The fixture adds what a draw draws on: a time manager in the global table, a
 * dynamic font with a material, and entities that carry the texts. Everything made through its
 * helpers is kept in lists, and the teardown destroys the users before what they use.
 */
#include "modules/text/screen_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/log/report.h"
#include "core/log/report_once.h"
#include "graphics/shaders/global_shader_properties.h"
#include "modules/text/text_generator.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"
#include "runtime/time_manager.h"
#include "tests/modules/text/font_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class ScreenTextTest : public FontTest {
protected:
    bool UsesRenderClasses() const override { return true; }

    void SetUp() override
    {
        // The base goes first because the device and the font helpers used below come from it.
        FontTest::SetUp();
        time = static_cast<TimeManager*>(ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        time->Reset(true);
        // The table of managers outlives the test, so the entry found here is kept and put back in
        // the teardown.
        previousTime = GetGlobalManager(TimeManager::GlobalManagerSlot);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        SetThreadGraphicsDevice(device);
        font = MakeDynamicFont({"DejaVu Sans"}, 16);
        fontMaterial = MakeMaterial();
        // Font and material are tied by instance id, not by pointer; the texts below name their
        // font in the same way.
        font->SetMaterialReference(fontMaterial->GetInstanceId());
    }
    void TearDown() override
    {
        // The entities go first because their texts refer to the font and the materials. The
        // generator cache is emptied while the font still exists, and the time manager leaves its
        // global slot before it is destroyed, so that the slot does not point at a dead object.
        for (Entity* entity : entities)
            DestroyEntityHierarchy(entity);
        TextGeneratorCache::Clear();
        SetGlobalManager(TimeManager::GlobalManagerSlot, previousTime);
        NativeObject::Destroy(time);
        for (Material* material : materials)
            NativeObject::Destroy(material);
        NativeObject::Destroy(font);
        FontTest::TearDown();
    }

    Material* MakeMaterial()
    {
        // Kept in the list for the teardown. The font's own material comes through here as well,
        // so it must not be destroyed a second time by itself.
        materials.push_back(static_cast<Material*>(ProduceObject(&Material::typeRecord, 0, Label50, CreateMode::Normal)));
        return materials.back();
    }
    // An active entity at the position with a screen text of the font.
    ScreenText* MakeText(const std::string& text, const Vector3f& position)
    {
        Entity* entity = Entity::CreateWithComponents("screen text", {"Transform", "ScreenText"});
        // Recorded at once, so the entity is cleaned up even if a later step of the test fails.
        entities.push_back(entity);
        entity->GetTransform()->SetPosition(position);
        ScreenText* screen = static_cast<ScreenText*>(entity->QueryComponentByTypeRange(ScreenText::typeRecord));
        screen->SetFont(font->GetInstanceId());
        screen->SetText(text);
        return screen;
    }
    // The elements of the world matrix the draw set (its first world-matrix call from index from).
    std::vector<float> DrawnWorldMatrix(size_t from) const
    {
        // Tests take the index from the number of calls just before the draw; starting at 0 would
        // find the matrix of an earlier draw.
        for (size_t index = from; index < device->calls.size(); ++index) {
            if (std::string(device->calls[index].name) != "SetWorldMatrix")
                continue;
            std::vector<float> elements;
            std::string arguments = device->calls[index].arguments;
            // Brackets become spaces in a copy of the arguments, so that stream extraction can
            // read the numbers one after another. It stops at the first word that is no number,
            // which is why the tests ask for 16 elements before they index any.
            for (char& c : arguments)
                if (c == '[' || c == ']')
                    c = ' ';
            std::istringstream in(arguments);
            float value = 0.0f;
            while (in >> value)
                elements.push_back(value);
            return elements;
        }
        return {};
    }

    TimeManager* time = nullptr;
    NativeObject* previousTime = nullptr;
    Font* font = nullptr;
    Material* fontMaterial = nullptr;
    std::vector<Material*> materials;
    std::vector<Entity*> entities;
    GlobalShaderProperties globals;
};

TEST_F(ScreenTextTest, PixelModeSnapsTheTransformPointWithItsOffsetToAWholePixel)
{
    ScreenText* text = MakeText("Pixels", Vector3f(0.5f, 0.5f, 0.0f));
    text->SetPixelOffset(Vector2f(0.4f, 0.0f));
    const size_t from = device->calls.size();
    text->Draw(Rectf(0.0f, 0.0f, 101.0f, 100.0f), globals);
    const std::vector<float> world = DrawnWorldMatrix(from);
    ASSERT_EQ(world.size(), 16u);
    // The offset takes 50.5 to 50.9, adding a half gives 51.4, and the floor is 51. Cutting off
    // the fraction without the half would give 50.
    EXPECT_FLOAT_EQ(world[12], 51.0f) << "floor(101 x 0.5 + 0.4 + 0.5)";
    EXPECT_FLOAT_EQ(world[13], 50.0f);
    EXPECT_FLOAT_EQ(world[0], 1.0f);
    EXPECT_FLOAT_EQ(world[5], -1.0f) << "the layout's downward y turned up";
}

TEST_F(ScreenTextTest, ViewportModeUpperLeftAtTheTopLeftExtendsRightAndDown)
{
    ScreenText* text = MakeText("Viewport", Vector3f(0.0f, 1.0f, 0.0f));
    // Leaves pixel mode: the translation now stays in fractions of the viewport, so (0, 1) comes
    // out as it went in and is not multiplied by 640 or 480.
    text->SetPixelCorrect(false);
    const size_t from = device->calls.size();
    text->Draw(Rectf(0.0f, 0.0f, 640.0f, 480.0f), globals);
    const std::vector<float> world = DrawnWorldMatrix(from);
    ASSERT_EQ(world.size(), 16u);
    EXPECT_FLOAT_EQ(world[12], 0.0f);
    EXPECT_FLOAT_EQ(world[13], 1.0f);
    EXPECT_GT(world[0], 0.0f) << "x grows to the right";
    EXPECT_LT(world[5], 0.0f) << "lines go down the screen";
    // In this mode a unit of the layout is no longer one pixel, as it was with the scale of 1
    // above, but the font's scale times a fixed horizontal factor.
    EXPECT_FLOAT_EQ(world[0], font->Data().pixelScale * ScreenText::ViewportUnitsX);
}

TEST_F(ScreenTextTest, TheSetMaterialOverridesTheFontsAndTheFontFallsBackOnTheDefault)
{
    ScreenText* text = MakeText("Materials", Vector3f());
    EXPECT_EQ(text->GetFontAndMaterial().second, fontMaterial);
    Material* own = MakeMaterial();
    text->SetMaterial(own);
    EXPECT_EQ(text->GetMaterialReference(), own->GetInstanceId());
    EXPECT_EQ(text->GetFontAndMaterial().first, font);
    EXPECT_EQ(text->GetFontAndMaterial().second, own);

    // Without a font of its own the text needs the built-in default font, which this fixture
    // lacks: one report, nothing to draw with and no covered rectangle.
    text->SetFont(0);
    // What an earlier test reported once under the same instance id reports again.
    ReportOnce::Clear();
    // Must exist before the first lookup without a font, since that lookup is the one that
    // reports.
    ReportCapture reports;
    EXPECT_EQ(text->GetFontAndMaterial().first, nullptr);
    // The material set above is still in place, yet without a font the pair holds no material
    // either.
    EXPECT_EQ(text->GetFontAndMaterial().second, nullptr);
    // Two lookups came before this line, and the second added no report.
    EXPECT_EQ(reports.CountContaining({"no built-in default font"}), 1u);
    const Rectf covered = text->GetScreenRect();
    EXPECT_EQ(covered.width, 0.0f);
    EXPECT_EQ(covered.height, 0.0f);
    const size_t from = device->calls.size();
    text->Draw(Rectf(0.0f, 0.0f, 64.0f, 64.0f), globals);
    EXPECT_TRUE(DrawnWorldMatrix(from).empty());
}

TEST_F(ScreenTextTest, TheSameTextDrawnEveryFrameReusesOneGenerator)
{
    ScreenText* text = MakeText("Every frame", Vector3f(0.2f, 0.8f, 0.0f));
    for (int32_t frame = 0; frame < 3; ++frame) {
        // Moves the time on between the draws, so the reuse is checked across frames and not
        // within one.
        time->Update();
        text->Draw(Rectf(0.0f, 0.0f, 320.0f, 240.0f), globals);
    }
    // Exactly one is a fair demand because the teardown of each test empties the cache that all of
    // them share.
    EXPECT_EQ(TextGeneratorCache::Count(), 1u);
    text->SetText("");
    const size_t from = device->calls.size();
    text->Draw(Rectf(0.0f, 0.0f, 320.0f, 240.0f), globals);
    EXPECT_TRUE(DrawnWorldMatrix(from).empty()) << "an empty text draws nothing";
}

}  // namespace
