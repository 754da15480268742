// The one-shot load and store actions of a script's render buffer, which the next render-target
// change reads and clears. A value whose surface cannot be found raises null-reference: no get
// entry hands such a value out, so a script made it up.

#include <cstdint>

#include "graphics/bindings/graphics_bindings.h"
#include "graphics/bindings/script_graphics_targets.h"
#include "graphics/graphics_device_types.h"
#include "scripting/script_exception.h"

namespace {

RenderSurface& SurfaceOrThrow(const ScriptGraphics::RenderBufferValue* value)
{
    ScriptGraphics::RaiseUnlessRenderBufferSound();
    RenderSurface* surface = ScriptGraphics::ResolveSurface(*value);
    if (surface == nullptr)
        ScriptException::ThrowNullReference("The render buffer (render texture %d) has no surface",
                                            value->renderTextureId);
    return *surface;
}

int32_t GetLoadAction(const ScriptGraphics::RenderBufferValue* value) { return SurfaceOrThrow(value).pendingLoadAction; }
void SetLoadAction(const ScriptGraphics::RenderBufferValue* value, int32_t action)
{
    SurfaceOrThrow(value).pendingLoadAction = uint8_t(action & 0xFF);
}
int32_t GetStoreAction(const ScriptGraphics::RenderBufferValue* value)
{
    return SurfaceOrThrow(value).pendingStoreAction;
}
void SetStoreAction(const ScriptGraphics::RenderBufferValue* value, int32_t action)
{
    SurfaceOrThrow(value).pendingStoreAction = uint8_t(action & 0xFF);
}

#define BUFFER_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.RenderBuffer::" name)

const NativeCallBinding Entries[] = {
    BUFFER_ENTRY("GetLoadAction", GetLoadAction),
    BUFFER_ENTRY("SetLoadAction", SetLoadAction),
    BUFFER_ENTRY("GetStoreAction", GetStoreAction),
    BUFFER_ENTRY("SetStoreAction", SetStoreAction),
    NativeCallBinding::EndMark(),
};

#undef BUFFER_ENTRY

}  // namespace

std::span<const NativeCallBinding> GraphicsBindings::RenderBufferEntries() { return Entries; }
