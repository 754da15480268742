#include "serialize/guid.h"

#include <cstring>

#include "core/hash/guid.h"

Guid Guid::Generate()
{
    Hash128 bytes;
    CreateGuid(bytes);
    Guid guid;
    static_assert(sizeof(guid.data) == sizeof(bytes.bytes));
    std::memcpy(guid.data, bytes.bytes, sizeof(guid.data));
    return guid;
}
