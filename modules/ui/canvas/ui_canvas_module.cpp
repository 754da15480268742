#include "modules/ui/canvas/ui_canvas_module.h"

#include "modules/ui/canvas/ui_canvas.h"
#include "modules/ui/canvas/ui_canvas_group.h"
#include "modules/ui/canvas/ui_canvas_renderer.h"

void UICanvasModule::RegisterClasses()
{
    UICanvas::RegisterClass();
    UICanvasRenderer::RegisterClass();
    UICanvasGroup::RegisterClass();
}

void UICanvasModule::RegisterTransfers()
{
    UICanvas::RegisterTransfers();
    UICanvasRenderer::RegisterTransfers();
    UICanvasGroup::RegisterTransfers();
}
