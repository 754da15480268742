#pragma once
// The JsonForm of every type that JsonWrite::TransferArray and JsonRead::TransferArray take as
// an element: the ten integer and floating types, strings, object references, the records
// with field lists and the value shapes. (Instance-id objects hold a plain int and travel as ints in arrays; the UI module
// adds its style records.) Include this header where arrays are transferred.

#include <string>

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

template <>
struct JsonForm<ObjectRef> {
    static constexpr const char* TypeName = JsonName::ObjectRefType;
    static void Write(JsonWrite& writer, const ObjectRef& value, const char* name, uint32_t metaFlags)
    {
        writer.TransferObjectRef(value, name, metaFlags);
    }
    static void ReadContent(JsonRead& reader, ObjectRef& value) { reader.ReadContent(value); }
};

// Every record with a field list and a type name (the vectors, quaternions, matrices, colours,
// boxes, keys, curves and gradients): its own list through the JSON visitor.
template <FieldList::HasFieldList T>
    requires requires { T::TypeName; }
struct JsonForm<T> {
    static constexpr const char* TypeName = T::TypeName;
    static void Write(JsonWrite& writer, const T& value, const char* name, uint32_t metaFlags)
    {
        writer.TransferRecord(value, name, metaFlags);
    }
    static void ReadContent(JsonRead& reader, T& value) { reader.ReadRecordContent(value); }
};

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
