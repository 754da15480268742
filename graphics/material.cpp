#include "graphics/material.h"

#include <new>

#include "core/memory/memory_manager.h"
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

void MaterialSharedData::Release()
{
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
    MaterialSharedData* copy = MaterialSharedData::Create(shared->shader);
    if (copy == nullptr)
        return shared;
    copy->sheet.CopyFrom(shared->sheet);
    copy->keywords = shared->keywords;
    shared->Release();
    shared = copy;
    return shared;
}

void Material::ClearSavedProperties()
{
    if (MaterialSharedData* data = EditSharedData())
        data->sheet.Clear();
}
