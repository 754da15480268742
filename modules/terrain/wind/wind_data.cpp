/*
 * Builds the names under which a wind asset's parameters are stored and ties the asset's life to
 * the wind manager's list. Loading hands the manager a pointer to the state inside the asset, so
 * WillDestroy and the destructor both take that pointer back before the memory goes.
 */
#include "modules/terrain/wind/wind_data.h"

#include <array>
#include <cstdio>

#include "modules/terrain/wind/wind_manager.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

// ---- Stored names -----------------------------------------------------------------------------

namespace {

// "p0" to "p336" and "f0" to "f27", made once: the field tree keeps the name pointers.
struct StoredNames {
    std::array<std::array<char, 16>, WindParameters::FloatCount> floats{};
    std::array<std::array<char, 16>, WindParameters::FlagCount> flags{};

    StoredNames()
    {
        // The longest name, "p336", takes five bytes with its terminator, well within the 16.
        for (int32_t index = 0; index < WindParameters::FloatCount; ++index)
            std::snprintf(floats[size_t(index)].data(), floats[size_t(index)].size(), "p%d", int(index));
        for (int32_t index = 0; index < WindParameters::FlagCount; ++index)
            std::snprintf(flags[size_t(index)].data(), flags[size_t(index)].size(), "f%d", int(index));
    }
};

const StoredNames& Names()
{
    // Made at the first call and kept until the program ends, so pointers already handed out stay
    // valid.
    static const StoredNames names;
    return names;
}

}  // namespace

// The caller keeps index within 0 to 336, and within 0 to 27 for FlagName; neither checks it.
const char* WindDataFields::FloatName(int32_t index) { return Names().floats[size_t(index)].data(); }

const char* WindDataFields::FlagName(int32_t index) { return Names().flags[size_t(index)].data(); }

// ---- The asset --------------------------------------------------------------------------------

void WindData::RegisterClass() { RegisterNativeClass<WindData, NamedObject>("WindData"); }

void WindData::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<WindData>::routines);
}

WindData::WindData(MemoryLabel label, CreateMode mode) : NamedObject(label, mode) { state.Construct(); }

WindData::~WindData()
{
    // After WillDestroy this finds nothing to remove; it matters for an asset destroyed without
    // that call.
    if (WindManager* manager = WindManager::Get())
        manager->RemoveState(state);
}

void WindData::OnLoaded(LoadMode mode)
{
    NamedObject::OnLoaded(mode);
    // Nothing else switches gusts on: an asset with a chance of them has them.
    state.gustEnabled = state.parameters.p[WindParameters::GustChance] > 0.0f;
    // Comes after gustEnabled is set, because AddState already runs a first update on a new state.
    // Loading again finds the state listed and adds no second entry.
    if (WindManager* manager = WindManager::Get())
        manager->AddState(state);
}

void WindData::WillDestroy()
{
    if (WindManager* manager = WindManager::Get())
        manager->RemoveState(state);
    NamedObject::WillDestroy();
}
