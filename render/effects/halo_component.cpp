/*
 * Keeps one HaloList record in step with the component: AddToManager obtains its id, UpdateHalo
 * pushes the current state through it, and RemoveFromManager gives it up. An id of 0 means no
 * record, so setters and transform messages arriving then change fields at most and push nothing.
 */
#include "render/effects/halo_component.h"

#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "render/halo_list.h"

namespace {

void HandleTransformChanged(NativeObject* receiver, int32_t messageId, MessageData* data)
{
    (void)messageId;
    (void)data;
    static_cast<HaloComponent*>(receiver)->UpdateHalo();
}

}  // namespace

void HaloComponent::RegisterClass()
{
    RegisterNativeClass<HaloComponent, EnabledComponent>("Halo", {.initialise = &InitializeClass});
}

void HaloComponent::InitializeClass()
{
    MessageTable::Get().RegisterHandler(typeRecord, TransformChangedMessage, &HandleTransformChanged, nullptr);
}

void HaloComponent::Reset()
{
    EnabledComponent::Reset();
    color = ColorRGBA32{128, 128, 128, 255};
    size = DefaultSize;
}

void HaloComponent::OnLoaded(LoadMode mode)
{
    EnabledComponent::OnLoaded(mode);
    // Loading fills the fields without the setters, so a record already held needs this push; a
    // mode with bit 0 set skips it.
    if ((static_cast<uint32_t>(mode) & 1u) == 0)
        UpdateHalo();
}

void HaloComponent::AddToManager()
{
    haloId = HaloList::Add(HaloList::Get());
    UpdateHalo();
}

void HaloComponent::RemoveFromManager()
{
    if (haloId != 0)
        HaloList::Remove(HaloList::Get(), haloId);
    // Without the reset a later UpdateHalo would address a removed record.
    haloId = 0;
}

void HaloComponent::UpdateHalo()
{
    if (haloId == 0)
        return;
    Entity* entity = GetEntity();
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f();
    // The mask keeps the shift within 0..31: layer 5 gives 32, and a missing entity counts as
    // layer 0, giving 1.
    const uint32_t layerBit = 1u << (uint32_t(entity != nullptr ? entity->GetLayer() : 0) & 31u);
    HaloList::Update(HaloList::Get(), haloId, position, color, size, layerBit);
}

void HaloComponent::SetColor(ColorRGBA32 value)
{
    color = value;
    UpdateHalo();
}

void HaloComponent::SetSize(float value)
{
    size = value;
    UpdateHalo();
}

void HaloLayer::RegisterClass() { RegisterNativeClass<HaloLayer, EnabledComponent>("HaloLayer"); }
