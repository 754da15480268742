#pragma once
// The fixture of the field converter tests: the script world of script_world_fixture.h, a
// holder class in the user assembly whose fields a test declares, and runs of hand-made
// command lists over one holder object in each transfer context (the stream write, both
// stream reads, the field tree, the read by name against a stored form, the remap). The
// converters are called through the commands exactly as a command list runs them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files/cache/byte_array_cache_providers.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "scripting/script_api.h"
#include "scripting/script_array_field.h"
#include "scripting/script_field_command.h"
#include "scripting/script_field_converters.h"
#include "serialize/field_tree.h"
#include "serialize/field_tree_builder.h"
#include "serialize/field_visitors/field_tree_visitor.h"
#include "serialize/remap_transfer.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_by_name.h"
#include "tests/scripting/script_world_fixture.h"
#include "tests/serialize/by_name_test_support.h"

class ScriptConvertTest : public ScriptWorldTest {
protected:
    void SetUp() override
    {
        ScriptWorldTest::SetUp();
        holder = UserClass("Holder", nullptr);
    }

    ScriptTypePtr CoreType(const char* name) { return ScriptFakeRuntime::TypeOf(fake.CoreClass(name)); }
    ScriptFieldPtr Field(const char* name, ScriptTypePtr type) { return fake.AddField(holder, name, type); }
    ScriptFieldPtr Field(const char* name, const char* coreTypeName) { return Field(name, CoreType(coreTypeName)); }
    // A field whose type is the class, and one whose type is a one-dimensional array of it.
    ScriptFieldPtr ClassField(const char* name, ScriptClassPtr klass)
    {
        return Field(name, ScriptFakeRuntime::TypeOf(klass));
    }
    ScriptFieldPtr ArrayField(const char* name, ScriptClassPtr element)
    {
        return Field(name, ScriptFakeRuntime::TypeOf(ScriptArray::ClassOf(element, 1)));
    }

    // The command of a field with the converter of a kind; an array command (element class
    // given) carries the element converter as its inner converter and runs it on a slot of
    // its own (see RunElements).
    static ScriptFieldCommand Command(ScriptFieldPtr field, ScriptFieldConverter converter, uint32_t metaFlags = 0)
    {
        ScriptFieldCommand command;
        command.converter = converter;
        command.info.field = field;
        command.info.name = ScriptField::Name(field);
        command.info.typeClass = ScriptField::TypeClass(field);
        command.info.code = ScriptType::Code(ScriptField::Type(field));
        command.info.offset = ScriptField::Offset(field);
        command.info.metaFlags = metaFlags;
        command.info.valueClass = command.info.typeClass;
        command.info.valueCode = command.info.code;
        return command;
    }

    ScriptObjectPtr NewHolder() { return ScriptObject::New(holder); }
    ScriptFieldHost HostOf(ScriptObjectPtr object) const { return ScriptFieldHost::ForObject(object, holder); }

    static void Run(const std::vector<ScriptFieldCommand>& commands, TransferContext& context, const ScriptFieldHost& host)
    {
        TransferCommandList list;
        for (const ScriptFieldCommand& command : commands)
            list.Push(command);
        TransferCommandCursor cursor = list.Cursor();
        TransferCommandList::Run(cursor, context, host);
    }

    DynamicArray<uint8_t> Write(const std::vector<ScriptFieldCommand>& commands, ScriptObjectPtr object, uint32_t flags = 0)
    {
        DynamicArray<uint8_t> bytes(LabelTempThread);
        ByteArrayWriteProvider provider(bytes);
        StreamWriteTransfer writer(flags, 0, StreamWriteTransfer::EngineFirstWriterWord,
                                   StreamWriteTransfer::EngineSecondWriterWord);
        writer.writer.Init(&provider);
        Run(commands, writer, HostOf(object));
        EXPECT_TRUE(writer.writer.Complete());
        return bytes;
    }

    // Answers the bytes consumed.
    uint32_t Read(const std::vector<ScriptFieldCommand>& commands, ScriptObjectPtr object, const DynamicArray<uint8_t>& bytes,
                  const ScriptFieldHost* host = nullptr)
    {
        ByteArrayReadProvider provider(bytes);
        StreamReadTransfer reader(0, 0, Label51);
        reader.reader.Init(&provider, 0, bytes.Size());
        Run(commands, reader, host != nullptr ? *host : HostOf(object));
        return reader.reader.End();
    }

