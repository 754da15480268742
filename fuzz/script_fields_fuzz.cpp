// Fuzz target of the script field readers: object files and scripts choose the bytes and texts
// that the converters of script fields read. The input goes three ways into fresh objects of one
// fixed class of the fake runtime that has a field of every kind (a 32-bit integer, arrays of
// several widths and of booleans, a list, an inline struct, a nested class, arrays of structs,
// classes and references, a reference, a string and a string array, an engine value type and an
// array of another, a curve, a gradient and edge insets and an array of each): as stored bytes
// through the native and the byte-swapped stream reads, and as text through
// ScriptJson::FromJsonOverwrite and through the JSON reads of the curve, gradient and insets
// fields.
//
// Checked: no read runs past the data or allocates what the data cannot hold (the sanitizers),
// every array field a stream read leaves is non-null and no longer than the input allows, every
// element of a curve, gradient or insets array a read leaves holds an object bound to its
// record, and the JSON read changes nothing when it reports an error.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/cache/byte_array_cache_providers.h"
#include "fuzz/fuzz_log_capture.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "scripting/json/script_json.h"
#include "scripting/script_api.h"
#include "scripting/script_array_field_run.h"
#include "scripting/json/script_json_converters.h"
#include "scripting/script_convert_array.h"
#include "scripting/script_convert_native_backed.h"
#include "scripting/script_convert_nested.h"
#include "scripting/script_convert_reference.h"
#include "scripting/script_convert_string.h"
#include "scripting/script_convert_value_type.h"
#include "scripting/script_field_converters.h"
#include "scripting/script_field_node.h"
#include "serialize/json_read.h"
#include "serialize/stream_read_transfer.h"

