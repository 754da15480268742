#pragma once
// Managed arrays and lists as the particle calls read and fill them: always through the layout
// record and bounded by the real array length, so no call reads or writes past an array
// whatever count a script left in a list; a null array counts as length 0.
//
// Script thread. Every raise goes through the call's boundary.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "platform/script_runtime/script_runtime_handles.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"
#include "scripting/script_list.h"

namespace ParticleScriptLists {

// The records of a script's array: its first element and its length (null and 0 for null).
template <class Record>
struct ArrayView {
    Record* first = nullptr;
    uint32_t length = 0;
};
template <class Record>
ArrayView<Record> ViewOf(ScriptArrayPtr array)
{
    ArrayView<Record> view;
    view.length = ScriptArray::Length(array);
    if (view.length != 0)
        view.first = reinterpret_cast<Record*>(ScriptArray::ElementAddress(array, 0, sizeof(Record)));
    return view;
}

// What a list holds: its array's records up to the smaller of its count and the array's length.
// A null list, or an object that is no core list, raises the null-reference exception with the
// message.
template <class Record>
ArrayView<Record> ListRecords(ScriptObjectPtr list, const char* nullMessage)
{
    ScriptList::Contents contents;
    if (list == nullptr || !ScriptList::Read(list, contents))
        ScriptException::ThrowNullReference("%s", nullMessage);
    ArrayView<Record> view = ViewOf<Record>(contents.items);
    if (contents.count < 0)
        view.length = 0;
    else if (static_cast<uint32_t>(contents.count) < view.length)
        view.length = static_cast<uint32_t>(contents.count);
    return view;
}

// The list-result rule: the list's count becomes count and its version moves on, a shorter
// array is replaced by a new one of the class with exactly count elements, then fill(records,
// count) writes the records from element 0 on; the elements it leaves keep what the array held.
// Answers fill's answer. A null list or one that is no core list raises with the message; a
// missing array class raises the invalid-operation exception.
template <class Record, class Fill>
uint32_t FillList(ScriptObjectPtr list, ScriptClassPtr elementClass, uint32_t count, const char* nullMessage, Fill&& fill)
{
    ScriptList::Contents contents;
    if (list == nullptr || !ScriptList::Read(list, contents))
        ScriptException::ThrowNullReference("%s", nullMessage);
    // The records are made beside the array, then copied in through the list's own fill, so
    // that every element write goes through one bounded path.
    DynamicArray<Record> records(LabelTempThread);
    if (!records.Resize(count))
        ScriptException::ThrowD("No memory for %u records", count);
    const ArrayView<Record> held = ViewOf<Record>(contents.items);
    for (uint32_t index = 0; index < count; ++index)
        records[index] = index < held.length ? held.first[index] : Record{};
    const uint32_t answer = fill(records.Data(), count);
    if (!ScriptList::FromRecords(list, elementClass, records.Data(), count, sizeof(Record)))
        ScriptException::ThrowD("The list could not hold %u records", count);
    return answer;
}

}  // namespace ParticleScriptLists
