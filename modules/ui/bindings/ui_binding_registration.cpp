#include "modules/ui/bindings/ui_binding_registration.h"

#include "modules/ui/bindings/canvas_bindings.h"

uint32_t UIBindings::RegisterAll()
{
    uint32_t count = 0;
    count += CanvasBindings::RegisterAll();
    return count;
}
