/*
 * Derives the twelve transform entries of a built-in value block, with one shared writer for the
 * ten that depend on view or projection. The device path adds the world and its inverse and then
 * marks the transform state current. The eye path does neither, so the block's two world entries
 * keep whatever they held before the call.
 */
#include "graphics/device_builtin_matrices.h"

#include "graphics/device_transform_state.h"

namespace {

// What follows from world-view, view and projection; the world's own pair is written apart.
void WriteViewMatrices(const Matrix4x4f& worldView, const Matrix4x4f& view, const Matrix4x4f& inverseView,
                       const Matrix4x4f& deviceProjection, const Matrix4x4f& viewProjection, BuiltinValueBlock& block)
{
    namespace Index = TransformBuiltinMatrix;
    Matrix4x4f* matrices = block.matrices;
    // Products are written outermost first: projection, then view, then world. The operands cannot
    // be swapped.
    Matrix4x4f::Multiply(deviceProjection, worldView, matrices[Index::MVP]);
    matrices[Index::MV] = worldView;
    // Transpose works in place, so the entry is filled first and worldView itself stays unchanged.
    matrices[Index::TransposeMV] = worldView;
    matrices[Index::TransposeMV].Transpose();
    // A singular matrix leaves zeros, which a program reads as no transform rather than garbage.
    Matrix4x4f::InvertFull(worldView, matrices[Index::InverseTransposeMV]);
    matrices[Index::InverseTransposeMV].Transpose();
    matrices[Index::View] = view;
    matrices[Index::InverseView] = inverseView;
    matrices[Index::Projection] = deviceProjection;
    Matrix4x4f::InvertFull(deviceProjection, matrices[Index::InverseProjection]);
    matrices[Index::ViewProjection] = viewProjection;
    Matrix4x4f::InvertFull(viewProjection, matrices[Index::InverseViewProjection]);
}

}  // namespace

void WriteTransformBuiltinMatrices(DeviceTransformState& transform, BuiltinValueBlock& block)
{
    namespace Index = TransformBuiltinMatrix;
    WriteViewMatrices(transform.WorldView(), transform.View(), transform.InverseView(), transform.DeviceProjection(),
                      transform.ViewProjection(), block);
    block.matrices[Index::ObjectToWorld] = transform.World();
    Matrix4x4f::InvertFull(transform.World(), block.matrices[Index::WorldToObject]);
    // Marked last, once all twelve entries have been written from this state.
    transform.MarkBuiltinMatricesCurrent();
}

void WriteEyeBuiltinMatrices(const Matrix4x4f& world, const Matrix4x4f& view, const Matrix4x4f& deviceProjection,
                             BuiltinValueBlock& block)
{
    // One eye's view differs from the device's, so its combined matrices are computed here instead
    // of being taken from the transform state.
    Matrix4x4f worldView;
    Matrix4x4f::Multiply(view, world, worldView);
    Matrix4x4f inverseView;
    Matrix4x4f::InvertFull(view, inverseView);
    Matrix4x4f viewProjection;
    Matrix4x4f::Multiply(deviceProjection, view, viewProjection);
    WriteViewMatrices(worldView, view, inverseView, deviceProjection, viewProjection, block);
}
