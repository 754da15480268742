#include "objects/sprite_query_slots.h"

SpriteQuerySlots& GetSpriteQuerySlots()
{
    static SpriteQuerySlots slots;
    return slots;
}
