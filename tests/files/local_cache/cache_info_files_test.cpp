// The two information files of the local cache: the readers' cases as one table, and the
// writers' text read back with 64-bit times.

#include "files/local_cache/cache_info_files.h"

#include <gtest/gtest.h>

#include <string>

// An entry text holds a negative number, a time, a count and then the names. A folder text may
// stop after its first line, but once a second line is there it must be at least 1 and a third
// must follow.
TEST(CacheInfoFilesTest, TheReadersAcceptAndRefuseAsTheFormatSays)
{
    enum class Reader { EntryWithNames, EntryWithoutNames, Folder };
    struct Case {
        const char* what;
        Reader reader;
        std::string text;
        bool accepted;
    };
    // Neighbouring rows differ in one respect. A count of 0 without a further line is refused only
    // when names are asked for. The huge count does not fit in 32 bits, so a narrowed value could
    // pass for something else.
    const Case cases[] = {
        {"entry, N = 0 and no further line, names asked", Reader::EntryWithNames, "-1\n100\n0\n", false},
        {"entry, N = 0 and no further line, no names", Reader::EntryWithoutNames, "-1\n100\n0\n", true},
        {"entry, N = 0 with a further line", Reader::EntryWithNames, "-1\n100\n0\nextra\n", true},
        {"entry, first number not negative", Reader::EntryWithoutNames, "0\n100\n1\na\n", false},
        {"entry, first number positive", Reader::EntryWithNames, "5\n100\n1\na\n", false},
        {"entry, no count line", Reader::EntryWithoutNames, "-1\n100\n", false},
        {"entry, empty", Reader::EntryWithoutNames, "", false},
        {"entry, empty lines dropped", Reader::EntryWithNames, "\n-1\n\n100\n1\n\na\n", true},
        {"entry, count above the lines", Reader::EntryWithNames, "-1\n100\n3\na\nb\n", false},
        {"entry, huge count", Reader::EntryWithNames, "-1\n100\n99999999999999\na\n", false},
        {"entry, negative count", Reader::EntryWithNames, "-1\n100\n-4\na\n", false},
        {"folder, line 2 below 1", Reader::Folder, "100\n0\n50\n", false},
        {"folder, one line", Reader::Folder, "100\n", true},
        {"folder, no line 3", Reader::Folder, "100\n1\n", false},
        {"folder, whole", Reader::Folder, "100\n1\n50\n", true},
        {"folder, empty", Reader::Folder, "\n\n", false},
    };
    for (const Case& entry : cases) {
        CacheNameList names;
        int64_t first = 0;
        int64_t second = 0;
        bool accepted = false;
        switch (entry.reader) {
        case Reader::EntryWithNames: accepted = ParseEntryInfo(entry.text, &first, &names); break;
        // Passing null for the list says that the names are not wanted.
        case Reader::EntryWithoutNames: accepted = ParseEntryInfo(entry.text, &first, nullptr); break;
        case Reader::Folder: accepted = ParseFolderInfo(entry.text, &first, &second); break;
        }
        EXPECT_EQ(accepted, entry.accepted) << entry.what;
        // The row announcing three names but holding two must not leave both of them in the list
        // when it is refused.
        EXPECT_LE(names.size(), 1u) << entry.what;  // never more names than lines
    }
}

// Times beyond 2038 and names survive the writers' text.
TEST(CacheInfoFilesTest, TheWrittenTextReadsBackWithSixtyFourBitTimes)
{
    // Above the signed 32-bit maximum of 2147483647. Squeezed into 32 bits it would come back as
    // -192522496.
    const int64_t late = 4102444800;  // 2100-01-01
    CacheNameList names;
    names.emplace_back("archive.bin");
    names.emplace_back("sub/other");
    CacheNameList read;
    int64_t time = 0;
    ASSERT_TRUE(ParseEntryInfo(FormatEntryInfo(names, late), &time, &read));
    EXPECT_EQ(time, late);
    EXPECT_EQ(read, names);

    int64_t expiration = 0;
    int64_t oldest = 0;
    // The two times differ by 5, so writing or reading them in swapped order would be noticed.
    ASSERT_TRUE(ParseFolderInfo(FormatFolderInfo(late, late - 5), &expiration, &oldest));
    EXPECT_EQ(expiration, late);
    EXPECT_EQ(oldest, late - 5);
}
