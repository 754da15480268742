/*
 * Keeps three device pointers and decides which one a caller gets. The real and wrapper pointers
 * are shared atomics, stored with release and loaded with acquire, so a thread that sees a pointer
 * also sees the writes made before it was stored. The third is a per-thread slot, which the
 * drawing paths read without synchronisation. Teardown unpublishes each shared pointer before
 * freeing its object.
 */
#include "graphics/graphics_device_access.h"

#include <atomic>

#include "core/memory/labelled_new.h"
#include "core/threads/thread_identity.h"
#include "graphics/device_resource_id_map.h"
#include "graphics/graphics_backends.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_engine_slots.h"
#include "runtime/frame_hook_table.h"

namespace {

thread_local GraphicsDevice* threadDevice = nullptr;
std::atomic<GraphicsDevice*> realDevice{nullptr};
std::atomic<GraphicsDevice*> workerWrapper{nullptr};
std::atomic<uint32_t> ownerThread{0};
std::atomic<int32_t> deviceMode{0};

}  // namespace

bool HasGraphicsDevice() { return realDevice.load(std::memory_order_acquire) != nullptr; }

GraphicsDevice* GetRealGraphicsDevice() { return realDevice.load(std::memory_order_acquire); }

GraphicsDevice* GetMainGraphicsDevice()
{
    GraphicsDevice* wrapper = workerWrapper.load(std::memory_order_acquire);
    return wrapper != nullptr ? wrapper : realDevice.load(std::memory_order_acquire);
}

void SetRealGraphicsDevice(GraphicsDevice* device)
{
    realDevice.store(device, std::memory_order_release);
    threadDevice = device;
    InstallGraphicsRuntimeServices();
}

GraphicsDevice* GetThreadGraphicsDevice() { return threadDevice; }

void SetThreadGraphicsDevice(GraphicsDevice* device) { threadDevice = device; }

GraphicsDevice* GetThreadOrRealGraphicsDevice()
{
    return threadDevice != nullptr ? threadDevice : realDevice.load(std::memory_order_acquire);
}

// Leaves the calling thread's device slot alone; only SetThreadGraphicsDevice or
// SetRealGraphicsDevice changes that.
void InstallWorkerWrapperDevice(GraphicsDevice* device)
{
    workerWrapper.store(device, std::memory_order_release);
    RecordGraphicsOwnerThread();
}

void RecordGraphicsOwnerThread() { ownerThread.store(GetCurrentThreadIdentity(), std::memory_order_release); }

bool IsGraphicsOwnerThread()
{
    // Without a wrapper the first test succeeds, so every thread counts as owner and the recorded
    // identity is not consulted.
    return workerWrapper.load(std::memory_order_acquire) == nullptr ||
           ownerThread.load(std::memory_order_acquire) == GetCurrentThreadIdentity();
}

void DestroyWorkerWrapperDevice()
{
    // Exchanging first means GetMainGraphicsDevice already falls back to the real device while the
    // wrapper's destructor runs.
    GraphicsDevice* wrapper = workerWrapper.exchange(nullptr, std::memory_order_acq_rel);
    DeleteDeviceObject(wrapper);
}

void DestroyRealGraphicsDevice()
{
    GraphicsDevice* device = realDevice.load(std::memory_order_acquire);
    if (device != nullptr) {
        // The pointer stays published during this call, so HasGraphicsDevice still answers true to
        // code the back end runs.
        CleanUpGraphicsDeviceBackend(device);
        realDevice.store(nullptr, std::memory_order_release);
        DeleteDeviceObject(device);
    }
    // The device's frame hook leaves with it.
    FrameHookTable::Get().ClearHooksOf(GraphicsDeviceHookFiller);
    GetGraphicsCaps().ClearTexts();
    DestroyDeviceResourceIdMap();
    DestroyTextureIdMap();
}

void FinishThreadGraphicsDevice()
{
    if (threadDevice != nullptr)
        threadDevice->FinishCommands();
}

// Relaxed order suffices for a standalone number that publishes no other data.
void SetGraphicsDeviceMode(int32_t mode) { deviceMode.store(mode, std::memory_order_relaxed); }

int32_t GetGraphicsDeviceMode() { return deviceMode.load(std::memory_order_relaxed); }

void DeleteDeviceObject(GraphicsDevice* device) { DeleteLabelled(device, LabelGraphicsDevice); }
