#pragma once
// FlareList: the global table of flare slots. Each light with a flare (and each flare source)
// owns one FlareItem that mirrors its settings and position, so the per-frame flare code never
// touches components. Slots are never removed: a freed slot keeps its values, skipped because
// its in-use byte is 0, until AddItem hands it to the next owner. This holds the storage; the
// cameras' brightness values and the drawing join it later. Created on first use, destroyed
// by the render settings' class Cleanup. Main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"
#include "math/color.h"
#include "math/vector3.h"

class Camera;
class NativeObject;

struct FlareItem {
    // The fade speed of a fresh slot, brightness change per second.
    static constexpr float DefaultFadeSpeed = 3.0f;

    ColorRGBAf color;
    Vector3f position;  // for a directional owner, its forward direction
    int32_t flare = 0;  // instance id of the flare asset, 0 for none
    uint32_t layerBit = 0xFFFFFFFFu;
    uint32_t ignoreLayers = 0xFFFFFFFFu;
    float brightness = 0.0f;
    float fadeSpeed = DefaultFadeSpeed;
    uint8_t directional = 0;
    uint8_t inUse = 0;
};

class FlareList {
public:
    static FlareList* Get();
    static void Destroy();

    // The first free slot (marked in use, its old values kept until the caller writes them,
    // every camera's brightness of it 0), else a fresh one appended (a 0 appended to every
    // camera's values); -1 when memory runs out.
    static int32_t AddItem(FlareList* list);
    // Writes the slot's values (the flare as its instance id, 0 for null); the in-use byte
    // stays. An index outside the slots changes nothing.
    static void SetItem(FlareList* list, int32_t index, const NativeObject* flare, const Vector3f& position,
                        bool directional, float brightness, const ColorRGBAf& color, float fadeSpeed,
                        uint32_t layerBit, uint32_t ignoreLayers);
    static void FreeItem(FlareList* list, int32_t index);

    // Cameras with an active flare layer, each with one brightness per item (all 0 on adding).
    // Keyed by the camera's instance id (0 for a layer without a camera), not its address: a
    // camera destroyed before its layer leaves an entry no later camera inherits.
    static void AddCamera(FlareList* list, const Camera* camera);
    static void RemoveCamera(FlareList* list, const Camera* camera);
    static void RemoveCameraId(FlareList* list, int32_t cameraId);
    using Brightness = std::vector<float, StlAllocator<float, LabelCoreRecords>>;
    using CameraBrightness = std::map<int32_t, Brightness, std::less<int32_t>,
                                      StlAllocator<std::pair<const int32_t, Brightness>, LabelCoreRecords>>;
    const CameraBrightness& GetCameraBrightness() const { return cameraBrightness; }
    // The camera's values, or null without an entry.
    Brightness* FindBrightness(int32_t cameraId);

    uint32_t Size() const { return items.Size(); }
    const FlareItem& operator[](uint32_t index) const { return items[index]; }
    FlareItem& Edit(uint32_t index) { return items[index]; }

private:
    DynamicArray<FlareItem> items{static_cast<MemoryLabel>(LabelCoreRecords)};
    CameraBrightness cameraBrightness;
};
