/*
 * Pins the ownership rules of a record that carries a text beside plain numbers: copies and
 * assignments duplicate the characters, so later changes to one record never show in another.
 */
#include "runtime/owned_text_record.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(OwnedTextRecord, InitSetsTheTypeCodeAndTheValue)
{
    const OwnedTextRecord record(42);
    EXPECT_EQ(record.typeCode, 11);
    EXPECT_EQ(record.value, 42);
    EXPECT_EQ(record.text, nullptr);
    EXPECT_EQ(record.words[3], 0u);
    EXPECT_EQ(record.flag, 0);
}

TEST(OwnedTextRecord, CopiesAndAssignmentsOwnTheirText)
{
    OwnedTextRecord original(5);
    original.SetText("label");
    original.shortB = 9;
    OwnedTextRecord copy(original);
    ASSERT_NE(copy.text, nullptr);
    EXPECT_NE(copy.text, original.text);
    EXPECT_EQ(std::string(copy.text), "label");
    EXPECT_EQ(copy.shortB, 9);
    EXPECT_EQ(copy.value, 5);

    OwnedTextRecord assigned(1);
    assigned.SetText("old text");
    assigned = original;
    EXPECT_NE(assigned.text, original.text);
    EXPECT_EQ(std::string(assigned.text), "label");
    original.SetText("changed");
    EXPECT_EQ(std::string(copy.text), "label");
    EXPECT_EQ(std::string(assigned.text), "label");

    assigned = assigned;
    EXPECT_EQ(std::string(assigned.text), "label");
    // The argument is the record's own buffer, so SetText must not lose the old characters before
    // it has read them.
    assigned.SetText(assigned.text);
    EXPECT_EQ(std::string(assigned.text), "label");
    OwnedTextRecord none(0);
    // Assigning from a record without text gives null, not an empty string, and the old label
    // goes.
    assigned = none;
    EXPECT_EQ(assigned.text, nullptr);
}

}  // namespace
