// The static drawing calls of Engine.Core.Graphics that need only the device and the textures:
// the active buffers and render-target selection, random-write targets, procedural draws,
// texture copies and a few pass-through device queries; and Engine.Core.Texture2D's read of the
// active target. The mesh draws, blits and command
// buffer execution live with the render calls.

#include <cstdint>
#include <cstring>

#include "core/log/report.h"
#include "graphics/bindings/graphics_bindings.h"
#include "graphics/bindings/script_graphics_targets.h"
#include "graphics/bindings/script_texture_access.h"
#include "graphics/compute/compute_buffer.h"
#include "graphics/draw_procedural.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/texture2d.h"
#include "graphics/texture/texture_copy.h"
#include "math/rect.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"
#include "scripting/script_wrapper.h"

namespace {

using ScriptGraphics::RenderBufferValue;

// The most instances one instanced draw takes, what one instance sheet holds.
constexpr int32_t FixedInstanceLimit = 1023;

// The colour buffer values of a script array, at most the eight a target takes.
struct ColorBuffers {
    // Only the first count values come from the script, so readers must stop at count.
    RenderBufferValue values[ScriptGraphics::MaxColorBuffers];
    int32_t count = 0;
};
// Takes a copy of the script's values. An array of ten gives a count of 8 and the last two are
// dropped; an empty array gives a count of 0, which goes on to CheckRenderTargets like any other.
ColorBuffers ColorBuffersOf(ScriptArrayPtr array)
{
    // The copy below moves raw bytes at sizeof(RenderBufferValue) per element, so the check of the
    // script struct has to come before any element is read.
    ScriptGraphics::RaiseUnlessRenderBufferSound();
    ScriptException::ThrowIfNullArgument(array);
    ColorBuffers buffers;
    const uint32_t length = ScriptArray::Length(array);
    // The limit is applied while the length is still unsigned, so a very large length cannot turn
    // negative in the cast.
    buffers.count = int32_t(length < uint32_t(ScriptGraphics::MaxColorBuffers) ? length
                                                                               : uint32_t(ScriptGraphics::MaxColorBuffers));
    // An empty array has no element 0 whose address could be asked for.
    if (buffers.count > 0)
        std::memcpy(buffers.values, ScriptArray::ElementAddress(array, 0, sizeof(RenderBufferValue)),
                    size_t(buffers.count) * sizeof(RenderBufferValue));
    return buffers;
}

// The per-buffer actions of a script array: missing elements read 0.
void ActionsOf(ScriptArrayPtr array, int32_t (&out)[ScriptGraphics::MaxColorBuffers])
{
    const uint32_t length = ScriptArray::Length(array);
    // The loop runs over the output, not the array, so each entry is written. An array {1, 2}
    // fills entries 0 and 1 and leaves 0 in the other six, while elements past the eighth are
    // ignored.
    for (uint32_t index = 0; index < uint32_t(ScriptGraphics::MaxColorBuffers); ++index) {
        out[index] = 0;
        if (index < length)
            std::memcpy(&out[index], ScriptArray::ElementAddress(array, index, sizeof(int32_t)), sizeof(int32_t));
    }
}

// An index below 0 is refused before anything else, even a null target; one at or above the
// device's count names both numbers.
void CheckRandomWriteIndex(int32_t index)
{
    if (index < 0)
        ScriptException::ThrowA("The random-write target index %d is negative", index);
    const int32_t count = GetGraphicsCaps().maxUAVParameters;
    // With a count of 8 the accepted indices are 0 to 7; a device that reports 0 refuses every
    // index.
    if (index >= count)
        ScriptException::ThrowA("The random-write target index %d is not below the device's %d targets", index, count);
}

// ---- Active buffers and targets ---------------------------------------------------------------

// What the script side names textures by in its buffer and target values.
int32_t InstanceIdOf(ScriptObjectPtr target) { return ScriptWrapper::InstanceId(target); }

// With no active render texture the instance id is 0 for colour and depth alike, and only the kind
// tells the two values apart.
RenderBufferValue ActiveBuffer(int32_t kind)
{
    const RenderTexture* active = RenderTexture::GetActive(0);
    return RenderBufferValue{active != nullptr ? active->GetInstanceId() : 0, kind};
}
void GetActiveColorBuffer(RenderBufferValue* out)
{
    // The result is written in the engine's layout into the script's struct, so the layout check
    // must come before the write.
    ScriptGraphics::RaiseUnlessRenderBufferSound();
    *out = ActiveBuffer(RenderSurfaceKind::Color);
}
void GetActiveDepthBuffer(RenderBufferValue* out)
{
    ScriptGraphics::RaiseUnlessRenderBufferSound();
    *out = ActiveBuffer(RenderSurfaceKind::Depth);
}
void SetRenderTargetBackBuffer() { RenderTexture::SetActive(nullptr, 0, -1, 0, 0); }

// The single colour pointer is treated as an array of one, which lets this form share its check
// and its setter with SetRenderTargets.
void SetRenderTarget(const RenderBufferValue* color, const RenderBufferValue* depth, int32_t mipLevel, int32_t cubeFace,
                     int32_t depthSlice)
{
    ScriptGraphics::RaiseUnlessRenderBufferSound();
    // The check stands before the selection, so a set of targets it raises for never reaches the
    // device state.
    ScriptGraphics::CheckRenderTargets(1, color, depth);
    // This form takes no load or store actions from the script; SetRenderTargetsWithActions is the
    // one that passes them explicitly.
    ScriptGraphics::SetRenderTargetsWithPendingActions(1, color, *depth, mipLevel, cubeFace, depthSlice);
}
void SetRenderTargets(ScriptArrayPtr colors, const RenderBufferValue* depth, int32_t mipLevel, int32_t cubeFace,
                      int32_t depthSlice)
{
    // The colour values are copied out once, and the check and the selection both work on that
    // copy, so what was checked is exactly what gets selected.
    const ColorBuffers buffers = ColorBuffersOf(colors);
    ScriptGraphics::CheckRenderTargets(buffers.count, buffers.values, depth);
    ScriptGraphics::SetRenderTargetsWithPendingActions(buffers.count, buffers.values, *depth, mipLevel, cubeFace,
                                                       depthSlice);
}
void SetRenderTargetsWithActions(ScriptArrayPtr colors, const RenderBufferValue* depth, int32_t mipLevel,
                                 int32_t cubeFace, int32_t depthSlice, ScriptArrayPtr loadActions,
                                 ScriptArrayPtr storeActions, int32_t depthLoadAction, int32_t depthStoreAction)
{
    const ColorBuffers buffers = ColorBuffersOf(colors);
    ScriptGraphics::CheckRenderTargets(buffers.count, buffers.values, depth);
    // Both blocks have room for all eight buffers and ActionsOf fills them completely, so the
    // setter can read an action for each colour buffer even when the script gave fewer. With three
    // colours and one load action, the second and third buffers get load action 0.
    int32_t loads[ScriptGraphics::MaxColorBuffers];
    int32_t stores[ScriptGraphics::MaxColorBuffers];
    ActionsOf(loadActions, loads);
    ActionsOf(storeActions, stores);
    ScriptGraphics::SetRenderTargets(buffers.count, buffers.values, *depth, mipLevel, cubeFace, depthSlice, loads,
                                     stores, depthLoadAction, depthStoreAction);
}

// ---- Random-write targets ---------------------------------------------------------------------

void SetRandomWriteTexture(int32_t index, ScriptObjectPtr texture)
{
    // The index is checked before the device is looked up, so a bad index raises even on a thread
    // without a device.
    CheckRandomWriteIndex(index);
    // An empty texture reference is accepted here and reaches the device as texture id 0.
    // SetRandomWriteBuffer differs: it raises when the wrapper has no buffer.
    const RenderTexture* target = Binding::ObjectOrNull<RenderTexture>(texture);
    if (GraphicsDevice* device = GetThreadGraphicsDevice())
        device->SetRandomWriteTexture(index, target != nullptr ? target->GetTextureId() : 0);
}
void SetRandomWriteBuffer(int32_t index, ScriptObjectPtr buffer, int32_t keepCounter)
{
    CheckRandomWriteIndex(index);
    ComputeBuffer& target = HandleStyle::RecordOrThrow<ComputeBuffer>(buffer);
    // Unless the script asks to keep the counter, it goes back to 0 before the buffer is bound.
    // The reset is made on the buffer itself, so it happens even when this thread has no device to
    // bind to.
    if (!Binding::ToBool(keepCounter))
        target.SetCounterValue(0);
    if (GraphicsDevice* device = GetThreadGraphicsDevice())
        device->SetRandomWriteBuffer(index, target.GetHandle());
}

// ---- Procedural draws and copies --------------------------------------------------------------

void DrawProcedural(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    ::DrawProcedural(topology, vertexCount, instanceCount);
}
// The leading :: below picks the global draw function. An unqualified name would find this wrapper
// first, which takes a script object where the global one takes a buffer handle.
void DrawProceduralIndirect(int32_t topology, ScriptObjectPtr buffer, int32_t argumentOffset)
{
    // The plain record lookup is used instead of RecordOrThrow, so a wrapper without a buffer is
    // reported as an error and the draw is skipped, with no exception for the script to handle.
    const auto* arguments = static_cast<const ComputeBuffer*>(HandleStyle::RecordWord(buffer));
    if (arguments == nullptr) {
        ReportAt("Graphics.DrawProceduralIndirect needs an arguments buffer", ReportMode::Error);
        return;
    }
    ::DrawProceduralIndirect(topology, arguments->GetHandle(), argumentOffset);
}
bool CopyTexture(ScriptObjectPtr source, ScriptObjectPtr destination)
{
    // Script references become plain texture pointers, null for an empty one, and the global
    // function's verdict goes back to the script unchanged.
    return ::CopyTexture(Binding::ObjectOrNull<Texture>(source), Binding::ObjectOrNull<Texture>(destination));
}
bool CopyTextureElement(ScriptObjectPtr source, int32_t sourceElement, int32_t sourceMip, ScriptObjectPtr destination,
                        int32_t destinationElement, int32_t destinationMip)
{
    return ::CopyTextureElement(Binding::ObjectOrNull<Texture>(source), sourceElement, sourceMip,
                                Binding::ObjectOrNull<Texture>(destination), destinationElement, destinationMip);
}
// One width and height serve both sides, so a caller can move the rectangle, through the two
// corners, but cannot scale it.
bool CopyTextureRegion(ScriptObjectPtr source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX,
                       int32_t sourceY, int32_t width, int32_t height, ScriptObjectPtr destination,
                       int32_t destinationElement, int32_t destinationMip, int32_t destinationX, int32_t destinationY)
{
    return ::CopyTextureRegion(Binding::ObjectOrNull<Texture>(source), sourceElement, sourceMip, sourceX, sourceY,
                               width, height, Binding::ObjectOrNull<Texture>(destination), destinationElement,
                               destinationMip, destinationX, destinationY);
}

// ---- Device queries ---------------------------------------------------------------------------

int32_t QueryDeviceValue(int32_t query, int32_t* out)
{
    // The answer goes out twice, through the pointer and as the result. Without a device both are
    // 0, which a caller cannot tell from a device that answers 0.
    GraphicsDevice* device = GetThreadGraphicsDevice();
    *out = device != nullptr ? device->QueryValue(query) : 0;
    return *out;
}
// A constant of the engine, so the answer does not depend on the device or the calling thread.
int32_t GetFixedLimit() { return FixedInstanceLimit; }
int32_t GetDeviceValue()
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    return device != nullptr ? int32_t(device->GetDeviceValue()) : 0;
}
// Read from the capability table, so unlike GetDeviceValue it does not need a device on the
// calling thread.
int32_t GetCapabilityValue() { return GetGraphicsCaps().maxRenderTargets; }
void SetDeviceOption(int32_t option)
{
    // Without a device on this thread the option is dropped; nothing keeps it for later.
    if (GraphicsDevice* device = GetThreadGraphicsDevice())
        device->DeviceOption(option);
}

