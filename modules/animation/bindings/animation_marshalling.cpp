/*
 * Converts clip information, parameter descriptions, animation events and strings between native
 * containers and managed objects. Clip information is a managed value type, so its elements are
 * first laid out in a native byte buffer and then copied as one block into an array or a list.
 * Parameters and events are reference types, so an object is made for each record and stored by
 * reference. Conversions that create managed values look up their class first and raise an
 * exception when it is missing.
 */
#include "modules/animation/bindings/animation_marshalling.h"

#include <cstring>

#include "modules/animation/bindings/animation_script_class_cache.h"
#include "modules/animation/legacy/animation_event_dispatch.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"
#include "scripting/script_list.h"
#include "scripting/script_object_fields.h"

namespace AnimationMarshalling {

namespace {

ScriptClassPtr ClassOrThrow(ScriptClassPtr klass, const char* name)
{
    if (klass == nullptr)
        ScriptException::ThrowD("The script class %s is missing", name);
    return klass;
}

// The order is fixed by ClipInfoElements, which reads offsets[0] as the clip id and offsets[1] as
// the weight; a new name also needs the count there raised.
constexpr const char* ClipInfoFields[] = {"clipInstanceId", "weight"};

template <class T>
void WriteField(char* element, int32_t offset, const T& value)
{
    // A negative offset marks a field the managed class lacks; its bytes keep the zero they were
    // given.
    if (offset >= 0)
        std::memcpy(element + offset, &value, sizeof(value));
}

// The records laid out as the managed value class lays them out, element after element.
std::vector<char> ClipInfoElements(ScriptClassPtr klass, const DynamicArray<ControllerGraphNode::ClipInfo>& records,
                                   uint32_t& elementSize)
{
    const InlineLayout layout = LayoutOf(klass, ClipInfoFields, 2);
    elementSize = layout.elementSize;
    // Starting from zero also clears padding and fields without a native source. With 8-byte
    // elements and offsets 0 and 4, record 2 starts at byte 16 and its weight goes to byte 20.
    std::vector<char> bytes(size_t(records.Size()) * elementSize, 0);
    for (uint32_t index = 0; index < records.Size(); ++index) {
        char* element = bytes.data() + size_t(index) * elementSize;
        WriteField(element, layout.offsets[0], records[index].clipInstanceId);
        WriteField(element, layout.offsets[1], records[index].weight);
    }
    return bytes;
}

}  // namespace

ScriptStringPtr NewString(const CoreString& text)
{
    // The length is passed explicitly, so a zero byte inside the text does not cut the string
    // short.
    return text.empty() ? ScriptString::NewFromUtf8("")
                        : ScriptString::NewFromUtf8Len(text.data(), static_cast<int32_t>(text.size()));
}

CoreString ToCoreString(ScriptStringArg text)
{
    if (text.IsNull())
        return CoreString();
    const std::string bytes = text.ToStdString();
    return CoreString(bytes.data(), bytes.size());
}

InlineLayout LayoutOf(ScriptClassPtr valueClass, const char* const* fieldNames, uint32_t count)
{
    InlineLayout layout;
    // The runtime counts field offsets from the start of a boxed object, but an array element has
    // no object header. With a 16-byte header, a field reported at 20 lies at 4 in the element.
    const uint32_t header = GetScriptObjectLayout().objectHeaderSize;
    layout.elementSize = static_cast<uint32_t>(ScriptClass::ArrayElementSize(valueClass));
    // Names beyond MaxFields are ignored. Entries that were not asked for keep 0, not the -1 of a
    // missing field, so a caller may read only the offsets it requested.
    for (uint32_t index = 0; index < count && index < InlineLayout::MaxFields; ++index) {
        const ScriptFieldPtr field = ScriptClass::FieldByName(valueClass, fieldNames[index]);
        layout.offsets[index] = field != nullptr ? static_cast<int32_t>(ScriptField::Offset(field) - header) : -1;
    }
    return layout;
}

ScriptArrayPtr ClipInfosToArray(const DynamicArray<ControllerGraphNode::ClipInfo>& records)
{
    const ScriptClassPtr klass = ClassOrThrow(AnimationScriptClassCache::Get().clipInformationClass,
                                              AnimationScriptClasses::ClipInformationClassName);
    uint32_t elementSize = 0;
    const std::vector<char> bytes = ClipInfoElements(klass, records, elementSize);
    ScriptArrayPtr array = ScriptArray::New(klass, int32_t(elementSize), records.Size());
    // An empty array has no element 0 to take the address of. The bytes were complete before the
    // array was made, so nothing is allocated between taking the address and copying.
    if (!bytes.empty())
        std::memcpy(ScriptArray::ElementAddress(array, 0, elementSize), bytes.data(), bytes.size());
    return array;
}

int32_t ClipInfosIntoList(ScriptObjectPtr list, const DynamicArray<ControllerGraphNode::ClipInfo>& records)
{
    // The class is checked before the list, so a missing class is reported even when the list is
    // null as well.
    const ScriptClassPtr klass = ClassOrThrow(AnimationScriptClassCache::Get().clipInformationClass,
                                              AnimationScriptClasses::ClipInformationClassName);
    if (list == nullptr)
        ScriptException::ThrowArgumentNull("list");
    uint32_t elementSize = 0;
    const std::vector<char> bytes = ClipInfoElements(klass, records, elementSize);
    if (!ScriptList::FromRecords(list, klass, bytes.data(), records.Size(), elementSize))
        ScriptException::ThrowC("The clip information list is not a list of clip information values");
    return static_cast<int32_t>(records.Size());
}

ScriptArrayPtr ParametersToArray(const ControllerGraphNode::ParameterDescriptions& records)
{
    const ScriptClassPtr klass = ClassOrThrow(AnimationScriptClassCache::Get().parameterClass,
                                              AnimationScriptClasses::ParameterClassName);
    // The elements are references, hence the pointer size here instead of the class's inline
    // element size.
    ScriptArrayPtr array = ScriptArray::New(klass, int32_t(sizeof(ScriptObjectPtr)), records.size());
    for (uint32_t index = 0; index < records.size(); ++index) {
        const ControllerGraphNode::ParameterDescription& record = records[index];
        ScriptObjectPtr object = ScriptObject::New(klass);
        // Fields are found by their managed names, which differ in places from the native ones
        // (defaultInt takes defaultInteger), so a rename in the script class must be repeated
        // here.
        ScriptObjectFields::SetReference(object, klass, "name", NewString(record.name));
        ScriptObjectFields::SetValue(object, klass, "type", static_cast<int32_t>(record.type));
        ScriptObjectFields::SetValue(object, klass, "defaultFloat", record.defaultFloat);
        ScriptObjectFields::SetValue(object, klass, "defaultInt", record.defaultInteger);
        ScriptObjectFields::SetValue(object, klass, "defaultBool", record.defaultBool);
        ScriptArray::SetRef(array, index, object);
    }
    return array;
}

ScriptArrayPtr MarshalEventsToArray(const AnimationEventArray& events)
{
    const ScriptClassPtr klass =
        ClassOrThrow(AnimationScriptClassCache::Get().eventClass, AnimationScriptClasses::EventClassName);
    const uint32_t count = static_cast<uint32_t>(events.size());
    ScriptArrayPtr array = ScriptArray::New(klass, int32_t(sizeof(ScriptObjectPtr)), count);
    for (uint32_t index = 0; index < count; ++index)
        ScriptArray::SetRef(array, index, ScriptAnimationEvent::Box(events[index]));
    return array;
}

void MarshalArrayToEvents(ScriptArrayPtr array, std::vector<AnimationEvent>& events)
{
    const uint32_t length = ScriptArray::Length(array);
    // Conversion goes into a local vector that replaces the caller's only after the last element.
    // With three elements and a null at index 1, the exception leaves events as it was.
    std::vector<AnimationEvent> converted(length);
    for (uint32_t index = 0; index < length; ++index) {
        const ScriptObjectPtr element = ScriptArray::GetRef(array, index);
        if (element == nullptr)
            ScriptException::ThrowNullReference("The animation event at index %u is null", index);
        ScriptAnimationEvent::FromScriptValue(element, converted[index]);
    }
    events.swap(converted);
}

void StringArrayToVector(ScriptArrayPtr array, std::vector<std::string>& texts)
{
    const uint32_t length = ScriptArray::Length(array);
    // Drops whatever texts held and makes each entry empty, so a null element needs no step of its
    // own and later indices do not shift: "a", null, "b" gives "a", "", "b".
    texts.assign(length, std::string());
    for (uint32_t index = 0; index < length; ++index) {
        if (ScriptObjectPtr element = ScriptArray::GetRef(array, index))
            texts[index] = ScriptString::ToStdString(static_cast<ScriptStringPtr>(element));
    }
}

}  // namespace AnimationMarshalling
