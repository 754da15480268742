/*
 * Carries friction, bounciness and combine modes from a material object into the SDK material it
 * owns. The object's fields come first: OnLoaded creates the SDK material from them once an SDK
 * exists, and from then on each setter stores its field and forwards the new value. Before that
 * the setters only store, and OnLoaded picks the values up. ApplyTo pushes the whole set at once,
 * and GetInstance makes a copy for an owner by filling the fields and then running the same
 * OnLoaded path.
 */
#include "modules/physics3d/physics_material.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/log/report.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_constants.h"
#include "modules/physics3d/physics_manager.h"
#include "objects/native_class_registration.h"
#include "serialize/transfer_rename.h"

namespace {

void RegisterFormerNames()
{
    TransferRename::RegisterRenamedField(PhysicsMaterial::ClassName, PhysicsMaterial::FormerBouncinessField,
                                         PhysicsMaterial::BouncinessField);
}

void ReportValue(const PhysicsMaterial& material, const char* what, float value)
{
    // A longer message is cut at 255 characters; snprintf still ends it with a null.
    char text[256];
    std::snprintf(text, sizeof(text), "Physics material %s: %s %g is out of range and was corrected",
                  material.GetName(), what, static_cast<double>(value));
    Report(text, 0, __FILE__, __LINE__, ReportMode::Error, material.GetInstanceId(), 0, 0);
}

PhysicsSdk::CombineMode ToSdk(int32_t stored)
{
    // Stored modes are not checked on loading, so a value such as 7 becomes average here.
    return stored >= 0 && stored <= 3 ? static_cast<PhysicsSdk::CombineMode>(stored) : PhysicsSdk::CombineMode::Average;
}

}  // namespace

void PhysicsMaterial::RegisterClass()
{
    RegisterNativeClass<PhysicsMaterial, NamedObject>(ClassName, {.initialise = &RegisterFormerNames});
}

PhysicsMaterial::PhysicsMaterial(MemoryLabel label, CreateMode mode) : NamedObject(label, mode) {}

PhysicsMaterial::~PhysicsMaterial()
{
    // Pointers handed out by GetSdkMaterial are dead after this.
    ReleaseSdkMaterial();
}

int32_t PhysicsMaterial::FromScriptCombine(int32_t scriptValue)
{
    switch (scriptValue) {
    case 1: return 2;
    case 2: return 1;
    case 3: return 3;
    default: return 0;
    }
}

int32_t PhysicsMaterial::ToScriptCombine(int32_t storedValue)
{
    // The swap is its own inverse: 1 goes to 2 and 2 back to 1, while 0 and 3 stay. A stored value
    // outside 0 to 3 reads back as 0, which agrees with the average that ToSdk picks for it.
    return FromScriptCombine(storedValue);
}

// Changes the fields only; an existing SDK material keeps its values until ApplyTo or OnLoaded
// runs.
void PhysicsMaterial::Reset()
{
    frictionCombine = 0;
    bounceCombine = 0;
    dynamicFriction = Physics3DConstants::DefaultFriction;
    staticFriction = Physics3DConstants::DefaultFriction;
    bounciness = 0.0f;
}

float PhysicsMaterial::ClampedBounciness() const
{
    // The raw field can be out of range after loading, so the SDK gets this value while
    // GetBounciness still returns the raw one.
    return std::clamp(bounciness, 0.0f, Physics3DConstants::MaxBounciness);
}

bool PhysicsMaterial::IsDefaultMaterial() const
{
    const PhysicsManager* manager = PhysicsManager::Get();
    return manager != nullptr && manager->GetDefaultMaterialObject() == this;
}

void PhysicsMaterial::ApplyTo(PhysicsSdk::Material* target) const
{
    // Null stands for the object's own SDK material; when that is missing too, the fields wait for
    // OnLoaded.
    if (target == nullptr)
        target = sdkMaterial;
    if (target == nullptr)
        return;
    PhysicsSdk::SetDynamicFriction(target, dynamicFriction);
    PhysicsSdk::SetStaticFriction(target, staticFriction);
    PhysicsSdk::SetRestitution(target, ClampedBounciness());
    PhysicsSdk::SetFrictionCombine(target, ToSdk(frictionCombine));
    PhysicsSdk::SetRestitutionCombine(target, ToSdk(bounceCombine));
}

void PhysicsMaterial::ApplyToDefault() const
{
    if (PhysicsSdk::Material* target = Physics3D::GetDefaultSdkMaterial())
        ApplyTo(target);
}