// ---- Reading the active target ----------------------------------------------------------------

// The rectangle of the active render target (whole pixels, from its bottom-left corner) into
// level 0 of a readable 2D texture at the destination; the texture's next upload takes them to
// the device.
void ReadPixels(ScriptObjectPtr self, const Rectf* source, int32_t destinationX, int32_t destinationY,
                int32_t recalculateMipMaps)
{
    // A texture that cannot be read raises here, before anything is copied into it.
    Texture2D& texture = ScriptTexture::ReadableOrThrow<Texture2D>(self);
    // The casts cut toward zero and do not round, and the size is cut separately from the corner:
    // x 10.7 with width 20.9 reads 20 pixels starting at 10, so the last column is 29.
    texture.ReadPixels(0, int32_t(source->x), int32_t(source->y), int32_t(source->width), int32_t(source->height),
                       destinationX, destinationY, false, Binding::ToBool(recalculateMipMaps));
}

// The prefix is fixed to the Graphics class, which is why ReadPixels, a Texture2D call, is written
// out in full in the table below.
#define GRAPHICS_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.Graphics::" name)

// The end mark has to stay last; new calls go in before it.
const NativeCallBinding Entries[] = {
    GRAPHICS_ENTRY("InstanceIdOf", InstanceIdOf),
    GRAPHICS_ENTRY("GetActiveColorBuffer", GetActiveColorBuffer),
    GRAPHICS_ENTRY("GetActiveDepthBuffer", GetActiveDepthBuffer),
    GRAPHICS_ENTRY("SetRenderTargetBackBuffer", SetRenderTargetBackBuffer),
    GRAPHICS_ENTRY("SetRenderTarget", SetRenderTarget),
    GRAPHICS_ENTRY("SetRenderTargets", SetRenderTargets),
    GRAPHICS_ENTRY("SetRenderTargetsWithActions", SetRenderTargetsWithActions),
    GRAPHICS_ENTRY("SetRandomWriteTexture", SetRandomWriteTexture),
    GRAPHICS_ENTRY("SetRandomWriteBuffer", SetRandomWriteBuffer),
    GRAPHICS_ENTRY("DrawProcedural", DrawProcedural),
    GRAPHICS_ENTRY("DrawProceduralIndirect", DrawProceduralIndirect),
    GRAPHICS_ENTRY("CopyTexture", CopyTexture),
    GRAPHICS_ENTRY("CopyTextureElement", CopyTextureElement),
    GRAPHICS_ENTRY("CopyTextureRegion", CopyTextureRegion),
    GRAPHICS_ENTRY("QueryDeviceValue", QueryDeviceValue),
    GRAPHICS_ENTRY("GetFixedLimit", GetFixedLimit),
    GRAPHICS_ENTRY("GetDeviceValue", GetDeviceValue),
    GRAPHICS_ENTRY("GetCapabilityValue", GetCapabilityValue),
    GRAPHICS_ENTRY("SetDeviceOption", SetDeviceOption),
    BindNativeCall<&ReadPixels>("Engine.Core.Texture2D::ReadPixels"),
    NativeCallBinding::EndMark(),
};

#undef GRAPHICS_ENTRY

}  // namespace

// The table has static lifetime, so the span stays valid after the call. Its last element is the
// end mark, not a call.
std::span<const NativeCallBinding> GraphicsBindings::GraphicsTargetEntries() { return Entries; }
