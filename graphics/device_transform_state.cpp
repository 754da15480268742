/*
 * Keeps the matrices and the products derived from them in step as setters run. SetProjection
 * leaves the view-projection as it was, so UpdateViewProjection must follow once the device
 * projection has its final form. WorldView is computed lazily from the dirty bits.
 */
#include "graphics/device_transform_state.h"

void DeviceTransformState::Reset()
{
    invertProjection = 0;
    projectionSign = ProjectionSignUnflipped;
    stereoFlag = 0;
}

void DeviceTransformState::SetWorld(const Matrix4x4f& matrix)
{
    transformDirty |= TransformDirty::World;
    builtinMatricesStale = 1;
    world = matrix;
}

void DeviceTransformState::SetView(const Matrix4x4f& matrix)
{
    // The world bit is set too, because the world is reset to identity below; a caller must
    // therefore set its world after the view.
    transformDirty |= TransformDirty::World | TransformDirty::View;
    builtinMatricesStale = 1;
    view = matrix;
    Matrix4x4f::InvertFull(view, inverseView);
    world.SetIdentity();
    Matrix4x4f::Multiply(deviceProjection, view, viewProjection);
}

Matrix4x4f& DeviceTransformState::SetProjection(const Matrix4x4f& matrix)
{
    deviceProjection = matrix;
    userProjection = matrix;
    transformDirty |= TransformDirty::Projection;
    builtinMatricesStale = 1;
    return deviceProjection;
}

void DeviceTransformState::UpdateViewProjection()
{
    Matrix4x4f::Multiply(deviceProjection, view, viewProjection);
    builtinMatricesStale = 1;
}

bool DeviceTransformState::SetInvertProjection(bool invert)
{
    const uint8_t wanted = invert ? 1 : 0;
    // The flip negates in place, so repeating it for an unchanged state would undo it.
    if (wanted == invertProjection)
        return false;
    invertProjection = wanted;
    projectionSign = invert ? ProjectionSignFlipped : ProjectionSignUnflipped;
    deviceProjection.data[5] = -deviceProjection.data[5];
    deviceProjection.data[13] = -deviceProjection.data[13];
    Matrix4x4f::Multiply(deviceProjection, view, viewProjection);
    builtinMatricesStale = 1;
    return true;
}

const Matrix4x4f& DeviceTransformState::WorldView()
{
    if ((transformDirty & (TransformDirty::World | TransformDirty::View)) != 0) {
        Matrix4x4f::Multiply(view, world, worldView);
        // The projection bit stays set, as this product does not depend on it.
        transformDirty &= ~(TransformDirty::World | TransformDirty::View);
    }
    return worldView;
}

void DeviceTransformState::CopyFrom(const DeviceTransformState& other)
{
    world = other.world;
    userProjection = other.userProjection;
    worldView = other.worldView;
    transformDirty = other.transformDirty;
    invertProjection = other.invertProjection;
    // The built-in matrices were derived from the replaced state, so they are marked stale
    // whatever the other device's flag says.
    builtinMatricesStale = 1;
}
