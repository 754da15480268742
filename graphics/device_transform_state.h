#pragma once
// DeviceTransformState: the transform state every device keeps: world, view and its inverse,
// the device projection (the user projection after the back end's fix-up) and the user
// projection, view-projection and the world-view product, the dirty word, the projection flip
// with its sign, the per-eye matrices and the stereo flag. It computes only products and flips;
// the device runs the back end's fix-up and the per-eye updates around it.

#include <cstdint>

#include "math/matrix4x4.h"

// Bits of the transform dirty word.
namespace TransformDirty {
constexpr uint32_t World = 1u << 0;
constexpr uint32_t View = 1u << 1;
constexpr uint32_t Projection = 1u << 2;
}  // namespace TransformDirty

// The projection sign for an unflipped and a flipped projection.
constexpr float ProjectionSignUnflipped = 1.0f;
constexpr float ProjectionSignFlipped = -1.0f;

class DeviceTransformState {
public:
    static constexpr int32_t StereoMatrixKindCount = 7;

    // Unflipped, no stereo flag; the matrices and the dirty word stay.
    void Reset();

    void SetWorld(const Matrix4x4f& matrix);
    // The view, its inverse, the view-projection, and the identity world.
    void SetView(const Matrix4x4f& matrix);
    // Stores the user projection and answers the device projection, for the back end's fix-up.
    Matrix4x4f& SetProjection(const Matrix4x4f& matrix);
    void UpdateViewProjection();
    // Flips the device projection's y when the flip changes; answers whether it changed.
    bool SetInvertProjection(bool invert);
    // View times world, recomputed only after the world or the view changed.
    const Matrix4x4f& WorldView();
    // What one device copies from another: world, user projection, world-view, dirty word and flip.
    void CopyFrom(const DeviceTransformState& other);

    const Matrix4x4f& World() const { return world; }
    const Matrix4x4f& View() const { return view; }
    const Matrix4x4f& InverseView() const { return inverseView; }
    const Matrix4x4f& ViewProjection() const { return viewProjection; }
    const Matrix4x4f& UserProjection() const { return userProjection; }
    const Matrix4x4f& DeviceProjection() const { return deviceProjection; }
    float ProjectionSign() const { return projectionSign; }
    bool InvertProjection() const { return invertProjection != 0; }
    uint32_t DirtyFlags() const { return transformDirty; }
    bool StereoFlag() const { return stereoFlag != 0; }
    // Set by every change of world, view or projection; the device's built-in matrices that
    // derive from them are rewritten before the next draw reads them.
    bool BuiltinMatricesStale() const { return builtinMatricesStale != 0; }
    void MarkBuiltinMatricesCurrent() { builtinMatricesStale = 0; }
    void SetStereoFlag(bool flag) { stereoFlag = flag ? 1 : 0; }
    // The matrix of an eye slot (0 or 1) and a kind index (see StereoKindIndex).
    Matrix4x4f& EyeMatrix(int32_t eye, int32_t kindIndex) { return eyeMatrices[eye][kindIndex]; }

private:
    float projectionSign = ProjectionSignUnflipped;
    Matrix4x4f deviceProjection;
    Matrix4x4f view;
    Matrix4x4f inverseView;
    Matrix4x4f viewProjection;
    Matrix4x4f world;
    Matrix4x4f userProjection;
    Matrix4x4f worldView;
    uint32_t transformDirty = 0;
    uint8_t invertProjection = 0;
    uint8_t stereoFlag = 0;
    uint8_t builtinMatricesStale = 1;
    // Per-eye matrices: kinds 0, 1, 3, 4, 5, 16 and 17 for the two eyes.
    Matrix4x4f eyeMatrices[2][StereoMatrixKindCount];
};
