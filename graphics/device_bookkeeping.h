#pragma once
// What the device base keeps books on besides drawing: objects that hold device resources, in
// two intrusive lists per device (one per list kind), the values of device callbacks, and the
// slot record. The surface records and the job fences are kept by GraphicsDevice itself.
//
// The lists are the device thread's; an entry must be unlinked before it is freed.

#include <cstdint>

#include "core/base/list_node.h"
#include "graphics/graphics_device_types.h"

class GraphicsDevice;
class DeviceListedResource;

// The link of a listed resource, which knows its entry.
struct DeviceResourceLink : ListNode {
    DeviceListedResource* owner = nullptr;
};

// An object that holds device resources and sits in one of the device's two lists.
class DeviceListedResource {
public:
    DeviceListedResource(int32_t listKind, int32_t status) : listKind(listKind), status(status) { link.owner = this; }
    virtual ~DeviceListedResource() { ListNode::Unlink(link); }
    DeviceListedResource(const DeviceListedResource&) = delete;
    DeviceListedResource& operator=(const DeviceListedResource&) = delete;

    // Gives the entry's device resources back.
    virtual void ReleaseDeviceResources() = 0;

    DeviceResourceLink link;
    int32_t listKind;  // 0 or 1
    int32_t status;    // ReleaseListedResources releases entries of status 1 and 2
};

// A render-job record handed to GraphicsDevice::RunRenderJobs: the device that records the job
// is stored in it before its callback runs, and it is released after.
class DeviceCallbackValue {
public:
    virtual ~DeviceCallbackValue() = default;
    virtual void Release() = 0;
    GraphicsDevice* device = nullptr;
};
using RenderJobCallback = void (*)(DeviceCallbackValue* value, void* userData);

// A device slot record: an id (-1), a word (0), a count (1) and eight slot ids (-1).
struct DeviceSlotRecord {
    static constexpr int32_t SlotCount = 8;
    int32_t id = -1;
    uint32_t word = 0;
    int32_t count = 1;
    int32_t slots[SlotCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
    bool IsWordZero() const { return word == 0; }
};

// What GetDefaultVertexStream answers: a buffer of 8-byte elements.
struct DefaultVertexStream {
    GraphicsBuffer* buffer = nullptr;
    uint32_t stride = 8;
};

// The kinds of default vertex stream.
namespace DefaultStreamKind {
constexpr int32_t Filler = 0;  // (-1, 0) per element
constexpr int32_t Color = 1;   // (255, DefaultStreamWord) or swapped, by the capability record
}  // namespace DefaultStreamKind
constexpr uint32_t DefaultStreamWord = 0x7F7F7F7Fu;
