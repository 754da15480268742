#pragma once
// GUIControlContent: what a control shows: its text, its tooltip and its image (the instance id
// of a texture, 0 = none).

#include <cstdint>

#include "modules/ui/gui/gui_state.h"

struct GUIControlContent {
    GUIText text;
    GUIText tooltip;
    int32_t image = 0;
};
