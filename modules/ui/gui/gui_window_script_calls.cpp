/*
 * Resolves the handles stored on a window to script objects at each call, then hands them to the
 * script window method or to native style drawing. Calls puts both functions in one table for the
 * window code to call through. Nothing is kept here between calls.
 */
#include "modules/ui/gui/gui_window_script_calls.h"

#include "modules/ui/gui/gui_script_classes.h"
#include "modules/ui/gui/gui_style_drawing.h"
#include "modules/ui/gui_control_style.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"
#include "scripting/script_invocation.h"

namespace {

ScriptObjectPtr TargetOf(ScriptGCHandle handle)
{
    return handle != InvalidScriptGCHandle ? ScriptGCHandles::Target(handle) : nullptr;
}

}  // namespace

void GUIWindowScriptCalls::CallFunction(GUIWindow& window, GUIState&)
{
    const GUIScriptClasses* classes = GUIScriptClasses::Get();
    if (classes == nullptr || classes->windowCall.IsEmpty())
        return;
    ScriptInvocation call(classes->windowCall);
    // The pushes must follow the script method's parameter order, as arguments are matched by
    // position.
    call.PushObject(TargetOf(window.function));
    call.PushInt(window.id);
    call.PushObject(TargetOf(window.passThrough));
    call.PushInt(window.forceRect);
    call.PushFloat(window.rect.width);
    call.PushFloat(window.rect.height);
    call.PushObject(TargetOf(window.style));
    // Logging is off because the exception is captured below and offered to the exception method
    // first.
    call.logExceptions = false;
    ScriptObjectPtr exception = nullptr;
    call.Invoke(&exception);
    if (exception == nullptr)
        return;
    bool handled = false;
    if (!classes->exceptionHandler.IsEmpty()) {
        ScriptInvocation handler(classes->exceptionHandler);
        handler.PushObject(exception);
        // An exception raised by the handler itself lands here and is dropped; the log below gets
        // the original one.
        ScriptObjectPtr ignored = nullptr;
        handled = handler.InvokeBool(&ignored);
    }
    if (!handled)
        ScriptException::Log(static_cast<ScriptExceptionPtr>(exception), 0, nullptr);
}

void GUIWindowScriptCalls::DrawBackground(GUIWindow& window, GUIState& state, bool hover, bool on)
{
    const auto* style = static_cast<const GUIControlStyle*>(HandleStyle::RecordWord(TargetOf(window.style)));
    if (style != nullptr)
        GUIStyleDrawing::Draw(state, *style, window.rect, window.title, hover, false, on, false);
}

GUIWindowCalls GUIWindowScriptCalls::Calls()
{
    GUIWindowCalls calls;
    calls.callFunction = &CallFunction;
    calls.drawBackground = &DrawBackground;
    return calls;
}
