#include "objects/global_manager_table.h"

#include <cassert>

#include "objects/type_registry.h"

namespace {

constinit GlobalManagerTable table{};

}  // namespace

GlobalManagerTable& GlobalManagerTable::Get() { return table; }

void GlobalManagerTable::InitialiseSlotTypes()
{
    for (int32_t slot = 0; slot < SlotCount; ++slot) {
        table.slotTypes[slot] = TypeRegistry::FindByName(SlotClassNames[slot]);
    }
}

void GlobalManagerTable::RemoveManager(const NativeObject* object)
{
    if (object == nullptr)
        return;
    for (NativeObject*& slot : table.managers) {
        if (slot == object)
            slot = nullptr;
    }
}

NativeObject* GetGlobalManager(int32_t slot)
{
    assert(slot >= 0 && slot < GlobalManagerTable::SlotCount && "global manager slot out of range");
    return table.managers[slot];
}

void SetGlobalManager(int32_t slot, NativeObject* object)
{
    assert(slot >= 0 && slot < GlobalManagerTable::SlotCount && "global manager slot out of range");
    table.managers[slot] = object;
}

bool HasGlobalManager(int32_t slot) { return GetGlobalManager(slot) != nullptr; }
