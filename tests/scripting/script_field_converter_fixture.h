/*
 * Gives field converter tests a prepared script world and one-call runs over it. SetUp fills the
 * shared converter table and TearDown empties it, so registrations last for one test. A test
 * declares classes, fills objects through raw field offsets, then starts a run; each run helper
 * hands its transfer object to ScriptTransfer, which reaches the registered functions with that
 * transfer as the frame's context. ReadByName chains three of these runs: the tree and the bytes
 * come from one object and are then read into another.
 */
#pragma once
// The fixture of the field converter tests: the script world with wrapped native test objects
// (ScriptObjectTest), the core library's generic list class, user classes declared per test,
// the array, nested and reference families registered over a small 32-bit integer family that
// stands in for the scalar converters, and the stream, by-name, field-tree and remap runs of
// one object with the bytes and trees they give.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/containers/common_string_block.h"
#include "files/cache/byte_array_cache_providers.h"
#include "scripting/script_api.h"
#include "scripting/script_array_field_run.h"
#include "scripting/script_convert_array.h"
#include "scripting/script_field_converters.h"
#include "scripting/script_field_node.h"
#include "scripting/script_transfer.h"
#include "serialize/field_tree.h"
#include "serialize/field_tree_builder.h"
#include "serialize/remap_transfer.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_by_name.h"
#include "tests/scripting/script_object_fixture.h"
#include "tests/serialize/stream_transfer_test_support.h"

namespace ScriptFieldTestConverters {
// 32-bit integers in every stream kind, enough to give nested classes fields of their own.
inline void FieldTree(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    // The context is untyped, so this cast is right only while Int32Set files the function under
    // the field-tree run. The same holds for the stream and by-name functions below.
    auto& builder = *static_cast<FieldTreeBuilder*>(frame.context);
    builder.BeginField(command.info.name, CommonString::Int32, nullptr, command.info.metaFlags);
    // The size has to equal the four bytes that Write emits, because a by-name read interprets
    // those bytes with the help of this tree.
    builder.SetByteSize(4);
    builder.EndField();
}
inline void Write(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    // With no host object a zero is written instead of nothing, so the stream still holds four
    // bytes for the field and whatever follows keeps its place.
    uint32_t value = 0;
    if (frame.host.object != nullptr)
        std::memcpy(&value, frame.host.ValueAddress(command.info), 4);
    static_cast<StreamWriteTransfer*>(frame.context)->Write32(value);
}
inline void Read(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    // Unlike Write, the read functions store without testing the host object, so they need an
    // existing one.
    uint32_t value = 0;
    static_cast<StreamReadTransfer*>(frame.context)->Read32(value);
    std::memcpy(frame.host.ValueAddress(command.info), &value, 4);
}
inline void ReadSwapped(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    // The swap happens before the value reaches the object. On a little-endian machine the stored
    // bytes 00 00 00 07 arrive as 7.
    uint32_t value = 0;
    static_cast<StreamReadTransfer*>(frame.context)->ReadSwapped32(value);
    std::memcpy(frame.host.ValueAddress(command.info), &value, 4);
}
inline void ReadByName(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    auto& context = *static_cast<TransferByName*>(frame.context);
    // An absent field leaves the object's current value alone. The return also skips EndField,
    // which belongs only to a field that was found and opened.
    if (context.FindField(command.info.name, CommonString::Int32, nullptr, false) == TransferByName::Absent)
        return;
    uint32_t value = 0;
    context.ReadU32(value);
    std::memcpy(frame.host.ValueAddress(command.info), &value, 4);
    context.EndField();
}
// Each function must sit under the run whose transfer type it casts the context to; the compiler
// cannot notice two exchanged entries with the same signature.
inline ScriptFieldConverterSet Int32Set()
{
    ScriptFieldConverterSet set;
    set.fieldTree = &FieldTree;
    set.write = &Write;
    set.readNative = &Read;
    set.readSwapped = &ReadSwapped;
    set.readByName = &ReadByName;
    return set;
}
}  // namespace ScriptFieldTestConverters

// A remap functor that maps ids through a table and records what it saw.
class RecordingRemap : public RemapFunctor {
public:
    // Records the id before the lookup, so ids without a mapping are listed too. The first
    // matching pair wins and an unmapped id comes back unchanged: with the pairs 5 to 9 and 5 to
    // 7, id 5 gives 9 and id 6 gives 6.
    int32_t Remap(int32_t instanceId, uint32_t metaFlags) override
    {
        seen.push_back(instanceId);
        flags.push_back(metaFlags);
        for (const auto& [from, to] : map)
            if (from == instanceId)
                return to;
        return instanceId;
    }
    std::vector<std::pair<int32_t, int32_t>> map;
    // Grows in step with flags: entry i of both lists belongs to the same Remap call.
    std::vector<int32_t> seen;
    std::vector<uint32_t> flags;
};

