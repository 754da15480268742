#pragma once
// AnimationEvent: at a time of a clip, a named script method is called on the script
// behaviours of the animated entity, with one of the event's parameters (the dispatch in
// modules/animation/legacy/animation_event_dispatch.h chooses which).
//
// Stored fields, in order: time (the curve keys' time name), functionName, stringParameter
// (the element name every array node uses), objectReferenceParameter, floatParameter,
// intParameter, messageOptions; 36 bytes at the least in streams. The three firing words are
// not stored: the dispatch sets them while the method runs and clears them after; a copy
// copies them too.
//
// A clip keeps its events in one contiguous array in ascending time order (AnimationEventArray,
// under Label25, 16-byte aligned); the sort is not stable, and the lower bound puts a new event
// before every event of an equal time.

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/transfer/field_list.h"
#include "math/curves/keyframe.h"
#include "modules/animation/clips/curve_record_array.h"
#include "modules/animation/clips/curve_records.h"
#include "objects/object_ref.h"

class AnimationState;

namespace AnimationEventField {
inline constexpr const char* FunctionName = "functionName";
inline constexpr const char* ObjectReferenceParameter = "objectReferenceParameter";
inline constexpr const char* FloatParameter = "floatParameter";
inline constexpr const char* IntParameter = "intParameter";
inline constexpr const char* MessageOptions = "messageOptions";
}  // namespace AnimationEventField

struct AnimationEvent {
    float time = 0.0f;
    CoreString functionName;
    CoreString stringParameter;
    ObjectRef objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;
    // Not stored: set by the dispatch while the event's method runs.
    AnimationState* firingState = nullptr;
    const void* firingInfo = nullptr;   // the controller's 36-byte state information, or null
    const void* firingInfo2 = nullptr;  // the controller's 8-byte clip information, or null

    static constexpr const char* TypeName = "AnimationEvent";
    static constexpr uint32_t MinimumStreamSize = 4 + 4 + 4 + FieldList::ReferenceStreamSize + 4 + 4 + 4;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float(CurveFieldName::Time, time);
        visitor.String(AnimationEventField::FunctionName, functionName);
        visitor.String(TransferName::ElementField, stringParameter);
        visitor.Ref(AnimationEventField::ObjectReferenceParameter, CurveRecordField::ObjectType,
                    objectReferenceParameter);
        visitor.Float(AnimationEventField::FloatParameter, floatParameter);
        visitor.Int32(AnimationEventField::IntParameter, intParameter);
        visitor.Int32(AnimationEventField::MessageOptions, messageOptions);
    }
};

using AnimationEventArray = CurveRecordArray<AnimationEvent>;

// The order of events: by time, a NaN time after every number.
bool AnimationEventEarlier(const AnimationEvent& a, const AnimationEvent& b);
// Sorts the range by ascending time (not stable).
void AnimationEventSortByTime(AnimationEvent* first, AnimationEvent* last);
// The first event of the sorted range whose time is not less than the probe's.
AnimationEvent* AnimationEventLowerBound(AnimationEvent* first, AnimationEvent* last, const AnimationEvent& probe);
