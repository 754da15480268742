#pragma once
// DeviceParameterState: what a back end captured of the device state right after a pass was
// bound (its programs, their values and its render state), so that a later draw of the same
// pass with the same keywords puts it back without binding again. Reference counted
// atomically, since the device and the material caches share it; the last release destroys it
// and frees it under the graphics-device label (23). A back end that cannot capture answers false to
// GraphicsDevice::SupportsParameterStateCache and never makes one.

#include <atomic>
#include <cstdint>
#include <new>

#include "core/memory/memory_manager.h"

class PropertySheet;

class DeviceParameterState {
public:
    DeviceParameterState() = default;
    DeviceParameterState(const DeviceParameterState&) = delete;
    DeviceParameterState& operator=(const DeviceParameterState&) = delete;

    // Puts the captured state back on the device; the global sheet is the one of the draw.
    virtual void Apply(const PropertySheet* globalSheet) = 0;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        this->~DeviceParameterState();
        MemFree(this, LabelGraphicsDevice);
    }
    int32_t GetRefCount() const { return refCount.load(std::memory_order_relaxed); }

    // A new state of class T under the graphics-device label (23), holding one reference; null when memory runs out.
    template <class T, class... Arguments>
    static T* Create(Arguments&&... arguments)
    {
        void* storage = MemAlloc(sizeof(T), alignof(T), LabelGraphicsDevice, 0);
        return storage != nullptr ? new (storage) T(static_cast<Arguments&&>(arguments)...) : nullptr;
    }

protected:
    virtual ~DeviceParameterState() = default;

private:
    std::atomic<int32_t> refCount{1};
};
