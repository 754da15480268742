#pragma once
// ScriptBehaviourEnabledBinding: the animatable enabled state of script behaviours (class 114).
// One PropertyBindingTable holding the one property, registered with the animation binding
// registry under binding kind 24 when the behaviour class initialises, and only while the
// registry exists; freed at the class clean-up (Label25). Main thread only.
//
// Reading gives TrueValue for an enabled behaviour and 0 otherwise; writing enables the
// behaviour for a value above PositiveThreshold or below NegativeThreshold and disables it for
// a value between them (animation curves pass through values near 0 on their way).

#include <cstdint>

#include "objects/script_class_slots.h"

class PropertyBinding;

namespace ScriptBehaviourEnabledBinding {
constexpr int32_t ClassId = ScriptBehaviourClassId;
constexpr int32_t BindingKind = 24;
constexpr const char* PropertyName = "enabled";
constexpr float TrueValue = 1.0f;
constexpr float PositiveThreshold = 0.001f;
constexpr float NegativeThreshold = -0.001f;

// Creates and registers the binder once; without a registry nothing is made.
void Register();
// Frees the binder (the animation module has shut down by then).
void Release();
// The registered binder, or null.
PropertyBinding* Get();
}  // namespace ScriptBehaviourEnabledBinding
