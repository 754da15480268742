#include "scripting/render_behaviour_slots.h"

RenderBehaviourSlots& GetRenderBehaviourSlots()
{
    static RenderBehaviourSlots slots;
    return slots;
}
