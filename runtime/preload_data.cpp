/*
 * Keeps the two forms of the dependency names in step, interned in memory and plain texts during a
 * transfer, and copies the asset ids out as one list.
 */
#include "runtime/preload_data.h"

#include "objects/native_class_registration.h"

void PreloadData::RegisterClass()
{
    RegisterNativeClass<PreloadData, NamedObject>("PreloadData");
}

bool PreloadData::CollectAssets(DynamicArray<int32_t>& out) const
{
    if (!out.Resize(assets.Size()))
        return false;
    for (uint32_t index = 0; index < assets.Size(); ++index)
        out[index] = assets[index].instanceId;
    return true;
}

void PreloadData::AfterFieldsRead()
{
    NamedObject::AfterFieldsRead();
    // Cleared first so that a second read replaces the names instead of adding to them.
    dependencyNames.clear();
    dependencyNames.reserve(storedNames.size());
    for (const auto& text : storedNames) {
        InternedString name;
        name.Assign(text.c_str(), Label66);
        dependencyNames.push_back(name);
    }
    storedNames.clear();
}

void PreloadData::StoreNames()
{
    storedNames.clear();
    for (const InternedString& name : dependencyNames)
        storedNames.emplace_back(name.Data());
}
