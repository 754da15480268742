#pragma once
// SetNetworkIntField: the one 32-bit setting of each networking object that scripts write
// directly, the network manager's level prefix and a network view's state synchronisation
// mode. The view's goes through its setter, so that the manager's synchronised and
// unsynchronised lists follow the new mode. Each answers the value stored.
//
// Main thread.

#include <cstdint>

class NetworkManager;
class NetworkView;

int32_t SetNetworkIntField(NetworkManager& manager, int32_t value);
int32_t SetNetworkIntField(NetworkView& view, int32_t value);
