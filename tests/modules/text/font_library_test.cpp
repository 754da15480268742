/*
 * Checks how a rendering mode turns into glyph loading flags, and the life of the shared font
 * library. The flags are asked for without creating the library in that test. The second test
 * depends on its order: create, open a face from disk, close it, destroy, after which Get gives
 * null.
 */
#include "modules/text/font_library.h"

#include <gtest/gtest.h>

#include "tests/support/report_capture.h"

namespace {

TEST(FontLibrary, EachRenderingModeLoadsWithItsFlagsAndAnUnknownOneReportsOnce)
{
    struct Case {
        int32_t mode;
        FT_Int32 flags;
        size_t errors;
    };
    // Mode 3 with no hinting preference stored: the default text, so the library's default.
    const Case cases[] = {{0, FT_LOAD_NO_HINTING, 0}, {1, FT_LOAD_DEFAULT, 0}, {2, FT_LOAD_TARGET_LIGHT, 0},
                          {3, FT_LOAD_DEFAULT, 0},    {7, FT_LOAD_NO_HINTING, 1}, {-1, FT_LOAD_NO_HINTING, 1}};
    for (const Case& entry : cases) {
        // A fresh capture for each mode keeps one mode's error out of the next one's count.
        ReportCapture reports;
        EXPECT_EQ(FontLibrary::LoadFlagsForMode(entry.mode), entry.flags) << entry.mode;
        EXPECT_EQ(reports.CountContaining({"rendering mode"}), entry.errors) << entry.mode;
        if (entry.errors != 0) {
            EXPECT_EQ(reports.Reports()[0].mode & ReportMode::Error, ReportMode::Error);
        }
    }
}

TEST(FontLibrary, FacesOpenThroughTheEngineMemoryAndTheLibraryGoesAway)
{
    ASSERT_TRUE(FontLibrary::Create());
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(FontLibrary::Get(), "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face), 0);
    EXPECT_STREQ(face->family_name, "DejaVu Sans");
    FT_Done_Face(face);
    FontLibrary::Destroy();
    EXPECT_EQ(FontLibrary::Get(), nullptr);
}

}  // namespace
