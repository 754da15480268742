#pragma once
// The curve records of an animation clip. Each names what it animates (a transform path, and
// for the property families an attribute, a component class and a script) and holds one
// curve:
//
// - QuaternionCurveRecord: a rotation curve of quaternion keys for one transform path;
// - Vector3CurveRecord: a curve of three-component keys (Euler angles, positions, scales);
// - FloatCurveRecord: a scalar curve of one property of one component or script;
// - ObjectRefCurveRecord: a stepped list of object references over time;
// - PackedRotationCurveRecord: a rotation curve quantised into packed bit vectors.
//
// Every record lists its stored fields once (Fields) and owns its texts (Label66), its key
// array (Label68, or the reading context's label when a read grows an empty one) and its
// packed bytes; copies are deep and a copied key array keeps the source's label.
//
// Stored field names are shared on purpose, for readers by name: `curve` has one name in
// every family and the three curve kinds one type name and one key type name; `path`,
// `attribute`, `classId` and `script` one name each, also in the curve binding records; the
// packed rotation record's path a name of its own; its wrap modes the curves' mode names.
//
// Stored counts are checked against the bytes that remain before anything is resized (the
// visitors'); a count that cannot fit fails the read with the member as it was.

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"
#include "core/transfer/field_list.h"
#include "graphics/mesh/packed_vector.h"
#include "math/curves/animation_curve.h"
#include "math/curves/animation_curve_quaternion.h"
#include "math/curves/animation_curve_vector3.h"
#include "objects/object_ref.h"

namespace CurveRecordField {
inline constexpr const char* Curve = "curve";
inline constexpr const char* Path = "path";
inline constexpr const char* Attribute = "attribute";
inline constexpr const char* ClassId = "classId";
inline constexpr const char* Script = "script";
inline constexpr const char* PackedPath = "bonePath";
inline constexpr const char* Times = "times";
inline constexpr const char* Values = "values";
inline constexpr const char* Slopes = "slopes";
inline constexpr const char* ScriptType = "ObjectRef<MonoScript>";
inline constexpr const char* ObjectType = "ObjectRef<Object>";
}  // namespace CurveRecordField

// One stepped key of an object-reference curve: 4 bytes of time, then the reference (12 in
// streams).
struct ObjectRefKey {
    float time = 0.0f;
    ObjectRef value;

    static constexpr const char* TypeName = "ObjectRefKey";
    static constexpr uint32_t MinimumStreamSize = 4 + FieldList::ReferenceStreamSize;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float(CurveFieldName::Time, time);
        visitor.Ref(CurveFieldName::Value, CurveRecordField::ObjectType, value);
    }
};

// The record of a transform curve (rotations, or Euler angles, positions and scales): one
// path and one curve. TypeName is the family's stored type name.
template <class Curve, const char* const& FamilyTypeName>
struct TransformCurveRecord {
    CoreString path;
    Curve curve;
    uint32_t runtimeWord = 0;  // not stored

    static constexpr const char* TypeName = FamilyTypeName;
    static constexpr int32_t Version = 1;
    // An empty curve (count and three modes) and an empty path.
    static constexpr uint32_t MinimumStreamSize = 16 + 4;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record(CurveRecordField::Curve, curve);
        visitor.String(CurveRecordField::Path, path);
    }
};

namespace CurveRecordField {
inline constexpr const char* QuaternionCurveType = "QuaternionCurve";
inline constexpr const char* Vector3CurveType = "Vector3Curve";
}  // namespace CurveRecordField

using QuaternionCurveRecord = TransformCurveRecord<AnimationCurveQuaternion, CurveRecordField::QuaternionCurveType>;
using Vector3CurveRecord = TransformCurveRecord<AnimationCurveVector3, CurveRecordField::Vector3CurveType>;

// classId is not set by construction: every producer assigns it.
struct FloatCurveRecord {
    CoreString path;
    CoreString attribute;
    int32_t classId;
    ObjectRef script;
    AnimationCurve curve;
    uint32_t runtimeWord = 0;  // not stored

    static constexpr const char* TypeName = "FloatCurve";
    static constexpr int32_t Version = 1;
    static constexpr uint32_t MinimumStreamSize = 16 + 4 + 4 + 4 + FieldList::ReferenceStreamSize;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record(CurveRecordField::Curve, curve);
        visitor.String(CurveRecordField::Attribute, attribute);
        visitor.String(CurveRecordField::Path, path);
        visitor.Int32(CurveRecordField::ClassId, classId);
        visitor.Ref(CurveRecordField::Script, CurveRecordField::ScriptType, script);
    }
};

// classId is not set by construction: every producer assigns it.
struct ObjectRefCurveRecord {
    CoreString path;
    CoreString attribute;
    int32_t classId;
    ObjectRef script;
    DynamicArray<ObjectRefKey> curve{Label68};

    ObjectRefCurveRecord() = default;
    ObjectRefCurveRecord(const ObjectRefCurveRecord& other);
    ObjectRefCurveRecord& operator=(const ObjectRefCurveRecord& other);
    ObjectRefCurveRecord(ObjectRefCurveRecord&&) noexcept = default;
    ObjectRefCurveRecord& operator=(ObjectRefCurveRecord&&) noexcept = default;

    static constexpr const char* TypeName = "ObjectRefCurve";
    static constexpr int32_t Version = 1;
    static constexpr uint32_t MinimumStreamSize = 4 + 4 + 4 + 4 + FieldList::ReferenceStreamSize;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Sequence(CurveRecordField::Curve, curve, 0, "the keys of an object-reference curve");
        visitor.String(CurveRecordField::Attribute, attribute);
        visitor.String(CurveRecordField::Path, path);
        visitor.Int32(CurveRecordField::ClassId, classId);
        visitor.Ref(CurveRecordField::Script, CurveRecordField::ScriptType, script);
    }
};

// A new packed rotation record has wrap modes 0 (not the curves' 2). FromCurve and ToCurve
// convert through the compressed rotation curve form (graphics/mesh/compressed_rotation_curve.h):
// keys, wrap modes and path.
struct PackedRotationCurveRecord {
    PackedIntVector times;
    PackedQuaternionVector values;
    PackedFloatVector slopes;
    int32_t preWrapMode = 0;
    int32_t postWrapMode = 0;
    CoreString path;

    static constexpr const char* TypeName = "PackedRotationCurve";
    static constexpr int32_t Version = 1;
    static constexpr uint32_t MinimumStreamSize = 4 + PackedIntVector::MinimumStreamSize +
                                                  PackedQuaternionVector::MinimumStreamSize +
                                                  PackedFloatVector::MinimumStreamSize + 4 + 4;

    // False when memory ran out (the record as far as it got).
    bool FromCurve(const QuaternionCurveRecord& source);
    // False, with a report and the curve's keys unchanged, for damaged packed data; the wrap
    // modes and the path are copied either way.
    bool ToCurve(QuaternionCurveRecord& destination) const;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String(CurveRecordField::PackedPath, path);
        visitor.Record(CurveRecordField::Times, times);
        visitor.Record(CurveRecordField::Values, values);
        visitor.Record(CurveRecordField::Slopes, slopes);
        visitor.Int32(CurveFieldName::PreWrapMode, preWrapMode);
        visitor.Int32(CurveFieldName::PostWrapMode, postWrapMode);
    }
};

// Copies the keys into a buffer under the source's label (the destination's own buffer is
// reused when it is large enough and of that label).
void CopyObjectRefKeys(DynamicArray<ObjectRefKey>& destination, const DynamicArray<ObjectRefKey>& source);
