#pragma once
// The transfer routines of AnchoredTransform, templates over the transfer context like those of
// Transform (objects/transform/transform_transfer.h), which they extend.
//
// Stored form, after the Transform fields, five Vector2f (two floats x, y each):
//   lowerAnchor, upperAnchor, anchorOffset, extraSize, pivotPoint
// Every read (native, byte-swapped, by name) ends by setting rectDirty. By name an absent
// field keeps its value; anchorOffset is also found under its older name once the former-name
// registry knows it (serialize/ registers it with the class transfers). The remap pass is the
// Transform one.

#include <array>

#include "objects/transform/anchored_transform.h"
#include "objects/transform/transform_transfer.h"

namespace AnchoredTransformTransfer {
inline constexpr const char* Vector2Type = "Vector2f";
inline constexpr const char* AnchorOffsetField = "anchorOffset";
// The stored field names, in the stored order of Vectors.
inline constexpr std::array<const char*, 5> FieldNames = {"lowerAnchor", "upperAnchor", AnchorOffsetField,
                                                          "extraSize", "pivotPoint"};

inline std::array<Vector2f*, 5> Vectors(AnchoredTransform& transform)
{
    return {&transform.lowerAnchor, &transform.upperAnchor, &transform.anchorOffset, &transform.extraSize,
            &transform.pivotPoint};
}
}  // namespace AnchoredTransformTransfer

template <class StreamRead>
void AnchoredTransform::TransferFieldsRead(StreamRead& context)
{
    Transform::TransferFieldsRead(context);
    for (Vector2f* vector : AnchoredTransformTransfer::Vectors(*this))
        vector->Read(context);
    rectDirty = 1;
}

template <class StreamRead>
void AnchoredTransform::TransferFieldsReadSwapped(StreamRead& context)
{
    Transform::TransferFieldsReadSwapped(context);
    for (Vector2f* vector : AnchoredTransformTransfer::Vectors(*this))
        vector->ReadSwapped(context);
    rectDirty = 1;
}

template <class StreamWrite>
void AnchoredTransform::TransferFieldsWrite(StreamWrite& context)
{
    Transform::TransferFieldsWrite(context);
    for (const Vector2f* vector : AnchoredTransformTransfer::Vectors(*this))
        vector->Write(context);
}

template <class FieldTree>
void AnchoredTransform::TransferFieldsFieldTree(FieldTree& context)
{
    Transform::TransferFieldsFieldTree(context);
    const std::array<Vector2f*, 5> vectors = AnchoredTransformTransfer::Vectors(*this);
    for (size_t index = 0; index < vectors.size(); ++index)
        VectorTransfer::RecordFieldTree(context, AnchoredTransformTransfer::FieldNames[index],
                                        AnchoredTransformTransfer::Vector2Type, *vectors[index]);
}

template <class ByName>
void AnchoredTransform::TransferFieldsByName(ByName& context)
{
    Transform::TransferFieldsByName(context);
    const std::array<Vector2f*, 5> vectors = AnchoredTransformTransfer::Vectors(*this);
    for (size_t index = 0; index < vectors.size(); ++index)
        VectorTransfer::RecordByName(context, AnchoredTransformTransfer::FieldNames[index],
                                     AnchoredTransformTransfer::Vector2Type, *vectors[index]);
    rectDirty = 1;
}
