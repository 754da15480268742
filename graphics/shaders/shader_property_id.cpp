#include "graphics/shaders/shader_property_id.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <new>

#include "core/base/mutex.h"
#include "core/base/read_write_spin_lock.h"
#include "core/containers/dynamic_array.h"
#include "core/hash/crc32.h"
#include "core/memory/memory_manager.h"
#include "core/memory/stl_allocator.h"
#include "graphics/builtin_property_tables.h"
#include "graphics/shaders/shader_property_registry_generation.h"

namespace {

// Every converted name, built-ins included, ordered byte-wise; the keys are the copies the
// registry owns (Label20).
using NameMap = std::map<std::string_view, ShaderPropertyId, std::less<>,
                         StlAllocator<std::pair<const std::string_view, ShaderPropertyId>, Label20>>;

// An open-addressed index over nameMap's keys, so that a known name is found with one hash and
// usually one comparison instead of a walk down the ordered map. Guarded by the registry's lock
// like the map; an entry is added with every map node and never removed. Empty slots have no
// text; the table is at most half full, so a probe always ends.
class NameIndex {
public:
    // The id of name, or false when it was never converted.
    bool Find(std::string_view name, size_t hash, ShaderPropertyId& id) const
    {
        if (slots.Size() == 0)
            return false;
        const uint32_t mask = slots.Size() - 1;
        for (uint32_t at = uint32_t(hash) & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots[at];
            if (slot.text == nullptr)
                return false;
            if (slot.hash == uint32_t(hash) && slot.length == name.size() &&
                std::memcmp(slot.text, name.data(), name.size()) == 0) {
                id = slot.id;
                return true;
            }
        }
    }

    // Adds a name that Find does not hold; text stays owned by nameMap. False when the table
    // could not grow (the name is then not registered).
    bool Add(const char* text, uint32_t length, size_t hash, ShaderPropertyId id)
    {
        if ((count + 1) * 2 > slots.Size() && !Grow())
            return false;
        Place(slots, Slot{text, length, uint32_t(hash), id});
        ++count;
        return true;
    }

private:
    struct Slot {
        const char* text;
        uint32_t length;
        uint32_t hash;
        ShaderPropertyId id;
    };

    static void Place(DynamicArray<Slot>& into, const Slot& entry)
    {
        const uint32_t mask = into.Size() - 1;
        uint32_t at = entry.hash & mask;
        while (into[at].text != nullptr)
            at = (at + 1) & mask;
        into[at] = entry;
    }

    bool Grow()
    {
        DynamicArray<Slot> grown{Label20};
        if (!grown.ResizeZeroFilled(slots.Size() == 0 ? 64 : slots.Size() * 2, Label20))
            return false;
        for (const Slot& slot : slots)
            if (slot.text != nullptr)
                Place(grown, slot);
        slots = std::move(grown);
        return true;
    }

