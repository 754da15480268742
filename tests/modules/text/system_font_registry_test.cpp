/*
 * Checks how installed fonts are found by family and style, on a temporary folder tree filled with
 * copies of real font files. The registry is shared by the whole process and scans the tree once,
 * so files must be in place before the first lookup, and destroying the registry is the way to get
 * a new scan. The fixture does so before and after each test. Key order and styled names are
 * checked without any files.
 */
#include "modules/text/system_font_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/fonts/system_font_folders.h"
#include "tests/support/report_capture.h"

namespace {

namespace fs = std::filesystem;

// The copies come from here, so the tests need these fonts installed; copying a file that is
// missing throws and fails the test.
const fs::path DejaVu = "/usr/share/fonts/truetype/dejavu";

TEST(FontKey, OrdersByUnsignedBytesThenPrefixThenStyle)
{
    struct Case {
        FontKey less;
        FontKey more;
    };
    // The name decides before the style, so Alpha with style 3 precedes Beta with style 0. The
    // byte C3 must count as 195 and follow "z"; compared as a signed char it would be negative and
    // come first.
    const Case cases[] = {
        {{"Alpha", 3}, {"Beta", 0}},
        {{"Sans", 1}, {"Sans Mono", 0}},
        {{"Sans", 0}, {"Sans", 1}},
        {{"z", 0}, {"\xC3\xA9", 0}},
        {{"", 2}, {"a", 0}},
    };
    for (const Case& entry : cases) {
        EXPECT_TRUE(entry.less < entry.more) << entry.less.name << " " << entry.more.name;
        // Asked the other way round too, because an ordered container needs an order in which two
        // keys do not both precede each other.
        EXPECT_FALSE(entry.more < entry.less) << entry.less.name << " " << entry.more.name;
    }
    EXPECT_EQ(SystemFontRegistry::StyledName("Sans", 0), "Sans");
    EXPECT_EQ(SystemFontRegistry::StyledName("Sans", 1), "Sans Bold");
    EXPECT_EQ(SystemFontRegistry::StyledName("Sans", 3), "Sans Bold Italic");
    // Bits 1 and 2 name bold and italic; a style of 4 has neither and adds nothing to the name.
    EXPECT_EQ(SystemFontRegistry::StyledName("Sans", 4), "Sans");
}

class SystemFontRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run side by side out of each other's folder.
        // What an earlier process with the same id left there is removed next.
        root = fs::temp_directory_path() / ("font-registry-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "a");
        fs::create_directories(root / "b");
        SystemFontFolders::SetTreesForTests({CoreString(root.c_str())});
        // Drops whatever an earlier test had found, so the next use scans the tree set just above.
        SystemFontRegistry::Destroy();
    }
    void TearDown() override
    {
        SystemFontRegistry::Destroy();
        SystemFontFolders::SetTreesForTests({});
        fs::remove_all(root);
    }
    CoreString Copy(const char* face, const char* relative) const
    {
        fs::copy_file(DejaVu / face, root / relative);
        return CoreString((root / relative).c_str());
    }
    fs::path root;
};

TEST_F(SystemFontRegistryTest, TheScanKeysEveryFaceOfTheFontFilesAndPassesOverTheRestQuietly)
{
    const CoreString regular = Copy("DejaVuSans.ttf", "a/Sans.TTF");
    const CoreString bold = Copy("DejaVuSans-Bold.ttf", "b/SansBold.ttf");
    // A sound font under a name that does not end like a font file; the lookup of DejaVu Serif
    // below must miss it.
    Copy("DejaVuSerif.ttf", "a/serif-notes.txt");
    {
        std::ifstream source(DejaVu / "DejaVuSansMono.ttf", std::ios::binary);
        // The first 200 bytes of a font: the file has the right ending and beginning but cannot be
        // read as a face.
        std::vector<char> head(200);
        source.read(head.data(), std::streamsize(head.size()));
        std::ofstream(root / "a/cut.ttf", std::ios::binary).write(head.data(), std::streamsize(head.size()));
    }
    // Placed before the first lookup, because that one runs the scan whose silence is checked at
    // the end.
    ReportCapture reports;
    const SystemFontFile found = SystemFontRegistry::FindFile({"DejaVu Sans", 0});
    EXPECT_EQ(found.path, regular);
    EXPECT_EQ(found.faceIndex, 0);
    EXPECT_EQ(SystemFontRegistry::FindFile({"DejaVu Sans", 1}).path, bold);
    // A style that is not installed gives an empty path and not the nearest other style.
    EXPECT_TRUE(SystemFontRegistry::FindFile({"DejaVu Sans", 2}).path.empty());
    EXPECT_TRUE(SystemFontRegistry::FindFile({"DejaVu Serif", 0}).path.empty());
    std::vector<CoreString> names;
    SystemFontRegistry::GetInstalledFontNames(names);
    EXPECT_EQ(names, (std::vector<CoreString>{"DejaVu Sans", "DejaVu Sans Bold"}));
    EXPECT_EQ(reports.Count(), 0u);

    // Scanned once: a file added later is found only after the registry is made again.
    Copy("DejaVuSerif.ttf", "b/Serif.ttf");
    EXPECT_TRUE(SystemFontRegistry::FindFile({"DejaVu Serif", 0}).path.empty());
    SystemFontRegistry::Destroy();
    EXPECT_FALSE(SystemFontRegistry::FindFile({"DejaVu Serif", 0}).path.empty());
}

TEST_F(SystemFontRegistryTest, TheCanonicalStyleNameWinsAKeyWhateverTheOrderElseTheFirstStays)
{
    const FontKey key{"Family", 1};
    const SystemFontFile first{"/fonts/first.ttf", 0};
    const SystemFontFile canonical{"/fonts/canonical.ttf", 2};
    const SystemFontFile other{"/fonts/other.ttf", 0};
    struct Step {
        const SystemFontFile* file;
        const char* styleName;
    };
    struct Case {
        std::vector<Step> steps;
        const SystemFontFile* kept;
    };
    // Style 1 has the canonical name "Bold". It replaces a first entry called "Heavy" and is not
    // replaced by one, while two other names leave the first in place. The paths are invented, as
    // Add takes them without a file behind them.
    const Case cases[] = {
        {{{&first, "Heavy"}, {&canonical, "Bold"}}, &canonical},
        {{{&canonical, "Bold"}, {&first, "Heavy"}}, &canonical},
        {{{&first, "Heavy"}, {&other, "Black"}}, &first},
        {{{&first, "Heavy"}, {&first, "Bold"}}, &first},
        {{{&first, "Heavy"}, {&other, "bold"}}, &first},  // the name must match in letter case too
    };
    for (const Case& entry : cases) {
        // Without this the entry kept by the previous row would be the first one for the same key.
        SystemFontRegistry::Destroy();
        for (const Step& step : entry.steps)
            SystemFontRegistry::Add(key, *step.file, step.styleName);
        const SystemFontFile kept = SystemFontRegistry::FindFile(key);
        EXPECT_EQ(kept.path, entry.kept->path);
        EXPECT_EQ(kept.faceIndex, entry.kept->faceIndex);
    }

    // Two real files of one family and style, neither named canonically: the first by name stays.
    SystemFontRegistry::Destroy();
    const CoreString light = Copy("DejaVuSans-ExtraLight.ttf", "a/1.ttf");
    // Both files are copied before the lookup, since the scan it starts takes in what is there at
    // that moment.
    Copy("DejaVuSans.ttf", "a/2.ttf");
    EXPECT_EQ(SystemFontRegistry::FindFile({"DejaVu Sans", 0}).path, light);
}

}  // namespace
