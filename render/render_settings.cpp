#include "render/render_settings.h"

#include "math/color_space.h"
#include "objects/native_class_registration.h"
#include "render/flare_list.h"
#include "render/lighting/light_list.h"

void RenderSettings::RegisterClass()
{
    RegisterNativeClass<RenderSettings, PerSceneManager>(
        GlobalManagerTable::SlotClassNames[Slot], {.initialise = &InitializeClass, .cleanup = &CleanupClass});
}

void RenderSettings::InitializeClass() { LightList::Create(); }

void RenderSettings::CleanupClass()
{
    LightList::Destroy();
    FlareList::Destroy();
}

RenderSettings::RenderSettings(MemoryLabel label, CreateMode mode) : PerSceneManager(label, mode) {}

RenderSettings* RenderSettings::Get()
{
    NativeObject* manager = GetGlobalManager(Slot);
    if (manager == nullptr || !manager->IsDerivedFrom(typeRecord))
        return nullptr;
    return static_cast<RenderSettings*>(manager);
}

void RenderSettings::SetHaloStrength(float value)
{
    haloStrength = value;
    LightList::ForEach([](Light& light) { light.UpdateHalo(); });
}

void RenderSettings::SetFlareStrength(float value)
{
    flareStrength = value;
    LightList::ForEach([](Light& light) { light.UpdateFlare(); });
}

void RenderSettings::SetFlareFadeSpeed(float value)
{
    flareFadeSpeed = value;
    LightList::ForEach([](Light& light) { light.UpdateFlare(); });
}

ColorRGBAf RenderSettings::GetScaledAmbientSkyColor() const
{
    const ColorRGBAf color = GammaToActiveColorSpace(ambientSkyColor);
    return ColorRGBAf(color.r * AmbientScale, color.g * AmbientScale, color.b * AmbientScale, color.a * AmbientScale);
}
