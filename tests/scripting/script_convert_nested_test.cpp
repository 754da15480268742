/*
 * Runs classes and structs nested in a holder through write, native read, by-name read and remap,
 * then inspects both the stream bytes and the objects left behind. Each test declares its classes
 * on the fake runtime first, makes objects of them, and passes object and class to the fixture's
 * transfer helpers. Two tests go below those helpers: one resolves nested hosts by hand to check
 * addresses, the other edits a built command list and runs it through a cursor. Object identity
 * matters as much as content here, because a transfer may fill, keep or replace what a field
 * refers to.
 */
#include "scripting/script_convert_nested.h"

#include <gtest/gtest.h>

#include "tests/scripting/script_field_converter_fixture.h"

namespace {

class ScriptConvertNestedTest : public ScriptFieldConverterTest {
protected:
    // A class whose constructor sets its one field to 5.
    ScriptClassPtr ConstructedClass(const char* name, ScriptFieldPtr& value)
    {
        ScriptClassPtr klass = SerializableClass(name);
        value = Field(klass, "value", int32Class);
        // The lambda captures this local copy by value. The body runs later, when an instance is
        // constructed, and must not depend on the caller's reference parameter.
        ScriptFieldPtr field = value;
        ScriptFakeMethodDeclaration constructor;
        constructor.body = [field](void* target, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
            Set<int32_t>(target, field, 5);
            return nullptr;
        };
        // Registering under the runtime's constructor name is what lets a transfer that creates an
        // instance run this body. The 5 it stores is how the tests recognise a constructed
        // instance.
        fake.AddMethod(klass, ScriptObject::ConstructorName, constructor);
        return klass;
    }
};

// Offsets of struct fields count an object header that an inline struct does not have, so each
// inline level takes one header off. With a 24-byte header, outer at 28, inner at 28 and value at
// 24, the address is 28 + 28 + 24 - 48 = 32: four bytes of pad past the start of outer.
TEST_F(ScriptConvertNestedTest, InlineStructFieldsLieOneHeaderBeforeTheirOffsetsAtEachLevel)
{
    ScriptClassPtr inner = SerializableClass("Inner", nullptr, true);
    ScriptFieldPtr innerValue = Field(inner, "value", int32Class);
    ScriptClassPtr outer = SerializableClass("Outer", nullptr, true);
    // Pushes inner away from the start of Outer, so losing the inner offset would give a different
    // address.
    Field(outer, "pad", int32Class);
    ScriptFieldPtr outerInner = Field(outer, "inner", inner);
    ScriptClassPtr holder = SerializableClass("Holder");
    Field(holder, "first", int32Class);
    ScriptFieldPtr holderOuter = Field(holder, "outer", outer);

    FieldInfo outerInfo;
    outerInfo.code = 17;
    outerInfo.typeClass = outer;
    outerInfo.offset = ScriptField::Offset(holderOuter);
    FieldInfo innerInfo;
    innerInfo.code = 17;
    innerInfo.typeClass = inner;
    innerInfo.offset = ScriptField::Offset(outerInner);
    FieldInfo valueInfo;
    valueInfo.offset = ScriptField::Offset(innerValue);

    ScriptObjectPtr object = fake.NewObject(holder);
    const ScriptFieldHost outerHost = ResolveNestedHost(ScriptFieldHost::ForObject(object, holder), outerInfo);
    // The second step starts from the host the first one returned, which is how the offsets add up
    // level by level.
    const ScriptFieldHost innerHost = ResolveNestedHost(outerHost, innerInfo);
    const uint32_t header = GetScriptObjectLayout().objectHeaderSize;
    char* expected = reinterpret_cast<char*>(object) + ScriptField::Offset(holderOuter) +
                     ScriptField::Offset(outerInner) + ScriptField::Offset(innerValue) - 2 * header;
    EXPECT_EQ(innerHost.ValueAddress(valueInfo), expected);
    // An inline struct is reached through the object that holds it and is not an object of its
    // own.
    EXPECT_EQ(outerHost.isObject, 0);
}

// Writing changes the source object here: the null field gets a new instance, and the
// constructor's 5 is what reaches the stream as 5, 0, 0, 0.
TEST_F(ScriptConvertNestedTest, WriteFillsANullClassFieldWithAConstructedInstance)
{
    ScriptFieldPtr value = nullptr;
    ScriptClassPtr part = ConstructedClass("Part", value);
    ScriptClassPtr holder = SerializableClass("Holder");
    ScriptFieldPtr field = Field(holder, "part", part);
    ScriptObjectPtr object = fake.NewObject(holder);

    EXPECT_EQ(WriteObject(object, holder), Bytes({5, 0, 0, 0}));
    // The new instance must be stored in the field itself, not just used for the bytes and
    // dropped.
    ScriptObjectPtr made = Get<ScriptObjectPtr>(object, field);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Get<int32_t>(made, value), 5);
}

