/*
 * Checks the block of built-in texts and the hash set that finds them. The block stores
 * zero-terminated texts back to back, and the set maps the content of a text to its one address in
 * the block. A pointer already inside the block is answered without the set; other pointers need
 * the set, which lives between Create and Destroy. The fixture makes those two calls around each
 * of its tests, while the plain tests start without a set.
 */
#include "core/containers/common_string_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/containers/common_string_block.h"
#include "core/hash/crc32.h"

namespace {

class CommonStringSetTest : public ::testing::Test {
protected:
    void SetUp() override { CommonStringSet::Create(); }
    void TearDown() override { CommonStringSet::Destroy(); }
};

template <class Visit>
void ForEachBlockText(Visit visit)
{
    // The step of length plus one passes over the terminator to the next text, so texts are
    // visited in address order.
    for (const char* text = CommonStringBlock::Start(); text < CommonStringBlock::End(); text += std::strlen(text) + 1)
        visit(text);
}

}  // namespace

TEST(CommonStringBlock, EarlierContentNeverChanges)
{
    // Stored field trees name built-in texts by offset: the block only ever grows at its end.
    // These are the block's first 301 bytes; entries added later come after them.
    constexpr uint32_t PinnedBytes = 301;
    // Stops the test before the checksum could read past the end of a shorter block.
    ASSERT_GE(CommonStringBlock::ByteSize, PinnedBytes);
    EXPECT_EQ(Crc32::Finish(Crc32::Update(Crc32::Start, CommonStringBlock::Start(), PinnedBytes)), 0xA24F8B7Fu);
    EXPECT_EQ(CommonString::Bool, CommonStringBlock::Start());
    EXPECT_EQ(CommonString::Int32 - CommonStringBlock::Start(), 29);
    // The final terminator lies inside the block, so a walk by text length ends exactly at End().
    EXPECT_EQ(*(CommonStringBlock::End() - 1), '\0');
}

TEST(CommonStringBlock, EmptyTextIsBuiltInButNoEntry)
{
    const char* empty = CommonStringBlock::EmptyText();
    EXPECT_TRUE(CommonStringBlock::Contains(empty));
    EXPECT_STREQ(empty, "");
    uint32_t entries = 0;
    ForEachBlockText([&](const char* text) {
        // The walk meets no empty text, although EmptyText() lies in the block. It must therefore
        // point at the terminator of some entry.
        EXPECT_NE(text[0], '\0');
        ++entries;
    });
    EXPECT_EQ(entries, CommonStringBlock::EntryCount);
    // End() is exclusive, so it is outside, as is the byte before Start().
    EXPECT_FALSE(CommonStringBlock::Contains(CommonStringBlock::End()));
    EXPECT_FALSE(CommonStringBlock::Contains(CommonStringBlock::Start() - 1));
}

TEST_F(CommonStringSetTest, EveryEntryIsFoundAtItsOwnAddressFromACopy)
{
    // Also shows that no text is in the block twice.
    ForEachBlockText([](const char* text) {
        // A copy has an address outside the block, so it can only be found by content. A text
        // stored twice would fail at its second place, as both copies lead to one address.
        const std::string copy(text);
        EXPECT_EQ(CommonStringSet::Find(copy.c_str()), text) << text;
    });
}

TEST_F(CommonStringSetTest, BucketsHoldTheirEntriesInBlockOrderAndNoSpareRoom)
{
    uint32_t total = 0;
    for (uint32_t index = 0; index < CommonStringSet::BucketCount; ++index) {
        const DynamicArray<CommonStringSet::Entry>* bucket = CommonStringSet::Bucket(index);
        ASSERT_NE(bucket, nullptr);
        EXPECT_EQ(bucket->Capacity(), bucket->Size());
        EXPECT_EQ(bucket->Label(), LabelString);
        const char* previous = nullptr;
        for (const CommonStringSet::Entry& entry : *bucket) {
            EXPECT_EQ(entry.hash, CommonStringSet::Hash(entry.text));
            EXPECT_EQ(entry.hash % CommonStringSet::BucketCount, index);
            // Rising addresses within a bucket show that entries were added in block order.
            EXPECT_TRUE(previous == nullptr || previous < entry.text);
            previous = entry.text;
        }
        total += bucket->Size();
    }
    EXPECT_EQ(total, CommonStringBlock::EntryCount);
    // The first index past the last bucket gives null.
    EXPECT_EQ(CommonStringSet::Bucket(CommonStringSet::BucketCount), nullptr);
}

TEST_F(CommonStringSetTest, PointersInsideTheBlockAndNullAnswerThemselves)
{
    // "int8" inside "uint8": kept as it is, not replaced by the "int8" entry.
    const char* inside = CommonString::UInt8 + 1;
    EXPECT_EQ(CommonStringSet::Find(inside), inside);
    EXPECT_NE(inside, CommonString::Int8);
    // The empty text is found by its address in the block; an empty text elsewhere is not found.
    EXPECT_EQ(CommonStringSet::Find(CommonStringBlock::EmptyText()), CommonStringBlock::EmptyText());
    EXPECT_EQ(CommonStringSet::Find(nullptr), nullptr);
}

TEST_F(CommonStringSetTest, OtherTextsAreNotFound)
{
    // The texts cover a near miss, a different case, a trailing space and bytes beyond ASCII. The
    // temporary string keeps the pointer outside the block and lives until the check is done.
    for (const char* text : {"", "int33", "Int32", "uint32 ", "\xC3\xA9"})
        EXPECT_EQ(CommonStringSet::Find(std::string(text).c_str()), nullptr) << text;
}

TEST(CommonStringSet, WithoutASetOnlyBlockPointersAreFound)
{
    // The set is global, so this also needs earlier tests to have destroyed theirs.
    ASSERT_FALSE(CommonStringSet::Exists());
    EXPECT_EQ(CommonStringSet::Find(CommonString::Array), CommonString::Array);
    EXPECT_EQ(CommonStringSet::Find(std::string("array").c_str()), nullptr);
    EXPECT_EQ(CommonStringSet::Bucket(0), nullptr);
    CommonStringSet::Destroy();  // nothing to free

    CommonStringSet::Create();
    const DynamicArray<CommonStringSet::Entry>* first = CommonStringSet::Bucket(0);
    CommonStringSet::Create();  // keeps the first set
    EXPECT_EQ(CommonStringSet::Bucket(0), first);
    EXPECT_EQ(CommonStringSet::Find(std::string("array").c_str()), CommonString::Array);
    CommonStringSet::Destroy();
    EXPECT_FALSE(CommonStringSet::Exists());
}

TEST(CommonStringSet, ElfHashTakesHighBytesAsNegative)
{
    struct Case {
        const char* text;
        uint32_t hash;
    };
    const Case cases[] = {
        {"", 0},
        {"a", 0x61},
        {"abc", 0x6783},
        {"int32", 0x705762},
        {"abcdefghijklmnop", 0x0BB9A310},  // the top nibble folds back in
        {"\x80", 0x0FFFFF70},              // 0x80 enters as 0xFFFFFF80, not 0x80
        {"\xFF\x7F", 0x0FFFF19F},
        {"caf\xC3\xA9", 0x006971D9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommonStringSet::Hash(c.text), c.hash) << c.text;
}