    void BuildTree(FieldTree& tree, const std::vector<ScriptFieldCommand>& commands, ScriptObjectPtr object)
    {
        FieldTreeBuilder builder(tree, 0, object, 256);
        builder.BeginField(CommonString::Root, "Holder", object, 0);
        Run(commands, builder, HostOf(object));
        builder.EndField();
    }

    // The stored form of a holder: its field tree and its stream bytes, by the same commands.
    void Store(StoredForm& stored, const std::vector<ScriptFieldCommand>& treeCommands,
               const std::vector<ScriptFieldCommand>& writeCommands, ScriptObjectPtr object)
    {
        BuildTree(stored.tree, treeCommands, object);
        stored.bytes = Write(writeCommands, object);
        stored.EndObject();
    }

    void ReadByName(StoredForm& stored, const std::vector<ScriptFieldCommand>& commands, ScriptObjectPtr object)
    {
        BoundByName byName(stored);
        byName.transfer.FindField(CommonString::Root, "Holder", nullptr, true);
        Run(commands, byName.transfer, HostOf(object));
        byName.transfer.EndField();
        EXPECT_EQ(byName.transfer.OpenFieldCount(), 0u);
        EXPECT_EQ(byName.transfer.OpenArrayCount(), 0u);
    }

    template <class T>
    T ValueOf(ScriptObjectPtr object, ScriptFieldPtr field)
    {
        T value{};
        std::memcpy(&value, reinterpret_cast<const char*>(object) + ScriptField::Offset(field), sizeof(T));
        return value;
    }
    template <class T>
    void SetValue(ScriptObjectPtr object, ScriptFieldPtr field, const T& value)
    {
        std::memcpy(reinterpret_cast<char*>(object) + ScriptField::Offset(field), &value, sizeof(T));
    }
    ScriptObjectPtr ReferenceOf(ScriptObjectPtr object, ScriptFieldPtr field)
    {
        return ValueOf<ScriptObjectPtr>(object, field);
    }
    void SetReference(ScriptObjectPtr object, ScriptFieldPtr field, ScriptObjectPtr value)
    {
        SetValue(object, field, value);
    }

    static std::vector<uint8_t> BytesOf(const DynamicArray<uint8_t>& bytes)
    {
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    static DynamicArray<uint8_t> ArrayOf(const std::vector<uint8_t>& bytes)
    {
        DynamicArray<uint8_t> array(LabelTempThread);
        EXPECT_TRUE(array.ResizeZeroFilled(static_cast<uint32_t>(bytes.size()), LabelTempThread));
        if (!bytes.empty())
            std::memcpy(array.Data(), bytes.data(), bytes.size());
        return array;
    }

    // A command whose converter is an element converter: a field converter of this fixture
    // plays the array adapter (the slot of the field's array, the element converter, the
    // store back of a read's slot).
    static ScriptFieldCommand ElementCommand(ScriptFieldPtr field, ScriptClassPtr elementClass,
                                            ScriptElementConverter element, uint32_t metaFlags = 0)
    {
        ScriptFieldCommand command = Command(field, &RunElement, metaFlags);
        command.innerConverter = element;
        command.info.valueClass = elementClass;
        return command;
    }
    static void RunElement(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
    {
        char* const address = frame.host.ValueAddress(command.info);
        ScriptArraySlot slot;
        std::memcpy(&slot.array, address, sizeof(slot.array));
        if (slot.array != nullptr)
            slot.length = static_cast<int32_t>(ScriptArray::Length(slot.array));
        const ScriptArrayPtr before = slot.array;
        command.innerConverter(slot, command, frame);
        if (slot.array != before)
            GetScriptRuntimeApi().SetFieldRef(static_cast<ScriptObjectPtr>(frame.host.object), address, slot.array);
    }

    ScriptArrayPtr NewArray(ScriptClassPtr elementClass, uint32_t length)
    {
        return ScriptArray::New(elementClass, 0, length);
    }

    ScriptClassPtr holder = nullptr;
};

// Little-endian words and bytes of a stream, for expected layouts.
struct ExpectedBytes {
    std::vector<uint8_t> bytes;

    ExpectedBytes& Word(uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(value >> shift));
        return *this;
    }
    ExpectedBytes& Float(float value)
    {
        uint32_t word = 0;
        std::memcpy(&word, &value, 4);
        return Word(word);
    }
    ExpectedBytes& Byte(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    ExpectedBytes& Text(const char* text)
    {
        for (const char* at = text; *at != 0; ++at)
            bytes.push_back(static_cast<uint8_t>(*at));
        return *this;
    }
    ExpectedBytes& Pad()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
};
