#pragma once
// Writing and reading animated values through bound properties (BoundProperty,
// core/services/animation_binding_registry.h). The kinds:
//
//   0      unbound: never written or read
//   1-4    a transform attribute (position, rotation, scale, Euler rotation) of the Transform
//          in target: the players write transforms themselves, these operations do nothing
//   5      a float at valueAddress; a write reports a change when the stored value differed
//          (a NaN always does)
//   6      a one-byte boolean at valueAddress: true above BooleanUpperThreshold or below
//          BooleanLowerThreshold; a write reports a change when the byte flips
//   7      the active state of the entity in target, with the same rule; never reports
//   9      a managed object-reference field of the script component in target, at
//          valueAddress: object references only, stored through the runtime's write barrier
//   other  a binder's index: the PropertyBinding in binder reads and writes; never reports
//
// Object-reference values are instance ids. A write pass ends with NotifyAnimatedTarget once
// per target whose fields changed. Main thread only.

#include <cstdint>

#include "core/services/animation_binding_registry.h"

struct CurveBindingRecord;
class NativeObject;

namespace BoundPropertyKind {
inline constexpr int32_t Unbound = 0;
inline constexpr int32_t Position = 1;
inline constexpr int32_t EulerRotation = 4;
inline constexpr int32_t Float = 5;
inline constexpr int32_t Boolean = 6;
inline constexpr int32_t EntityActive = 7;
inline constexpr int32_t ObjectReference = 9;
}  // namespace BoundPropertyKind

namespace BoundProperties {

inline constexpr float BooleanUpperThreshold = 0.001f;
inline constexpr float BooleanLowerThreshold = -0.001f;
inline constexpr float TrueValue = 1.0f;

// Answers whether the value changed (see the kinds).
bool SetFloat(const BoundProperty& property, float value);
float GetFloat(const BoundProperty& property);
bool SetObjectRef(const BoundProperty& property, int32_t instanceId);
int32_t GetObjectRef(const BoundProperty& property);

// Tells the target that animation changed its fields (OnLoaded with FieldsAnimated).
void NotifyAnimatedTarget(NativeObject* target);

// A humanoid degree-of-freedom value of the animation controller (class 95, kind 8).
bool IsHumanoidDofBinding(const CurveBindingRecord& binding);

}  // namespace BoundProperties
