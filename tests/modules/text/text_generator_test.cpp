/*
 * Checks the cache of text generators behind TextGenerator::Populate: when a request shares an
 * entry, when it makes a new one and when an old one is dropped, along with font size limits,
 * cursor queries and the module interface. The fixture puts its own TimeManager in the global
 * slot, so the frame counter that ages the entries moves only as the tests drive it. Settings
 * builds a request over the fixture's dynamic font, and each test hands such requests to Populate
 * and compares the pointers and the cache count. The cache outlives a single test, so TearDown
 * empties it before the font goes.
 */
#include "modules/text/text_generator.h"

#include <gtest/gtest.h>

#include <string>

#include "core/log/report.h"
#include "core/services/module_interface_slots.h"
#include "core/services/text_module_interface.h"
#include "graphics/mesh/mesh.h"
#include "objects/global_manager_table.h"
#include "runtime/time_manager.h"
#include "tests/modules/text/font_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class TextGeneratorTest : public FontTest {
protected:
    // The base fixture comes first. The previous time manager is remembered before the slot is
    // overwritten, so that TearDown can put it back.
    void SetUp() override
    {
        FontTest::SetUp();
        time = static_cast<TimeManager*>(ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        time->Reset(true);
        previousTime = GetGlobalManager(TimeManager::GlobalManagerSlot);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        font = MakeDynamicFont({"DejaVu Sans"}, 16);
    }
    void TearDown() override
    {
        // The order matters: the cache is emptied while the font its generators were made from
        // still exists, and the slot gets the previous manager back before this one is destroyed,
        // so it never points at a destroyed object.
        TextGeneratorCache::Clear();
        SetGlobalManager(TimeManager::GlobalManagerSlot, previousTime);
        NativeObject::Destroy(time);
        NativeObject::Destroy(font);
        FontTest::TearDown();
    }

    // The text is kept in held, so it outlives a temporary passed by the caller. The next call
    // overwrites held, so finish with one settings object before asking for another.
    TextGeneratorSettings Settings(const std::u16string& text)
    {
        held = text;
        TextGeneratorSettings settings;
        settings.text = held;
        settings.font = &font->Data();
        return settings;
    }
    // Frames pass until the counter reads frame.
    void RunUntilFrame(int32_t frame)
    {
        while (time->GetFrameCount() < frame)
            time->Update();
        // Fails when the counter was already past the wanted frame on entry, a case the loop skips
        // silently.
        ASSERT_EQ(time->GetFrameCount(), frame);
    }

    // Made and destroyed by the fixture; the global slot only refers to it in between.
    TimeManager* time = nullptr;
    NativeObject* previousTime = nullptr;
    Font* font = nullptr;
    std::u16string held;
};

TEST_F(TextGeneratorTest, IdenticalSettingsShareOneGeneratorAndAnyOtherSettingMakesAnother)
{
    TextGeneratorSettings settings = Settings(u"Hello");
    TextGenerator* first = TextGenerator::Populate(settings);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TextGenerator::Populate(settings), first);
    EXPECT_EQ(TextGeneratorCache::Count(), 1u);

    // One changed field at a time, first the colour and then the text, takes the count from 1 to 2
    // to 3. The count also shows that the third generator is not the first one again.
    settings.colour = ColorRGBA32{255, 0, 0, 255};
    TextGenerator* red = TextGenerator::Populate(settings);
    EXPECT_NE(red, first);
    const std::u16string longer = u"Hello!";
    settings.text = longer;
    EXPECT_NE(TextGenerator::Populate(settings), red);
    EXPECT_EQ(TextGeneratorCache::Count(), 3u);

    // The generator's mesh holds the quads: 4 vertices a character and the line end, one
    // submesh, bounds from the text's rectangle.
    Mesh* mesh = first->GetMesh();
    ASSERT_NE(mesh, nullptr);
    // "Hello" has 5 characters, so (5 + 1) * 4 = 24.
    EXPECT_EQ(mesh->GetVertexCount(), 24u);
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    EXPECT_GT(first->GetRect().width, 20.0f);
    // Extents are half sizes, hence half the rectangle's width.
    EXPECT_FLOAT_EQ(mesh->GetBounds().extents.x, first->GetRect().width / 2.0f);
    EXPECT_EQ(first->GetCursorPositions().Size(), 6u);
}

TEST_F(TextGeneratorTest, AnyAnchorMatchesACachedAnchorAndOtherwiseMakesAnchorZero)
{
    TextGeneratorSettings settings = Settings(u"Anchored");
    settings.anchor = 4;
    settings.alignment = TextGenerator::AnchorAlignment;
    TextGenerator* middle = TextGenerator::Populate(settings);
    EXPECT_EQ(middle->GetAlignment(), 1) << "the middle anchor's own alignment is the centre";
    settings.anchor = TextGenerator::AnyAnchor;
    EXPECT_EQ(TextGenerator::Populate(settings), middle);

    TextGeneratorSettings other = Settings(u"Fresh");
    other.anchor = TextGenerator::AnyAnchor;
    // No generator for this text is cached, so the wildcard has nothing to match and the new
    // generator gets a real anchor, 0.
    TextGenerator* made = TextGenerator::Populate(other);
    EXPECT_NE(made, middle);
    EXPECT_EQ(made->GetAnchor(), 0);
}

