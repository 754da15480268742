// PropertyBindingTable: binding by name, value types, reads and writes through the registered
// functions, and the sixteen-entry limit.

#include "objects/property_binding_table.h"

#include <gtest/gtest.h>

#include <string>

#include "core/hash/crc32.h"
#include "tests/support/report_capture.h"

namespace {

// The target the test functions read and write: the "NativeObject" pointer is a float cell.
float ReadCell(NativeObject* target) { return *reinterpret_cast<float*>(target); }
// The parameter is named target but points at a plain float, so this only works on pointers made
// by AsTarget; passing a real object would overwrite its first bytes.
void WriteCell(NativeObject* target, float value) { *reinterpret_cast<float*>(target) = value; }
float ReadDoubled(NativeObject* target) { return 2.0f * *reinterpret_cast<float*>(target); }

NativeObject* AsTarget(float& cell) { return reinterpret_cast<NativeObject*>(&cell); }

TEST(PropertyBindingTableTest, AnEmptyTableBindsNothingAndRefusesEveryValueType)
{
    // The table is local to each test, so no test sees the entries of another.
    PropertyBindingTable table;
    AnimationBindingRecord record;
    // The empty name is tried as well, so that a table without entries is shown not to match it
    // either.
    for (const char* name : {"", "enabled", "width"}) {
        EXPECT_FALSE(table.BindByName(CoreString(name), 0, record)) << name;
        record.attributeHash = Crc32OfCString(name);
        // The 7 is a marker: a refused lookup has to leave the index as the caller set it, and a
        // write of 0 or -1 would show here.
        int32_t index = 7;
        EXPECT_EQ(table.GetValueType(nullptr, record, index), BindingValueTypeRefused) << name;
        EXPECT_EQ(index, 7);
    }
}

TEST(PropertyBindingTableTest, ARegisteredNameBindsByItsHashAndAnswersItsIndexAndType)
{
    PropertyBindingTable table;
    ASSERT_TRUE(table.Register("enabled", BindingValueTypeBoolean, &ReadCell, &WriteCell));
    ASSERT_TRUE(table.Register("width", BindingValueTypeFloat, &ReadDoubled, &WriteCell));

    AnimationBindingRecord record;
    ASSERT_TRUE(table.BindByName(CoreString("width"), 0, record));
    EXPECT_EQ(record.attributeHash, Crc32OfCString("width"));
    // Starts at -5 so that the 1 below can only come from the lookup. "width" was registered
    // second and entries are numbered from 0 in registration order.
    int32_t index = -5;
    EXPECT_EQ(table.GetValueType(nullptr, record, index), BindingValueTypeFloat);
    EXPECT_EQ(index, 1);

    ASSERT_TRUE(table.BindByName(CoreString("enabled"), 0, record));
    EXPECT_EQ(table.GetValueType(nullptr, record, index), BindingValueTypeBoolean);
    EXPECT_EQ(index, 0);

    // The resolved index reaches the entry's own functions with the target.
    float cell = 3.0f;
    // Entry 1 reads through ReadDoubled, so the cell's 3.0 comes back as 2 * 3.0 = 6.0. Entry 0's
    // ReadCell would answer 3.0, which is how the test tells the two entries apart.
    EXPECT_EQ(table.GetValue(BoundProperty{.bindingIndex = 1, .target = AsTarget(cell)}), 6.0f);
    table.SetValue(BoundProperty{.bindingIndex = 0, .target = AsTarget(cell)}, 9.5f);
    EXPECT_EQ(cell, 9.5f);
}

TEST(PropertyBindingTableTest, RefusedBindingsLeaveTheRecordAsItWas)
{
    PropertyBindingTable table;
    ASSERT_TRUE(table.Register("enabled", BindingValueTypeBoolean, &ReadCell, &WriteCell));

    struct Case {
        const char* name;
        uint8_t flags;
    };
    // The first two rows use a registered name, so the nonzero flags alone cause the refusal.
    // "Enabled" differs from the entry only in its capital letter, so the match depends on case.
    for (const Case& refused : {Case{"enabled", 1}, Case{"enabled", 0x80}, Case{"Enabled", 0}, Case{"other", 0}}) {
        AnimationBindingRecord record;
        // A nonzero hash is put in first, so that clearing the record on refusal would be caught
        // as well as overwriting it.
        record.attributeHash = 0x12345678u;
        EXPECT_FALSE(table.BindByName(CoreString(refused.name), refused.flags, record)) << refused.name;
        EXPECT_EQ(record.attributeHash, 0x12345678u) << refused.name;
    }
}

TEST(PropertyBindingTableTest, AnObjectReferenceCurveIsRefusedEvenForARegisteredHash)
{
    PropertyBindingTable table;
    ASSERT_TRUE(table.Register("enabled", BindingValueTypeBoolean, &ReadCell, &WriteCell));
    AnimationBindingRecord record;
    ASSERT_TRUE(table.BindByName(CoreString("enabled"), 0, record));
    // The same record has just been bound, so its hash is known to match entry 0. Only this field
    // changes, which makes it the sole reason for the refusal.
    record.isObjectRefCurve = 1;
    int32_t index = 11;
    EXPECT_EQ(table.GetValueType(nullptr, record, index), BindingValueTypeRefused);
    EXPECT_EQ(index, 11);
}

TEST(PropertyBindingTableTest, TheFirstEntryAnswersForARepeatedHash)
{
    PropertyBindingTable table;
    ASSERT_TRUE(table.Register("same", BindingValueTypeBoolean, &ReadCell, &WriteCell));
    // A repeated name is accepted and takes an entry of its own, but a lookup by hash stops at
    // entry 0. The Boolean type and index 0 below show this, since the second entry would give
    // Float and 1.
    ASSERT_TRUE(table.Register("same", BindingValueTypeFloat, &ReadDoubled, &WriteCell));
    AnimationBindingRecord record;
    ASSERT_TRUE(table.BindByName(CoreString("same"), 0, record));
    int32_t index = -1;
    EXPECT_EQ(table.GetValueType(nullptr, record, index), BindingValueTypeBoolean);
    EXPECT_EQ(index, 0);
}

TEST(PropertyBindingTableTest, ASeventeenthRegistrationIsRefusedAndReported)
{
    ReportCapture capture;
    PropertyBindingTable table;
    // Fills entries 0 to 15 with "property0" to "property15" and, as checked after the loop,
    // without any report.
    for (uint32_t index = 0; index < PropertyBindingTable::Capacity; ++index)
        ASSERT_TRUE(table.Register(("property" + std::to_string(index)).c_str(), BindingValueTypeFloat, &ReadCell,
                                   &WriteCell));
    EXPECT_EQ(capture.Count(), 0u);

    EXPECT_FALSE(table.Register("overflow", BindingValueTypeFloat, &ReadDoubled, &WriteCell));
    EXPECT_EQ(table.GetCount(), PropertyBindingTable::Capacity);
    EXPECT_EQ(capture.CountContaining({"at most 16", "overflow"}), 1u);
    // The refused name must not be bindable afterwards, so a failed registration leaves no partial
    // entry behind.
    AnimationBindingRecord record;
    EXPECT_FALSE(table.BindByName(CoreString("overflow"), 0, record));
    // The last real entry is intact.
    ASSERT_TRUE(table.BindByName(CoreString("property15"), 0, record));
    int32_t index = -1;
    EXPECT_EQ(table.GetValueType(nullptr, record, index), BindingValueTypeFloat);
    EXPECT_EQ(index, 15);
}

}  // namespace
