#pragma once
// The conversions several animation bindings share between native records and managed arrays
// and lists. The managed value and record classes come from the animation class cache; where
// their fields lie is asked of the runtime by name, never taken from the native records'
// layouts, so a managed class that orders or pads its fields differently still reads right.
// A class the cache could not find raises the invalid-operation exception naming it.
//
// Main thread (the script thread).

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "modules/animation/clips/animation_event.h"
#include "modules/animation/controller/controller_graph_node.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_api.h"

namespace AnimationMarshalling {

// The state information value scripts read is the state record as it stands (36 bytes); the
// transition information value is this (24 bytes).
static_assert(sizeof(StateInfoBlock) == 36);
struct ScriptTransitionInformation {
    int32_t ids[3];
    float normalizedTime;
    int32_t fromAnyState;
    int32_t eventFlags;
};
static_assert(sizeof(ScriptTransitionInformation) == 24);

// The value is zeroed first, then filled when read(record) answers true.
template <class Read>
void FillStateInformation(StateInfoBlock* out, Read read)
{
    std::memset(static_cast<void*>(out), 0, sizeof(StateInfoBlock));
    StateInfoBlock state;
    if (read(state))
        *out = state;
}
template <class Read>
void FillTransitionInformation(ScriptTransitionInformation* out, Read read)
{
    std::memset(static_cast<void*>(out), 0, sizeof(ScriptTransitionInformation));
    ControllerGraphNode::TransitionInfo transition;
    if (!read(transition))
        return;
    for (int32_t index = 0; index < 3; ++index)
        out->ids[index] = static_cast<int32_t>(transition.ids[index]);
    out->normalizedTime = transition.normalizedTime;
    out->fromAnyState = transition.fromAnyState;
    out->eventFlags = transition.eventFlags;
}

// A managed string of the text's UTF-8 bytes (the empty string for an empty text).
ScriptStringPtr NewString(const CoreString& text);
// The UTF-8 text of a string argument, embedded zero bytes kept; empty for null.
CoreString ToCoreString(ScriptStringArg text);

// Where the named fields of a value class lie inside one inline element, and the element's
// size; offset -1 for a field the class lacks, which is then left zero.
struct InlineLayout {
    static constexpr uint32_t MaxFields = 8;
    int32_t offsets[MaxFields] = {};
    uint32_t elementSize = 0;
};
InlineLayout LayoutOf(ScriptClassPtr valueClass, const char* const* fieldNames, uint32_t count);

// The clip information values of a state (class-cache entry 3), a new array of exactly the
// record count.
ScriptArrayPtr ClipInfosToArray(const DynamicArray<ControllerGraphNode::ClipInfo>& records);
// Into a managed list: an element array shorter than the record count is replaced by one of
// exactly that count, the records written from index 0, the count set and the version
// incremented. Answers the record count; a null list raises the argument-null exception, an
// object that is no list the invalid-argument one, before anything changes.
int32_t ClipInfosIntoList(ScriptObjectPtr list, const DynamicArray<ControllerGraphNode::ClipInfo>& records);

// The parameter descriptions (class-cache entry 4): a new object per description with its
// name, type and three defaults.
ScriptArrayPtr ParametersToArray(const ControllerGraphNode::ParameterDescriptions& records);

// The events as a new array of new script event objects (class-cache entry 0), each filled as
// the dispatch hands one to a method.
ScriptArrayPtr MarshalEventsToArray(const AnimationEventArray& events);
// The events of a managed array of script event objects, one per element, in array order. A
// null element raises the null-reference exception naming its index before events changes; a
// null array gives none.
void MarshalArrayToEvents(ScriptArrayPtr array, std::vector<AnimationEvent>& events);

// A managed string array into texts, one per element (a null element an empty text); a null
// array gives none.
void StringArrayToVector(ScriptArrayPtr array, std::vector<std::string>& texts);

}  // namespace AnimationMarshalling
