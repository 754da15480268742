/*
 * Registers the three canvas classes at once, then queues two callbacks: script bindings and class
 * transfers wait for later start-up stages.
 */
#include "modules/ui/canvas/ui_canvas_module.h"

#include "core/startup/module_callbacks.h"
#include "modules/ui/bindings/ui_binding_registration.h"
#include "modules/ui/canvas/ui_canvas.h"
#include "modules/ui/canvas/ui_canvas_group.h"
#include "modules/ui/canvas/ui_canvas_renderer.h"

// The canvas classes' clean-up frees the manager; the module keeps nothing else to shut down.
void UICanvasModule::StaticInit()
{
    RegisterClasses();
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    // With no callback table the classes stay registered, but neither the native calls nor the
    // transfers are queued.
    if (callbacks == nullptr)
        return;
    callbacks->Register<ModuleList::NativeBindingRegistration>(&RegisterNativeCalls);
    callbacks->Register<ModuleList::ModuleInitialise>(&RegisterTransfers);
}

void UICanvasModule::RegisterNativeCalls() { UIBindings::RegisterAll(); }

void UICanvasModule::RegisterClasses()
{
    UICanvas::RegisterClass();
    UICanvasRenderer::RegisterClass();
    UICanvasGroup::RegisterClass();
}

// Needs RegisterClasses to have run, since transfers are filed under each class's type record.
void UICanvasModule::RegisterTransfers()
{
    UICanvas::RegisterTransfers();
    UICanvasRenderer::RegisterTransfers();
    UICanvasGroup::RegisterTransfers();
}