    DynamicArray<Slot> slots{Label20};
    uint32_t count = 0;
};

struct Registry {
    ReadWriteSpinLock lock;
    // Every reader raises and lowers the lock word, so the line holding it moves between cores
    // on every lookup; the fields a lookup reads start a full line later and stay shared.
    char lockLine[64 - sizeof(ReadWriteSpinLock)];
    NameIndex index;
    NameMap nameMap;
    // Entry k names user id k; the texts are nameMap's keys.
    DynamicArray<const char*> userNames{Label68};
    int32_t nextUserId = 0;
};

struct DeferredConversion {
    ShaderPropertyId* location;
    const char* name;
};

// Read by every conversion and written only at start-up and clean-up: kept off the lines of
// whatever mutable statics the linker would place beside it.
alignas(64) std::atomic<Registry*> registry{nullptr};
// Counts the registry's starts; 0 while it is down.
std::atomic<uint32_t> registryStarts{0};
std::atomic<uint32_t> currentGeneration{0};
// Serialises start-up and clean-up (ShaderPropertyNameToID may start the registry from any
// thread).
Mutex& LifecycleLock()
{
    static Mutex lock;
    return lock;
}

// Conversions recorded before start-up; grows as needed, so none is ever dropped.
DynamicArray<DeferredConversion>& DeferredConversions()
{
    static DynamicArray<DeferredConversion> deferred{Label20};
    return deferred;
}

char* CopyName(std::string_view name)
{
    auto* copy = static_cast<char*>(MemAlloc(name.size() + 1, 16, Label20, 0));
    std::memcpy(copy, name.data(), name.size());
    copy[name.size()] = '\0';
    return copy;
}

// The tagged id of a built-in name, or -1 for a user name.
ShaderPropertyId BuiltinCandidate(std::string_view name)
{
    int32_t index = 0;
    if (FindBuiltinVector(name, index))
        return static_cast<ShaderPropertyId>(ShaderPropertyTag::Vector | uint32_t(index));
    if (FindBuiltinMatrix(name, index))
        return static_cast<ShaderPropertyId>(ShaderPropertyTag::Matrix | uint32_t(index));
    if (FindBuiltinTexture(name, index))
        return static_cast<ShaderPropertyId>(ShaderPropertyTag::Texture | uint32_t(index));
    return NoShaderPropertyId;
}

ShaderPropertyId Convert(Registry& table, std::string_view name)
{
    if (name.empty() || name == NoShaderPropertyName)
        return NoShaderPropertyId;
    const size_t hash = std::hash<std::string_view>{}(name);
    {
        ReadSpinLockScope held(table.lock);
        ShaderPropertyId known = NoShaderPropertyId;
        if (table.index.Find(name, hash, known))
            return known;
    }
    const ShaderPropertyId builtin = BuiltinCandidate(name);
    // The copy is made between the two locks, so the write lock covers only the map node and
    // the index entry.
    char* copy = CopyName(name);
    ShaderPropertyId id = builtin;
    {
        WriteSpinLockScope held(table.lock);
        if (table.index.Find(name, hash, id)) {
            // Another thread converted the name meanwhile.
        } else {
            if (builtin == NoShaderPropertyId) {
                id = table.nextUserId;
                if (!table.userNames.PushBack(copy))
                    id = NoShaderPropertyId;
            }
            if (id != NoShaderPropertyId && table.index.Add(copy, uint32_t(name.size()), hash, id)) {
                if (builtin == NoShaderPropertyId)
                    ++table.nextUserId;
                table.nameMap.emplace(std::string_view(copy, name.size()), id);
                return id;
            }
            if (builtin == NoShaderPropertyId && id != NoShaderPropertyId) {
                // The index could not grow: the name stays unregistered.
                table.userNames.Resize(table.userNames.Size() - 1);
                id = NoShaderPropertyId;
            }
        }
    }
    MemFree(copy, Label20);
    return id;
}

Registry* StartRegistry()
{
    MutexLock held(LifecycleLock());
    Registry* table = registry.load(std::memory_order_acquire);
    if (table != nullptr)
        return table;
    BuiltinPropertyTables::Build();
    void* storage = MemAlloc(sizeof(Registry), 16, Label20, 0);
    table = new (storage) Registry();
    DynamicArray<DeferredConversion>& deferred = DeferredConversions();
    for (const DeferredConversion& conversion : deferred)
        *conversion.location = Convert(*table, conversion.name);
    deferred.ClearAndFree();
    currentGeneration.store(registryStarts.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    registry.store(table, std::memory_order_release);
    return table;
}

}  // namespace

void ConvertShaderPropertyIdInto(ShaderPropertyId* location, const char* name)
{
    if (Registry* table = registry.load(std::memory_order_acquire)) {
        *location = Convert(*table, name);
        return;
    }
    MutexLock held(LifecycleLock());
    if (Registry* table = registry.load(std::memory_order_acquire)) {
        *location = Convert(*table, name);
        return;
    }
    DeferredConversions().PushBack(DeferredConversion{location, name});
}

ShaderPropertyId ShaderPropertyNameToID(std::string_view name)
{
    Registry* table = registry.load(std::memory_order_acquire);
    if (table == nullptr)
        table = StartRegistry();
    return Convert(*table, name);
}

const char* ShaderPropertyIDToName(ShaderPropertyId id)
{
    if (id == NoShaderPropertyId)
        return NoShaderPropertyName;
    const uint32_t index = ShaderPropertyIndex(id);
    switch (static_cast<uint32_t>(id) & ShaderPropertyTag::Mask) {
    case ShaderPropertyTag::Vector: return GetBuiltinVectorName(static_cast<int32_t>(index));
    case ShaderPropertyTag::Matrix: return GetBuiltinMatrixName(static_cast<int32_t>(index));
    case ShaderPropertyTag::Texture: return GetBuiltinTextureName(static_cast<int32_t>(index));
    default: break;
    }
    Registry* table = registry.load(std::memory_order_acquire);
    if (table == nullptr)
        return NoShaderPropertyName;
    ReadSpinLockScope held(table->lock);
    return index < table->userNames.Size() ? table->userNames[index] : NoShaderPropertyName;
}

uint32_t ShaderPropertyNameHash(const char* name) { return Crc32OfCString(name) & 0x0FFFFFFFu; }

ShaderPropertyId FindShaderPropertyIdByNameHash(uint32_t hash)
{
    Registry* table = registry.load(std::memory_order_acquire);
    if (table == nullptr)
        return NoShaderPropertyId;
    ShaderPropertyId result = NoShaderPropertyId;
    ReadSpinLockScope held(table->lock);
    for (const auto& [name, id] : table->nameMap)
        if (ShaderPropertyNameHash(name.data()) == hash)
            result = id;  // the last match in name order wins
    return result;
}

bool ShaderPropertyIdLessByName(ShaderPropertyId a, ShaderPropertyId b)
{
    return std::string_view(ShaderPropertyIDToName(a)) < std::string_view(ShaderPropertyIDToName(b));
}

void InitShaderPropertyIds() { StartRegistry(); }

void CleanupShaderPropertyIds()
{
    MutexLock held(LifecycleLock());
    Registry* table = registry.exchange(nullptr, std::memory_order_acq_rel);
    currentGeneration.store(0, std::memory_order_relaxed);
    if (table == nullptr)
        return;
    for (const auto& entry : table->nameMap)
        MemFree(const_cast<char*>(entry.first.data()), Label20);
    table->~Registry();
    MemFree(table, Label20);
    BuiltinPropertyTables::Destroy();
}

bool ShaderPropertyIdsStarted() { return registry.load(std::memory_order_acquire) != nullptr; }

int32_t ShaderPropertyNextUserId()
{
    Registry* table = registry.load(std::memory_order_acquire);
    if (table == nullptr)
        return 0;
    ReadSpinLockScope held(table->lock);
    return table->nextUserId;
}

uint32_t ShaderPropertyRegistryGeneration() { return currentGeneration.load(std::memory_order_relaxed); }
