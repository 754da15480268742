#include "objects/scene_root_slots.h"

SceneRootSlots& GetSceneRootSlots()
{
    static SceneRootSlots slots;
    return slots;
}
