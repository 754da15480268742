/*
 * Holds the one shared record, created with empty slots on first use.
 */
#include "objects/object_reference_visit_slots.h"

ObjectReferenceVisitSlots& GetObjectReferenceVisitSlots()
{
    static ObjectReferenceVisitSlots slots;
    return slots;
}
