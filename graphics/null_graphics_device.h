#pragma once
// The null graphics device (device type 4 of the back-end list): a real device that draws nothing and claims no
// capability, so every test and headless run has a device to run on. Its dynamic geometry
// and build jobs are those of the base.

#include "graphics/graphics_device.h"

// Made and destroyed with the engine's labelled new and delete (core records).
GraphicsDevice* CreateNullGraphicsDevice();
void DestroyGraphicsDevice(GraphicsDevice* device);
