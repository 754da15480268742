#pragma once
// The built-in matrices that follow from a device's transform state: model-view-projection,
// model-view with its transpose and inverse transpose, object to world and back, view,
// projection and view-projection with their inverses. Programs read them from the device's
// built-in value block like any other built-in; the device rewrites them before a draw reads
// the block after its world, view or projection changed. The projection is the device's (after
// the back end's fix-up), since that is what the program's clip space needs.

#include "graphics/builtin_property_tables.h"

class DeviceTransformState;

// The indices of the built-in matrix table written from the transform state.
namespace TransformBuiltinMatrix {
constexpr int32_t MVP = 0;
constexpr int32_t MV = 1;
constexpr int32_t TransposeMV = 2;
constexpr int32_t InverseTransposeMV = 3;
constexpr int32_t ObjectToWorld = 4;
constexpr int32_t WorldToObject = 5;
constexpr int32_t View = 6;
constexpr int32_t InverseView = 7;
constexpr int32_t Projection = 8;
constexpr int32_t InverseProjection = 9;
constexpr int32_t ViewProjection = 10;
constexpr int32_t InverseViewProjection = 11;
}  // namespace TransformBuiltinMatrix

void WriteTransformBuiltinMatrices(DeviceTransformState& transform, BuiltinValueBlock& block);
// The matrices of the table that depend on view and projection, for one stereo eye drawn on
// its own: its view and device projection over the world given.
void WriteEyeBuiltinMatrices(const Matrix4x4f& world, const Matrix4x4f& view, const Matrix4x4f& deviceProjection,
                             BuiltinValueBlock& block);
