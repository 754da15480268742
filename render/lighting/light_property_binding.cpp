/*
 * Lets animation curves read and write a light's properties by matching attribute names through
 * their CRC-32 hashes. BindByName stores the hash of a known name in the record, GetValueType
 * turns that hash into an index, and GetValue and SetValue switch on the index carried by the
 * bound property. The order of PropertyNames therefore has to agree with the case numbers in both
 * switches. The installed object keeps only the hashes, since the target light comes with each
 * call.
 */
#include "render/lighting/light_property_binding.h"

#include "core/hash/crc32.h"
#include "core/memory/labelled_new.h"
#include "core/services/module_interface_slots.h"
#include "render/lighting/light.h"

namespace {

LightPropertyBinding* installed = nullptr;

}  // namespace

void LightPropertyBinding::Install()
{
    AnimationBindingRegistry* registry = GetAnimationInterface();
    // A second call leaves the existing object in place, so it is neither allocated nor registered
    // twice.
    if (registry == nullptr || installed != nullptr)
        return;
    installed = NewLabelled<LightPropertyBinding>(Label25);
    registry->RegisterGenericBinding(Light::PersistentId, BindingKind, installed);
}

void LightPropertyBinding::Uninstall()
{
    if (installed == nullptr)
        return;
    DeleteLabelled(installed, Label25);
    // Clearing the pointer makes a repeated call return early and lets a later Install create a
    // new object.
    installed = nullptr;
}

LightPropertyBinding* LightPropertyBinding::Get() { return installed; }

LightPropertyBinding::LightPropertyBinding()
{
    for (int32_t i = 0; i < PropertyCount; ++i)
        hashes[i] = Crc32OfCString(PropertyNames[i]);
}

int32_t LightPropertyBinding::IndexOf(uint32_t hash) const
{
    for (int32_t i = 0; i < PropertyCount; ++i)
        if (hashes[i] == hash)
            return i;
    return -1;
}

bool LightPropertyBinding::BindByName(const CoreString& attributeName, uint8_t flags, AnimationBindingRecord& record)
{
    (void)flags;
    const uint32_t hash = Crc32OfCString(attributeName.c_str());
    if (IndexOf(hash) < 0)
        return false;
    // Written only on a match, so a refused name leaves the record as it was.
    record.attributeHash = hash;
    return true;
}

int32_t LightPropertyBinding::GetValueType(NativeObject* target, const AnimationBindingRecord& record,
                                           int32_t& bindingIndex)
{
    (void)target;
    if (record.isObjectRefCurve != 0)
        return BindingValueTypeRefused;
    const int32_t index = IndexOf(record.attributeHash);
    if (index < 0)
        return BindingValueTypeRefused;
    bindingIndex = index;
    // The index picks the curve type: color.r at index 0 is a float, drawHalo at index 5 is the
    // one boolean.
    return index == DrawHaloIndex ? BindingValueTypeBoolean : BindingValueTypeFloat;
}

float LightPropertyBinding::GetValue(const BoundProperty& property)
{
    const Light* light = static_cast<const Light*>(property.target);
    const LightSharedData* data = light != nullptr ? light->GetSharedData() : nullptr;
    if (data == nullptr)
        return 0.0f;
    switch (property.bindingIndex) {
    case 0: return data->color.r;
    case 1: return data->color.g;
    case 2: return data->color.b;
    case 3: return data->color.a;
    case 4: return data->cookieSize;
    case 5: return data->drawHalo != 0 ? 1.0f : 0.0f;
    case 6: return data->intensity;
    case 7: return data->GetEffectiveRange();
    case 8: return data->shadows.strength;
    case 9: return data->shadows.bias;
    case 10: return data->shadows.normalBias;
    case 11: return data->shadows.nearPlane;
    case 12: return data->spotAngle;
    default: return 0.0f;
    }
}

void LightPropertyBinding::SetValue(const BoundProperty& property, float value)
{
    Light* light = static_cast<Light*>(property.target);
    if (light == nullptr || light->GetSharedData() == nullptr)
        return;
    // Copied whole so that writing one channel keeps the other three: with (1, 0.5, 0.2, 1) and
    // index 1 set to 0.8, SetColor receives (1, 0.8, 0.2, 1).
    ColorRGBAf color = light->GetSharedData()->color;
    // Called only from the four shadow cases, so the other cases do not unshare the data here. A
    // null answer drops the write.
    const auto shadows = [&]() -> LightShadowSettings* {
        LightSharedData* data = light->UnshareData();
        return data != nullptr ? &data->shadows : nullptr;
    };
    switch (property.bindingIndex) {
    case 0: color.r = value; light->SetColor(color); break;
    case 1: color.g = value; light->SetColor(color); break;
    case 2: color.b = value; light->SetColor(color); break;
    case 3: color.a = value; light->SetColor(color); break;
    case 4: light->SetCookieSize(value); break;
    // Any value other than 0, NaN included, turns the halo on.
    case 5: light->SetDrawHalo(value != 0.0f); break;
    case 6: light->SetIntensity(value); break;
    case 7: light->SetRange(value); break;
    case 8: if (LightShadowSettings* s = shadows()) s->strength = value; break;
    case 9: if (LightShadowSettings* s = shadows()) s->bias = value; break;
    case 10: if (LightShadowSettings* s = shadows()) s->normalBias = value; break;
    case 11: if (LightShadowSettings* s = shadows()) s->nearPlane = value; break;
    case 12: light->SetSpotAngle(value); break;
    default: break;
    }
}
