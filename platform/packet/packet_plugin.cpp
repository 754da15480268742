/*
 * Destroying a still attached plug-in makes its peer detach it.
 */
#include "platform/packet/packet_plugin.h"

#include "platform/packet/packet_peer.h"

PacketPlugin::~PacketPlugin()
{
    if (peer != nullptr)
        peer->DetachPlugin(*this);
}
