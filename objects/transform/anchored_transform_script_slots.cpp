/*
 * A function-local static builds the shared record on first call.
 */
#include "objects/transform/anchored_transform_script_slots.h"

AnchoredTransformScriptSlots& GetAnchoredTransformScriptSlots()
{
    static AnchoredTransformScriptSlots slots;
    return slots;
}