class ScriptFieldConverterTest : public ScriptObjectTest {
protected:
    static constexpr uint32_t Public = 6;
    static constexpr uint32_t Serializable = ScriptMemberFlags::ClassSerializable;

    void SetUp() override
    {
        ScriptObjectTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this test the
        // lines below would run on a half-built world.
        if (HasFatalFailure())
            return;
        int32Class = fake.CoreClass("Int32");
        // The record of the world's classes: the builders read the roles from it.
        CoreScriptClasses::Build();
        // Emptied before registering, so that a test starts from exactly the converters named
        // here.
        ScriptFieldConverters::Clear();
        ScriptFieldConverters::SetScalar(ScriptTypeCode::FirstInteger + 4, ScriptFieldTestConverters::Int32Set(), {});
        RegisterArrayNestedReferenceConverters();
        // Drops reports raised during setup; a test then counts only its own.
        reports.Clear();
    }
    void TearDown() override
    {
        // Undone before the base class takes down the world in which the converters and the class
        // record were set up.
        ScriptFieldConverters::Clear();
        CoreScriptClasses::Drop();
        ScriptObjectTest::TearDown();
    }

    // ---- declarations ----
    ScriptClassPtr SerializableClass(const char* name, ScriptClassPtr parent = nullptr, bool isStruct = false)
    {
        // A struct always gets ValueType as its base, so the parent argument has an effect for
        // classes only.
        ScriptFakeClassDeclaration declaration;
        declaration.flags = Serializable;
        declaration.isValueType = isStruct;
        return fake.AddClass(user, "", name, isStruct ? fake.CoreClass("ValueType") : parent, declaration);
    }
    ScriptClassPtr Core(const char* name) { return fake.CoreClass(name); }
    static ScriptTypePtr TypeOf(ScriptClassPtr klass) { return ScriptFakeRuntime::TypeOf(klass); }
    static ScriptClassPtr ArrayClassOf(ScriptClassPtr element) { return ScriptArray::ClassOf(element, 1); }
    static ScriptTypePtr ArrayOf(ScriptClassPtr element) { return TypeOf(ArrayClassOf(element)); }
    // A list class of the core library over the element class: a first field, the items array and the count.
    ScriptClassPtr ListOf(ScriptClassPtr element)
    {
        ScriptClassPtr list = fake.AddClass(fake.CoreImage(), "System.Collections.Generic", ScriptClass::CoreListClassName,
                                            nullptr);
        // The count is a field of its own, apart from the length of the items array. A test can
        // therefore set a count of 2 over an array of 4.
        fake.AddField(list, "_version", TypeOf(int32Class), 1);
        fake.AddField(list, "_items", ArrayOf(element), 1);
        fake.AddField(list, ScriptArrayField::ListCountFieldName, TypeOf(int32Class), 1);
        return list;
    }
    ScriptFieldPtr Field(ScriptClassPtr klass, const char* name, ScriptClassPtr type)
    {
        return fake.AddField(klass, name, TypeOf(type), Public);
    }
    ScriptFieldPtr ArrayField(ScriptClassPtr klass, const char* name, ScriptClassPtr element)
    {
        return fake.AddField(klass, name, ArrayOf(element), Public);
    }

    // ---- memory ----
    template <class T>
    static T Get(void* object, ScriptFieldPtr field)
    {
        T value{};
        std::memcpy(&value, static_cast<char*>(object) + ScriptField::Offset(field), sizeof(T));
        return value;
    }
    // T must have the width of the field, as nothing checks it. Setting an int64_t on a four-byte
    // field would also overwrite the four bytes behind it.
    template <class T>
    static void Set(void* object, ScriptFieldPtr field, T value)
    {
        std::memcpy(static_cast<char*>(object) + ScriptField::Offset(field), &value, sizeof(T));
    }
    ScriptArrayPtr NewArray(ScriptClassPtr element, uint32_t length) { return ScriptArray::New(element, 0, length); }
    template <class T>
    ScriptArrayPtr ArrayOfValues(ScriptClassPtr element, const std::vector<T>& values)
    {
        ScriptArrayPtr array = NewArray(element, uint32_t(values.size()));
        // An empty vector may have a null data pointer and an empty array has no element 0, so the
        // copy is skipped for both.
        if (!values.empty())
            std::memcpy(ScriptArray::ElementAddress(array, 0, sizeof(T)), values.data(), values.size() * sizeof(T));
        return array;
    }
    template <class T>
    static std::vector<T> Values(ScriptArrayPtr array, uint32_t count)
    {
        // The count is the caller's promise: it must not exceed the array's length, and T must
        // match its element width.
        std::vector<T> values(count);
        if (count != 0)
            std::memcpy(values.data(), ScriptArray::ElementAddress(array, 0, sizeof(T)), count * sizeof(T));
        return values;
    }

