/*
 * Checks references to engine objects as they are written, described, read and remapped, singly
 * and in arrays. A stored reference takes 12 bytes, and in these streams the instance ID fills the
 * first four and the rest is zero. Wrappers tie the two sides together: a test wraps a native
 * widget, transfers the holder, and compares the resulting field with the wrapper of the expected
 * widget. The remap test makes two passes over one holder, first without write-back and then with
 * it, so the second pass relies on the first having changed nothing.
 */
#include "scripting/script_convert_reference.h"

#include <gtest/gtest.h>

#include "tests/scripting/script_field_converter_fixture.h"

namespace {

class ScriptConvertReferenceTest : public ScriptFieldConverterTest {};

TEST_F(ScriptConvertReferenceTest, WrapperWithoutNativeObjectWritesInstanceIdZero)
{
    ScriptClassPtr holder = SerializableClass("Holder");
    ScriptFieldPtr field = Field(holder, "target", widgetClass);
    ScriptObjectPtr object = fake.NewObject(holder);
    // This wrapper is made directly and has no widget behind it, so the field is not null but
    // still writes twelve zero bytes.
    Set(object, field, fake.NewObject(widgetClass));
    EXPECT_EQ(WriteObject(object, holder), std::vector<uint8_t>(12, 0));

    Widget* widget = Make<Widget>();
    Set(object, field, ScriptObject::GetOrCreateWrapper(widget));
    std::vector<uint8_t> expected;
    Append32(expected, uint32_t(widget->GetInstanceId()));
    // Pads the four ID bytes with zeros up to the full 12 of one reference.
    expected.resize(12, 0);
    EXPECT_EQ(WriteObject(object, holder), expected);
}

// The long name of 150 letters must appear in the type name uncut, just like the short one of 7.
TEST_F(ScriptConvertReferenceTest, FieldTreeNamesTheClassWholeWithTwoMemberNodes)
{
    for (const std::string& name : {std::string("Spawner"), std::string(150, 'L')}) {
        SCOPED_TRACE(name.size());
        ScriptClassPtr target = EngineClass(name.c_str(), engineObject);
        // The name length keeps the two holder classes apart: Holder7 and Holder150.
        ScriptClassPtr holder = SerializableClass(("Holder" + std::to_string(name.size())).c_str());
        Field(holder, "target", target);
        FieldTree tree(Label75);
        BuildTree(tree, fake.NewObject(holder), holder);
        // The two member nodes, 4 and 8 bytes, add up to the 12 of the reference.
        EXPECT_EQ(DescribeChildren(tree), "target ObjectRef<$" + name + "> 12 0\n" + "  file_index int32 4 1\n" +
                                              "  local_id int64 8 1\n");
    }
}

TEST_F(ScriptConvertReferenceTest, ArrayKeepsNullsAtTheirIndicesThroughWriteAndRead)
{
    ScriptClassPtr holder = SerializableClass("Holder");
    ScriptFieldPtr field = ArrayField(holder, "targets", widgetClass);
    Widget* first = Make<Widget>();
    Widget* third = Make<Widget>();
    ScriptObjectPtr object = fake.NewObject(holder);
    // Slot 1 is never set and stays null. It still takes its 12 bytes in the stream, giving 4 + 3
    // * 12 = 40, and that keeps the third reference at index 2.
    ScriptArrayPtr targets = NewArray(widgetClass, 3);
    ScriptArray::SetRef(targets, 0, ScriptObject::GetOrCreateWrapper(first));
    ScriptArray::SetRef(targets, 2, ScriptObject::GetOrCreateWrapper(third));
    Set(object, field, targets);

    const std::vector<uint8_t> bytes = WriteObject(object, holder);
    ASSERT_EQ(bytes.size(), 4u + 3 * 12);
    ScriptObjectPtr copy = fake.NewObject(holder);
    ReadObject(bytes, copy, holder);
    ScriptArrayPtr read = Get<ScriptArrayPtr>(copy, field);
    ASSERT_EQ(ScriptArray::Length(read), 3u);
    // Comparing wrappers works because asking for the wrapper of the same widget again gives the
    // same script object.
    EXPECT_EQ(ScriptArray::GetRef(read, 0), ScriptObject::GetOrCreateWrapper(first));
    EXPECT_EQ(ScriptArray::GetRef(read, 1), nullptr);
    EXPECT_EQ(ScriptArray::GetRef(read, 2), ScriptObject::GetOrCreateWrapper(third));
}

TEST_F(ScriptConvertReferenceTest, ReadingThreeIntoAnArrayOfFiveGivesANewArrayOfThree)
{
    ScriptClassPtr holder = SerializableClass("Holder");
    ScriptFieldPtr field = ArrayField(holder, "targets", widgetClass);
    ScriptObjectPtr object = fake.NewObject(holder);
    ScriptArrayPtr five = NewArray(widgetClass, 5);
    Set(object, field, five);
    std::vector<uint8_t> stored;
    Append32(stored, 3);
    // Three references of 12 zero bytes follow the count. The read must take its length from the
    // stored 3, not from the five slots already there.
    stored.resize(4 + 36, 0);
    ReadObject(stored, object, holder);
    ScriptArrayPtr read = Get<ScriptArrayPtr>(object, field);
    EXPECT_NE(read, five);
    EXPECT_EQ(ScriptArray::Length(read), 3u);
}

TEST_F(ScriptConvertReferenceTest, RemapWithoutWriteBackKeepsEveryReferenceAndWithItRedirects)
{
    ScriptClassPtr holder = SerializableClass("Holder");
    ScriptFieldPtr single = Field(holder, "target", widgetClass);
    ScriptFieldPtr many = ArrayField(holder, "targets", widgetClass);
    ScriptFieldPtr none = ArrayField(holder, "none", widgetClass);
    Widget* from = Make<Widget>();
    Widget* to = Make<Widget>();
    ScriptObjectPtr fromWrapper = ScriptObject::GetOrCreateWrapper(from);
    ScriptObjectPtr object = fake.NewObject(holder);
    Set(object, single, fromWrapper);
    ScriptArrayPtr targets = NewArray(widgetClass, 1);
    ScriptArray::SetRef(targets, 0, fromWrapper);
    Set(object, many, targets);

    RecordingRemap functor;
    // Both the single field and the array element refer to the mapped widget, so one entry covers
    // both.
    functor.map = {{from->GetInstanceId(), to->GetInstanceId()}};
    Remap(object, holder, functor, false);
    // Two entries: one for the single field and one for the array element. The null array adds
    // none. This is checked before the second pass runs with the same functor.
    EXPECT_EQ(functor.seen, (std::vector<int32_t>{from->GetInstanceId(), from->GetInstanceId()}));
    EXPECT_EQ(Get<ScriptObjectPtr>(object, single), fromWrapper);
    EXPECT_EQ(ScriptArray::GetRef(Get<ScriptArrayPtr>(object, many), 0), fromWrapper);
    EXPECT_EQ(Get<ScriptArrayPtr>(object, none), nullptr) << "no write-back stores no array";

    Remap(object, holder, functor, true);
    ScriptObjectPtr toWrapper = ScriptObject::GetOrCreateWrapper(to);
    EXPECT_EQ(Get<ScriptObjectPtr>(object, single), toWrapper);
    EXPECT_EQ(ScriptArray::GetRef(Get<ScriptArrayPtr>(object, many), 0), toWrapper);
    ScriptArrayPtr empty = Get<ScriptArrayPtr>(object, none);
    ASSERT_NE(empty, nullptr) << "write-back turns a null reference array into an empty one";
    EXPECT_EQ(ScriptArray::Length(empty), 0u);
}

// ID 0 and an ID that belongs to no object both give null, with or without the flag. A live widget
// is found with the flag set, since it needs no loading.
TEST_F(ScriptConvertReferenceTest, UnknownIdsBecomeNullAndTheNoLoadFlagFindsLiveObjects)
{
    Widget* widget = Make<Widget>();
    EXPECT_EQ(ScriptReferenceField::ObjectOfInstanceId(0, 0), nullptr);
    EXPECT_EQ(ScriptReferenceField::ObjectOfInstanceId(123456, 0), nullptr);
    const uint32_t noLoad = uint32_t(TransferFlags::ObjectFileReadMode1);
    EXPECT_EQ(ScriptReferenceField::ObjectOfInstanceId(123456, noLoad), nullptr);
    EXPECT_EQ(ScriptReferenceField::ObjectOfInstanceId(widget->GetInstanceId(), noLoad),
              ScriptObject::GetOrCreateWrapper(widget));
}

}  // namespace