// The stream is the count 2, then 9 from the existing element, then 5 from the instance made for
// the null slot. Element 0 must stay the same object, while slot 1 receives the new one.
TEST_F(ScriptConvertNestedTest, WriteFillsANullElementOfAClassArray)
{
    ScriptFieldPtr value = nullptr;
    ScriptClassPtr part = ConstructedClass("Part", value);
    ScriptClassPtr holder = SerializableClass("Holder");
    ScriptFieldPtr field = ArrayField(holder, "parts", part);
    ScriptObjectPtr object = fake.NewObject(holder);
    ScriptArrayPtr parts = NewArray(part, 2);
    ScriptObjectPtr first = fake.NewObject(part);
    Set<int32_t>(first, value, 9);
    ScriptArray::SetRef(parts, 0, first);
    Set(object, field, parts);

    EXPECT_EQ(WriteObject(object, holder), Bytes({2, 0, 0, 0, 9, 0, 0, 0, 5, 0, 0, 0}));
    EXPECT_EQ(ScriptArray::GetRef(parts, 0), first);
    ScriptObjectPtr made = ScriptArray::GetRef(parts, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Get<int32_t>(made, value), 5);
}

TEST_F(ScriptConvertNestedTest, StructArrayReadReplacesOnAnotherCountAndUpdatesInPlaceOnTheSame)
{
    ScriptClassPtr point = SerializableClass("Point", nullptr, true);
    Field(point, "x", int32Class);
    Field(point, "y", int32Class);
    ScriptClassPtr holder = SerializableClass("Holder");
    ScriptFieldPtr field = ArrayField(holder, "points", point);
    // The distance between elements comes from the array class. Two int32 fields need at least 8
    // bytes, which the assertion confirms before elements are addressed by it.
    const uint32_t size = uint32_t(ScriptClass::ArrayClassElementSize(ArrayClassOf(point)));
    ASSERT_GE(size, 8u);

    // Stored form: the count, then x and y for each element, so the values 1 to 8 make four
    // points.
    std::vector<uint8_t> stored;
    Append32(stored, 4);
    for (uint32_t value = 1; value <= 8; ++value)
        Append32(stored, value);

    ScriptObjectPtr object = fake.NewObject(holder);
    ScriptArrayPtr two = NewArray(point, 2);
    Set(object, field, two);
    ReadObject(stored, object, holder);
    ScriptArrayPtr four = Get<ScriptArrayPtr>(object, field);
    // An array of two cannot hold four stored points, so the field must now refer to another
    // array.
    ASSERT_NE(four, two);
    ASSERT_EQ(ScriptArray::Length(four), 4u);

    std::vector<uint8_t> again;
    Append32(again, 4);
    for (uint32_t value = 11; value <= 18; ++value)
        Append32(again, value);
    // The count now equals the array's length. The reference must stay the same while the contents
    // change from 1 to 8 into 11 to 18.
    ReadObject(again, object, holder);
    EXPECT_EQ(Get<ScriptArrayPtr>(object, field), four);
    for (uint32_t index = 0; index < 4; ++index) {
        const char* element = ScriptArray::ElementAddress(four, index, size);
        int32_t x = 0;
        int32_t y = 0;
        // Array elements of a struct type carry no header, so one header is taken off the field
        // offset. Element 2 should hold x = 15 and y = 16.
        std::memcpy(&x, element + ScriptField::Offset(ScriptClass::FieldByName(point, "x")) -
                            GetScriptObjectLayout().objectHeaderSize, 4);
        std::memcpy(&y, element + ScriptField::Offset(ScriptClass::FieldByName(point, "y")) -
                            GetScriptObjectLayout().objectHeaderSize, 4);
        EXPECT_EQ(x, int32_t(11 + 2 * index));
        EXPECT_EQ(y, int32_t(12 + 2 * index));
    }
}