    // ---- runs ----
    std::vector<uint8_t> WriteObject(ScriptObjectPtr object, ScriptClassPtr klass, uint32_t flags = 0)
    {
        BoundWriter writer(flags);
        ScriptTransfer::Write(writer.transfer, object, klass, nullptr);
        return writer.Complete();
    }
    void ReadObject(const std::vector<uint8_t>& bytes, ScriptObjectPtr object, ScriptClassPtr klass,
                    bool swapped = false, uint32_t flags = 0)
    {
        // The swapped flag only picks the reading run and leaves the bytes as they are. The caller
        // supplies them in the opposite order, for example from Append32 with bigEndian set on a
        // little-endian machine.
        BoundReader reader(bytes, flags);
        if (swapped)
            ScriptTransfer::ReadSwapped(reader.transfer, object, klass, nullptr);
        else
            ScriptTransfer::ReadNative(reader.transfer, object, klass, nullptr);
    }
    void BuildTree(FieldTree& tree, ScriptObjectPtr object, ScriptClassPtr klass)
    {
        FieldTreeBuilder builder(tree, 0, nullptr, 0);
        // The object's fields become children of this one node. ReadByName opens the same Root
        // before it reads, and DescribeChildren steps over it.
        builder.BeginField(CommonString::Root, "Root", nullptr, 0);
        ScriptTransfer::FieldTree(builder, object, klass, nullptr);
        builder.EndField();
    }
    // The stored tree and bytes of one object, then a by-name read of them into another.
    void ReadByName(ScriptObjectPtr from, ScriptClassPtr fromClass, ScriptObjectPtr into, ScriptClassPtr intoClass)
    {
        FieldTree tree(Label75);
        BuildTree(tree, from, fromClass);
        std::vector<uint8_t> written = WriteObject(from, fromClass);
        DynamicArray<uint8_t> bytes(LabelTempThread);
        // The buffer is 16 bytes longer than the data, while Init below gets the exact size: 12
        // written bytes make a buffer of 28 and a readable range of 12.
        ASSERT_TRUE(bytes.ResizeZeroFilled(uint32_t(written.size()) + 16, LabelTempThread));
        if (!written.empty())
            std::memcpy(bytes.Data(), written.data(), written.size());
        ByteArrayReadProvider provider(bytes);
        TransferByName context(0, 0, Label51);
        context.Init(tree, &provider, 0, uint32_t(written.size()));
        context.FindField(CommonString::Root, "Root", nullptr, true);
        ScriptTransfer::ReadByName(context, into, intoClass, nullptr);
        context.EndField();
        // Both counts return to zero only if converters closed each field and array they opened.
        EXPECT_EQ(context.OpenFieldCount(), 0u);
        EXPECT_EQ(context.OpenArrayCount(), 0u);
        context.End();
    }
    void Remap(ScriptObjectPtr object, ScriptClassPtr klass, RemapFunctor& functor, bool writeBack)
    {
        RemapTransfer remap(0, writeBack);
        remap.SetFunctor(&functor);
        ScriptTransfer::Remap(remap, object, klass, nullptr);
    }

    // A tree as text: one "name type size meta" line per node, children indented.
    static std::string Describe(FieldTreeIterator node, int depth = 0)
    {
        std::string text;
        // Siblings are walked by the loop and children by recursion. A node without children
        // passes an ended iterator, which gives an empty text and stops the descent.
        for (; !node.IsEnd(); node = node.NextSibling()) {
            text += std::string(size_t(depth) * 2, ' ') + node.FieldName() + " " + node.TypeName() + " " +
                    std::to_string(node.Node().byteSize) + " " + std::to_string(node.Node().metaFlags) + "\n";
            text += Describe(node.FirstChild(), depth + 1);
        }
        return text;
    }
    static std::string DescribeChildren(FieldTree& tree) { return Describe(tree.Root().FirstChild()); }

    static std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> bytes) { return bytes; }
    static void Append32(std::vector<uint8_t>& bytes, uint32_t value, bool bigEndian = false)
    {
        // For 0x01020304 the default shifts 0, 8, 16, 24 append 04 03 02 01; bigEndian shifts by
        // 24, 16, 8, 0 and appends 01 02 03 04.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (bigEndian ? 24 - 8 * i : 8 * i)));
    }

    ScriptClassPtr int32Class = nullptr;
};
