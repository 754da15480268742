/*
 * A function-local static: built on the first call, returned by reference, so a filled slot
 * reaches later callers.
 */
#include "serialize/object_cloning_slots.h"

ObjectCloningSlots& GetObjectCloningSlots()
{
    static ObjectCloningSlots slots;
    return slots;
}
