// Immediate-mode drawing for scripts (the static class Engine.Core.GL): primitives fed vertex by
// vertex, the device matrices around them (orthographic and pixel projections, a push and pop
// through the script matrix stacks), a few device switches and pass-through device calls. Every
// entry works on the calling thread's device and does nothing without one.

#include <cstdint>

#include "graphics/bindings/graphics_bindings.h"
#include "graphics/dynamic_geometry_buffer.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/graphics_utilities.h"
#include "graphics/matrix_stack.h"
#include "graphics/pixel_rect.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/texture/texture_service_slots.h"
#include "math/color.h"
#include "math/matrix4x4.h"
#include "math/rect.h"
#include "math/vector3.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_exception.h"

namespace {

// The depth range of the unit and pixel orthographic projections.
constexpr float OrthoNear = -100.0f;
// The range is symmetric about 0, so with the identity view LoadOrthoOver sets, a vertex at z 0
// lies in the middle of it and not on a clipping plane.
constexpr float OrthoFar = 100.0f;
// The clear flags: colour, then depth and stencil together.
constexpr uint32_t ClearColorFlag = 1;
// 6 is 2 + 4, which shares no bit with the colour flag, so Clear can combine the two with an OR.
constexpr uint32_t ClearDepthStencilFlags = 6;

// The script's primitive modes as the device's topologies; -1 for a mode scripts cannot draw.
int32_t TopologyOfMode(int32_t mode)
{
    // Modes such as 0, 2, 3 and 6 fall through to -1, which Begin turns into an exception.
    switch (mode) {
    case 1: return GeometryTopology::Lines;
    case 4: return GeometryTopology::Triangles;
    case 5: return GeometryTopology::TriangleStrip;
    case 7: return GeometryTopology::Quads;
    default: return -1;
    }
}

// The device is looked up anew at each call, and the work runs before this returns. That is why
// the lambdas below can capture arguments and script pointers by reference.
template <class Work>
void WithDevice(Work work)
{
    if (GraphicsDevice* device = GetThreadGraphicsDevice())
        work(*device);
}

// With stereo on, each eye takes the new projection and an identity view.
void ApplyProjectionToEyes(GraphicsDevice& device)
{
    if (!device.GetStereoFlag())
        return;
    Matrix4x4f identity;
    identity.SetIdentity();
    for (int32_t eye = 0; eye < 2; ++eye) {
        // The projection is read back from the device, so the caller must have set the new one
        // already. Both eyes receive the same matrices, with no offset between them.
        device.SetStereoMatrix(eye, StereoMatrixKind::DeviceProjection, device.GetProjectionMatrix());
        device.SetStereoMatrix(eye, StereoMatrixKind::View, identity);
        device.SetStereoMatrix(eye, StereoMatrixKind::Kind4, identity);
    }
}

// Takes a corner and a size, while SetOrtho wants edges. The edges are added up in double and
// narrowed to float only at the end: left 10 with width 100 gives the edges 10 and 110.
void LoadOrthoOver(GraphicsDevice& device, double left, double bottom, double width, double height)
{
    Matrix4x4f projection;
    projection.SetOrtho(float(left), float(left + width), float(bottom), float(bottom + height), OrthoNear, OrthoFar);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(identity);
    // This has to follow SetProjectionMatrix; run earlier, it would hand the eyes the previous
    // projection.
    ApplyProjectionToEyes(device);
}

// ---- Primitives -------------------------------------------------------------------------------

void Begin(int32_t mode)
{
    // The mode is translated before the device is looked up, so a wrong mode raises even on a
    // thread without a device.
    const int32_t topology = TopologyOfMode(mode);
    if (topology < 0)
        ScriptException::ThrowViaCore("%d is not a primitive mode immediate drawing can begin (1, 4, 5 or 7)", mode);
    // Nothing is remembered here between Begin, the vertex calls and End; the primitive being
    // built lives in the device, and each call finds that device through its own thread.
    WithDevice([&](GraphicsDevice& device) { device.ImmediateBegin(topology, 0); });
}
void End()
{
    WithDevice([](GraphicsDevice& device) { device.ImmediateEnd(); });
}
void Vertex3(float x, float y, float z)
{
    WithDevice([&](GraphicsDevice& device) { device.ImmediateVertex(x, y, z); });
}
void Vertex(const Vector3f* v)
{
    WithDevice([&](GraphicsDevice& device) { device.ImmediateVertex(v->x, v->y, v->z); });
}
void Color(const ColorRGBAf* c)
{
    WithDevice([&](GraphicsDevice& device) { device.ImmediateColor(c->r, c->g, c->b, c->a); });
}
// The three TexCoord forms set the coordinate for all texture units at once, while the
// MultiTexCoord forms address a single unit.
void TexCoord(const Vector3f* v)
{
    WithDevice([&](GraphicsDevice& device) { device.ImmediateTexCoordAll(v->x, v->y, v->z); });
}
// The missing third component is filled with 0, as in MultiTexCoord2.
void TexCoord2(float x, float y)
{
    WithDevice([&](GraphicsDevice& device) { device.ImmediateTexCoordAll(x, y, 0.0f); });
}
void TexCoord3(float x, float y, float z)
{
    WithDevice([&](GraphicsDevice& device) { device.ImmediateTexCoordAll(x, y, z); });
}
void MultiTexCoord2(int32_t unit, float x, float y)
{
    WithDevice([&](GraphicsDevice& device) { device.ImmediateTexCoord(unit, x, y, 0.0f); });
}
void MultiTexCoord3(int32_t unit, float x, float y, float z)
{
    WithDevice([&](GraphicsDevice& device) { device.ImmediateTexCoord(unit, x, y, z); });
}
void MultiTexCoord(int32_t unit, const Vector3f* v)
{
    WithDevice([&](GraphicsDevice& device) { device.ImmediateTexCoord(unit, v->x, v->y, v->z); });
}

// ---- Matrices ---------------------------------------------------------------------------------

void LoadOrtho()
{
    // Maps the unit square to the viewport: (0, 0) is its bottom-left corner and (1, 1) its
    // top-right one.
    WithDevice([](GraphicsDevice& device) { LoadOrthoOver(device, 0.0, 0.0, 1.0, 1.0); });
}
// The current camera's pixel rectangle; without a current camera nothing changes.
void LoadPixelMatrix()
{
    const TextureServiceSlots& slots = GetTextureServiceSlots();
    RectInt pixels;
    Rectf normalized;
    bool viewportFlag = false;
    // A slot that was never filled and a slot that answers false both end here with the matrices
    // untouched. The normalized rectangle and the flag are received only because the call demands
    // them.
    if (slots.CurrentCameraRects == nullptr || !slots.CurrentCameraRects(&pixels, &normalized, &viewportFlag))
        return;
    // The rectangle's own origin is kept: a camera at x 100 with width 800 gets x coordinates from
    // 100 to 900, not from 0 to 800.
    WithDevice([&](GraphicsDevice& device) { LoadOrthoOver(device, pixels.x, pixels.y, pixels.width, pixels.height); });
}
void LoadPixelMatrixRect(float left, float right, float bottom, float top)
{
    WithDevice([&](GraphicsDevice& device) {
        // Turns edges into the corner and size LoadOrthoOver takes, subtracting in double to limit
        // rounding. A size may be negative: bottom 600 and top 0 give height -600, which adds back
        // up to a top edge of 0, so y runs downward.
        LoadOrthoOver(device, left, bottom, double(right) - double(left), double(top) - double(bottom));
    });
}
// Replaces only the view; the projection stays as it is, unlike in LoadOrtho.
void LoadIdentity()
{
    WithDevice([](GraphicsDevice& device) {
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetViewMatrix(identity);
        if (!device.GetStereoFlag())
            return;
        // The eyes are written here directly because ApplyProjectionToEyes would overwrite their
        // projections as well.
        for (int32_t eye = 0; eye < 2; ++eye) {
            device.SetStereoMatrix(eye, StereoMatrixKind::View, identity);
            device.SetStereoMatrix(eye, StereoMatrixKind::Kind4, identity);
        }
    });
}
void LoadProjectionMatrix(const Matrix4x4f* matrix)
{
    WithDevice([&](GraphicsDevice& device) {
        device.SetProjectionMatrix(*matrix);
        // The combined matrix depends on the projection just set, so the update has to come
        // second.
        device.UpdateViewProjection();
    });
}
void GetWorldViewMatrix(Matrix4x4f* out)
{
    // Written first so that a thread without a device hands the script an identity matrix and not
    // whatever was in its storage.
    out->SetIdentity();
    WithDevice([&](GraphicsDevice& device) { *out = device.GetWorldViewMatrix(); });
}
void SetViewMatrix(const Matrix4x4f* matrix)
{
    WithDevice([&](GraphicsDevice& device) { device.SetViewMatrix(*matrix); });
}
void SetWorldMatrix(const Matrix4x4f* matrix)
{
    WithDevice([&](GraphicsDevice& device) { device.SetWorldMatrix(*matrix); });
}
// Each push needs a matching PopMatrix. InvalidateState uses the same save and restore, so its
// pair nests inside one a script has open.
void PushMatrix()
{
    WithDevice([](GraphicsDevice& device) { SaveScriptMatrices(device); });
}
void PopMatrix()
{
    WithDevice([](GraphicsDevice& device) { RestoreScriptMatrices(device); });
}

// A device that fixes projections up itself needs no flip for a render into a texture. The
// calling thread's device converts it (the real device from a thread without one).
void GetGpuProjectionMatrix(const Matrix4x4f* matrix, int32_t renderIntoTexture, Matrix4x4f* out)
{
    // The conversion works on a copy, so matrix and out may be the same storage. With no device at
    // all, the script gets its input back unchanged.
    Matrix4x4f converted = *matrix;
    const bool capability = GetGraphicsCaps().projectionFlag != 0;
    // The flip is only decided here and carried out by the device. It is true in one case: the
    // capability is off and renderIntoTexture is set.
    const bool flip = capability ? false : Binding::ToBool(renderIntoTexture);
    if (GraphicsDevice* device = GetThreadOrRealGraphicsDevice())
        device->CalculateDeviceProjectionMatrix(converted, capability, flip);
    *out = converted;
}
void Viewport(const Rectf* rect)
{
    const RectInt pixels = RoundRectToPixels(*rect);
    WithDevice([&](GraphicsDevice& device) { device.SetViewport(pixels); });
}

// ---- Device state and calls -------------------------------------------------------------------

void Clear(int32_t clearDepth, int32_t clearColor, const ColorRGBAf* color, float depth)
{
    // Colour alone gives 1, depth alone 6 and both 7. Asking for neither gives 0, and the clear is
    // still called with it.
    const uint32_t flags = (Binding::ToBool(clearColor) ? ClearColorFlag : 0u) |
                           (Binding::ToBool(clearDepth) ? ClearDepthStencilFlags : 0u);
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    // ClearTarget is not handed a device, so this test stands in for WithDevice and keeps the
    // clear from running on a thread that has none.
    if (GetThreadGraphicsDevice() != nullptr)
        Graphics::ClearTarget(flags, *color, depth, 0, globals != nullptr ? &globals->sheet : nullptr);
}
// The matrices survive: a state reset must not move what a script is drawing.
void InvalidateState()
{
    WithDevice([](GraphicsDevice& device) {
        // The save must come before the reset and the restore after it. All three run in one
        // lambda, so they work on the same device.
        SaveScriptMatrices(device);
        device.InvalidateState();
        RestoreScriptMatrices(device);
    });
}
void Flush()
{
    WithDevice([](GraphicsDevice& device) { device.Flush(); });
}
// Switch A draws wireframe, switch B is the device's factor flag, switch C writes linear colour.
bool GetRenderSwitchA()
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    // The getters need a result, so they look the device up themselves instead of going through
    // WithDevice; without a device a switch reads as off.
    return device != nullptr && device->GetWireframe();
}
void SetRenderSwitchA(int32_t on)
{
    // The flag arrives from the script as a 32-bit integer, and ToBool makes it the bool the
    // device takes.
    WithDevice([&](GraphicsDevice& device) { device.SetWireframe(Binding::ToBool(on)); });
}
bool GetRenderSwitchB()
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    return device != nullptr && device->GetFactorFlag();
}
void SetRenderSwitchB(int32_t on)
{
    WithDevice([&](GraphicsDevice& device) { device.SetFlagWithFactor(Binding::ToBool(on)); });
}
bool GetRenderSwitchC()
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    return device != nullptr && device->GetLinearWrite();
}
void SetRenderSwitchC(int32_t on)
{
    WithDevice([&](GraphicsDevice& device) { device.SetLinearWrite(Binding::ToBool(on)); });
}
void IssuePluginEvent(int32_t eventId)
{
    WithDevice([&](GraphicsDevice& device) { device.IssuePluginEvent(eventId); });
}
void IssuePluginEventWithData(int32_t first, int32_t second)
{
    // The signed values keep their bits and change only their type: -1 arrives at the device as
    // 4294967295.
    WithDevice([&](GraphicsDevice& device) { device.DeviceCallbackEvent(uint32_t(first), uint32_t(second)); });
}
int32_t DeviceCall()
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    // A thread without a device answers 0, so 0 alone does not show that the device was called.
    return device != nullptr ? device->DeviceCall() : 0;
}

