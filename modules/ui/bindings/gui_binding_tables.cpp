/*
 * Gathers the GUI's call tables into one fixed list, which can be handed out whole or registered
 * table by table. Both public functions read the same list, so what All shows is exactly what
 * RegisterAll registers, in the same order.
 */
#include "modules/ui/bindings/gui_binding_tables.h"

#include <array>

#include "modules/ui/bindings/gui_clip_bindings.h"
#include "modules/ui/bindings/gui_control_bindings.h"
#include "modules/ui/bindings/gui_event_bindings.h"
#include "modules/ui/bindings/gui_state_bindings.h"
#include "modules/ui/bindings/gui_style_bindings.h"
#include "modules/ui/bindings/gui_window_bindings.h"

namespace {

// A table without calls is still a valid table: the end mark alone.
const NativeCallBinding LastCalls[] = {
    NativeCallBinding::EndMark(),
};

const std::array<std::span<const NativeCallBinding>, 9>& Tables()
{
    // Built on the first call and then kept, so the spans All returns stay valid. A tenth entry
    // would not compile, but a removed one would leave an empty span, without even an end mark, in
    // the ninth place.
    static const std::array<std::span<const NativeCallBinding>, 9> tables = {
        GUIEventBindings::Entries(),     GUIStateBindings::StateEntries(), GUIStateBindings::PlatformEntries(),
        GUIStyleBindings::Entries(),     GUIStyleBindings::StateEntries(), GUIClipBindings::Entries(),
        GUIControlBindings::Entries(),   GUIWindowBindings::Entries(),     std::span<const NativeCallBinding>(LastCalls),
    };
    return tables;
}

}  // namespace

std::span<const std::span<const NativeCallBinding>> GUIBindingTables::All() { return Tables(); }

uint32_t GUIBindingTables::RegisterAll()
{
    uint32_t count = 0;
    for (std::span<const NativeCallBinding> table : Tables())
        count += RegisterNativeCallTable(table);
    return count;
}
