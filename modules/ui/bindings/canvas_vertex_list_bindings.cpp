// The static vertex list calls: a list of 60-byte vertices split into one list per channel,
// channel lists gathered into vertices through an index list, and the index list 0 .. n - 1.
//
// Every list arrives from the script with its own count word and its own array. A count is
// trusted only when it lies between 0 and its array's length (else the argument exception),
// and every index taken from the index list is checked against every channel's count (else
// index-out-of-range), all before an output list is touched.

#include "modules/ui/bindings/canvas_bindings.h"

#include <cstdint>
#include <cstring>

#include "core/containers/dynamic_array.h"
#include "graphics/ui_mesh_vertex.h"
#include "modules/ui/bindings/ui_canvas_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"
#include "scripting/script_list.h"

namespace {

// The elements of a script list, elementSize bytes each, with a count that its array holds.
struct CheckedList {
    ScriptArrayPtr items = nullptr;
    uint32_t count = 0;

    template <class Record>
    Record At(uint32_t index) const
    {
        Record record;
        std::memcpy(&record, ScriptArray::ElementAddress(items, index, sizeof(Record)), sizeof(Record));
        return record;
    }
};

// A null list raises argument-null; a list whose count is negative or above its array's
// length raises the argument exception.
CheckedList ReadList(ScriptObjectPtr list, const char* name)
{
    if (list == nullptr)
        ScriptException::ThrowArgumentNull(name);
    ScriptList::Contents contents;
    if (!ScriptList::Read(list, contents))
        ScriptException::ThrowC("%s is not a list", name);
    const uint32_t length = ScriptArray::Length(contents.items);
    if (contents.count < 0 || uint32_t(contents.count) > length)
        ScriptException::ThrowC("%s holds %d elements in an array of %u", name, contents.count, length);
    return CheckedList{contents.items, uint32_t(contents.count)};
}

// An output list, checked as an input is before it is written.
void CheckOutput(ScriptObjectPtr list, const char* name) { (void)ReadList(list, name); }

template <class Record>
void Fill(ScriptObjectPtr list, ScriptClassPtr elementClass, const char* className, const DynamicArray<Record>& records)
{
    const ScriptClassPtr klass = UICanvasScriptClasses::ClassOrRaise(elementClass, className);
    ScriptList::FromRecords(list, klass, records.Data(), records.Size(), sizeof(Record));
}

void SplitVertices(ScriptObjectPtr vertices, ScriptObjectPtr positions, ScriptObjectPtr colours, ScriptObjectPtr uv0s,
                   ScriptObjectPtr uv1s, ScriptObjectPtr normals, ScriptObjectPtr tangents)
{
    const CheckedList source = ReadList(vertices, "vertices");
    CheckOutput(positions, "positions");
    CheckOutput(colours, "colors");
    CheckOutput(uv0s, "uv0S");
    CheckOutput(uv1s, "uv1S");
    CheckOutput(normals, "normals");
    CheckOutput(tangents, "tangents");
    const UICanvasScriptClasses& classes = UICanvasScriptClasses::Get();
    DynamicArray<Vector3f> positionRecords(LabelTempThread);
    DynamicArray<ColorRGBA32> colourRecords(LabelTempThread);
    DynamicArray<Vector2f> uv0Records(LabelTempThread);
    DynamicArray<Vector2f> uv1Records(LabelTempThread);
    DynamicArray<Vector3f> normalRecords(LabelTempThread);
    DynamicArray<Vector4f> tangentRecords(LabelTempThread);
    for (uint32_t i = 0; i < source.count; ++i) {
        const UIMeshVertex vertex = source.At<UIMeshVertex>(i);
        positionRecords.PushBack(vertex.position);
        colourRecords.PushBack(vertex.colour);
        uv0Records.PushBack(vertex.uv0);
        uv1Records.PushBack(vertex.uv1);
        normalRecords.PushBack(vertex.normal);
        tangentRecords.PushBack(vertex.tangent);
    }
    Fill(positions, classes.vector3Class, UICanvasScriptClasses::Vector3ClassName, positionRecords);
    Fill(colours, classes.colourClass, UICanvasScriptClasses::ColourClassName, colourRecords);
    Fill(uv0s, classes.vector2Class, UICanvasScriptClasses::Vector2ClassName, uv0Records);
    Fill(uv1s, classes.vector2Class, UICanvasScriptClasses::Vector2ClassName, uv1Records);
    Fill(normals, classes.vector3Class, UICanvasScriptClasses::Vector3ClassName, normalRecords);
    Fill(tangents, classes.vector4Class, UICanvasScriptClasses::Vector4ClassName, tangentRecords);
}

void BuildVertices(ScriptObjectPtr output, ScriptObjectPtr positions, ScriptObjectPtr colours, ScriptObjectPtr uv0s,
                   ScriptObjectPtr uv1s, ScriptObjectPtr normals, ScriptObjectPtr tangents, ScriptObjectPtr indices)
{
    CheckOutput(output, "vertices");
    const CheckedList channels[] = {ReadList(positions, "positions"), ReadList(colours, "colors"),
                                    ReadList(uv0s, "uv0S"),           ReadList(uv1s, "uv1S"),
                                    ReadList(normals, "normals"),     ReadList(tangents, "tangents")};
    const CheckedList order = ReadList(indices, "indices");
    for (uint32_t i = 0; i < order.count; ++i) {
        const int32_t index = order.At<int32_t>(i);
        for (const CheckedList& channel : channels)
            if (index < 0 || uint32_t(index) >= channel.count)
                ScriptException::ThrowA("Index %d at %u is outside a channel list of %u elements", index, i,
                                        channel.count);
    }
    const auto& [position, colour, uv0, uv1, normal, tangent] = channels;
    DynamicArray<UIMeshVertex> vertices(LabelTempThread);
    vertices.Reserve(order.count);
    for (uint32_t i = 0; i < order.count; ++i) {
        const uint32_t d = uint32_t(order.At<int32_t>(i));
        UIMeshVertex vertex;
        vertex.position = position.At<Vector3f>(d);
        vertex.colour = colour.At<ColorRGBA32>(d);
        vertex.uv0 = uv0.At<Vector2f>(d);
        vertex.uv1 = uv1.At<Vector2f>(d);
        vertex.normal = normal.At<Vector3f>(d);
        vertex.tangent = tangent.At<Vector4f>(d);
        vertices.PushBack(vertex);
    }
    Fill(output, UICanvasScriptClasses::Get().vertexClass, UICanvasScriptClasses::VertexClassName, vertices);
}

void SequentialIndices(ScriptObjectPtr vertices, ScriptObjectPtr indices)
{
    const CheckedList source = ReadList(vertices, "vertices");
    CheckOutput(indices, "indices");
    DynamicArray<int32_t> values(LabelTempThread);
    values.Reserve(source.count);
    for (uint32_t i = 0; i < source.count; ++i)
        values.PushBack(int32_t(i));
    ScriptCore* core = ScriptCore::Get();
    Fill(indices, core != nullptr ? core->CommonClasses().Int32() : nullptr, "Int32", values);
}

#define VERTEX_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.UIVertexLists::" name)

const NativeCallBinding Entries[] = {
    VERTEX_ENTRY("SplitVertices", SplitVertices),
    VERTEX_ENTRY("BuildVertices", BuildVertices),
    VERTEX_ENTRY("SequentialIndices", SequentialIndices),
    NativeCallBinding::EndMark(),
};

#undef VERTEX_ENTRY

}  // namespace

std::span<const NativeCallBinding> CanvasBindings::VertexListEntries() { return Entries; }

uint32_t CanvasBindings::RegisterAll()
{
    uint32_t count = 0;
    for (auto table : {CanvasEntries(), CanvasGroupEntries(), CanvasRendererEntries(), VertexListEntries()})
        count += RegisterNativeCallTable(table);
    return count;
}
