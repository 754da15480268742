#include "modules/ui/bindings/ui_binding_registration.h"

#include "modules/ui/bindings/canvas_bindings.h"
#include "modules/ui/bindings/gui_clip_bindings.h"
#include "modules/ui/bindings/gui_control_bindings.h"
#include "modules/ui/bindings/gui_event_bindings.h"
#include "modules/ui/bindings/gui_state_bindings.h"
#include "modules/ui/bindings/gui_style_bindings.h"

uint32_t UIBindings::RegisterAll()
{
    uint32_t count = 0;
    count += CanvasBindings::RegisterAll();
    count += GUIEventBindings::RegisterAll();
    count += GUIStateBindings::RegisterAll();
    count += GUIStyleBindings::RegisterAll();
    count += GUIClipBindings::RegisterAll();
    count += GUIControlBindings::RegisterAll();
    return count;
}
