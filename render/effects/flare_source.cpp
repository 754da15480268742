/*
 * Keeps one flare-list item in step with each active source, and enters cameras that have a flare
 * layer into the list. Setters, transform messages, loading and activation lead to UpdateItem,
 * which pushes the whole state at once; listIndex, -1 while out of the list, decides whether there
 * is an item to write.
 */
#include "render/effects/flare_source.h"

#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "render/camera/camera.h"
#include "render/effects/flare_asset.h"
#include "render/flare_list.h"

namespace {

// The handler is registered for FlareSource's type record, which is what makes the unchecked cast
// valid.
void HandleTransformChanged(NativeObject* receiver, int32_t messageId, MessageData* data)
{
    (void)messageId;
    (void)data;
    static_cast<FlareSource*>(receiver)->UpdateItem();
}

const Camera* CameraOf(const Component& component)
{
    const Entity* entity = component.GetEntity();
    return entity != nullptr ? static_cast<const Camera*>(entity->QueryComponentByTypeRange(Camera::typeRecord))
                             : nullptr;
}

}  // namespace

void FlareSource::RegisterClass()
{
    RegisterNativeClass<FlareSource, EnabledComponent>("LensFlare", {.initialise = &InitializeClass});
}

void FlareSource::InitializeClass()
{
    MessageTable::Get().RegisterHandler(typeRecord, TransformChangedMessage, &HandleTransformChanged, nullptr);
}

void FlareSource::Reset()
{
    EnabledComponent::Reset();
    color = ColorRGBAf{1, 1, 1, 0};
    brightness = 1.0f;
    fadeSpeed = DefaultFadeSpeed;
    ignoreLayers = LayerMask(DefaultIgnoreLayers);
    directional = 0;
}

void FlareSource::OnLoaded(LoadMode mode)
{
    EnabledComponent::OnLoaded(mode);
    if ((static_cast<uint32_t>(mode) & 1u) == 0)
        UpdateItem();
}

void FlareSource::AddToManager()
{
    // The index has to be set first, as UpdateItem returns at once while it is -1.
    listIndex = FlareList::AddItem(FlareList::Get());
    UpdateItem();
}

void FlareSource::RemoveFromManager()
{
    if (listIndex >= 0)
        FlareList::FreeItem(FlareList::Get(), listIndex);
    // Going back to -1 stops later setters from writing to a slot the source no longer owns, and a
    // second removal from freeing it again.
    listIndex = -1;
}

void FlareSource::UpdateItem()
{
    if (listIndex < 0)
        return;
    Entity* entity = GetEntity();
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    // For a directional source this holds the world forward axis instead of a place; the drawing
    // negates it to find where the flare appears.
    Vector3f position;
    if (transform != nullptr)
        position = directional != 0 ? transform->TransformDirection(Vector3f(0, 0, 1)) : transform->GetPosition();
    // Masking keeps the shift below 32: layer 5 gives the value 32, and a missing entity counts as
    // layer 0.
    const uint32_t layerBit = 1u << (uint32_t(entity != nullptr ? entity->GetLayer() : 0) & 31u);
    NativeObject* asset = flare.Dereference();
    if (asset != nullptr && !asset->IsDerivedFrom(FlareAsset::typeRecord))
        asset = nullptr;
    FlareList::SetItem(FlareList::Get(), listIndex, asset, position, directional != 0, brightness, color, fadeSpeed,
                       layerBit, ignoreLayers.bits);
}

void FlareSource::SetFlare(const FlareAsset* asset)
{
    flare.instanceId = NativeObject::InstanceIdOrZero(asset);
    UpdateItem();
}

void FlareSource::SetColor(const ColorRGBAf& value)
{
    color = value;
    UpdateItem();
}

void FlareSource::SetBrightness(float value)
{
    brightness = value;
    UpdateItem();
}

void FlareSource::SetFadeSpeed(float value)
{
    fadeSpeed = value;
    UpdateItem();
}

void FlareSource::SetDirectional(bool value)
{
    directional = value ? 1 : 0;
    UpdateItem();
}

void FlareLayer::RegisterClass() { RegisterNativeClass<FlareLayer, EnabledComponent>("FlareLayer"); }

void FlareLayer::AddToManager()
{
    // The camera is looked up on the layer's own entity; without one the stored id is 0.
    const Camera* camera = CameraOf(*this);
    addedCameraId = NativeObject::InstanceIdOrZero(camera);
    FlareList::AddCamera(FlareList::Get(), camera);
}

void FlareLayer::RemoveFromManager()
{
    FlareList::RemoveCameraId(FlareList::Get(), addedCameraId);
    addedCameraId = 0;
}
