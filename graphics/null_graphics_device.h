#pragma once
// The null graphics device (device type 4): a real device that accepts every operation and
// draws nothing, so every test and headless run has a device to run on. Its answers are
// defined values: status 0, always ready, zeroed pixels from ReadPixels, fresh ids and
// handles, and buffers backed by CPU memory so that write pointers are valid. It reports its
// capabilities through the capability record when it is made. Its dynamic geometry buffer is
// the CPU arena.

#include "graphics/graphics_device.h"

// Made under LabelGraphicsDevice; fills the capability record.
GraphicsDevice* CreateNullGraphicsDevice();
// Destroys and frees a device that was never installed as the real device
// (DestroyRealGraphicsDevice destroys that one).
void DestroyGraphicsDevice(GraphicsDevice* device);
