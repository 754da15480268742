#include "modules/network/bindings/network_int_field.h"

#include "modules/network/multiplayer/network_manager.h"
#include "modules/network/multiplayer/network_view.h"

int32_t SetNetworkIntField(NetworkManager& manager, int32_t value)
{
    manager.SetLevelPrefix(value);
    return value;
}

int32_t SetNetworkIntField(NetworkView& view, int32_t value)
{
    view.SetStateSynchronization(value);
    return value;
}
