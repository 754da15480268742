#pragma once
// The shared routines of the render-target calls: up to eight colour buffers and one depth
// buffer made the current target, with a mip level, a cube face, a depth slice and a load and
// store action per buffer.
//
// A script holds a render buffer as a value that names its owner, never a device address: the
// render texture's instance id (0 for the device's back buffer) and which of its two surfaces
// it is. The routines resolve it when the buffers are set, loading a render texture that is not
// in memory yet and making its surfaces when it has none.
//
// CheckRenderTargets raises invalid-argument (and never returns) for a buffer combination that
// cannot be bound; the setters raise nothing and rely on the check having run.
//
// Main thread, the script runtime's.

#include <cstdint>

#include "graphics/graphics_device_types.h"
#include "scripting/script_record_layout.h"

namespace ScriptGraphics {

// The script's render buffer value, 8 bytes, in the layout of its C# struct.
struct RenderBufferValue {
    int32_t renderTextureId = 0;  // 0: the back buffer
    int32_t surfaceKind = RenderSurfaceKind::Color;
};
static_assert(sizeof(RenderBufferValue) == 8, "the script's render buffer value is two 32-bit words");

// RenderBufferValue against the script's Engine.Core.RenderBuffer. Every call that takes or
// fills a value asks RaiseUnlessRenderBufferSound before it touches one.
ScriptRecordLayout& RenderBufferLayout();
inline void RaiseUnlessRenderBufferSound() { RenderBufferLayout().RaiseUnlessSound(); }

constexpr int32_t MaxColorBuffers = RenderTargetSetup::MaxColorSurfaces;

// count colour buffers (above 8 treated as 8) and a depth buffer: at least one colour buffer,
// every buffer present and of its kind, all colour buffers of one owner kind (back buffer or
// render texture) and the depth buffer of the same.
void CheckRenderTargets(int32_t count, const RenderBufferValue* colors, const RenderBufferValue* depth);

// Makes the buffers current. The action arrays hold one value per colour buffer, of which the
// low byte is used. When the first colour buffer's render texture does not resolve, or it is the
// back buffer, the back buffer becomes current and the other arguments are not used.
void SetRenderTargets(int32_t count, const RenderBufferValue* colors, const RenderBufferValue& depth, int32_t mipLevel,
                      int32_t cubeFace, int32_t depthSlice, const int32_t* colorLoadActions,
                      const int32_t* colorStoreActions, int32_t depthLoadAction, int32_t depthStoreAction);

// The surface the value names (loading its render texture and making its surfaces when
// needed); null when the id names no render texture or its surfaces cannot be made.
RenderSurface* ResolveSurface(const RenderBufferValue& value);

// SetRenderTargets with the surfaces' own pending actions, which are consumed: a second call
// passes zeros.
void SetRenderTargetsWithPendingActions(int32_t count, const RenderBufferValue* colors, const RenderBufferValue& depth,
                                        int32_t mipLevel, int32_t cubeFace, int32_t depthSlice);

// The setup record of resolved surfaces: slots beyond the count null, the actions' low bytes.
RenderTargetSetup FillRenderTargetSetup(int32_t count, RenderSurface* const* colorSurfaces,
                                        RenderSurface* depthSurface, int32_t mipLevel, int32_t cubeFace,
                                        int32_t depthSlice, const int32_t* colorLoadActions,
                                        const int32_t* colorStoreActions, int32_t depthLoadAction,
                                        int32_t depthStoreAction);

}  // namespace ScriptGraphics
