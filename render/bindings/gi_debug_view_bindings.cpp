// The realtime lighting debug view for scripts. Every entry does nothing, and answers false or
// 0, while the view does not exist (it lives with the lighting data manager).

#include <cstdint>

#include "render/bindings/render_bindings.h"
#include "render/lighting/realtime/gi_debug_view.h"
#include "scripting/bindings/binding_glue.h"

namespace {

GIDebugView* View() { return GIDebugView::Exists() ? &GIDebugView::Get() : nullptr; }

// Enabled and not frozen, the view moves to the next system on its own.
void Enable()
{
    if (GIDebugView* view = View()) {
        view->SetEnabled(true);
        view->frozen = 0;
    }
}

void Freeze()
{
    if (GIDebugView* view = View())
        view->frozen = 1;
}

void Disable()
{
    if (GIDebugView* view = View()) {
        view->SetEnabled(false);
        view->frozen = 0;
    }
}

bool IsEnabled()
{
    const GIDebugView* view = View();
    return view != nullptr && view->enabled != 0;
}

bool IsFrozen()
{
    const GIDebugView* view = View();
    return view != nullptr && view->frozen != 0;
}

int32_t GetMode()
{
    const GIDebugView* view = View();
    return view != nullptr ? view->mode : 0;
}

void SetMode(int32_t mode)
{
    if (GIDebugView* view = View())
        view->mode = mode;
}

void StepSystem(int32_t step)
{
    if (GIDebugView* view = View())
        view->StepSystem(step);
}

void StepToOtherSystem(int32_t step)
{
    if (GIDebugView* view = View())
        view->StepToOtherSystem(step);
}

#define DEBUG_VIEW_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.RealtimeGIDebugView::" name)

const NativeCallBinding Entries[] = {
    DEBUG_VIEW_ENTRY("Enable", Enable),
    DEBUG_VIEW_ENTRY("Freeze", Freeze),
    DEBUG_VIEW_ENTRY("Disable", Disable),
    DEBUG_VIEW_ENTRY("IsEnabled", IsEnabled),
    DEBUG_VIEW_ENTRY("IsFrozen", IsFrozen),
    DEBUG_VIEW_ENTRY("GetMode", GetMode),
    DEBUG_VIEW_ENTRY("SetMode", SetMode),
    DEBUG_VIEW_ENTRY("StepSystem", StepSystem),
    DEBUG_VIEW_ENTRY("StepToOtherSystem", StepToOtherSystem),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> RenderBindings::GIDebugViewEntries() { return Entries; }
