/*
 * Keeps one process-wide reference to the default data; repeated creation or release does nothing
 * more, and references handed out by acquiring are the callers' own to release.
 */
#include "render/renderers/default_material_data.h"

#include "graphics/materials/material.h"

namespace {

MaterialSharedData* defaultData = nullptr;

}  // namespace

void CreateDefaultMaterialData()
{
    if (defaultData == nullptr)
        defaultData = MaterialSharedData::Create();
}

void ReleaseDefaultMaterialData()
{
    if (defaultData != nullptr)
        defaultData->Release();
    defaultData = nullptr;
}

MaterialSharedData* AcquireDefaultMaterialData()
{
    if (defaultData != nullptr)
        defaultData->AddRef();
    return defaultData;
}
