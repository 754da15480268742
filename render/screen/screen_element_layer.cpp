/*
 * Draws the registered screen elements over a camera's image and finds the topmost one under a
 * point. Both paths start from the ids in the global registry and resolve each to a live object,
 * so no element pointer outlives a call. Render first applies the queued joins and leaves, then
 * sorts and draws; HitTest reads the set as the last render left it. The registry exists between
 * the class's initialise and cleanup callbacks, and both paths give up without it.
 */
#include "render/screen/screen_element_layer.h"

#include <algorithm>

#include "core/containers/dynamic_array.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/screen_manager.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/object_ref.h"
#include "render/camera/camera.h"
#include "render/screen/screen_element.h"
#include "render/screen/screen_element_registry.h"

namespace {

// The camera's viewport spans 0 to this bound on both axes; points beyond it hit nothing.
constexpr double ViewportBound = 1.0;
// Below any element's depth: the search for the deepest element starts here.
constexpr double LowestDepth = 1.0e30;

// Without memory for the registry every request and render finds none and does nothing.
void InitializeLayerClass() { ScreenElementRegistry::Create(); }
void CleanupLayerClass() { ScreenElementRegistry::Destroy(); }

ScreenElement* ResolveElement(int32_t instanceId)
{
    if (instanceId == 0)
        return nullptr;
    NativeObject* object = ObjectRef::Dereference(instanceId);
    // The type check must come before the downcast, since an id alone doesn't say what kind of
    // object it names.
    return object != nullptr && object->IsDerivedFrom(ScreenElement::typeRecord) ? static_cast<ScreenElement*>(object)
                                                                                 : nullptr;
}

bool OnLayerOf(const ScreenElement& element, uint32_t mask)
{
    // Masking with 31 keeps the shift inside the 32-bit word. Layer 5 tests bit 0x20, so a mask of
    // 0x21 accepts it and 0x1 doesn't.
    return (mask & (1u << (uint32_t(element.GetElementLayer()) & 31u))) != 0;
}

}  // namespace

void ScreenElementLayer::RegisterClass()
{
    RegisterNativeClass<ScreenElementLayer, EnabledComponent>(
        "ScreenElementLayer", {.initialise = &InitializeLayerClass, .cleanup = &CleanupLayerClass});
}

bool ScreenElementDepthLess(ScreenElement* a, ScreenElement* b) { return double(b->GetDepth()) > double(a->GetDepth()); }

void ScreenElementLayer::Render(const Rectf& cameraRect, uint32_t cullingMask, GlobalShaderProperties& globals)
{
    ScreenElementRegistry* registry = ScreenElementRegistry::Get();
    if (registry == nullptr)
        return;
    // This has to precede the count: elements that were just enabled exist only as pending
    // requests, and an empty set would end the render before they joined.
    registry->ApplyChanges();
    if (registry->Count() == 0)
        return;
    // Ids that no longer resolve are dropped here rather than drawn: an element destroyed
    // before its removal request reached the set would otherwise be used as a dangling one.
    DynamicArray<ScreenElement*> drawn(LabelTempThread);
    if (!drawn.Reserve(registry->Count()))
        return;
    for (const int32_t id : registry->Elements())
        if (ScreenElement* element = ResolveElement(id))
            drawn.PushBack(element);
    std::sort(drawn.begin(), drawn.end(), ScreenElementDepthLess);

    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return;
    // The switch is device state that outlasts this call, so its old value is kept for the last
    // line. No return lies between the change and the restore.
    const bool linearWrite = device->GetLinearWrite();
    device->SetLinearWrite(false);
    for (ScreenElement* element : drawn)
        if (OnLayerOf(*element, cullingMask))
            element->Draw(cameraRect, globals);
    device->SetLinearWrite(linearWrite);
}

ScreenElement* ScreenElementLayer::HitTest(const Vector2f& point)
{
    const Entity* entity = GetEntity();
    auto* camera = entity != nullptr ? static_cast<Camera*>(entity->QueryComponentByTypeRange(Camera::typeRecord))
                                     : nullptr;
    const ScreenElementRegistry* registry = ScreenElementRegistry::Get();
    if (camera == nullptr || registry == nullptr)
        return nullptr;
    const Vector3f viewport = camera->ScreenToViewportPoint(Vector3f(point.x, point.y, camera->GetNearClipPlane()));
    const float bound = static_cast<float>(ViewportBound);
    // The negated form also rejects NaN coordinates, for which each comparison is false.
    if (!(viewport.x >= 0.0f && viewport.x < bound && viewport.y >= 0.0f && viewport.y < bound))
        return nullptr;
    Rectf pixelRect;
    camera->GetPixelRect(pixelRect);
    const ScreenManager* screen = ScreenManager::Get();
    const double width = screen != nullptr ? double(screen->GetWidth()) : 0.0;
    const double height = screen != nullptr ? double(screen->GetHeight()) : 0.0;
    // The viewport fraction is scaled by the whole screen: on an 800 by 600 screen, (0.25, 0.5)
    // becomes (200, 300).
    const Vector2f screenPoint(static_cast<float>(width * double(viewport.x)),
                               static_cast<float>(height * double(viewport.y)));
    // Clearing bit 2 turns a culling mask of 0x7 into 0x3.
    const uint32_t mask = camera->GetCullingMask() & ~(1u << UnpickableLayer);

    ScreenElement* best = nullptr;
    double bestDepth = -LowestDepth;
    for (const int32_t id : registry->Elements()) {
        ScreenElement* element = ResolveElement(id);
        if (element == nullptr || !OnLayerOf(*element, mask) || !element->HitTest(screenPoint, pixelRect))
            continue;
        const double depth = element->GetDepth();
        // The strict comparison leaves the earlier element in place on a tie, and the set is
        // walked in ascending id order.
        if (depth > bestDepth) {
            best = element;
            bestDepth = depth;
        }
    }
    return best;
}
