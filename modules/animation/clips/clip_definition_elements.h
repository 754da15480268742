#pragma once
// The element records of a clip prepared for the animation runtime: the humanoid curve index
// table, the value pairs and descriptors, the three sampled-data parts and the curve binding
// records. The transforms and humanoid poses they sit beside are in
// modules/animation/runtime/humanoid_pose.h.
//
// The blob arrays (value pairs, descriptors, sampled words) draw their storage from the
// reading context's BlobAllocator, 4-byte aligned; new elements are their records' defaults:
// ValueDescriptor {0, 10, 0}, ClipValuePair {0, 0}, words 0. The curve binding records are a
// DynamicArray that takes the reading context's label when it has no buffer yet; their remap
// maps every script reference.
//
// Shared stored names: the binding record's pathHash, attributeHash, script and classId are
// named as the curve records' path, attribute, script and classId; firstValue as the packed
// vectors' start; the dense part's sampleRate as the clip's.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"
#include "core/transfer/field_list.h"
#include "graphics/mesh/packed_vector.h"
#include "modules/animation/clips/curve_records.h"
#include "objects/object_ref.h"
#include "serialize/blob/blob_fields.h"
#include "serialize/blob/offset_ptr.h"

namespace ClipElementField {
inline constexpr const char* Indices = "indices";
inline constexpr const char* SecondValue = "secondValue";
inline constexpr const char* Id = "id";
inline constexpr const char* ValueType = "valueType";
inline constexpr const char* Index = "index";
inline constexpr const char* CurveCount = "curveCount";
inline constexpr const char* FrameCount = "frameCount";
inline constexpr const char* SampleRate = "sampleRate";
inline constexpr const char* BeginTime = "beginTime";
inline constexpr const char* Samples = "samples";
inline constexpr const char* BindingKind = "bindingKind";
inline constexpr const char* IsObjectRefCurve = "isObjectRefCurve";
}  // namespace ClipElementField

// One curve index per humanoid curve name (HumanCurveNames), -1 for none.
struct HumanCurveIndexTable {
    int32_t indices[155];

    HumanCurveIndexTable()
    {
        for (int32_t& index : indices)
            index = -1;
    }

    static constexpr const char* TypeName = "HumanCurveIndexTable";
    static constexpr uint32_t MinimumStreamSize = 4 + 155 * 4;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::FixedArray(visitor, ClipElementField::Indices, indices, "a humanoid curve index table");
    }
};

struct ClipValuePair {
    float firstValue = 0.0f;
    float secondValue = 0.0f;

    static constexpr const char* TypeName = "ClipValuePair";
    static constexpr uint32_t MinimumStreamSize = 8;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float(PackedVectorField::Start, firstValue);
        visitor.Float(ClipElementField::SecondValue, secondValue);
    }
};

struct ValueDescriptor {
    static constexpr uint32_t DefaultValueType = 10;

    uint32_t id = 0;
    uint32_t valueType = DefaultValueType;
    uint32_t index = 0;

    static constexpr const char* TypeName = "ValueDescriptor";
    static constexpr uint32_t MinimumStreamSize = 12;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32(ClipElementField::Id, id);
        visitor.UInt32(ClipElementField::ValueType, valueType);
        visitor.UInt32(ClipElementField::Index, index);
    }
};

// The data arrays of the two parts below use the element field name of every array node.
struct StreamedClipPart {
    BlobArray<uint32_t> data;
    uint32_t curveCount = 0;

    static constexpr const char* TypeName = "StreamedClipPart";
    static constexpr uint32_t MinimumStreamSize = 8;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Array(visitor, TransferName::ElementField, data, "the words of a streamed clip");
        visitor.UInt32(ClipElementField::CurveCount, curveCount);
    }
};

struct DenseClipPart {
    int32_t frameCount = 0;
    uint32_t curveCount = 0;
    float sampleRate = 0.0f;
    float beginTime = 0.0f;
    BlobArray<float> samples;

    static constexpr const char* TypeName = "DenseClipPart";
    static constexpr uint32_t MinimumStreamSize = 20;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32(ClipElementField::FrameCount, frameCount);
        visitor.UInt32(ClipElementField::CurveCount, curveCount);
        visitor.Float(ClipElementField::SampleRate, sampleRate);
        visitor.Float(ClipElementField::BeginTime, beginTime);
        BlobFields::Array(visitor, ClipElementField::Samples, samples, "the samples of a dense clip");
    }
};

struct ConstantClipPart {
    BlobArray<float> data;

    static constexpr const char* TypeName = "ConstantClipPart";
    static constexpr uint32_t MinimumStreamSize = 4;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Array(visitor, TransferName::ElementField, data, "the constants of a clip");
    }
};

struct CurveBindingRecord {
    uint32_t pathHash = 0;
    uint32_t attributeHash = 0;
    ObjectRef script;
    uint16_t classId = 0;
    uint8_t bindingKind = 0;
    uint8_t isObjectRefCurve = 0;

    static constexpr const char* TypeName = "CurveBindingRecord";
    static constexpr uint32_t MinimumStreamSize = 24;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32(CurveRecordField::Path, pathHash);
        visitor.UInt32(CurveRecordField::Attribute, attributeHash);
        visitor.Ref(CurveRecordField::Script, CurveRecordField::ObjectType, script);
        visitor.UInt16(CurveRecordField::ClassId, classId);
        visitor.UInt8(ClipElementField::BindingKind, bindingKind);
        visitor.UInt8(ClipElementField::IsObjectRefCurve, isObjectRefCurve);
        visitor.Align();
    }
};
static_assert(sizeof(CurveBindingRecord) == 16);
