#pragma once
// The graphics back ends by device type: one entry per GraphicsDeviceType, each a create and a
// clean-up function. Type 4 is the null device. Types 8, 11 and 17 share one entry, the OpenGL
// 4.5 core device, which answers null when no context can be made. Types 1, 2, 18 and 21, and
// every type without a back end, answer null on Linux.
//
// The creation entry is what device creation calls: by default CreateGraphicsDeviceOfType;
// tests put their own in its place. Main thread.

#include <cstdint>

#include "graphics/graphics_device_types.h"

class GraphicsDevice;

struct GraphicsBackend {
    // A new device of the type, or null; the flag word as device creation built it.
    GraphicsDevice* (*create)(GraphicsDeviceType type, uint32_t flags) = nullptr;
    // Runs before the real device's destructor; null when the back end has nothing to do.
    void (*cleanUp)(GraphicsDevice* device) = nullptr;
};

using GraphicsDeviceCreationEntry = GraphicsDevice* (*)(GraphicsDeviceType type, uint32_t flags);

// Dispatches to the type's back end: type 1 gets the flag word, types 2, 4, 18 and 21 the type
// and the flag word, the shared types 8, 11 and 17 the type only; every other type (and a
// back end that is absent) gives null.
GraphicsDevice* CreateGraphicsDeviceOfType(GraphicsDeviceType type, uint32_t flags);

// The entry device creation calls; null puts CreateGraphicsDeviceOfType back.
void SetGraphicsDeviceCreationEntry(GraphicsDeviceCreationEntry entry);
GraphicsDeviceCreationEntry GetGraphicsDeviceCreationEntry();

// Replaces the shared back end of types 8, 11 and 17 (the OpenGL device by default).
void SetSharedGraphicsBackend(const GraphicsBackend& backend);

// The clean-up of the device's back end, when it has one.
void CleanUpGraphicsDeviceBackend(GraphicsDevice* device);
