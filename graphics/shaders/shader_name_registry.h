#pragma once
// ShaderNameRegistry (persistent id 94, the global manager of slot 4): the shaders known by name.
// Its stored content is one entry per shader (a reference and the shader's name, in ascending id
// order); after every read that brought the entries, a by-name index is built again (equal names
// in id order). Under transfer option 0x2000000 the entries travel only when the registry says it
// always stores them; the flag byte always follows. Main thread.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/containers/core_string.h"
#include "objects/manager_object.h"
#include "objects/object_ref.h"

class Shader;

// One stored entry: the shader's reference, then its name.
struct ShaderNameEntry {
    static constexpr const char* TypeName = "pair";
    static constexpr uint32_t MinimumStreamSize = 12 + 4;
    ObjectRef shader;
    CoreString name;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Ref("first", "ObjectRef<Shader>", shader);
        visitor.String("second", name);
        visitor.Align();
    }
};

class ShaderNameRegistry : public GlobalManager {
public:
    static constexpr int32_t PersistentId = 94;
    static constexpr int32_t Slot = 4;
    // The transfer option under which the entries stay home unless alwaysSerializeNames is set.
    static constexpr uint32_t NamesOptionalFlag = 0x2000000;
    // A shader whose object word has all of these set came from a specially flagged file.
    static constexpr uint32_t FlaggedFileBits = 0x7A000;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    ShaderNameRegistry(MemoryLabel label, CreateMode mode);

    template <class Visitor>
    void Fields(Visitor& visitor);
    void AfterFieldsRead();
    void AfterEveryRemap();

    // The last unflagged shader of the name, else the first flagged one; loads on demand.
    Shader* Find(const char* name) const;
    void Add(int32_t instanceId, const char* name);
    void RebuildIndex();
    // Ascending instance id, one entry per id.
    const std::vector<ShaderNameEntry>& ShadersById() const { return shadersById; }
    uint8_t alwaysSerializeNames = 0;

private:
    // Sorted by id with the first of equal ids kept, then the index built again.
    void Normalise();

    std::vector<ShaderNameEntry> shadersById;
    std::multimap<std::string, int32_t> idsByName;
    // Whether the running transfer carries the entries.
    bool sentEntries = false;
};

template <class Visitor>
void ShaderNameRegistry::Fields(Visitor& visitor)
{
    // The byte that decides is the one held when the transfer begins (it is stored after the map).
    sentEntries = !visitor.HasOption(NamesOptionalFlag) || alwaysSerializeNames != 0;
    if (sentEntries)
        visitor.Sequence("shaders", shadersById, 0, "the shaders of the shader-name registry");
    visitor.Bool("alwaysSerializeNames", alwaysSerializeNames, 1);
    visitor.Align();
}

// The registry of slot 4, or null before it is loaded.
ShaderNameRegistry* GetShaderNameRegistry();
