/*
 * Registers the component's class and resolves its stored material id on each call, so a destroyed
 * object or one of another type reads as null instead of being cast blindly.
 */
#include "render/sky/sky_component.h"

#include "graphics/materials/material.h"
#include "objects/native_class_registration.h"

void SkyComponent::RegisterClass() { RegisterNativeClass<SkyComponent, EnabledComponent>("SkyComponent"); }

Material* SkyComponent::GetMaterial() const
{
    NativeObject* object = material.Dereference();
    return object != nullptr && object->IsDerivedFrom(Material::typeRecord) ? static_cast<Material*>(object)
                                                                            : nullptr;
}

void SkyComponent::SetMaterial(Material* value) { material.instanceId = NativeObject::InstanceIdOrZero(value); }
