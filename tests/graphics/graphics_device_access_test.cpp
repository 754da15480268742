// The device handles: the real, main and thread devices, the worker wrapper and the owner
// thread, the single creation of the dynamic geometry buffer, and the destruction of the two
// device objects.

#include "graphics/graphics_device_access.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "graphics/device_resource_id_map.h"
#include "graphics/graphics_caps.h"
#include "graphics/recording_graphics_device.h"

namespace {

TEST(GraphicsDeviceAccess, TheWrapperIsTheMainDeviceButNeverTheThreadFallback)
{
    EXPECT_FALSE(HasGraphicsDevice());
    EXPECT_EQ(GetMainGraphicsDevice(), nullptr);
    RecordingGraphicsDevice* real = CreateRecordingGraphicsDevice();
    RecordingGraphicsDevice* wrapper = CreateRecordingGraphicsDevice();
    // Also fills the calling thread's slot, as the check two lines below shows.
    SetRealGraphicsDevice(real);
    EXPECT_TRUE(HasGraphicsDevice());
    EXPECT_EQ(GetThreadGraphicsDevice(), real);

    // No wrapper: every thread owns the device.
    bool ownerElsewhere = false;
    // The thread is joined in the same statement, so the bool is read after it was written.
    std::thread([&] { ownerElsewhere = IsGraphicsOwnerThread(); }).join();
    EXPECT_TRUE(ownerElsewhere);

    // The thread that installs the wrapper remains the owner; other threads stop being owners from
    // here on.
    InstallWorkerWrapperDevice(wrapper);
    EXPECT_EQ(GetMainGraphicsDevice(), wrapper);  // even on the owner thread
    EXPECT_TRUE(IsGraphicsOwnerThread());
    // Both start with the opposite of what is expected, so a value the thread failed to write
    // would be noticed.
    GraphicsDevice* fallback = nullptr;
    GraphicsDevice* threadDevice = real;
    // A new thread starts with an empty slot. It falls back to the real device, not to the
    // wrapper, although the wrapper is now the main device.
    std::thread([&] {
        fallback = GetThreadOrRealGraphicsDevice();
        threadDevice = GetThreadGraphicsDevice();
        ownerElsewhere = IsGraphicsOwnerThread();
    }).join();
    EXPECT_EQ(fallback, real);
    EXPECT_EQ(threadDevice, nullptr);
    EXPECT_FALSE(ownerElsewhere);
    // A thread whose slot holds the wrapper gets it.
    std::thread([&] {
        SetThreadGraphicsDevice(wrapper);
        fallback = GetThreadOrRealGraphicsDevice();
    }).join();
    EXPECT_EQ(fallback, wrapper);

    // With the wrapper gone the main device is the real one again.
    DestroyWorkerWrapperDevice();
    EXPECT_EQ(GetMainGraphicsDevice(), real);
    DestroyWorkerWrapperDevice();  // none left: nothing
    DestroyRealGraphicsDevice();
    EXPECT_FALSE(HasGraphicsDevice());
}

TEST(GraphicsDeviceAccess, DestroyingWithoutADeviceStillReleasesTheTextsAndMaps)
{
    // The maps are made without any device, so their release cannot hang on one being present.
    CreateDeviceResourceIdMap();
    CreateTextureIdMap();
    GetGraphicsCaps().deviceName = "A device name long enough to leave the short-string buffer";
    DestroyRealGraphicsDevice();
    EXPECT_TRUE(GetGraphicsCaps().deviceName.empty());
    EXPECT_EQ(GetDeviceResourceIdMap(), nullptr);
    EXPECT_EQ(GetTextureIdMap(), nullptr);
}

TEST(GraphicsDeviceAccess, ConcurrentFirstRequestsMakeOneBuffer)
{
    // Whether the threads really collide depends on timing, so the race is run twenty times with a
    // fresh device.
    for (int32_t round = 0; round < 20; ++round) {
        RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
        // Holds the threads back until all four exist, so that their first requests fall close
        // together.
        std::atomic<bool> go{false};
        // Sized before the threads start: each writes its own element, and the vector does not
        // grow under them.
        std::vector<DynamicGeometryBuffer*> seen(4, nullptr);
        std::vector<std::thread> threads;
        for (size_t index = 0; index < seen.size(); ++index) {
            // The index is captured by value because the loop changes it while the threads run.
            threads.emplace_back([&, index] {
                while (!go.load())
                    std::this_thread::yield();
                seen[index] = device->GetDynamicGeometryBuffer();
            });
        }
        go = true;
        for (std::thread& thread : threads)
            thread.join();
        for (DynamicGeometryBuffer* buffer : seen)
            EXPECT_EQ(buffer, seen[0]);
        EXPECT_NE(seen[0], nullptr);
        // Equal pointers alone would not show a second buffer that was made and dropped; the
        // device's log of entry 225 does.
        EXPECT_EQ(device->CountOf(225), 1u);
        DestroyGraphicsDevice(device);
    }
}

TEST(GraphicsDeviceAccess, FinishAndModeValue)
{
    FinishThreadGraphicsDevice();  // no device: nothing
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
    // Fills this thread's slot and no other, which is where the finish call looks for its device.
    SetThreadGraphicsDevice(device);
    FinishThreadGraphicsDevice();
    // The earlier call without a device left no trace, and this one reached the device once.
    EXPECT_EQ(device->CountOf(74), 1u);
    SetGraphicsDeviceMode(1);
    EXPECT_EQ(GetGraphicsDeviceMode(), 1);
    DeleteDeviceObject(device);
    EXPECT_EQ(GetThreadGraphicsDevice(), nullptr);  // the destructor cleared the slot
    DeleteDeviceObject(nullptr);
}

}  // namespace
