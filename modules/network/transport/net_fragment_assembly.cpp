/*
 * Sizes and copies out a message from its stored fragments in index order; both methods skip empty
 * places alike, so a buffer of Length() bytes holds exactly what CopyTo writes.
 */
#include "modules/network/transport/net_fragment_assembly.h"

#include <cstring>

#include "modules/network/transport/net_pool.h"

uint32_t NetFragmentAssembly::Length() const
{
    uint32_t length = 0;
    for (uint32_t i = 0; i < count; ++i)
        length += fragments[i] != nullptr ? fragments[i]->length : 0;
    return length;
}

void NetFragmentAssembly::CopyTo(uint8_t* bytes) const
{
    for (uint32_t i = 0; i < count; ++i) {
        if (fragments[i] == nullptr || fragments[i]->length == 0)
            continue;
        std::memcpy(bytes, fragments[i]->data, fragments[i]->length);
        bytes += fragments[i]->length;
    }
}
