// FieldTree::NameAtEquals, the name test of by-name lookups: it must answer exactly what
// NamesEqual answers on the resolved name, for every length its word-wise comparison splits
// on, for names that are prefixes of each other, and never read past the stored name's store.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "serialize/field_tree.h"
#include "tests/serialize/field_tree_test_support.h"

namespace {

bool AtEquals(const FieldTree& tree, uint32_t offset, const char* text)
{
    return tree.NameAtEquals(offset, text, std::strlen(text) + 1);
}

TEST_F(FieldTreeTest, NameAtEqualsAgreesWithNamesEqualAcrossLengthsAndPrefixes)
{
    // Lengths around the splits of the comparison (1-3, 4-7, 8-16 and longer bytes with the
    // terminator), each beside names one character shorter, longer, or different at either end.
    const char* const stored[] = {"a",        "ab",         "abc",          "abcdef",
                                  "abcdefg",  "abcdefghijk", "abcdefghijklmno", "abcdefghijklmnop",
                                  "abcdefghijklmnopqrstuvwxyz_0123456789"};
    FieldTree tree(Label75);
    for (const char* name : stored) {
        uint32_t offset = 0;
        tree.InternName(name, offset);
        for (const char* otherStored : stored) {
            const std::string other(otherStored);
            const std::string variants[] = {other,
                                            other + "x",
                                            other.substr(0, other.size() - 1),
                                            "Z" + other.substr(1),
                                            other.substr(0, other.size() - 1) + "Z"};
            for (const std::string& requested : variants) {
                if (requested.empty())
                    continue;
                EXPECT_EQ(AtEquals(tree, offset, requested.c_str()),
                          FieldTree::NamesEqual(tree.ResolveName(offset), requested.c_str()))
                    << "stored '" << name << "', requested '" << requested << "'";
            }
        }
    }
}

TEST_F(FieldTreeTest, NameAtEqualsKeepsTheCommonStringAndRangeRules)
{
    FieldTree tree(Label75);
    uint32_t floatOffset = 0;
    uint32_t speedOffset = 0;
    tree.InternName(CommonString::Float, floatOffset);
    tree.InternName("speed", speedOffset);
    const char floatCopy[] = "float";

    // A common name: the same address, or equal content from outside the block.
    EXPECT_TRUE(AtEquals(tree, floatOffset, CommonString::Float));
    EXPECT_TRUE(AtEquals(tree, floatOffset, floatCopy));
    // Two different common names never match, whatever their content.
    EXPECT_FALSE(AtEquals(tree, floatOffset, CommonString::Double));
    // The last name of each store, requested longer than what remains of the store.
    EXPECT_FALSE(AtEquals(tree, speedOffset, "speedometer_reading_long_name"));
    const uint32_t lastCommon =
        CommonStringTable::OffsetOf(CommonStringTable::Entry::Hash128Byte15) | FieldTreeNode::CommonStringBit;
    EXPECT_TRUE(AtEquals(tree, lastCommon, "byte15"));
    EXPECT_FALSE(AtEquals(tree, lastCommon, "byte15_and_a_longer_tail"));
    // Offsets outside their store name nothing.
    EXPECT_FALSE(AtEquals(tree, tree.strings.Size(), "speed"));
    EXPECT_FALSE(AtEquals(tree, FieldTreeNode::CommonStringBit | CommonStringBlock::ByteSize, "speed"));
}

}  // namespace
