#pragma once
// The process-wide device handles: the real device (the one that talks to the graphics API),
// an optional worker-wrapper device (stands in for the real device on the main thread when
// device work runs on another thread), and each thread's current device. Also the graphics
// owner thread, the device mode value and the destruction of the two device objects.
//
// Threads: the real and wrapper pointers are written on the main thread during start-up and
// shut-down only, and read from any thread afterwards (atomics, so the reads are defined).
// The current device lives in a thread_local slot; a thread that never set it reads null.
// Device objects are allocated and freed under LabelGraphicsDevice.

#include <cstdint>

class GraphicsDevice;

// True while a real device exists.
bool HasGraphicsDevice();
GraphicsDevice* GetRealGraphicsDevice();
// The worker wrapper when one exists, else the real device; for resource creation.
GraphicsDevice* GetMainGraphicsDevice();
// Stores the real device and makes it the calling thread's current device; fills the
// runtime's HasGraphicsDevice slot.
void SetRealGraphicsDevice(GraphicsDevice* device);

// The calling thread's device, with no fallback; every drawing path uses it.
GraphicsDevice* GetThreadGraphicsDevice();
void SetThreadGraphicsDevice(GraphicsDevice* device);
// The thread's device when it set one, else the real device (never the wrapper unless the
// thread's slot holds it); for upload and release paths on any thread.
GraphicsDevice* GetThreadOrRealGraphicsDevice();

// Stores the wrapper and records the calling thread as the graphics owner thread.
void InstallWorkerWrapperDevice(GraphicsDevice* device);
void RecordGraphicsOwnerThread();
// True while no wrapper exists, or on the recorded owner thread.
bool IsGraphicsOwnerThread();

// Runs the wrapper's destructor, frees it and clears the pointer; nothing without a wrapper.
void DestroyWorkerWrapperDevice();
// Hands the real device to its back end's clean-up, destroys and frees it, then releases the
// capability texts and destroys both id maps, with or without a device.
void DestroyRealGraphicsDevice();

// The real device's name as the filler of its frame hook (GraphicsDeviceFrame): filled when the
// device is created, cleared when it is destroyed.
inline constexpr const char* GraphicsDeviceHookFiller = "the graphics device";
// FinishCommands on the calling thread's device; nothing when the thread has none.
void FinishThreadGraphicsDevice();

// The device mode value: the back end writes it, the system report reads it.
void SetGraphicsDeviceMode(int32_t mode);
int32_t GetGraphicsDeviceMode();

// Runs a device's destructor and frees it (LabelGraphicsDevice); nothing for null.
void DeleteDeviceObject(GraphicsDevice* device);
