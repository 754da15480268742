/*
 * Hands out flare slots by index and keeps a brightness per camera and slot beside them. A
 * camera's array has one entry per slot, in slot order, so AddItem has to grow both together and
 * AddCamera sizes a new array to the slots. An owner takes an index from AddItem, writes its
 * values with SetItem and gives the slot back with FreeItem; the index stays good meanwhile
 * because slots are not moved.
 */
#include "render/flare_list.h"

#include "core/memory/labelled_new.h"
#include "objects/native_object.h"
#include "render/camera/camera.h"

namespace {

FlareList* globalList = nullptr;

}  // namespace

FlareList* FlareList::Get()
{
    if (globalList == nullptr)
        globalList = NewLabelled<FlareList>(LabelCoreRecords);
    return globalList;
}

void FlareList::Destroy()
{
    if (globalList == nullptr)
        return;
    globalList->items.ClearAndFree();
    globalList->cameraBrightness.clear();
    DeleteLabelled(globalList, LabelCoreRecords);
    globalList = nullptr;
}

int32_t FlareList::AddItem(FlareList* list)
{
    if (list == nullptr)
        return -1;
    // With slots 0 to 2 and slot 1 freed, this returns 1 and the table does not grow. The
    // brightness goes to 0 so that the new owner does not take over the old one's fade.
    for (uint32_t i = 0; i < list->items.Size(); ++i) {
        if (list->items[i].inUse == 0) {
            list->items[i].inUse = 1;
            for (auto& [camera, values] : list->cameraBrightness)
                values[i] = 0.0f;
            return static_cast<int32_t>(i);
        }
    }
    FlareItem item;
    item.inUse = 1;
    // The slot goes in first: if that fails, the cameras' arrays have not grown and still match.
    if (!list->items.PushBack(item))
        return -1;
    for (auto& [camera, values] : list->cameraBrightness)
        values.push_back(0.0f);
    return static_cast<int32_t>(list->items.Size() - 1);
}

void FlareList::SetItem(FlareList* list, int32_t index, const NativeObject* flare, const Vector3f& position,
                        bool directional, float brightness, const ColorRGBAf& color, float fadeSpeed,
                        uint32_t layerBit, uint32_t ignoreLayers)
{
    // Also catches the -1 that a failed AddItem returns.
    if (list == nullptr || index < 0 || static_cast<uint32_t>(index) >= list->items.Size())
        return;
    FlareItem& item = list->items[static_cast<uint32_t>(index)];
    item.flare = NativeObject::InstanceIdOrZero(flare);
    item.position = position;
    item.directional = directional ? 1 : 0;
    item.brightness = brightness;
    item.color = color;
    item.fadeSpeed = fadeSpeed;
    item.layerBit = layerBit;
    item.ignoreLayers = ignoreLayers;
}

void FlareList::FreeItem(FlareList* list, int32_t index)
{
    if (list == nullptr || index < 0 || static_cast<uint32_t>(index) >= list->items.Size())
        return;
    list->items[static_cast<uint32_t>(index)].inUse = 0;
}

void FlareList::AddCamera(FlareList* list, const Camera* camera)
{
    if (list == nullptr)
        return;
    Brightness& values = list->cameraBrightness[NativeObject::InstanceIdOrZero(camera)];
    // Swapping with an empty temporary frees the old storage; adding a known camera again thus
    // restarts it at 0.
    Brightness().swap(values);
    values.assign(list->items.Size(), 0.0f);
}

void FlareList::RemoveCamera(FlareList* list, const Camera* camera)
{
    RemoveCameraId(list, NativeObject::InstanceIdOrZero(camera));
}

void FlareList::RemoveCameraId(FlareList* list, int32_t cameraId)
{
    if (list != nullptr)
        list->cameraBrightness.erase(cameraId);
}

FlareList::Brightness* FlareList::FindBrightness(int32_t cameraId)
{
    const auto found = cameraBrightness.find(cameraId);
    return found != cameraBrightness.end() ? &found->second : nullptr;
}
