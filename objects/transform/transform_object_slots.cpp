/*
 * Holds the one shared slot record, built on first use.
 */
#include "objects/transform/transform_object_slots.h"

TransformObjectSlots& GetTransformObjectSlots()
{
    static TransformObjectSlots slots;
    return slots;
}
