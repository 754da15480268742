/*
 * Keeps what a draw reads of a material in a reference-counted block that other holders can keep
 * while the material moves on. SetShader swaps in a new block and drops the material's reference
 * to the old one; EditSharedData hands out the block itself while the material is its only holder.
 * A pointer from EditSharedData is therefore good for writing only until someone else acquires the
 * block. CreateInstanceFor gives an owner a material with a copied block, so the two can then
 * change apart.
 */
#include "graphics/material.h"

#include <new>
#include <string>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/startup/global_run_flag.h"
#include "objects/native_class_registration.h"
#include "objects/object_ref.h"

MaterialSharedData* MaterialSharedData::Create(Shader* shader)
{
    void* storage = MemAlloc(sizeof(MaterialSharedData), alignof(MaterialSharedData), Label21, 0);
    if (storage == nullptr)
        return nullptr;
    auto* data = new (storage) MaterialSharedData();
    data->shader = shader;
    return data;
}

MaterialSharedData* MaterialSharedData::CreateCopy(const MaterialSharedData& source)
{
    // The copy's parameterState starts fresh and its count is 1, whatever the source's count.
    MaterialSharedData* copy = Create(source.shader);
    if (copy == nullptr)
        return nullptr;
    copy->sheet.CopyFrom(source.sheet);
    copy->keywords = source.keywords;
    return copy;
}

void MaterialSharedData::Release()
{
    // fetch_sub returns the count before the decrement: from 2 it gives 2 and the block lives on,
    // from 1 it gives 1 and this caller destroys it. The acquire and release ordering makes the
    // other holders' writes visible before the destructor runs.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~MaterialSharedData();
    MemFree(this, Label21);
}

void Material::RegisterClass()
{
    RegisterNativeClass<Material, NamedObject>("Material");
}

Material::Material(MemoryLabel label, CreateMode mode) : NamedObject(label, mode) {}

Material::~Material()
{
    if (shared != nullptr)
        shared->Release();
}

Material* Material::FromInstanceId(int32_t instanceId)
{
    NativeObject* object = ObjectRef::Dereference(instanceId);
    return object != nullptr && object->IsDerivedFrom(typeRecord) ? static_cast<Material*>(object) : nullptr;
}

void Material::SetShader(Shader* shader)
{
    MaterialSharedData* fresh = MaterialSharedData::Create(shader);
    // The old block is untouched until the new one exists, so a failed allocation leaves the
    // material with its old shader and values.
    if (fresh == nullptr)
        return;
    if (shared != nullptr) {
        fresh->sheet.CopyFrom(shared->sheet);
        fresh->keywords = shared->keywords;
        shared->Release();
    }
    shared = fresh;
}

int32_t Material::GetPropertyIndex(ShaderPropertyId id) const
{
    if (shared == nullptr)
        return -1;
    for (int32_t kind = 0; kind < PropertyKind::Count; ++kind) {
        const int32_t position = shared->sheet.Find(kind, id);
        if (position >= 0)
            return position;
    }
    return -1;
}

MaterialSharedData* Material::AcquireSharedData()
{
    if (shared != nullptr)
        shared->AddRef();
    return shared;
}

MaterialSharedData* Material::EditSharedData()
{
    if (shared == nullptr) {
        shared = MaterialSharedData::Create(nullptr);
        return shared;
    }
    if (shared->GetRefCount() == 1)
        return shared;
    MaterialSharedData* copy = MaterialSharedData::CreateCopy(*shared);
    if (copy == nullptr)
        return shared;
    shared->Release();
    shared = copy;
    return shared;
}

void Material::ClearSavedProperties()
{
    if (MaterialSharedData* data = EditSharedData())
        data->sheet.Clear();
}

Material* Material::CreateInstanceFor(Material* material, const NativeObject* owner, bool quiet)
{
    const int32_t ownerInstanceId = NativeObject::InstanceIdOrZero(owner);
    // A null owner gives id 0, which matches a material that is no one's instance, so that
    // material comes back itself.
    if (material != nullptr && material->ownerId == ownerInstanceId)
        return material;
    if (!quiet && !GetGlobalFlag())
        ReportAt("A material is instanced for this object while the engine is not running; the instance stays "
                 "with the object in place of the shared material",
                 ReportMode::Error, ownerInstanceId);
    auto* instance = static_cast<Material*>(ProduceObject(&typeRecord, 0, Label50, CreateMode::Normal));
    if (instance == nullptr)
        return nullptr;
    std::string name = material != nullptr ? material->GetName() : DefaultMaterialName;
    // Instancing another owner's instance adds the suffix once more: "Rock (Instance)" becomes
    // "Rock (Instance) (Instance)".
    name += InstanceNameSuffix;
    instance->SetName(name.c_str());
    instance->ownerId = ownerInstanceId;
    const MaterialSharedData* source = material != nullptr ? material->shared : nullptr;
    instance->shared = source != nullptr ? MaterialSharedData::CreateCopy(*source) : MaterialSharedData::Create(nullptr);
    if (material != nullptr)
        instance->customRenderQueue = material->customRenderQueue;
    return instance;
}
