/*
 * Converts names to ids by trying the built-in tables first and then a process-wide list of user
 * names, where a name's position is its id. The reverse conversion splits the tag from the index
 * and goes to the same places. List access happens under the registry's mutex, and entries are
 * only appended until the clean-up empties the list.
 */
#include "graphics/shader_property_id.h"

#include <cstring>
#include <new>

#include "core/base/mutex.h"
#include "core/containers/dynamic_array.h"
#include "core/memory/memory_manager.h"
#include "graphics/builtin_property_tables.h"

namespace {

// The user names by id; each a copy under Label68. Lookups walk the list: programs convert a
// name once and keep the id.
struct Registry {
    Mutex lock;
    DynamicArray<char*> names{Label68};
};

// Never destroyed: ids may be converted until the process ends.
Registry& GetRegistry()
{
    // Placement new into static storage means no destructor is registered for exit, while the
    // local static pointer still makes the first construction happen once across threads.
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry* registry = new (storage) Registry();
    return *registry;
}

}  // namespace

ShaderPropertyId ShaderPropertyNameToID(std::string_view name)
{
    if (name.empty())
        return NoShaderPropertyId;
    if (!BuiltinPropertyTables::IsBuilt())
        BuiltinPropertyTables::Build();
    int32_t index = 0;
    if (FindBuiltinVector(name, index))
        return static_cast<ShaderPropertyId>(ShaderPropertyTag::Vector | uint32_t(index));
    if (FindBuiltinMatrix(name, index))
        return static_cast<ShaderPropertyId>(ShaderPropertyTag::Matrix | uint32_t(index));
    if (FindBuiltinTexture(name, index))
        return static_cast<ShaderPropertyId>(ShaderPropertyTag::Texture | uint32_t(index));
    Registry& registry = GetRegistry();
    // Held over both the search and the append, so two threads converting the same new name get
    // one id.
    MutexLock held(registry.lock);
    for (uint32_t id = 0; id < registry.names.Size(); ++id)
        if (name == registry.names[id])
            return static_cast<ShaderPropertyId>(id);
    // Keeps user ids below 0x3FFFFFFF, so their two top bits stay 0 and cannot be read as a tag.
    if (registry.names.Size() >= ShaderPropertyTag::IndexMask)
        return NoShaderPropertyId;
    // A string_view need not end in a zero, so the copy adds one for ShaderPropertyIDToName to
    // return.
    auto* copy = static_cast<char*>(MemAlloc(name.size() + 1, 16, Label68, 0));
    std::memcpy(copy, name.data(), name.size());
    copy[name.size()] = '\0';
    registry.names.PushBack(copy);
    return static_cast<ShaderPropertyId>(registry.names.Size() - 1);
}

const char* ShaderPropertyIDToName(ShaderPropertyId id)
{
    // Must come before the switch: -1 has both top bits set and would be taken for a texture.
    if (id == NoShaderPropertyId)
        return "";
    const uint32_t index = ShaderPropertyIndex(id);
    switch (static_cast<uint32_t>(id) & ShaderPropertyTag::Mask) {
    case ShaderPropertyTag::Vector: return GetBuiltinVectorName(static_cast<int32_t>(index));
    case ShaderPropertyTag::Matrix: return GetBuiltinMatrixName(static_cast<int32_t>(index));
    case ShaderPropertyTag::Texture: return GetBuiltinTextureName(static_cast<int32_t>(index));
    default: break;
    }
    Registry& registry = GetRegistry();
    MutexLock held(registry.lock);
    return index < registry.names.Size() ? registry.names[index] : "";
}

void CleanupShaderPropertyIds()
{
    Registry& registry = GetRegistry();
    MutexLock held(registry.lock);
    for (char* name : registry.names)
        MemFree(name, Label68);
    registry.names.ClearAndFree();
}