// The stored class lacks the nested field but has the one after it. Skipping the nested class must
// leave the command list at the right place for last, which receives 77.
TEST_F(ScriptConvertNestedTest, ByNameReadOfAnAbsentNestedFieldStillReadsTheFieldsAfterIt)
{
    ScriptClassPtr part = SerializableClass("Part");
    Field(part, "value", int32Class);
    ScriptClassPtr stored = SerializableClass("Stored");
    ScriptFieldPtr storedLast = Field(stored, "last", int32Class);
    ScriptClassPtr current = SerializableClass("Current");
    ScriptFieldPtr missing = Field(current, "missing", part);
    ScriptFieldPtr last = Field(current, "last", int32Class);

    ScriptObjectPtr from = fake.NewObject(stored);
    Set<int32_t>(from, storedLast, 77);
    ScriptObjectPtr into = fake.NewObject(current);
    ReadByName(from, stored, into, current);
    EXPECT_EQ(Get<int32_t>(into, last), 77);
    EXPECT_EQ(Get<ScriptObjectPtr>(into, missing), nullptr) << "an absent nested field is not created";
}

TEST_F(ScriptConvertNestedTest, RemapOfANestedClassInAnArrayElementSeesTheArrayCommandsFlags)
{
    ScriptClassPtr part = SerializableClass("Part");
    ScriptFieldPtr target = Field(part, "target", widgetClass);
    ScriptClassPtr holder = SerializableClass("Holder");
    ArrayField(holder, "parts", part);

    // The meta flags of the array command come from the node; give the built command some by
    // remapping through a list built here with them set.
    TransferCommandList list;
    uint8_t depthReported = 0;
    ScriptTransferTable::BuildList(holder, ScriptTransferKind::Remap, list, depthReported);
    // The array command comes first and the commands for the element's fields follow it, so a
    // usable list has at least two entries.
    ASSERT_GE(list.Count(), 2u);
    TransferCommandList flagged;
    for (uint32_t index = 0; index < list.Count(); ++index) {
        // Works on a copy and pushes the commands in their old order. The flag goes on the array
        // command alone, so if the functor sees it for target, it was inherited from the array.
        ScriptFieldCommand command = list[index];
        if (index == 0)
            command.info.metaFlags = 0x40;
        flagged.Push(command);
    }

    Widget* widget = Make<Widget>();
    ScriptObjectPtr object = fake.NewObject(holder);
    ScriptArrayPtr parts = NewArray(part, 1);
    ScriptObjectPtr element = fake.NewObject(part);
    Set(element, target, ScriptObject::GetOrCreateWrapper(widget));
    ScriptArray::SetRef(parts, 0, element);
    Set(object, ScriptClass::FieldByName(holder, "parts"), parts);

    RecordingRemap functor;
    RemapTransfer remap(0, false);
    remap.SetFunctor(&functor);
    TransferCommandCursor cursor = flagged.Cursor();
    // Runs the edited list directly, since the transfer entry points take the class and not a list
    // made by hand.
    TransferCommandList::Run(cursor, remap, ScriptFieldHost::ForObject(object, holder));
    ASSERT_EQ(functor.seen.size(), 1u);
    EXPECT_EQ(functor.seen[0], widget->GetInstanceId());
    // Masked, so that flags from the element's own field do not matter to the check.
    EXPECT_EQ(functor.flags[0] & 0x40u, 0x40u);
    EXPECT_EQ(remap.CurrentMetaFlags(), 0u) << "the flags are popped after the array";
}

}  // namespace
