/*
 * Keeps the shader entries sorted by instance id and a name index derived from them. Reads, remaps
 * and Add all end in Normalise, which sorts, drops repeated ids and rebuilds the index, so Find
 * can rely on equal names standing in id order. Code that changes the entries any other way must
 * call RebuildIndex itself.
 */
#include "graphics/shaders/shader_name_registry.h"

#include <algorithm>

#include "graphics/shader.h"
#include "objects/global_manager_table.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"
#include "serialize/field_visitors/field_list_routines.h"

void ShaderNameRegistry::RegisterClass() { RegisterNativeClass<ShaderNameRegistry, GlobalManager>("ShaderNameRegistry"); }

void ShaderNameRegistry::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<ShaderNameRegistry>::routines);
}

ShaderNameRegistry::ShaderNameRegistry(MemoryLabel label, CreateMode mode) : GlobalManager(label, mode) {}

// Fields sets sentEntries at the start of the transfer; when the entries did not travel, the list
// and index already held stay valid and are left alone.
void ShaderNameRegistry::AfterFieldsRead()
{
    if (sentEntries)
        Normalise();
}

// The entries are sorted by instance id and the index stores those ids, so both must be redone
// once references may have changed.
void ShaderNameRegistry::AfterEveryRemap() { Normalise(); }

void ShaderNameRegistry::Normalise()
{
    // The sort must be stable because unique keeps the first of equal ids: 7, 3, 7 becomes 3, 7, 7
    // and then 3, 7 with the name of the earlier 7.
    std::stable_sort(shadersById.begin(), shadersById.end(),
                     [](const ShaderNameEntry& left, const ShaderNameEntry& right) {
                         return left.shader.instanceId < right.shader.instanceId;
                     });
    shadersById.erase(std::unique(shadersById.begin(), shadersById.end(),
                                  [](const ShaderNameEntry& left, const ShaderNameEntry& right) {
                                      return left.shader.instanceId == right.shader.instanceId;
                                  }),
                      shadersById.end());
    RebuildIndex();
}

void ShaderNameRegistry::RebuildIndex()
{
    idsByName.clear();
    // A multimap puts a new equal key after those already there, so walking the entries in id
    // order gives each name's ids in ascending order.
    for (const ShaderNameEntry& entry : shadersById)
        idsByName.emplace(std::string(entry.name.c_str()), entry.shader.instanceId);
}

void ShaderNameRegistry::Add(int32_t instanceId, const char* name)
{
    // The new entry goes to the back, so an id already held keeps its old name.
    shadersById.push_back(ShaderNameEntry{ObjectRef{instanceId}, CoreString(name != nullptr ? name : "")});
    Normalise();
}

Shader* ShaderNameRegistry::Find(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    Shader* result = nullptr;
    const auto [first, last] = idsByName.equal_range(std::string(name));
    for (auto entry = first; entry != last; ++entry) {
        NativeObject* object = ObjectRef::Dereference(entry->second);
        if (object == nullptr || !object->IsDerivedFrom(Shader::typeRecord))
            continue;
        const bool flagged = (object->GetWord() & FlaggedFileBits) == FlaggedFileBits;
        // An unflagged shader replaces any earlier result, a flagged one only fills an empty one:
        // flagged 10, unflagged 20, flagged 30 gives 20, while flagged 10 and 30 alone give 10.
        if (result == nullptr || !flagged)
            result = static_cast<Shader*>(object);
    }
    return result;
}

ShaderNameRegistry* GetShaderNameRegistry()
{
    NativeObject* manager = GetGlobalManager(ShaderNameRegistry::Slot);
    return manager != nullptr && manager->IsDerivedFrom(ShaderNameRegistry::typeRecord)
               ? static_cast<ShaderNameRegistry*>(manager)
               : nullptr;
}
