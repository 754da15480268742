/*
 * Checks how script objects become JSON text and how JSON text fills script objects. The tests
 * declare classes and fields on the fake runtime, put raw values into the fields, and then compare
 * either the written text or the fields after a read. Most go through the two fixture helpers,
 * which wrap the write and the overwrite calls. The last two tests go below these calls: one
 * builds and runs a transfer table by hand, the other inspects the command list that a write is
 * made from.
 */
#include "scripting/json/script_json.h"

#include <gtest/gtest.h>

#include "scripting/script_transfer.h"
#include "serialize/json_write.h"
#include "tests/scripting/script_field_converter_fixture.h"

namespace {

class ScriptJsonTest : public ScriptFieldConverterTest {
protected:
    std::string ToJson(ScriptObjectPtr object)
    {
        std::string text;
        ScriptJson::ToJson(object, text, false, 0);
        return text;
    }
    // Reads text into an existing object and ties the two ways of reporting together: the error
    // must be empty exactly when the read succeeds. The check is an EXPECT because a fatal ASSERT
    // cannot be used in a function that returns a value.
    bool Overwrite(const char* text, ScriptObjectPtr object)
    {
        std::string error;
        const bool done = ScriptJson::FromJsonOverwrite(text, object, error, 0);
        EXPECT_EQ(error.empty(), done) << error;
        return done;
    }
};

TEST_F(ScriptJsonTest, NullObjectGivesNothingAndAClassWithoutFieldsAnEmptyObject)
{
    // The marker text shows that a null object leaves the output alone; an output that was merely
    // cleared would fail here.
    std::string text = "untouched";
    ScriptJson::ToJson(nullptr, text, false, 0);
    EXPECT_EQ(text, "untouched");
    ScriptClassPtr empty = SerializableClass("Empty");
    EXPECT_EQ(ToJson(fake.NewObject(empty)), "{}");
}

TEST_F(ScriptJsonTest, ScalarFieldsWriteTheirJsonKinds)
{
    ScriptClassPtr holder = SerializableClass("Holder");
    ScriptFieldPtr flag = Field(holder, "flag", Core("Boolean"));
    ScriptFieldPtr letter = Field(holder, "letter", Core("Char"));
    ScriptFieldPtr count = Field(holder, "count", int32Class);
    ScriptFieldPtr ratio = Field(holder, "ratio", Core("Double"));
    ScriptFieldPtr flags = ArrayField(holder, "flags", Core("Boolean"));
    ScriptFieldPtr bytes = ArrayField(holder, "bytes", Core("Byte"));
    ScriptObjectPtr object = fake.NewObject(holder);
    Set<uint8_t>(object, flag, 1);
    // A Char is stored as a 16-bit unit and written as its number, so 'A' comes out as 65 and not
    // as a string.
    Set<uint16_t>(object, letter, 'A');
    Set<int32_t>(object, count, -3);
    Set<double>(object, ratio, 0.5);
    // Boolean and Byte elements both take one byte, yet the first array is written as true and
    // false and the second as numbers. The writer therefore has to go by the element class and not
    // by the element size.
    Set(object, flags, ArrayOfValues<uint8_t>(Core("Boolean"), {1, 0}));
    Set(object, bytes, ArrayOfValues<uint8_t>(Core("Byte"), {1, 2}));
    EXPECT_EQ(ToJson(object),
              R"({"flag":true,"letter":65,"count":-3,"ratio":0.5,"flags":[true,false],"bytes":[1,2]})");
}

TEST_F(ScriptJsonTest, BooleanReadAcceptsNumbersButNotText)
{
    ScriptClassPtr holder = SerializableClass("Holder");
    ScriptFieldPtr flag = Field(holder, "flag", Core("Boolean"));
    struct Case {
        const char* text;
        uint8_t expected;
    };
    for (const Case& c : {Case{R"({"flag":1})", 1}, Case{R"({"flag":true})", 1}, Case{R"({"flag":"true"})", 0},
                          Case{R"({"flag":false})", 0}}) {
        SCOPED_TRACE(c.text);
        ScriptObjectPtr object = fake.NewObject(holder);
        // 7 is none of the expected results, so each case proves that the read stored something.
        // The text "true" must give 0, not leave the 7 in place.
        Set<uint8_t>(object, flag, 7);
        ASSERT_TRUE(Overwrite(c.text, object));
        EXPECT_EQ(Get<uint8_t>(object, flag), c.expected);
    }
}

TEST_F(ScriptJsonTest, StringsAreNeverNull)
{
    ScriptClassPtr holder = SerializableClass("Holder");
    ScriptFieldPtr name = Field(holder, "name", Core("String"));
    ScriptObjectPtr object = fake.NewObject(holder);
    // The field has not been set at this point, and it is still written as an empty string and not
    // as null.
    EXPECT_EQ(ToJson(object), R"({"name":""})");
    // A JSON null stores an empty string object in the field, which is why the pointer is checked
    // before its text is.
    ASSERT_TRUE(Overwrite(R"({"name":null})", object));
    ScriptStringPtr read = Get<ScriptStringPtr>(object, name);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(ScriptString::ToStdString(read), "");
    ASSERT_TRUE(Overwrite(R"({"name":"mé"})", object));
    EXPECT_EQ(ScriptString::ToStdString(Get<ScriptStringPtr>(object, name)), "mé");
}

TEST_F(ScriptJsonTest, NullNestedClassIsWrittenAsItsDefaultsAndThenHoldsThatInstance)
{
    ScriptClassPtr part = SerializableClass("Part");
    ScriptFieldPtr value = Field(part, "value", int32Class);
    ScriptFakeMethodDeclaration constructor;
    // The constructor sets 4, a value that zeroed memory cannot give, so a 4 in the text or in an
    // element shows that the constructor ran.
    constructor.body = [value](void* target, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
        Set<int32_t>(target, value, 4);
        return nullptr;
    };
    fake.AddMethod(part, ScriptObject::ConstructorName, constructor);
    ScriptClassPtr holder = SerializableClass("Holder");
    ScriptFieldPtr field = Field(holder, "part", part);
    ScriptFieldPtr parts = ArrayField(holder, "parts", part);
    ScriptObjectPtr object = fake.NewObject(holder);
    EXPECT_EQ(ToJson(object), R"({"part":{"value":4},"parts":[]})");
    // The write has a side effect: the instance made to supply the defaults stays in the field.
    // Code that writes an object to JSON must expect its null nested fields to be filled
    // afterwards.
    ASSERT_NE(Get<ScriptObjectPtr>(object, field), nullptr);

    ASSERT_TRUE(Overwrite(R"({"parts":[{"value":1},{}]})", object));
    ScriptArrayPtr read = Get<ScriptArrayPtr>(object, parts);
    ASSERT_EQ(ScriptArray::Length(read), 2u);
    EXPECT_EQ(Get<int32_t>(ScriptArray::GetRef(read, 0), value), 1);
    EXPECT_EQ(Get<int32_t>(ScriptArray::GetRef(read, 1), value), 4) << "a missing member keeps the constructor's value";
}

TEST_F(ScriptJsonTest, AbsentMembersKeepValuesAndNewObjectsKeepConstructorValues)
{
    ScriptClassPtr holder = SerializableClass("Holder");
    ScriptFieldPtr kept = Field(holder, "kept", int32Class);
    ScriptFieldPtr read = Field(holder, "read", int32Class);
    ScriptFakeMethodDeclaration constructor;
    constructor.body = [kept](void* target, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
        Set<int32_t>(target, kept, 11);
        return nullptr;
    };
    fake.AddMethod(holder, ScriptObject::ConstructorName, constructor);

    ScriptObjectPtr object = fake.NewObject(holder);
    // 3 differs from the constructor's 11, so the check below can tell a value that was kept from
    // one that the constructor set again.
    Set<int32_t>(object, kept, 3);
    ASSERT_TRUE(Overwrite(R"({"read":8})", object));
    EXPECT_EQ(Get<int32_t>(object, kept), 3);
    EXPECT_EQ(Get<int32_t>(object, read), 8);

    std::string error;
    // Here the call makes the object itself. The text names only "read", which becomes 9, while
    // "kept" holds the constructor's 11.
    ScriptObjectPtr made = ScriptJson::FromJsonNew(R"({"read":9})", holder, error, 0);
    ASSERT_NE(made, nullptr) << error;
    EXPECT_EQ(Get<int32_t>(made, kept), 11);
    EXPECT_EQ(Get<int32_t>(made, read), 9);
}

TEST_F(ScriptJsonTest, EngineObjectFieldTakesOnlyObjectsOfItsClass)
{
    ScriptClassPtr other = EngineClass("Other", engineObject);
    ScriptClassPtr holder = SerializableClass("Holder");
    ScriptFieldPtr target = Field(holder, "target", other);
    ScriptFieldPtr widgets = Field(holder, "widget", widgetClass);
    Widget* widget = Make<Widget>();
    ScriptObjectPtr object = fake.NewObject(holder);
    // A reference to an object in memory is written with the instance id as file_index and 0 as
    // local_id; a null reference has 0 for both.
    const std::string id = std::to_string(widget->GetInstanceId());
    Set(object, widgets, ScriptObject::GetOrCreateWrapper(widget));
    EXPECT_EQ(ToJson(object), R"({"target":{"file_index":0,"local_id":0},"widget":{"file_index":)" + id +
                                  R"(,"local_id":0}})");

    const std::string text = R"({"target":{"file_index":)" + id + R"(,"local_id":0},"widget":{"file_index":)" +
                             id + R"(,"local_id":0}})";
    ScriptObjectPtr copy = fake.NewObject(holder);
    // The target starts out filled, so the null expected below shows that an object of the wrong
    // class clears the field and does not just leave it as it was.
    Set(copy, target, fake.NewObject(other));
    ASSERT_TRUE(Overwrite(text.c_str(), copy));
    EXPECT_EQ(Get<ScriptObjectPtr>(copy, target), nullptr) << "a widget is no Other";
    EXPECT_EQ(Get<ScriptObjectPtr>(copy, widgets), ScriptObject::GetOrCreateWrapper(widget));
}

TEST_F(ScriptJsonTest, BadTextChangesNothingAndNamesTheError)
{
    ScriptClassPtr holder = SerializableClass("Holder");
    ScriptFieldPtr value = Field(holder, "value", int32Class);
    struct Case {
        const char* text;
        std::string error;
    };
    // The first two texts are valid JSON without an object at the top, the last two do not parse
    // at all. Parse failures carry a common prefix before the parser's own message.
    const Case cases[] = {
        {"5", ScriptJson::ObjectRequiredMessage},
        {"[1]", ScriptJson::ObjectRequiredMessage},
        {R"({"value":})", "JSON parse error: Invalid value."},
        {"", "JSON parse error: The document is empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScriptObjectPtr object = fake.NewObject(holder);
        Set<int32_t>(object, value, 6);
        std::string error;
        EXPECT_FALSE(ScriptJson::FromJsonOverwrite(c.text, object, error, 0));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(Get<int32_t>(object, value), 6);
        // The error string still holds the message of the call before, so equality here also shows
        // that the message is replaced and not appended.
        EXPECT_EQ(ScriptJson::FromJsonNew(c.text, holder, error, 0), nullptr);
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(std::string(ScriptJson::ObjectRequiredMessage).size(), 35u);
}

// The fake's enums lie over 32-bit integers: they travel as their number.
TEST_F(ScriptJsonTest, EnumTravelsAsItsUnderlyingInteger)
{
    ScriptFakeClassDeclaration declaration;
    declaration.isValueType = true;
    declaration.isEnum = true;
    ScriptClassPtr mode = fake.AddClass(user, "", "Mode", fake.CoreClass("ValueType"), declaration);
    ScriptClassPtr holder = SerializableClass("Holder");
    ScriptFieldPtr field = Field(holder, "mode", mode);
    ScriptObjectPtr object = fake.NewObject(holder);
    Set<int32_t>(object, field, 3);
    EXPECT_EQ(ToJson(object), R"({"mode":3})");
    // A negative number checks that the sign survives the read.
    ASSERT_TRUE(Overwrite(R"({"mode":-1})", object));
    EXPECT_EQ(Get<int32_t>(object, field), -1);
}

TEST_F(ScriptJsonTest, RegisteredKindsFollowTheBuiltInOnesInTheTable)
{
    // The start-up's module initialise registered them; the table of a class built without them
    // has the built-in kinds only.
    ScriptJson::UnregisterKinds();
    ScriptClassPtr plain = SerializableClass("Plain");
    uint8_t plainReported = 0;
    // The caller owns the table that Build returns and has to give it to Delete.
    ScriptTransferTable* plainTable = ScriptTransferTable::Build(plain, plainReported);
    ASSERT_NE(plainTable, nullptr);
    EXPECT_EQ(plainTable->count, 5);
    ScriptTransferTable::Delete(plainTable);
    // Kinds must be registered before Build runs, since a table takes in those known when it is
    // built. This also restores the start-up's registration for the tests that follow.
    ScriptJson::RegisterKinds();
    ScriptClassPtr holder = SerializableClass("Holder");
    Field(holder, "value", int32Class);
    uint8_t depthReported = 0;
    ScriptTransferTable* table = ScriptTransferTable::Build(holder, depthReported);
    ASSERT_NE(table, nullptr);
    std::vector<int32_t> kinds;
    for (int32_t index = 0; index < table->count; ++index)
        kinds.push_back(int32_t(table->entries[index].kind));
    // The table without registered kinds had five entries and this one has seven: 1, 3, 6, 263 and
    // 5 keep the front, and the registered 9 and 8 come behind them.
    EXPECT_EQ(kinds, (std::vector<int32_t>{1, 3, 6, 263, 5, 9, 8}));

    ScriptObjectPtr object = fake.NewObject(holder);
    Set<int32_t>(object, ScriptClass::FieldByName(holder, "value"), 12);
    JsonWrite writer(0);
    // Runs the hand-built table directly, so it has to stay alive until the write is done.
    ScriptJson::RunWrite(writer, object, holder, table);
    std::string text;
    writer.ToText(text, false);
    EXPECT_EQ(text, R"({"value":12})");
    ScriptTransferTable::Delete(table);
}

TEST_F(ScriptJsonTest, ReferencesOnlyListsKeepReferenceFieldsAndNestedClassesHoldingThem)
{
    ScriptClassPtr part = SerializableClass("Part");
    Field(part, "value", int32Class);
    ScriptClassPtr linked = SerializableClass("Linked");
    Field(linked, "value", int32Class);
    Field(linked, "target", widgetClass);
    ScriptClassPtr holder = SerializableClass("Holder");
    Field(holder, "count", int32Class);
    Field(holder, "part", part);
    Field(holder, "linked", linked);
    ArrayField(holder, "targets", widgetClass);

    TransferCommandList all;
    ScriptJson::BuildWriteList(holder, all, 0, false);
    TransferCommandList references;
    ScriptJson::BuildWriteList(holder, references, 0, true);
    std::vector<std::string> names;
    for (const ScriptFieldCommand& command : references)
        names.push_back(command.info.name);
    // The list is flat, with nested fields right behind the field that holds them. "count" drops
    // out, "part" goes as a whole because it holds only an integer, and "linked" stays for the
    // sake of "target" but loses its own "value".
    EXPECT_EQ(names, (std::vector<std::string>{"linked", "target", "targets"}));
    // One command after "linked" belongs to it, namely "target"; "targets" is again a field of the
    // holder.
    EXPECT_EQ(references[0].nestedCount, 1u);
    EXPECT_GT(all.Count(), references.Count());
}

}  // namespace
