/*
 * Registers the four multiplayer tables in turn and sums their counts; the callback form Register
 * drops the sum.
 */
#include "modules/network/bindings/multiplayer_bindings.h"

uint32_t MultiplayerBindings::RegisterAll()
{
    uint32_t registered = 0;
    for (std::span<const NativeCallBinding> table : {ManagerEntries(), PingEntries(), ViewEntries(), BitStreamEntries()})
        registered += RegisterNativeCallTable(table);
    return registered;
}

void MultiplayerBindings::Register() { RegisterAll(); }