void PhysicsMaterial::ReleaseSdkMaterial()
{
    if (sdkMaterial == nullptr)
        return;
    PhysicsSdk::ReleaseMaterial(sdkMaterial);
    // Cleared so that a second call does nothing and a later OnLoaded creates a new one.
    sdkMaterial = nullptr;
}

void PhysicsMaterial::OnLoaded(LoadMode)
{
    if (Physics3D::GetSdk() == nullptr)
        return;
    // A repeated load keeps the SDK material, so pointers to it stay valid and only its values are
    // refreshed.
    if (sdkMaterial == nullptr) {
        sdkMaterial = PhysicsSdk::CreateMaterial(Physics3D::GetSdk(), staticFriction, dynamicFriction,
                                                 ClampedBounciness());
        if (sdkMaterial == nullptr)
            Report("Failed to create the physics material's SDK material", 0, __FILE__, __LINE__, ReportMode::Error,
                   GetInstanceId(), 0, 0);
    }
    // Creation takes no combine modes, so a new SDK material needs the full ApplyTo as well.
    if (sdkMaterial != nullptr)
        ApplyTo(sdkMaterial);
    if (IsDefaultMaterial())
        ApplyToDefault();
}

void PhysicsMaterial::SetDynamicFriction(float value)
{
    if (value < 0.0f) {
        ReportValue(*this, "dynamic friction", value);
        value = 0.0f;
    }
    dynamicFriction = value;
    if (sdkMaterial != nullptr)
        PhysicsSdk::SetDynamicFriction(sdkMaterial, value);
}

void PhysicsMaterial::SetStaticFriction(float value)
{
    if (value < 0.0f) {
        ReportValue(*this, "static friction", value);
        value = 0.0f;
    }
    staticFriction = value;
    if (sdkMaterial != nullptr)
        PhysicsSdk::SetStaticFriction(sdkMaterial, value);
}

void PhysicsMaterial::SetBounciness(float value)
{
    // NaN fails both tests and would reach the SDK: it is out of range too.
    if (!(value >= 0.0f && value <= Physics3DConstants::MaxBounciness)) {
        ReportValue(*this, "bounciness", value);
        // Infinity becomes the maximum; negative values and NaN fail this comparison and become 0.
        value = value > Physics3DConstants::MaxBounciness ? Physics3DConstants::MaxBounciness : 0.0f;
    }
    bounciness = value;
    if (sdkMaterial != nullptr)
        PhysicsSdk::SetRestitution(sdkMaterial, value);
    if (IsDefaultMaterial())
        ApplyToDefault();
}

void PhysicsMaterial::SetFrictionCombine(int32_t scriptValue)
{
    // Script value 1 is kept as 2, and GetFrictionCombine turns it back into 1.
    frictionCombine = FromScriptCombine(scriptValue);
    if (sdkMaterial != nullptr)
        PhysicsSdk::SetFrictionCombine(sdkMaterial, ToSdk(frictionCombine));
    if (IsDefaultMaterial())
        ApplyToDefault();
}

void PhysicsMaterial::SetBounceCombine(int32_t scriptValue)
{
    bounceCombine = FromScriptCombine(scriptValue);
    if (sdkMaterial != nullptr)
        PhysicsSdk::SetRestitutionCombine(sdkMaterial, ToSdk(bounceCombine));
    if (IsDefaultMaterial())
        ApplyToDefault();
}

PhysicsMaterial* PhysicsMaterial::GetInstance(PhysicsMaterial* material, const NativeObject* owner)
{
    const int32_t ownerId = owner != nullptr ? owner->GetInstanceId() : 0;
    // A copy made for owner 12 is returned again to owner 12, but is copied once more for owner
    // 30.
    if (material != nullptr && material->ownerId == ownerId)
        return material;
    PhysicsMaterial* copy =
        static_cast<PhysicsMaterial*>(ProduceObject(&typeRecord, 0, InstanceLabel, CreateMode::Normal));
    if (copy == nullptr)
        return nullptr;
    copy->Reset();
    if (material != nullptr) {
        copy->SetName((std::string(material->GetName()) + InstanceSuffix).c_str());
        // Copied directly rather than through the setters, so an out-of-range value carries over
        // without a report.
        copy->dynamicFriction = material->dynamicFriction;
        copy->staticFriction = material->staticFriction;
        copy->bounciness = material->bounciness;
        copy->frictionCombine = material->frictionCombine;
        copy->bounceCombine = material->bounceCombine;
    } else {
        copy->SetName(FreshInstanceName);
    }
    copy->ownerId = ownerId;
    // Must come after the fields are filled: it builds the copy's own SDK material from them, so
    // later changes to the copy leave the source's SDK material alone.
    copy->OnLoaded(LoadMode::InPlace);
    return copy;
}
