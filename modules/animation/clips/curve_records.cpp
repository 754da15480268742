/*
 * Copies the keys of object-reference curves and converts rotation curves to and from their packed
 * form. Both copy operations of ObjectRefCurveRecord pass their keys through CopyObjectRefKeys,
 * which settles label and buffer. The packed conversions leave the keys to CompressedRotationCurve
 * and carry wrap modes and path themselves, even when it returns false.
 */
#include "modules/animation/clips/curve_records.h"

#include <cstring>
#include <utility>

#include "graphics/mesh/compressed_rotation_curve.h"

void CopyObjectRefKeys(DynamicArray<ObjectRefKey>& destination, const DynamicArray<ObjectRefKey>& source)
{
    if (&destination == &source)
        return;
    // With equal labels, room for 8 keys is reused for 5, while room for 4 is replaced by a fresh
    // array that brings the source's label.
    if (destination.Label() != source.Label() || destination.Capacity() < source.Size()) {
        DynamicArray<ObjectRefKey> fresh(source.Label());
        destination = std::move(fresh);
    }
    if (!destination.Resize(source.Size()))
        return;
    if (source.Size() != 0)
        std::memcpy(static_cast<void*>(destination.Data()), source.Data(), source.Size() * sizeof(ObjectRefKey));
}

ObjectRefCurveRecord::ObjectRefCurveRecord(const ObjectRefCurveRecord& other)
    : path(other.path), attribute(other.attribute), classId(other.classId), script(other.script),
      curve(other.curve.Label())
{
    CopyObjectRefKeys(curve, other.curve);
}

ObjectRefCurveRecord& ObjectRefCurveRecord::operator=(const ObjectRefCurveRecord& other)
{
    path = other.path;
    attribute = other.attribute;
    classId = other.classId;
    script = other.script;
    // Assigning a record to itself relies on the same-array check in CopyObjectRefKeys.
    CopyObjectRefKeys(curve, other.curve);
    return *this;
}

bool PackedRotationCurveRecord::FromCurve(const QuaternionCurveRecord& source)
{
    preWrapMode = source.curve.preWrapMode;
    postWrapMode = source.curve.postWrapMode;
    path = source.path;
    return CompressedRotationCurve::Compress(source.curve, {times, values, slopes});
}

bool PackedRotationCurveRecord::ToCurve(QuaternionCurveRecord& destination) const
{
    const bool unpacked = CompressedRotationCurve::Decompress(times, values, slopes, destination.curve);
    destination.curve.preWrapMode = preWrapMode;
    destination.curve.postWrapMode = postWrapMode;
    // The keys and wrap modes have just been rewritten, so anything cached from the old curve must
    // go.
    destination.curve.InvalidateCache();
    destination.path = path;
    return unpacked;
}
