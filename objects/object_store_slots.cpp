/*
 * Holds the one shared record; callers test each slot before use.
 */
#include "objects/object_store_slots.h"

ObjectStoreSlots& GetObjectStoreSlots()
{
    static ObjectStoreSlots slots;
    return slots;
}
