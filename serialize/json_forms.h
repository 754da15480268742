#pragma once
// The JsonForm of every type that JsonWrite::TransferArray and JsonRead::TransferArray take as
// an element: the ten integer and floating types, strings, object references and the value
// classes. (Instance-id objects hold a plain int and travel as ints in arrays; the UI module
// adds its style records.) Include this header where arrays are transferred.

#include <string>

#include "math/aabb.h"
#include "math/color.h"
#include "math/curves/animation_curve.h"
#include "math/curves/gradient.h"
#include "math/curves/keyframe.h"
#include "math/matrix4x4.h"
#include "math/quaternion.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "objects/object_ref.h"
#include "serialize/json_read.h"
#include "serialize/json_write.h"

// A scalar: its named write operation and its conversion.
#define ENGINE_JSON_SCALAR_FORM(Type, TypeText, Operation, Conversion)                                        \
    template <>                                                                                               \
    struct JsonForm<Type> {                                                                                   \
        static constexpr const char* TypeName = TypeText;                                                     \
        static void Write(JsonWrite& writer, const Type& value, const char* name, uint32_t metaFlags)        \
        {                                                                                                     \
            writer.Operation(value, name, metaFlags);                                                         \
        }                                                                                                     \
        static void ReadContent(JsonRead& reader, Type& value) { value = static_cast<Type>(reader.Conversion()); } \
    };

ENGINE_JSON_SCALAR_FORM(int8_t, CommonString::Int8, TransferInt8, ReadInt)
ENGINE_JSON_SCALAR_FORM(uint8_t, CommonString::UInt8, TransferUInt8, ReadByte)
ENGINE_JSON_SCALAR_FORM(int16_t, CommonString::Int16, TransferInt16, ReadInt)
ENGINE_JSON_SCALAR_FORM(uint16_t, CommonString::UInt16, TransferUInt16, ReadUInt)
ENGINE_JSON_SCALAR_FORM(int32_t, CommonString::Int32, TransferInt32, ReadInt)
ENGINE_JSON_SCALAR_FORM(uint32_t, CommonString::UInt32, TransferUInt32, ReadUInt)
ENGINE_JSON_SCALAR_FORM(int64_t, CommonString::Int64, TransferInt64, Read64)
ENGINE_JSON_SCALAR_FORM(uint64_t, CommonString::UInt64, TransferUInt64, Read64)
ENGINE_JSON_SCALAR_FORM(float, CommonString::Float, TransferFloat, ReadFloat)
ENGINE_JSON_SCALAR_FORM(double, CommonString::Double, TransferDouble, ReadDouble)

#undef ENGINE_JSON_SCALAR_FORM

// Any standard string type (Label66 or LabelTempThread).
template <class Allocator>
struct JsonForm<std::basic_string<char, std::char_traits<char>, Allocator>> {
    using Type = std::basic_string<char, std::char_traits<char>, Allocator>;
    static constexpr const char* TypeName = CommonString::String;
    static void Write(JsonWrite& writer, const Type& value, const char* name, uint32_t metaFlags)
    {
        writer.TransferString(value, name, metaFlags);
    }
    static void ReadContent(JsonRead& reader, Type& value) { reader.ReadString(value); }
};

// A value class whose named write operation is WriteOperation and whose content reader is
// JsonRead::ReadContent.
#define ENGINE_JSON_VALUE_FORM(Type, TypeText, WriteOperation)                                          \
    template <>                                                                                         \
    struct JsonForm<Type> {                                                                             \
        static constexpr const char* TypeName = TypeText;                                               \
        static void Write(JsonWrite& writer, const Type& value, const char* name, uint32_t metaFlags)  \
        {                                                                                               \
            writer.WriteOperation(value, name, metaFlags);                                              \
        }                                                                                               \
        static void ReadContent(JsonRead& reader, Type& value) { reader.ReadContent(value); }          \
    };

ENGINE_JSON_VALUE_FORM(ObjectRef, JsonName::ObjectRefType, TransferObjectRef)
ENGINE_JSON_VALUE_FORM(Vector2f, JsonName::Vector2Type, TransferVector2f)
ENGINE_JSON_VALUE_FORM(Vector3f, JsonName::Vector3Type, TransferVector3f)
ENGINE_JSON_VALUE_FORM(Quaternionf, JsonName::QuaternionType, TransferQuaternionf)
ENGINE_JSON_VALUE_FORM(Matrix4x4f, JsonName::MatrixType, TransferMatrix4x4f)
ENGINE_JSON_VALUE_FORM(ColorRGBAf, JsonName::ColorType, TransferColorRGBAf)
ENGINE_JSON_VALUE_FORM(ColorRGBA32, JsonName::Color32Type, TransferColorRGBA32)
ENGINE_JSON_VALUE_FORM(AABB, JsonName::AABBType, TransferAABB)
ENGINE_JSON_VALUE_FORM(Keyframe, JsonName::KeyframeType, TransferKeyframe)
ENGINE_JSON_VALUE_FORM(AnimationCurve, JsonName::AnimationCurveType, TransferAnimationCurve)
ENGINE_JSON_VALUE_FORM(Gradient, JsonName::GradientType, TransferGradient)

#undef ENGINE_JSON_VALUE_FORM

// Records of the four-float, rectangle and layer-mask shapes (Vector4f, Rectf, LayerMask).
template <JsonFourFloatRecord T>
struct JsonForm<T> {
    static constexpr const char* TypeName = JsonName::Vector4Type;
    static void Write(JsonWrite& writer, const T& value, const char* name, uint32_t metaFlags)
    {
        writer.TransferVector4f(value, name, metaFlags);
    }
    static void ReadContent(JsonRead& reader, T& value) { reader.ReadContent(value); }
};

template <JsonRectRecord T>
struct JsonForm<T> {
    static constexpr const char* TypeName = JsonName::RectType;
    static void Write(JsonWrite& writer, const T& value, const char* name, uint32_t metaFlags)
    {
        writer.TransferRectf(value, name, metaFlags);
    }
    static void ReadContent(JsonRead& reader, T& value) { reader.ReadContent(value); }
};

template <JsonLayerMaskRecord T>
struct JsonForm<T> {
    static constexpr const char* TypeName = JsonName::LayerMaskType;
    static void Write(JsonWrite& writer, const T& value, const char* name, uint32_t metaFlags)
    {
        writer.TransferLayerMask(value, name, metaFlags);
    }
    static void ReadContent(JsonRead& reader, T& value) { reader.ReadContent(value); }
};
