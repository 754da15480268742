/*
 * Checks that JsonVisitor turns a record's field list into the JSON that the transfer's own calls
 * give, and reads it back. One Fields method serves both directions: over JsonWrite each member is
 * written under its key, over JsonRead it is looked up by key and left alone if absent. Records
 * nest, and AfterRead runs only for a record that was found.
 */
#include "serialize/field_visitors/json_visitor.h"

#include <gtest/gtest.h>

#include <string>

#include "math/vector3.h"
#include "tests/serialize/json_test_support.h"

namespace {

// Vector3f's JSON form written as a field list.
struct ListedVector3 {
    static constexpr const char* TypeName = JsonName::Vector3Type;
    static constexpr uint32_t NodeMetaFlags = JsonName::MathsValueScope;
    float x = 0;
    float y = 0;
    float z = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float(JsonName::X, x);
        visitor.Float(JsonName::Y, y);
        visitor.Float(JsonName::Z, z);
    }
};

// A versioned record holding a byte, a string and a nested record.
struct ListedSettings {
    // Version 2 makes the visitor write a serializedVersion member; ListedVector3 declares no
    // version.
    static constexpr const char* TypeName = "ListedSettings";
    static constexpr int32_t Version = 2;
    uint8_t enabled = 0;
    std::string label;
    ListedVector3 offset;
    int afterReads = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Bool("enabled", enabled);
        visitor.String("label", label);
        visitor.Record("offset", offset);
    }
    void AfterRead() { ++afterReads; }
};

}  // namespace

TEST(JsonVisitorTest, AListedValueRecordWritesTheBuiltInFormOfItsType)
{
    Vector3f builtIn{1.5f, -2.0f, 4.25f};
    ListedVector3 listed{1.5f, -2.0f, 4.25f};

    JsonWrite expected(0);
    expected.TransferVector3f(builtIn, "position");
    JsonWrite written(0);
    FieldVisitors::JsonVisitor<JsonWrite> visitor{written};
    visitor.Record("position", listed);

    // Comparing whole texts also covers the order of the keys and any flags that affect the
    // layout.
    EXPECT_EQ(CompactText(written), CompactText(expected));
}

TEST(JsonVisitorTest, ReadingFindsEachMemberOnItsOwnAndRunsTheFixUpOnlyWhenTheRecordIsThere)
{
    // The text leaves out enabled and offset.y and puts z before x, so reading by position would
    // fail.
    JsonRead reader(R"({"settings":{"serializedVersion":"2","label":"near","offset":{"z":3,"x":1}}})", 0,
                    Label68);
    FieldVisitors::JsonVisitor<JsonRead> visitor{reader};
    ListedSettings settings;
    // Values other than the defaults show that an absent member is kept and not reset to zero.
    settings.enabled = 1;
    settings.offset.y = 7;
    visitor.Record("settings", settings);

    EXPECT_EQ(settings.enabled, 1);  // absent: kept
    EXPECT_EQ(settings.label, "near");
    EXPECT_FLOAT_EQ(settings.offset.x, 1);
    EXPECT_FLOAT_EQ(settings.offset.y, 7);
    EXPECT_FLOAT_EQ(settings.offset.z, 3);
    EXPECT_EQ(settings.afterReads, 1);

    ListedSettings absent;
    visitor.Record("missing", absent);
    EXPECT_EQ(absent.afterReads, 0);
}

TEST(JsonVisitorTest, AVersionedRecordRoundTripsWithItsVersionMemberFirst)
{
    ListedSettings source;
    source.enabled = 1;
    source.label = "far";
    source.offset = ListedVector3{0.5f, 0, -1};

    JsonWrite writer(0);
    FieldVisitors::JsonVisitor<JsonWrite> write{writer};
    write.Record("settings", source);
    const std::string text = CompactText(writer);
    // A search limited to position 0 succeeds only if the text starts with this prefix.
    EXPECT_EQ(text.rfind(R"({"settings":{"serializedVersion":"2",)", 0), 0u) << text;

    JsonRead reader(text.c_str(), 0, Label68);
    FieldVisitors::JsonVisitor<JsonRead> read{reader};
    ListedSettings copy;
    read.Record("settings", copy);
    EXPECT_EQ(copy.enabled, 1);
    EXPECT_EQ(copy.label, "far");
    EXPECT_FLOAT_EQ(copy.offset.x, 0.5f);
    EXPECT_FLOAT_EQ(copy.offset.z, -1);
    // The version is still 2 after the nested, unversioned offset has been read.
    EXPECT_EQ(reader.DeclaredVersion(), 2);
}
