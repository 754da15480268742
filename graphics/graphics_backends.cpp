/*
 * Maps each device type to a back end through a fixed table of pointers and sends creation and
 * clean-up to the entry found. An absent back end is an entry whose create function is null, so
 * lookups need no null pointer test. The shared entry and the creation entry can be replaced while
 * the program runs, and neither is locked.
 */
#include "graphics/graphics_backends.h"

#include "graphics/device_support.h"
#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_device.h"
#include "graphics/null_graphics_device.h"

namespace {

GraphicsDevice* CreateNullBackendDevice(GraphicsDeviceType, uint32_t) { return CreateNullGraphicsDevice(); }

GraphicsBackend absentBackend{};
GraphicsBackend nullBackend{&CreateNullBackendDevice, nullptr};
// One object behind three table slots, so assigning to it changes types 8, 11 and 17 together.
GraphicsBackend sharedBackend{&CreateOpenGLGraphicsDevice, nullptr};

// Indexed by GraphicsDeviceType.
GraphicsBackend* const Backends[] = {
    &absentBackend,  // 0
    &absentBackend,  // 1: no Linux back end
    &absentBackend,  // 2: no Linux back end
    &absentBackend,  // 3
    &nullBackend,    // 4
    &absentBackend,  // 5
    &absentBackend,  // 6
    &absentBackend,  // 7
    &sharedBackend,  // 8
    &absentBackend,  // 9
    &absentBackend,  // 10
    &sharedBackend,  // 11
    &absentBackend,  // 12
    &absentBackend,  // 13
    &absentBackend,  // 14
    &absentBackend,  // 15
    &absentBackend,  // 16
    &sharedBackend,  // 17
    &absentBackend,  // 18: no Linux back end
    &absentBackend,  // 19
    &absentBackend,  // 20
    &absentBackend,  // 21: no Linux back end
};
// Without this, a type added to the enumeration but not to the table would be read past its end.
static_assert(std::size(Backends) == GraphicsDeviceTypeCount, "one back-end entry per device type");

// Never null: the setter swaps null for the default, so callers may call it directly.
GraphicsDeviceCreationEntry creationEntry = &CreateGraphicsDeviceOfType;

const GraphicsBackend& BackendOf(GraphicsDeviceType type)
{
    const int32_t index = static_cast<int32_t>(type);
    // A value outside the table gets the absent entry instead of indexing past the array.
    return IsKnownGraphicsDeviceType(index) ? *Backends[index] : absentBackend;
}

}  // namespace

GraphicsDevice* CreateGraphicsDeviceOfType(GraphicsDeviceType type, uint32_t flags)
{
    const GraphicsBackend& backend = BackendOf(type);
    if (backend.create == nullptr)
        return nullptr;
    switch (type) {
    case GraphicsDeviceType::Type1:
    case GraphicsDeviceType::Type2:
    case GraphicsDeviceType::Null:
    case GraphicsDeviceType::Type18:
    case GraphicsDeviceType::Type21: return backend.create(type, flags);
    default: break;
    }
    if (IsSharedBackendDeviceType(type))
        return backend.create(type, 0);
    return nullptr;
}

void SetGraphicsDeviceCreationEntry(GraphicsDeviceCreationEntry entry)
{
    creationEntry = entry != nullptr ? entry : &CreateGraphicsDeviceOfType;
}

GraphicsDeviceCreationEntry GetGraphicsDeviceCreationEntry() { return creationEntry; }

void SetSharedGraphicsBackend(const GraphicsBackend& backend) { sharedBackend = backend; }

void CleanUpGraphicsDeviceBackend(GraphicsDevice* device)
{
    if (device == nullptr)
        return;
    // Looked up at clean-up time, so a device of a shared type gets the clean-up function of
    // whichever shared back end is set now, even if another one created it.
    const GraphicsBackend& backend = BackendOf(device->GetDeviceType());
    if (backend.cleanUp != nullptr)
        backend.cleanUp(device);
}