TEST_F(TextGeneratorTest, AGeneratorLivesFiveFramesAfterItsLastRequest)
{
    time->Update();
    // All later frames are counted from f, so the counter's starting value does not matter.
    const int32_t f = time->GetFrameCount();
    TextGenerator* generator = TextGenerator::Populate(Settings(u"Ageing"));
    EXPECT_EQ(generator->GetLastUsedFrame(), f);
    RunUntilFrame(f + 2);
    TextGenerator* kept = TextGenerator::Populate(Settings(u"Kept longer"));
    // At f + 5 the first generator is 5 frames old and stays. At f + 6 it is 6 frames old and
    // goes, while the second, last requested at f + 2, is only 4 frames old.
    RunUntilFrame(f + 5);
    TextGeneratorCache::Age();
    EXPECT_EQ(TextGeneratorCache::Count(), 2u);
    RunUntilFrame(f + 6);
    TextGeneratorCache::Age();
    ASSERT_EQ(TextGeneratorCache::Count(), 1u);
    EXPECT_EQ(TextGeneratorCache::At(0), kept);
    EXPECT_EQ(TextGenerator::Populate(Settings(u"Kept longer")), kept) << "the survivor is still found";
    EXPECT_EQ(TextGeneratorCache::Count(), 1u);
}

TEST_F(TextGeneratorTest, SizesAreClampedOnDynamicFontsAndDroppedWithAWarningOnStaticOnes)
{
    TextGeneratorSettings settings = Settings(u"Big");
    settings.fontSize = 800;
    TextGenerator* big = TextGenerator::Populate(settings);
    EXPECT_EQ(big->GetFontSize(), 500);
    settings.fontSize = 500;
    EXPECT_EQ(TextGenerator::Populate(settings), big) << "800 is cached as 500";

    Font* fixed = MakeFont(10);
    TextGeneratorSettings staticSettings = Settings(u"Fixed");
    staticSettings.font = &fixed->Data();
    staticSettings.fontSize = 12;
    {
        // The capture spans both Populate calls, so a single report in total means the second call
        // did not warn.
        ReportCapture reports;
        TextGenerator* plain = TextGenerator::Populate(staticSettings);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain->GetFontSize(), 0);
        EXPECT_EQ(TextGenerator::Populate(staticSettings), plain);
        ASSERT_EQ(reports.Count(), 1u) << "warned once, not again from the cache";
        EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);
    }
    // The generator made from this local font must leave the cache before the font is destroyed;
    // the clearing in TearDown would come too late.
    TextGeneratorCache::Clear();
    NativeObject::Destroy(fixed);
}

TEST_F(TextGeneratorTest, CursorQueriesClampTheirIndexAndFindCharactersByPosition)
{
    // The indices are a 0, b 1, the newline 2, c 3, d 4 and the end of the text 5, so 5 is the
    // highest valid cursor and 99 falls back to it.
    TextGeneratorSettings settings = Settings(u"ab\ncd");
    TextGenerator* generator = TextGenerator::Populate(settings);
    const Rectf box(100.0f, 50.0f, 300.0f, 200.0f);
    const Vector2f first = generator->GetCursorPosition(box, 0);
    EXPECT_EQ(first.x, 100.0f) << "anchor 0 puts the text at the box's corner";
    EXPECT_EQ(first.y, 50.0f);
    const Vector2f clampedLow = generator->GetCursorPosition(box, -3);
    EXPECT_EQ(clampedLow.x, first.x);
    EXPECT_EQ(clampedLow.y, first.y);
    const Vector2f end = generator->GetCursorPosition(box, 5);
    const Vector2f past = generator->GetCursorPosition(box, 99);
    EXPECT_EQ(past.x, end.x);
    EXPECT_EQ(past.y, end.y);
    EXPECT_GT(end.y, first.y) << "the end is on the second line";

    EXPECT_EQ(generator->GetCursorIndexAtPosition(box, Vector2f(110.0f, 0.0f)), 0) << "above the text";
    EXPECT_EQ(generator->GetCursorIndexAtPosition(box, Vector2f(500.0f, 1000.0f)), 5) << "below the last line";
    // Index 3 is 'c', the first character of the second line. The point is moved a little right
    // and down from its cursor so that it lies inside the line and not on its edge.
    const Vector2f c = generator->GetCursorPosition(box, 3);
    EXPECT_EQ(generator->GetCursorIndexAtPosition(box, Vector2f(c.x + 1.0f, c.y + 2.0f)), 3);
}

TEST_F(TextGeneratorTest, TheModuleInterfaceForwardsToTheGeneratorAndClearsTheCacheAtTeardown)
{
    TextModuleInterface* module = GetTextModuleInterface();
    ASSERT_NE(module, nullptr);
    const std::u16string text = u"Through the slot";
    TextGenerator* generator =
        module->Populate(text, font, 0, 0, 0.0f, 4.0f, 1.0f, false, false, ColorRGBA32{255, 255, 255, 255}, 1.0f, 0, 0);
    ASSERT_NE(generator, nullptr);
    Vector2f out;
    // The position is written through the first argument, and that same pointer is returned.
    EXPECT_EQ(module->GetCursorPosition(&out, *generator, Rectf(0, 0, 10, 10), 0), &out);
    EXPECT_EQ(module->GetCursorIndexAtPosition(*generator, Rectf(0, 0, 10, 10), Vector2f(-5.0f, -5.0f)), 0);
    EXPECT_GT(module->CountCharactersThatFit(*font, text, 40.0f, 16, 0), 0);
    module->ReleaseTextResources();
    EXPECT_EQ(TextGeneratorCache::Count(), 0u);
}

TEST_F(TextGeneratorTest, WithoutAnyFontPopulateGivesNothing)
{
    TextGeneratorSettings settings = Settings(u"No font");
    settings.font = nullptr;
    // A null result must also leave nothing behind in the cache.
    EXPECT_EQ(TextGenerator::Populate(settings), nullptr);
    EXPECT_EQ(TextGeneratorCache::Count(), 0u);
}

}  // namespace
