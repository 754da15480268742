#include "render/lighting/light.h"

#include <algorithm>
#include <cstddef>

#include "graphics/texture/texture.h"
#include "math/color.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/non_object_types.h"
#include "objects/transform/transform.h"
#include "render/flare_list.h"
#include "render/halo_list.h"
#include "render/lighting/light_list.h"
#include "render/lighting/light_property_binding.h"
#include "render/render_settings.h"
#include "serialize/transfer_rename.h"

namespace {

void HandleTransformChanged(NativeObject* receiver, int32_t messageId, MessageData* data)
{
    (void)messageId;
    (void)data;
    static_cast<Light*>(receiver)->OnTransformChanged();
}

float HaloStrength()
{
    const RenderSettings* settings = RenderSettings::Get();
    return settings != nullptr ? settings->GetHaloStrength() : RenderSettings::DefaultHaloStrength;
}

}  // namespace

// ======== Class ========

void Light::RegisterClass()
{
    RegisterNativeClass<Light, EnabledComponent>(
        "Light", {.flags = ClassFlagFlag2, .initialise = &InitializeClass, .cleanup = &CleanupClass});
}

void Light::InitializeClass()
{
    MessageTable::Get().RegisterHandler(typeRecord, TransformChangedMessage, &HandleTransformChanged, nullptr);
    TransferRename::RegisterRenamedFieldForClassTree(typeRecord.name, OlderAuxiliaryScaleFieldName,
                                                     AuxiliaryScaleFieldName);
    LightPropertyBinding::Install();
}

void Light::CleanupClass() { LightPropertyBinding::Uninstall(); }

Light::Light(MemoryLabel label, CreateMode mode)
    : EnabledComponent(label, mode), sharedData(CreateRefCounted<LightSharedData>(label))
{
}

Light::~Light()
{
    RemoveFromManager();
    if (sharedData != nullptr) {
        sharedData->ReleaseCommandBuffers();
        sharedData->Release();
        sharedData = nullptr;
    }
}

// The list links the lights' own nodes, so a node leads back to its light by its fixed offset.
// Light has virtual functions but no virtual base: g++ places every member at one offset.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Light* Light::FromListNode(ListNode* node)
{
    return reinterpret_cast<Light*>(reinterpret_cast<char*>(node) - offsetof(Light, listNode));
}
#pragma GCC diagnostic pop

LightSharedData& Light::FieldData()
{
    if (sharedData != nullptr)
        return *sharedData;
    thread_local LightSharedData scratch(LabelNewDelete);
    return scratch;
}

LightSharedData* Light::UnshareData()
{
    if (sharedData == nullptr || sharedData->RefCount() == 1)
        return sharedData;
    LightSharedData* copy = UnshareRefCounted(sharedData);
    if (copy == sharedData)
        return nullptr;  // the copy was refused: the shared block stays unwritten
    sharedData = copy;
    return copy;
}

// ======== Component behaviour ========

void Light::Reset()
{
    if (LightSharedData* data = UnshareData())
        data->Reset();
    auxiliaryScale = 1.0f;
}

void Light::Validate()
{
    if (LightSharedData* data = UnshareData())
        data->Validate();
}

bool Light::HasActiveEntity() const
{
    Entity* entity = GetEntity();
    return entity != nullptr && entity->IsActive();
}

uint32_t Light::LayerBit() const
{
    const Entity* entity = GetEntity();
    const int32_t layer = entity != nullptr ? entity->GetLayer() : 0;
    return 1u << (static_cast<uint32_t>(layer) & 31u);
}

void Light::CopyMatrices(Transform& transform)
{
    if (LightSharedData* data = UnshareData())
        data->SetMatrices(transform.GetLocalToWorldMatrixNoScale(), transform.GetWorldToLocalMatrixNoScale());
}

void Light::OnLoaded(LoadMode mode)
{
    EnabledComponent::OnLoaded(mode);
    LightSharedData* data = UnshareData();
    if (data == nullptr)
        return;
    data->ownerInstanceId = GetInstanceId();
    if (!HasAnyLoadBit(mode, LoadMode::Bit1) && IsEnabled() && HasActiveEntity())
        if (Transform* transform = GetEntity()->GetTransform())
            CopyMatrices(*transform);
    ApplyChanges();
}

void Light::AddToManager()
{
    if (sharedData == nullptr)
        return;
    if (Transform* transform = GetEntity() != nullptr ? GetEntity()->GetTransform() : nullptr)
        CopyMatrices(*transform);
    LightList::Append(*this);
    UpdateHalo();
    UpdateFlare();
}

void Light::RemoveFromManager()
{
    LightList::Remove(*this);
    if (haloHandle != 0) {
        HaloList::Remove(HaloList::Get(), haloHandle);
        haloHandle = 0;
    }
    if (flareHandle != -1) {
        FlareList::FreeItem(FlareList::Get(), flareHandle);
        flareHandle = -1;
    }
}

void Light::OnTransformChanged()
{
    if (!IsAddedToManager() || sharedData == nullptr)
        return;
    Transform* transform = GetEntity() != nullptr ? GetEntity()->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    CopyMatrices(*transform);
    ApplyChanges();
}

// ======== Settings ========

void Light::ApplyChanges()
{
    LightSharedData* data = UnshareData();
    if (data == nullptr)
        return;
    data->Recompute();
    UpdateHalo();
    UpdateFlare();
}

void Light::SetType(int32_t type)
{
    LightSharedData* data = UnshareData();
    if (data == nullptr)
        return;
    data->type = type;
    ApplyChanges();
}

void Light::SetColor(const ColorRGBAf& color)
{
    LightSharedData* data = UnshareData();
    if (data == nullptr)
        return;
    data->color = color;
    ApplyChanges();
}

