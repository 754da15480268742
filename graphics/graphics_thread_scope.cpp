/*
 * Takes the device for threads other than the owner; the stored pointer makes the destructor
 * release exactly the device that was acquired.
 */
#include "graphics/graphics_thread_scope.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"

GraphicsThreadScope::GraphicsThreadScope()
    : acquired(IsGraphicsOwnerThread() ? nullptr : GetThreadGraphicsDevice())
{
    if (acquired != nullptr)
        acquired->AcquireDeviceForThread();
}

GraphicsThreadScope::~GraphicsThreadScope()
{
    if (acquired != nullptr)
        acquired->ReleaseDeviceForThread();
}