namespace {

// A 32-bit integer in both stream reads: the fields of the nested classes.
void ReadInt(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    uint32_t value = 0;
    static_cast<StreamReadTransfer*>(frame.context)->Read32(value);
    std::memcpy(frame.host.ValueAddress(command.info), &value, 4);
}
void ReadIntSwapped(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    uint32_t value = 0;
    static_cast<StreamReadTransfer*>(frame.context)->ReadSwapped32(value);
    std::memcpy(frame.host.ValueAddress(command.info), &value, 4);
}

// The kinds whose script objects hold a native record, each with its field and array field.
struct NativeBackedFields {
    ScriptValueKind kind;
    const char* field;
    const char* array;
};
constexpr NativeBackedFields NativeBackedKinds[] = {
    {ScriptValueKind::AnimationCurve, "curve", "curves"},
    {ScriptValueKind::Gradient, "gradient", "gradients"},
    {ScriptValueKind::EdgeInsets, "insets", "insetsArray"},
};

struct World {
    ScriptFakeRuntime runtime;
    ScriptClassPtr every = nullptr;
    std::vector<ScriptFieldPtr> arrays;
    TransferCommandList native;
    TransferCommandList swapped;
    TransferCommandList json;
    // The native records the wrapper constructors made for one input.
    std::vector<std::unique_ptr<ScriptNativeBackedRecords>> records;
};

FieldInfo Info(ScriptFieldPtr field, ScriptClassPtr valueClass = nullptr)
{
    FieldInfo info;
    info.field = field;
    info.name = ScriptField::Name(field);
    info.typeClass = ScriptField::TypeClass(field);
    info.typeClassName = info.typeClass != nullptr ? ScriptClass::Name(info.typeClass) : "";
    info.code = ScriptType::Code(ScriptField::Type(field));
    info.offset = ScriptField::Offset(field);
    info.valueClass = valueClass != nullptr ? valueClass : info.typeClass;
    info.valueCode = info.valueClass != nullptr ? ScriptType::Code(ScriptClass::Type(info.valueClass)) : 0;
    return info;
}

// The command list of the class, by hand: the fake has no script core, so the builder would
// not nest classes.
void AddCommands(TransferCommandList& list, bool swapped, World& world, ScriptClassPtr point, ScriptClassPtr part,
                 ScriptClassPtr widget)
{
    const ScriptFieldConverter readInt = swapped ? &ReadIntSwapped : &ReadInt;
    const ScriptTransferKind kind = swapped ? ScriptTransferKind::ReadSwapped : ScriptTransferKind::ReadNative;
    auto push = [&](ScriptFieldConverter converter, const FieldInfo& info, ScriptElementConverter inner = nullptr,
                    size_t nested = 0, const char* nestedName = nullptr) {
        ScriptFieldCommand command;
        command.converter = converter;
        command.info = info;
        command.innerConverter = inner;
        command.nestedCount = nested;
        command.nestedClassName = nestedName;
        list.Push(command);
    };
    auto field = [&](const char* name) { return ScriptClass::FieldByName(world.every, name); };
    auto arrayElement = [&](const char* name) { return ScriptArrayField::ElementClassOf(ScriptField::TypeClass(field(name))); };

    push(readInt, Info(field("count")));
    for (const char* name : {"ints", "shorts", "bytes", "doubles", "numbers"}) {
        const FieldInfo info = Info(field(name), arrayElement(name));
        push(&ScriptArrayField::Read, info, PrimitiveArrayElementConverters(info.valueCode).For(kind));
    }
    push(&NestedRun, Info(field("point")), nullptr, 1);
    push(readInt, Info(ScriptClass::FieldByName(point, "x")));
    push(&NestedRun, Info(field("part")), nullptr, 1);
    push(readInt, Info(ScriptClass::FieldByName(part, "value")));
    push(&ScriptArrayField::Read, Info(field("points"), point), NestedElementRunners().For(kind), 1, "Point");
    push(readInt, Info(ScriptClass::FieldByName(point, "x")));
    push(&ScriptArrayField::Read, Info(field("parts"), part), NestedElementRunners().For(kind), 1, "Part");
    push(readInt, Info(ScriptClass::FieldByName(part, "value")));
    push(ReferenceFieldConverters().For(kind), Info(field("target")));
    push(&ScriptArrayField::Read, Info(field("targets"), widget), ReferenceElementConverters().For(kind));
    push(ScriptStringConverters::Field().For(kind), Info(field("name")));
    push(&ScriptArrayField::Read, Info(field("names"), arrayElement("names")), ScriptStringConverters::Element().For(kind));
    {
        const FieldInfo info = Info(field("flags"), arrayElement("flags"));
        push(&ScriptArrayField::Read, info, PrimitiveArrayElementConverters(info.valueCode).For(kind));
    }
    push(ScriptValueTypeConverters::Field(ScriptValueKind::Vector3f).For(kind), Info(field("position")));
    push(&ScriptArrayField::Read, Info(field("matrices"), arrayElement("matrices")),
         ScriptValueTypeConverters::Element(ScriptValueKind::Matrix4x4f).For(kind));
    for (const NativeBackedFields& backed : NativeBackedKinds) {
        push(ScriptNativeBackedConverters::Field(backed.kind).For(kind), Info(field(backed.field)));
        push(&ScriptArrayField::Read, Info(field(backed.array), arrayElement(backed.array)),
             ScriptNativeBackedConverters::Element(backed.kind).For(kind));
    }
}

// The JSON reads of the native-backed fields, by hand for the same reason.
void AddJsonCommands(World& world)
{
    const ScriptFieldConverterSet adapters = ScriptJsonConverters::ArrayAdapters();
    for (const NativeBackedFields& backed : NativeBackedKinds) {
        ScriptFieldCommand single;
        single.converter = ScriptJsonConverters::ValueType(backed.kind).jsonRead;
        single.info = Info(ScriptClass::FieldByName(world.every, backed.field));
        world.json.Push(single);
        ScriptFieldPtr arrayField = ScriptClass::FieldByName(world.every, backed.array);
        ScriptFieldCommand array;
        array.converter = adapters.jsonRead;
        array.innerConverter = ScriptJsonConverters::ValueTypeElement(backed.kind).jsonRead;
        array.info = Info(arrayField, ScriptArrayField::ElementClassOf(ScriptField::TypeClass(arrayField)));
        world.json.Push(array);
    }
}

// A class whose objects wrap a native record of the kind: its constructor makes the record
// (owned by the world until the input ends) and binds it.
ScriptClassPtr AddWrapperClass(World& world, ScriptImagePtr image, ScriptClassPtr base, const char* name,
                               ScriptValueKind kind)
{
    ScriptClassPtr klass = world.runtime.AddClass(image, "Engine.Core", name, base);
    ScriptFakeMethodDeclaration constructor;
    constructor.body = [&world, kind](void* target, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
        world.records.push_back(std::make_unique<ScriptNativeBackedRecords>(*ScriptNativeBacked::TypeOf(kind), 1));
        ScriptLayoutSetWrapperNativePointer(GetScriptObjectLayout(), static_cast<ScriptObjectPtr>(target),
                                            (*world.records.back())[0]);
        return nullptr;
    };
    world.runtime.AddMethod(klass, ScriptObject::ConstructorName, constructor);
    return klass;
}

// Every element of every native-backed array field holds an object bound to a record.
bool NativeBackedArraysBound(World& world, ScriptObjectPtr object)
{
    for (const NativeBackedFields& backed : NativeBackedKinds) {
        ScriptArrayPtr array = nullptr;
        std::memcpy(&array,
                    reinterpret_cast<char*>(object) +
                        ScriptField::Offset(ScriptClass::FieldByName(world.every, backed.array)),
                    sizeof(array));
        for (uint32_t index = 0; index < ScriptArray::Length(array); ++index)
            if (ScriptNativeBacked::RecordOf(ScriptArray::GetRef(array, index)) == nullptr)
                return false;
    }
    return true;
}

World& SetUpOnce()
{
    static World* world = [] {
        FuzzLog::Capture();
        auto* made = new World;
        ScriptFakeRuntime& fake = made->runtime;
        if (!fake.Install())
            std::abort();
        ScriptImagePtr image = fake.AddImage("User");
        auto type = [](ScriptClassPtr klass) { return ScriptFakeRuntime::TypeOf(klass); };
        auto arrayOf = [&](ScriptClassPtr klass) { return type(ScriptArray::ClassOf(klass, 1)); };
        ScriptClassPtr int32 = fake.CoreClass("Int32");
        ScriptFakeClassDeclaration serializable;
        serializable.flags = ScriptMemberFlags::ClassSerializable;
        ScriptFakeClassDeclaration structure = serializable;
        structure.isValueType = true;
        ScriptClassPtr point = fake.AddClass(image, "", "Point", fake.CoreClass("ValueType"), structure);
        // One field: the fake gives an inline struct field a single 8-byte slot.
        fake.AddField(point, "x", type(int32));
        ScriptClassPtr part = fake.AddClass(image, "", "Part", nullptr, serializable);
        fake.AddField(part, "value", type(int32));
        ScriptClassPtr widget = fake.AddClass(image, "", "Widget", nullptr);
        ScriptClassPtr list = fake.AddClass(fake.CoreImage(), "System.Collections.Generic",
                                            ScriptClass::CoreListClassName, nullptr);
        fake.AddField(list, "_version", type(int32), 1);
        fake.AddField(list, "_items", arrayOf(int32), 1);
        fake.AddField(list, ScriptArrayField::ListCountFieldName, type(int32), 1);

        ScriptClassPtr every = fake.AddClass(image, "", "Every", nullptr, serializable);
        made->every = every;
        fake.AddField(every, "count", type(int32));
        for (auto [name, element] : {std::pair{"ints", "Int32"}, std::pair{"shorts", "Int16"},
                                     std::pair{"bytes", "Byte"}, std::pair{"doubles", "Double"}})
            made->arrays.push_back(fake.AddField(every, name, arrayOf(fake.CoreClass(element))));
        fake.AddField(every, "numbers", type(list));
        fake.AddField(every, "point", type(point));
        fake.AddField(every, "part", type(part));
        made->arrays.push_back(fake.AddField(every, "points", arrayOf(point)));
        made->arrays.push_back(fake.AddField(every, "parts", arrayOf(part)));
        fake.AddField(every, "target", type(widget));
        made->arrays.push_back(fake.AddField(every, "targets", arrayOf(widget)));
        fake.AddField(every, "name", type(fake.CoreClass("String")));
        made->arrays.push_back(fake.AddField(every, "names", arrayOf(fake.CoreClass("String"))));
        made->arrays.push_back(fake.AddField(every, "flags", arrayOf(fake.CoreClass("Boolean"))));
        ScriptFakeClassDeclaration vector3 = structure;
        vector3.valueSize = 12;
        ScriptFakeClassDeclaration matrix = structure;
        matrix.valueSize = 64;
        fake.AddField(every, "position", type(fake.AddClass(image, "Engine.Core", "Vector3f", fake.CoreClass("ValueType"), vector3)));
        made->arrays.push_back(fake.AddField(
            every, "matrices", arrayOf(fake.AddClass(image, "Engine.Core", "Matrix4x4f", fake.CoreClass("ValueType"), matrix))));

        ScriptClassPtr wrapper = fake.AddClass(image, "Engine.Core", "NativeWrapper", nullptr);
        SetScriptWrapperNativePointerOffset(
            ScriptField::Offset(fake.AddField(wrapper, "native", type(fake.CoreClass("IntPtr")))));
        fake.AddField(every, "curve",
                      type(AddWrapperClass(*made, image, wrapper, "AnimationCurve", ScriptValueKind::AnimationCurve)));
        fake.AddField(every, "gradient",
                      type(AddWrapperClass(*made, image, wrapper, "Gradient", ScriptValueKind::Gradient)));
        fake.AddField(every, "insets",
                      type(AddWrapperClass(*made, image, wrapper, "EdgeInsets", ScriptValueKind::EdgeInsets)));
        for (const NativeBackedFields& backed : NativeBackedKinds) {
            const ScriptClassPtr klass =
                ScriptField::TypeClass(ScriptClass::FieldByName(every, backed.field));
            made->arrays.push_back(fake.AddField(every, backed.array, arrayOf(klass)));
        }

        RegisterArrayNestedReferenceConverters();
        AddCommands(made->native, false, *made, point, part, widget);
        AddCommands(made->swapped, true, *made, point, part, widget);
        AddJsonCommands(*made);
        return made;
    }();
    return *world;
}

void ReadStream(World& world, const uint8_t* data, size_t size, bool swapped)
{
    ScriptObjectPtr object = world.runtime.NewObject(world.every);
    DynamicArray<uint8_t> bytes(LabelTempThread);
    if (!bytes.ResizeZeroFilled(uint32_t(size), LabelTempThread))
        return;
    if (size != 0)
        std::memcpy(bytes.Data(), data, size);
    ByteArrayReadProvider provider(bytes);
    StreamReadTransfer transfer(0, 0, Label51);
    transfer.reader.Init(&provider, 0, uint32_t(size));
    TransferCommandList& list = swapped ? world.swapped : world.native;
    TransferCommandCursor cursor = list.Cursor();
    TransferCommandList::Run(cursor, transfer, ScriptFieldHost::ForObject(object, world.every));
    transfer.reader.End();
    for (ScriptFieldPtr field : world.arrays) {
        ScriptArrayPtr array = nullptr;
        std::memcpy(&array, reinterpret_cast<char*>(object) + ScriptField::Offset(field), sizeof(array));
        // Every stored element takes a byte at least.
        if (array == nullptr || ScriptArray::Length(array) > size)
            std::abort();
    }
    if (!NativeBackedArraysBound(world, object))
        std::abort();
}

void ReadJson(World& world, const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ScriptObjectPtr object = world.runtime.NewObject(world.every);
    std::string error;
    const bool read = ScriptJson::FromJsonOverwrite(text.c_str(), object, error, 0);
    if (read != error.empty())
        std::abort();

    // The same text through the JSON reads of the native-backed fields, on a fresh object.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    JsonRead* reader = ScriptJson::ParseText(buffer.data(), 0, true, error);
    if ((reader != nullptr) != read)
        std::abort();
    if (reader == nullptr)
        return;
    ScriptObjectPtr backed = world.runtime.NewObject(world.every);
    TransferCommandCursor cursor = world.json.Cursor();
    TransferCommandList::Run(cursor, *reader, ScriptFieldHost::ForObject(backed, world.every));
    ScriptJson::DestroyReader(reader);
    if (!NativeBackedArraysBound(world, backed))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& world = SetUpOnce();
    // What one input made goes with it: the fake runtime never collects, and a long run
    // would otherwise keep every object and call of every input.
    const size_t mark = world.runtime.ObjectMark();
    ReadStream(world, data, size, false);
    ReadStream(world, data, size, true);
    ReadJson(world, data, size);
    world.records.clear();
    world.runtime.DropObjectsMadeSince(mark);
    world.runtime.ClearCalls();
    return 0;
}
