// The four families registered as start-up registers them, run through the command builder's
// own lists: a class with a boolean, an int, a string and a value type is written, read back
// and described by the transfer entry points.

#include <gtest/gtest.h>

#include "math/curves/gradient.h"
#include "math/vector3.h"
#include "scripting/script_convert_native_backed.h"
#include "scripting/script_convert_scalar.h"
#include "scripting/script_convert_string.h"
#include "scripting/script_convert_value_type.h"
#include "scripting/script_transfer.h"
#include "tests/scripting/script_convert_fixture.h"

namespace {

// Adds the four converter families on top of the base fixture, so the command builder can find a
// converter for each field type used below.
class ScriptConvertRegistrationTest : public ScriptConvertTest {
protected:
    void SetUp() override
    {
        ScriptConvertTest::SetUp();
        ScriptScalarConverters::Register();
        ScriptStringConverters::Register();
        ScriptValueTypeConverters::Register();
        ScriptNativeBackedConverters::Register();
    }
    void TearDown() override
    {
        // Undoes the registration before the base fixture is torn down, the reverse of the order
        // in SetUp, so that no later test finds these converters.
        ScriptFieldConverters::Clear();
        ScriptConvertTest::TearDown();
    }
};

}  // namespace

// No command is made by hand here. The transfer entry points get the holder class, and the
// converters must be found through the registration.
TEST_F(ScriptConvertRegistrationTest, BuiltListsWriteEachFamilysBytesAndReadThemBack)
{
    // The size is given explicitly: 12 bytes are three floats, matching the native Vector3f that
    // is copied in and out of the field.
    ScriptClassPtr vectorClass = EngineClass("Vector3f", nullptr, ScriptFakeClassDeclaration{.isValueType = true, .valueSize = 12});
    ScriptFieldPtr flag = Field("flag", "Boolean");
    ScriptFieldPtr count = Field("count", "Int32");
    ScriptFieldPtr name = Field("name", "String");
    ScriptFieldPtr position = Field("position", ScriptFakeRuntime::TypeOf(vectorClass));
    ScriptObjectPtr object = NewHolder();
    SetValue<uint8_t>(object, flag, 1);
    SetValue<int32_t>(object, count, -7);
    SetReference(object, name, ScriptString::NewFromUtf8("abc"));
    SetValue(object, position, Vector3f(1, 2, 3));

    DynamicArray<uint8_t> bytes(LabelTempThread);
    {
        ByteArrayWriteProvider provider(bytes);
        StreamWriteTransfer writer(0, 0, StreamWriteTransfer::EngineFirstWriterWord,
                                   StreamWriteTransfer::EngineSecondWriterWord);
        writer.writer.Init(&provider);
        ScriptTransfer::Write(writer, object, holder, nullptr);
        // The writer must have completed before its bytes are compared or read back.
        ASSERT_TRUE(writer.writer.Complete());
    }
    // Traced by field: 1 byte plus 3 of padding, 4 for the int, 4 + 3 + 1 for the string, and 12
    // for the vector, 28 bytes in all.
    EXPECT_EQ(BytesOf(bytes), ExpectedBytes()
                                  .Byte(1).Pad()
                                  .Word(uint32_t(-7))
                                  .Word(3).Text("abc").Pad()
                                  .Float(1).Float(2).Float(3)
                                  .bytes);

    ScriptObjectPtr copy = NewHolder();
    {
        ByteArrayReadProvider provider(bytes);
        StreamReadTransfer reader(0, 0, Label51);
        reader.reader.Init(&provider, 0, bytes.Size());
        ScriptTransfer::ReadNative(reader, copy, holder, nullptr);
        // Ending exactly at the size shows that reading took as many bytes as writing produced,
        // padding included.
        EXPECT_EQ(reader.reader.End(), bytes.Size());
    }
    EXPECT_EQ(ValueOf<uint8_t>(copy, flag), 1u);
    EXPECT_EQ(ValueOf<int32_t>(copy, count), -7);
    EXPECT_EQ(ScriptString::ToStdString(static_cast<ScriptStringPtr>(ReferenceOf(copy, name))), "abc");
    EXPECT_EQ(ValueOf<Vector3f>(copy, position), Vector3f(1, 2, 3));

    FieldTree tree(LabelTempThread);
    {
        FieldTreeBuilder builder(tree, 0, copy, 256);
        // The root node has to be open first, so that the fields become its children, and it is
        // closed once they are described.
        builder.BeginField(CommonString::Root, "Holder", copy, 0);
        ScriptTransfer::FieldTree(builder, copy, holder, nullptr);
        builder.EndField();
    }
    FieldTreeIterator node = tree.Root().FirstChild();
    ASSERT_FALSE(node.IsEnd());
    EXPECT_STREQ(node.TypeName(), CommonString::UInt8);
    // The boolean shares its type name with a plain byte, so this flag is what tells them apart.
    // The test never passes it, so it has to come from the built command.
    EXPECT_EQ(node.Node().metaFlags & 0x100u, 0x100u);
}