#define GL_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.GL::" name)

// The unnamed namespace keeps this table apart from the one called Entries in the target bindings.
const NativeCallBinding Entries[] = {
    GL_ENTRY("Begin", Begin),
    GL_ENTRY("End", End),
    GL_ENTRY("Vertex3", Vertex3),
    GL_ENTRY("Vertex", Vertex),
    GL_ENTRY("Color", Color),
    GL_ENTRY("TexCoord", TexCoord),
    GL_ENTRY("TexCoord2", TexCoord2),
    GL_ENTRY("TexCoord3", TexCoord3),
    GL_ENTRY("MultiTexCoord2", MultiTexCoord2),
    GL_ENTRY("MultiTexCoord3", MultiTexCoord3),
    GL_ENTRY("MultiTexCoord", MultiTexCoord),
    GL_ENTRY("LoadOrtho", LoadOrtho),
    GL_ENTRY("LoadPixelMatrix", LoadPixelMatrix),
    GL_ENTRY("LoadPixelMatrixRect", LoadPixelMatrixRect),
    GL_ENTRY("LoadIdentity", LoadIdentity),
    GL_ENTRY("LoadProjectionMatrix", LoadProjectionMatrix),
    GL_ENTRY("GetWorldViewMatrix", GetWorldViewMatrix),
    GL_ENTRY("SetViewMatrix", SetViewMatrix),
    GL_ENTRY("SetWorldMatrix", SetWorldMatrix),
    GL_ENTRY("PushMatrix", PushMatrix),
    GL_ENTRY("PopMatrix", PopMatrix),
    GL_ENTRY("GetGpuProjectionMatrix", GetGpuProjectionMatrix),
    GL_ENTRY("Viewport", Viewport),
    GL_ENTRY("Clear", Clear),
    GL_ENTRY("InvalidateState", InvalidateState),
    GL_ENTRY("Flush", Flush),
    GL_ENTRY("GetRenderSwitchA", GetRenderSwitchA),
    GL_ENTRY("SetRenderSwitchA", SetRenderSwitchA),
    GL_ENTRY("GetRenderSwitchB", GetRenderSwitchB),
    GL_ENTRY("SetRenderSwitchB", SetRenderSwitchB),
    GL_ENTRY("GetRenderSwitchC", GetRenderSwitchC),
    GL_ENTRY("SetRenderSwitchC", SetRenderSwitchC),
    GL_ENTRY("IssuePluginEvent", IssuePluginEvent),
    GL_ENTRY("IssuePluginEventWithData", IssuePluginEventWithData),
    GL_ENTRY("DeviceCall", DeviceCall),
    NativeCallBinding::EndMark(),
};

#undef GL_ENTRY

}  // namespace

// The span covers the whole static table, end mark included, and stays valid after the call.
std::span<const NativeCallBinding> GraphicsBindings::ImmediateDrawEntries() { return Entries; }
