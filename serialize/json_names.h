#pragma once
// The fixed texts of the JSON forms, shared by JsonWrite and JsonRead so that what one writes
// the other finds: the version member, the two members of an object reference, each value
// form's member names, the boolean words, the type names that key the former-name lookups,
// and the unexpected-kind message. Where the engine's stored forms already name a component,
// the JSON forms use the same text.

#include "core/containers/common_string_block.h"
#include "core/transfer/field_list.h"
#include "math/aabb.h"
#include "math/color.h"
#include "math/curves/animation_curve.h"
#include "math/curves/gradient.h"
#include "math/curves/keyframe.h"
#include "math/matrix4x4.h"
#include "math/quaternion.h"
#include "math/vector2.h"
#include "math/vector3.h"

namespace JsonName {

// Member of every form whose version is not 1; its value is the version as decimal text.
inline constexpr const char* Version = "serializedVersion";

// An object reference: file index (or instance id) and local id.
inline constexpr const char* FileIndex = CommonString::FileIndex;
inline constexpr const char* LocalId = CommonString::LocalId;

// The words of booleans read from and written as text.
inline constexpr const char* TrueText = "true";
inline constexpr const char* FalseText = "false";

// Raised (mode error) when an array member holds neither an array nor null, and when a value
// is written into a parent that is neither an object nor an array.
inline constexpr const char* UnexpectedKind = "JSON value of an unexpected kind: expected an object or an array";

// The name given to array elements; JsonWrite::WriteValue ignores it for array parents.
inline constexpr const char* Element = CommonString::Data;

// ---- Members of the value forms ---------------------------------------------------------
// The value records list their members themselves; these are the names the JSON-only forms
// (serialize/json_form_concepts.h) and the readers' completions use.
inline constexpr const char* X = FieldList::QuaternionNames[0];
inline constexpr const char* Y = FieldList::QuaternionNames[1];
inline constexpr const char* Z = FieldList::QuaternionNames[2];
inline constexpr const char* W = FieldList::QuaternionNames[3];
inline constexpr const char* Width = FieldList::RectNames[2];
inline constexpr const char* Height = FieldList::RectNames[3];
inline constexpr const char* Bits = "bits";
inline constexpr const char* InstanceId = "instanceID";

// ---- Type names of the forms (keys of former-name lookups) -------------------------------
inline constexpr const char* ObjectRefType = "ObjectRef";
inline constexpr const char* ArrayType = CommonString::Vector;
inline constexpr const char* Vector2Type = Vector2f::TypeName;
inline constexpr const char* Vector3Type = Vector3f::TypeName;
inline constexpr const char* Vector4Type = "Vector4f";
inline constexpr const char* QuaternionType = Quaternionf::TypeName;
inline constexpr const char* RectType = FieldList::RectType;
inline constexpr const char* MatrixType = Matrix4x4f::TypeName;
inline constexpr const char* ColorType = ColorRGBAf::TypeName;
inline constexpr const char* Color32Type = ColorRGBA32::TypeName;
inline constexpr const char* LayerMaskType = "LayerMask";
inline constexpr const char* AABBType = AABB::TypeName;
inline constexpr const char* KeyframeType = Keyframe::TypeName;
inline constexpr const char* AnimationCurveType = AnimationCurve::TypeName;
inline constexpr const char* GradientType = Gradient::TypeName;
inline constexpr const char* InstanceIdObjectType = "InstanceIdObject";

// Meta flags of the forms.
inline constexpr uint32_t MathsValueScope = FieldList::MathsValueMetaFlag;  // 0x200000
// The members of an object reference.
inline constexpr uint32_t ReferenceMember = 1;
inline constexpr uint32_t LayerMaskBitsFlags = 0x400001;

}  // namespace JsonName

// Meta flags with a JSON meaning.
namespace JsonMeta {
inline constexpr uint32_t ByteAsBoolean = 0x100;
inline constexpr uint32_t SkippableField = 0x80000;
inline constexpr uint32_t HexadecimalInt64 = 0x1000000;
}  // namespace JsonMeta

// Transfer flags tested by the JSON contexts.
namespace JsonTransferFlag {
inline constexpr uint32_t FileReferences = 0x1;
inline constexpr uint32_t SkipMarkedFields = 0x2;
}  // namespace JsonTransferFlag
