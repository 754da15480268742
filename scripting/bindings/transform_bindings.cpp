// Engine.Core.Transform: the pose, the tree links and the searches of a transform, and the two
// queries that list live objects of a script type. Vectors, rotations and matrices travel as the
// maths library's plain float records; Euler angles are degrees here and radians below.
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "math/math_constants.h"
#include "math/matrix3x3.h"
#include "math/matrix4x4.h"
#include "math/quaternion.h"
#include "math/rotation_order.h"
#include "math/vector3.h"
#include "objects/transform/transform.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_object.h"

namespace {

// Most calls resolve the script object through Self, act on the native transform, and answer
// through an out pointer, a wrapper or a plain number. Changes to the tree go through static
// Transform functions, whose result can be a refusal. Little is decided here beyond unit
// conversion, range checks in GetChild and SetHierarchyCapacity, the fallback in LookAt and the
// loop in DetachChildren. The two type searches use no transform and go straight to ScriptObject.
constexpr float RadiansPerDegree = Maths::DegreesToRadians;
// About 57.29578, so a stored angle of pi / 2 radians reads as 90 degrees.
constexpr float DegreesPerRadian = 180.0f / Maths::Pi;
// The sibling index that the sibling operation clamps to the last place.
constexpr int32_t LastSiblingIndex = 0x7fffffff;
// What LookAt turns towards the target when the look rotation finds no up direction.
constexpr Vector3f ForwardAxis(0.0f, 0.0f, 1.0f);

// It returns a reference, so callers do not test for null. When it raises, the out values of the
// getters are left unwritten.
Transform& Self(ScriptObjectPtr self) { return Binding::ThisOrThrow<Transform>(self); }

void GetPosition(ScriptObjectPtr self, Vector3f* out) { *out = Self(self).GetPosition(); }
void SetPosition(ScriptObjectPtr self, const Vector3f* value) { Self(self).SetPosition(*value); }
void GetLocalPosition(ScriptObjectPtr self, Vector3f* out) { *out = Self(self).GetLocalPosition(); }
void SetLocalPosition(ScriptObjectPtr self, const Vector3f* value) { Self(self).SetLocalPosition(*value); }

// The order arrives as a plain number and is cast unchecked. Angles read in one order must be set
// back in the same order to give the same rotation.
void GetLocalEulerAngles(ScriptObjectPtr self, int32_t order, Vector3f* out)
{
    *out = Self(self).GetLocalEulerAngles(static_cast<RotationOrder>(order)) * DegreesPerRadian;
}

void SetLocalEulerAngles(ScriptObjectPtr self, const Vector3f* degrees, int32_t order)
{
    // 90 degrees goes down as about 1.5708 radians.
    Self(self).SetLocalEulerAngles(*degrees * RadiansPerDegree, static_cast<RotationOrder>(order));
}

void GetRotation(ScriptObjectPtr self, Quaternionf* out) { *out = Self(self).GetRotation(); }
void SetRotation(ScriptObjectPtr self, const Quaternionf* value) { Self(self).SetRotation(*value); }
void GetLocalRotation(ScriptObjectPtr self, Quaternionf* out) { *out = Self(self).GetLocalRotation(); }
void SetLocalRotation(ScriptObjectPtr self, const Quaternionf* value) { Self(self).SetLocalRotation(*value); }
void GetLocalScale(ScriptObjectPtr self, Vector3f* out) { *out = Self(self).GetLocalScale(); }
void SetLocalScale(ScriptObjectPtr self, const Vector3f* value) { Self(self).SetLocalScale(*value); }
// Three numbers cannot hold the skew that a rotated child has under an unevenly scaled parent, so
// only the diagonal of the world scale is given. There is no matching setter.
void GetLossyScale(ScriptObjectPtr self, Vector3f* out) { *out = Self(self).GetWorldScaleDiagonal(); }

ScriptObjectPtr GetParent(ScriptObjectPtr self) { return Binding::WrapperOf(Self(self).GetParent()); }

// A null parent, or one whose object is gone, makes the transform a root.
int32_t SetParent(ScriptObjectPtr self, ScriptObjectPtr parent)
{
    // The receiver is resolved first, so a bad one raises before the parent is looked at.
    Transform& transform = Self(self);
    // The world pose is kept, as in DetachChildren. A result of 0 tells the script that the change
    // was refused.
    return Transform::SetParent(&transform, Binding::ObjectOrNull<Transform>(parent), Transform::KeepWorldPose);
}

void GetWorldToLocalMatrix(ScriptObjectPtr self, Matrix4x4f* out) { *out = Self(self).GetWorldToLocalMatrix(); }
void GetLocalToWorldMatrix(ScriptObjectPtr self, Matrix4x4f* out) { *out = Self(self).GetLocalToWorldMatrix(); }

void RotateAroundWorldAxis(ScriptObjectPtr self, const Vector3f* axis, float angle)
{
    // The angle passes through unchanged, without the degree factor of the Euler calls, so the
    // caller must give it in the native unit. The same holds for the local axis below.
    Self(self).RotateAroundWorldAxis(*axis, angle);
}

void RotateAroundLocalAxis(ScriptObjectPtr self, const Vector3f* axis, float angle)
{
    Self(self).RotateAroundLocalAxis(*axis, angle);
}

// Along the up vector the look rotation has no answer: the transform still turns, by the
// shortest rotation of its forward axis onto the direction. At its own position it stays.
void LookAt(ScriptObjectPtr self, const Vector3f* target, const Vector3f* up)
{
    Transform& transform = Self(self);
    // The direction runs from the transform to the target in world space, and its length is still
    // the distance.
    const Vector3f direction = *target - transform.GetPosition();
    Quaternionf rotation = Quaternionf::Identity();
    // The rotation is used only when the look rotation reports success; otherwise the identity it
    // started with is never applied.
    if (Quaternionf::LookRotation(direction, *up, rotation)) {
        transform.SetRotation(rotation);
        return;
    }
    // Written as a negated comparison so that a NaN length also returns; a plain "less or equal"
    // test would let it through. It also keeps a zero length away from the Normalize below.
    if (!(Magnitude(direction) > Maths::VectorEpsilon))
        return;
    // From the origin, with the target at (0, 5, 0) and up (0, 1, 0), the direction has length 5
    // and normalizes to (0, 1, 0). The forward axis (0, 0, 1) is then turned by 90 degrees onto
    // it. The up vector plays no part in this fallback.
    transform.SetRotation(Matrix3x3::FromToRotation(ForwardAxis, Normalize(direction)).ToQuaternion());
}

// The result is complete before it is written, so value and out may be the same vector, here and
// in the five conversions that follow.
void TransformDirection(ScriptObjectPtr self, const Vector3f* value, Vector3f* out)
{
    *out = Self(self).TransformDirection(*value);
}

void InverseTransformDirection(ScriptObjectPtr self, const Vector3f* value, Vector3f* out)
{
    *out = Self(self).InverseTransformDirection(*value);
}

void TransformVector(ScriptObjectPtr self, const Vector3f* value, Vector3f* out)
{
    *out = Self(self).TransformVector(*value);
}

void InverseTransformVector(ScriptObjectPtr self, const Vector3f* value, Vector3f* out)
{
    *out = Self(self).InverseTransformVector(*value);
}

void TransformPoint(ScriptObjectPtr self, const Vector3f* value, Vector3f* out)
{
    *out = Self(self).TransformPoint(*value);
}

void InverseTransformPoint(ScriptObjectPtr self, const Vector3f* value, Vector3f* out)
{
    *out = Self(self).InverseTransformPoint(*value);
}

ScriptObjectPtr GetRoot(ScriptObjectPtr self) { return Binding::WrapperOf(Transform::GetRoot(&Self(self))); }

void DetachChildren(ScriptObjectPtr self)
{
    Transform& transform = Self(self);
    // The first child is taken each time because the list shrinks. With children A, B and C, once
    // A has left, B is child 0; a rising index would go on to C and skip B.
    while (transform.GetChildCount() != 0) {
        // A refused detach would leave the child first for ever.
        if (!Transform::SetParent(transform.GetChild(0), nullptr, Transform::KeepWorldPose))
            break;
    }
}

void SetAsFirstSibling(ScriptObjectPtr self) { Transform::SetSiblingIndex(&Self(self), 0, true); }
void SetAsLastSibling(ScriptObjectPtr self) { Transform::SetSiblingIndex(&Self(self), LastSiblingIndex, true); }
// The index is not checked here. One past the end lands in the last place, which SetAsLastSibling
// relies on, rather than raising as in GetChild.
void SetSiblingIndex(ScriptObjectPtr self, int32_t index) { Transform::SetSiblingIndex(&Self(self), index, true); }

int32_t GetSiblingIndex(ScriptObjectPtr self)
{
    Transform& transform = Self(self);
    // A root answers 0 whatever its place in its scene's root list.
    return transform.GetParent() != nullptr ? Transform::GetSiblingIndex(&transform) : 0;
}

ScriptObjectPtr Find(ScriptObjectPtr self, ScriptStringArg path)
{
    Transform& transform = Self(self);
    // The local must outlive the search, which reads the path through c_str().
    const CoreString text(path.ToStdString().c_str());
    return Binding::WrapperOf(Transform::FindByPath(&transform, text.c_str(), false));
}

// The argument is tested before the receiver.
int32_t IsChildOf(ScriptObjectPtr self, ScriptObjectPtr other)
{
    // A missing ancestor raises instead of answering 0.
    Transform& ancestor = Binding::ThisOrThrow<Transform>(other);
    return Transform::IsChildOf(&Self(self), &ancestor);
}

int32_t GetHasChanged(ScriptObjectPtr self) { return Transform::GetPollFlag(&Self(self)); }

void SetHasChanged(ScriptObjectPtr self, int32_t value)
{
    Transform::SetPollFlag(&Self(self), Binding::ToBool(value));
}

ScriptObjectPtr GetChild(ScriptObjectPtr self, int32_t index)
{
    Transform& transform = Self(self);
    // With 3 children, 0 to 2 pass while -1 and 3 raise. The sign is tested before the cast to
    // unsigned.
    if (index < 0 || static_cast<uint32_t>(index) >= transform.GetChildCount())
        ScriptException::ThrowViaCore("Transform child index %d is out of bounds (%u children)", index,
                                      transform.GetChildCount());
    return Binding::WrapperOf(transform.GetChild(static_cast<uint32_t>(index)));
}

int32_t GetHierarchyCapacity(ScriptObjectPtr self)
{
    return static_cast<int32_t>(Transform::GetTreeCapacity(&Self(self)));
}

int32_t GetHierarchyCount(ScriptObjectPtr self)
{
    return static_cast<int32_t>(Transform::GetTreeNodeCount(&Self(self)));
}

void SetHierarchyCapacity(ScriptObjectPtr self, int32_t capacity)
{
    Transform& transform = Self(self);
    const uint32_t count = Transform::GetTreeNodeCount(&transform);
    // A negative capacity becomes 0 here; a direct cast would turn -1 into 4294967295, which would
    // pass the count test below.
    uint32_t value = capacity > 0 ? static_cast<uint32_t>(capacity) : 0;
    // A capacity of 4 for 10 transforms warns and goes on with 10, while 10 itself passes in
    // silence. The negative test ensures a warning whatever the count.
    if (capacity < 0 || value < count) {
        // This is a warning tied to the transform's instance id, not an exception, so the call
        // still sets a capacity.
        ReportAt(FormatString("A hierarchy capacity of %d is below its %u transforms; the capacity is raised to the "
                              "number of transforms in the hierarchy",
                              capacity, count)
                     .c_str(),
                 ReportMode::Warning, transform.GetInstanceId());
        value = count;
    }
    Transform::SetTreeCapacity(&transform, value);
}

ScriptArrayPtr FindActiveObjectsOfType(ScriptObjectPtr type)
{
    // The find mode is the only difference from FindObjectsOfType.
    return ScriptObject::FindObjectsOfType(type, ScriptObject::FindMode::ActiveOnly);
}

ScriptArrayPtr FindObjectsOfType(ScriptObjectPtr type)
{
    return ScriptObject::FindObjectsOfType(type, ScriptObject::FindMode::Visible);
}

#define TRANSFORM_CALL(function) BindNativeCall<&function>("Engine.Core.Transform::" #function)

// The two type searches are bound under Transform as well, though they take a type and not a
// transform.
const NativeCallBinding Calls[] = {
    TRANSFORM_CALL(GetPosition),
    TRANSFORM_CALL(SetPosition),
    TRANSFORM_CALL(GetLocalPosition),
    TRANSFORM_CALL(SetLocalPosition),
    TRANSFORM_CALL(GetLocalEulerAngles),
    TRANSFORM_CALL(SetLocalEulerAngles),
    TRANSFORM_CALL(GetRotation),
    TRANSFORM_CALL(SetRotation),
    TRANSFORM_CALL(GetLocalRotation),
    TRANSFORM_CALL(SetLocalRotation),
    TRANSFORM_CALL(GetLocalScale),
    TRANSFORM_CALL(SetLocalScale),
    TRANSFORM_CALL(GetLossyScale),
    TRANSFORM_CALL(GetParent),
    TRANSFORM_CALL(SetParent),
    TRANSFORM_CALL(GetWorldToLocalMatrix),
    TRANSFORM_CALL(GetLocalToWorldMatrix),
    TRANSFORM_CALL(RotateAroundWorldAxis),
    TRANSFORM_CALL(RotateAroundLocalAxis),
    TRANSFORM_CALL(LookAt),
    TRANSFORM_CALL(TransformDirection),
    TRANSFORM_CALL(InverseTransformDirection),
    TRANSFORM_CALL(TransformVector),
    TRANSFORM_CALL(InverseTransformVector),
    TRANSFORM_CALL(TransformPoint),
    TRANSFORM_CALL(InverseTransformPoint),
    TRANSFORM_CALL(GetRoot),
    TRANSFORM_CALL(DetachChildren),
    TRANSFORM_CALL(SetAsFirstSibling),
    TRANSFORM_CALL(SetAsLastSibling),
    TRANSFORM_CALL(SetSiblingIndex),
    TRANSFORM_CALL(GetSiblingIndex),
    TRANSFORM_CALL(Find),
    TRANSFORM_CALL(IsChildOf),
    TRANSFORM_CALL(GetHasChanged),
    TRANSFORM_CALL(SetHasChanged),
    TRANSFORM_CALL(GetChild),
    TRANSFORM_CALL(GetHierarchyCapacity),
    TRANSFORM_CALL(SetHierarchyCapacity),
    TRANSFORM_CALL(GetHierarchyCount),
    TRANSFORM_CALL(FindActiveObjectsOfType),
    TRANSFORM_CALL(FindObjectsOfType),
    NativeCallBinding::EndMark(),
};

#undef TRANSFORM_CALL

}  // namespace

// The table is a namespace-scope array, so its entries stay valid after this call returns.
void TransformBindings::Register() { RegisterNativeCallTable(Calls); }
