#include "serialize/object_store_script_slots.h"

ObjectStoreScriptSlots& GetObjectStoreScriptSlots()
{
    static ObjectStoreScriptSlots slots;
    return slots;
}