void Light::SetIntensity(float intensity)
{
    // Lower bound first: NaN takes 0 instead of reaching the colours and the culling sphere.
    const float clamped = !(intensity >= 0.0f) ? 0.0f : std::min(intensity, LightConstants::MaximumIntensity);
    LightSharedData* data = UnshareData();
    if (data == nullptr)
        return;
    data->intensity = clamped;
    ApplyChanges();
}

void Light::SetSpotAngle(float angle)
{
    LightSharedData* data = UnshareData();
    if (data == nullptr)
        return;
    data->spotAngle = angle;
    Validate();
    ApplyChanges();
}

void Light::SetCookieSize(float size)
{
    LightSharedData* data = UnshareData();
    if (data == nullptr)
        return;
    data->cookieSize = size;
    Validate();
    ApplyChanges();
}

void Light::SetRange(float range)
{
    LightSharedData* data = UnshareData();
    if (data == nullptr)
        return;
    data->range = range > 0.0f ? range : 0.0f;
    ApplyChanges();
}

void Light::SetCookie(Texture* texture)
{
    if (sharedData == nullptr || sharedData->cookie.Dereference() == texture)
        return;
    LightSharedData* data = UnshareData();
    if (data == nullptr)
        return;
    data->cookie.instanceId = NativeObject::InstanceIdOrZero(texture);
    Validate();
    ApplyChanges();
}

void Light::SetDrawHalo(bool value)
{
    LightSharedData* data = UnshareData();
    if (data == nullptr)
        return;
    data->drawHalo = value ? 1 : 0;
    UpdateHalo();
}

void Light::SetFlare(NativeObject* flareObject)
{
    const int32_t id = NativeObject::InstanceIdOrZero(flareObject);
    if (id == flare.instanceId)
        return;
    flare.instanceId = id;
    if (IsEnabled() && HasActiveEntity())
        UpdateFlare();
}

void Light::SetShadowType(int32_t shadowType)
{
    if (LightSharedData* data = UnshareData())
        data->shadows.shadowType = shadowType;
}

void Light::SetBakeResultIndex(int32_t index)
{
    if (sharedData == nullptr || sharedData->bakeResultIndex == index)
        return;
    if (LightSharedData* data = UnshareData())
        data->bakeResultIndex = index;
}

// ======== Halo and flare slots ========

void Light::UpdateHalo()
{
    if (sharedData == nullptr)
        return;
    HaloList* list = HaloList::Get();
    if (sharedData->drawHalo != 0 && HasActiveEntity() && IsEnabled() && list != nullptr) {
        const float strength = HaloStrength();
        if (haloHandle == 0)
            haloHandle = HaloList::Add(list);
        if (haloHandle == 0)
            return;
        const LightSharedData& data = *sharedData;
        const float scale = data.intensity * LinearToGamma(strength);
        const ColorRGBA32 color(FloatToIntRounded(data.color.r * scale), FloatToIntRounded(data.color.g * scale),
                                FloatToIntRounded(data.color.b * scale), FloatToIntRounded(data.color.a * scale));
        const float size = data.Is(LightType::Area) ? std::max(data.areaSize.x, data.areaSize.y) * strength
                                                    : data.range * strength;
        HaloList::Update(list, haloHandle, data.GetPosition(), color, size, LayerBit());
    } else if (haloHandle != 0) {
        HaloList::Remove(list, haloHandle);
        haloHandle = 0;
    }
}

void Light::UpdateFlare()
{
    if (sharedData == nullptr)
        return;
    NativeObject* flareObject = flare.Dereference();
    if (flareObject != nullptr && HasActiveEntity() && IsEnabled()) {
        FlareList* list = FlareList::Get();
        const LightSharedData& data = *sharedData;
        const bool directional = data.Is(LightType::Directional);
        const Vector3f vector = directional ? data.GetForward() : data.GetPosition();
        if (flareHandle == -1)
            flareHandle = FlareList::AddItem(list);
        const RenderSettings* settings = RenderSettings::Get();
        const float brightness = settings != nullptr ? settings->GetFlareStrength() : RenderSettings::DefaultFlareStrength;
        const float fadeSpeed = settings != nullptr ? settings->GetFlareFadeSpeed() : RenderSettings::DefaultFlareFadeSpeed;
        const ColorRGBAf color(data.color.r * data.intensity, data.color.g * data.intensity,
                               data.color.b * data.intensity, data.color.a * data.intensity);
        FlareList::SetItem(list, flareHandle, flareObject, vector, directional, brightness, color, fadeSpeed,
                           LayerBit(), FlareIgnoreLayers);
    } else if (flareHandle != -1) {
        FlareList::FreeItem(FlareList::Get(), flareHandle);
        flareHandle = -1;
    }
}

// ======== Queries ========

bool Light::IsUsable(const Light& light)
{
    const LightSharedData* data = light.GetSharedData();
    if (data == nullptr)
        return false;
    if (data->Is(LightType::Spot))
        return !(data->range < LightConstants::MinimumRange) && !(data->spotAngle < LightConstants::MinimumRange);
    if (data->Is(LightType::Point))
        return !(data->range < LightConstants::MinimumPointRange);
    return true;
}

bool Light::ContributesTo(const Light& light, uint32_t layerMask)
{
    const LightSharedData* data = light.GetSharedData();
    if (data == nullptr || data->Is(LightType::Area))
        return false;
    if (data->bakeResultIndex >= 0 && data->bakeMode != LightConstants::BakeModeRealtimeAndBaked)
        return false;
    if ((data->cullingMask.bits & layerMask) == 0 || data->intensity < LightConstants::MinimumIntensity)
        return false;
    return IsUsable(light);
}
