#pragma once
// The fixed texts of the JSON forms, shared by JsonWrite and JsonRead so that what one writes
// the other finds: the version member, the two members of an object reference, each value
// form's member names, the boolean words, the type names that key the former-name lookups,
// and the unexpected-kind message. Where the engine's stored forms already name a component,
// the JSON forms use the same text.

#include "core/containers/common_string_block.h"
#include "math/curves/curve_transfer.h"
#include "math/curves/gradient.h"
#include "math/vector_transfer.h"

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
inline constexpr const char* X = VectorTransfer::FieldNameX;
inline constexpr const char* Y = VectorTransfer::FieldNameY;
inline constexpr const char* Z = VectorTransfer::FieldNameZ;
inline constexpr const char* W = VectorTransfer::FieldNameW;
inline constexpr const char* Width = "width";
inline constexpr const char* Height = "height";
inline constexpr const char* R = "r";
inline constexpr const char* G = "g";
inline constexpr const char* B = "b";
inline constexpr const char* A = "a";
inline constexpr const char* Bits = "bits";
inline constexpr const char* Center = "center";
inline constexpr const char* Extent = "extent";
inline constexpr const char* InstanceId = "instanceID";
// Matrix member for row r, column c: "e" r c.
inline constexpr const char* MatrixElements[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                                   "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
inline constexpr const char* Time = CurveTransfer::TimeField;
inline constexpr const char* Value = CurveTransfer::ValueField;
inline constexpr const char* InSlope = CurveTransfer::InSlopeField;
inline constexpr const char* OutSlope = CurveTransfer::OutSlopeField;
inline constexpr const char* Keys = CurveTransfer::KeysField;
inline constexpr const char* PreWrapMode = CurveTransfer::PreWrapModeField;
inline constexpr const char* PostWrapMode = CurveTransfer::PostWrapModeField;
inline constexpr const char* AuxMode = CurveTransfer::AuxModeField;
inline constexpr const char* const* GradientKeys = GradientTransfer::KeyFields;
inline constexpr const char* const* GradientColorTimes = GradientTransfer::ColorTimeFields;
inline constexpr const char* const* GradientAlphaTimes = GradientTransfer::AlphaTimeFields;
inline constexpr const char* GradientMode = GradientTransfer::ModeField;
inline constexpr const char* GradientColorKeyCount = GradientTransfer::ColorKeyCountField;
inline constexpr const char* GradientAlphaKeyCount = GradientTransfer::AlphaKeyCountField;

// ---- Type names of the forms (keys of former-name lookups) -------------------------------
inline constexpr const char* ObjectRefType = "ObjectRef";
inline constexpr const char* ArrayType = CommonString::Vector;
inline constexpr const char* Vector2Type = "Vector2f";
inline constexpr const char* Vector3Type = CurveTransfer::Vector3Type;
inline constexpr const char* Vector4Type = "Vector4f";
inline constexpr const char* QuaternionType = VectorTransfer::QuaternionTypeName;
inline constexpr const char* RectType = "Rectf";
inline constexpr const char* MatrixType = "Matrix4x4f";
inline constexpr const char* ColorType = "ColorRGBAf";
inline constexpr const char* Color32Type = "ColorRGBA32";
inline constexpr const char* LayerMaskType = "LayerMask";
inline constexpr const char* AABBType = "AABB";
inline constexpr const char* KeyframeType = CurveTransfer::KeyframeType;
inline constexpr const char* AnimationCurveType = "AnimationCurve";
inline constexpr const char* GradientType = "Gradient";
inline constexpr const char* InstanceIdObjectType = "InstanceIdObject";

// Meta flags of the forms.
inline constexpr uint32_t MathsValueScope = VectorTransfer::MathsValueMetaFlag;  // 0x200000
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
