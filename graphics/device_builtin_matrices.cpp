#include "graphics/device_builtin_matrices.h"

#include "graphics/device_transform_state.h"

void WriteTransformBuiltinMatrices(DeviceTransformState& transform, BuiltinValueBlock& block)
{
    namespace Index = TransformBuiltinMatrix;
    Matrix4x4f* matrices = block.matrices;
    const Matrix4x4f& worldView = transform.WorldView();
    Matrix4x4f::Multiply(transform.DeviceProjection(), worldView, matrices[Index::MVP]);
    matrices[Index::MV] = worldView;
    matrices[Index::TransposeMV] = worldView;
    matrices[Index::TransposeMV].Transpose();
    // A singular matrix leaves zeros, which a program reads as no transform rather than garbage.
    Matrix4x4f::InvertFull(worldView, matrices[Index::InverseTransposeMV]);
    matrices[Index::InverseTransposeMV].Transpose();
    matrices[Index::ObjectToWorld] = transform.World();
    Matrix4x4f::InvertFull(transform.World(), matrices[Index::WorldToObject]);
    matrices[Index::View] = transform.View();
    matrices[Index::InverseView] = transform.InverseView();
    matrices[Index::Projection] = transform.DeviceProjection();
    Matrix4x4f::InvertFull(transform.DeviceProjection(), matrices[Index::InverseProjection]);
    matrices[Index::ViewProjection] = transform.ViewProjection();
    Matrix4x4f::InvertFull(transform.ViewProjection(), matrices[Index::InverseViewProjection]);
    transform.MarkBuiltinMatricesCurrent();
}
