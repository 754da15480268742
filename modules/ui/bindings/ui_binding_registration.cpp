#include "modules/ui/bindings/ui_binding_registration.h"

#include "modules/ui/bindings/canvas_bindings.h"
#include "modules/ui/bindings/gui_binding_tables.h"

uint32_t UIBindings::RegisterAll()
{
    uint32_t count = 0;
    count += CanvasBindings::RegisterAll();
    count += GUIBindingTables::RegisterAll();
    return count;
}
