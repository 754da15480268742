// The cache folder's name variants and the choice among the folders present under the cache
// root, where a variant that keeps a separator or a dot segment is never a candidate.

#include "runtime/cache_folder_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/files/local_cache/cache_test_support.h"

namespace {

struct Cleaning {
    const char* name;
    int32_t variant;
    const char* cleaned;
};

}  // namespace

TEST(CacheFolderNamesTest, EachVariantCleansAsItSays)
{
    const Cleaning cases[] = {
        {"ab.d", 0, "ab._"},           // the character after the offending one
        {"abc.", 0, "abc."},           // an offending last character changes nothing
        {"a/b", 0, "a/_"},
        {"a/b", 1, "a_b"},
        {"caf\xc3\xa9", 1, "caf__"},   // bytes above 127 are not positive
        {"caf\xc3\xa9x", 0, "caf\xc3__"},
        {"My Co-op_1", 1, "My Co-op_1"},
        {"Acme.Inc:x", 2, "Acme_Inc_x"},
        {"a\\b|c?d", 3, "a_b_c_d"},
    };
    for (const Cleaning& entry : cases)
        EXPECT_EQ(CleanFolderName(entry.name, entry.variant), entry.cleaned) << entry.name << " " << entry.variant;

    // Variant 2 cleans only the company name, variant 3 both.
    EXPECT_EQ(CacheFolderNameOf("Acme.Inc", "Game:One", 2), "Acme_Inc_Game:One");
    EXPECT_EQ(CacheFolderNameOf("Acme.Inc", "Game:One", 3), "Acme_Inc_Game_One");
}

class CacheFolderChoiceTest : public LocalCacheTest {};

TEST_F(CacheFolderChoiceTest, AnExistingVariantIsChosenUnlessItsNameIsUnsafe)
{
    namespace fs = std::filesystem;
    // Nothing present: variant 3.
    EXPECT_EQ(ChooseCacheFolder("Ac me", "Ga!me"), CacheFolderNameOf("Ac me", "Ga!me", 3));
    fs::create_directories(Root() + "/" + CacheFolderNameOf("Ac me", "Ga!me", 1).c_str());
    EXPECT_EQ(ChooseCacheFolder("Ac me", "Ga!me"), "Ac me_Ga_me");
    fs::create_directories(Root() + "/" + CacheFolderNameOf("Ac me", "Ga!me", 0).c_str());
    EXPECT_EQ(ChooseCacheFolder("Ac me", "Ga!me"), "Ac me_Ga!_e");

    // Variant 0 of these keeps a '/' or makes "..": such folders are never taken, even when
    // something exists at that path.
    fs::create_directories(Root() + "/x/_");
    EXPECT_EQ(CacheFolderNameOf("x/", "", 0), "x/_");
    EXPECT_EQ(ChooseCacheFolder("x/", ""), CacheFolderNameOf("x/", "", 3));
    fs::create_directories(Root() + "/a_/b");
    EXPECT_EQ(ChooseCacheFolder("a_", "/b"), CacheFolderNameOf("a_", "/b", 3));
    // Variant 0 keeps a leading NUL byte, where the file system would see the name end: the
    // cache root itself exists, and is never taken.
    using namespace std::string_view_literals;
    EXPECT_EQ(ChooseCacheFolder("\0"sv, "x"), CacheFolderNameOf("\0"sv, "x", 3));
}
