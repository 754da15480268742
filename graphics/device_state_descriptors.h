#pragma once
// The device states that several draws share by value rather than from a pass.

#include "graphics/graphics_device_types.h"

class GraphicsDevice;

// Creates the default blend state (BlendStateDescriptor::InitDefault) and sets it, so that a
// draw that changed the blend state for itself hands the next one the plain state again.
void RestoreDefaultBlendState(GraphicsDevice& device);
