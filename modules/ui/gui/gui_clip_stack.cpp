/*
 * Turns nested, scrolled clip rectangles into pointer coordinates and device state for one GUI
 * event. Reset puts down the root entry, Push and Pop change the top one, and EndEvent hands the
 * absolute pointer back. Apply makes an entry current: it rewrites the event's pointer and the
 * visible rect and, on repaint, the projection and the clip matrix. Pointer values are worked out
 * afresh from the absolute positions saved by Reset, so applying an entry twice does not shift
 * them twice. The shaders cut pixels with that clip matrix and the small mask texture built at the
 * end.
 */
#include "modules/ui/gui/gui_clip_stack.h"

#include <algorithm>
#include <cmath>

#include "core/log/report.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/graphics_utilities.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/shaders/shader_property_registry_generation.h"
#include "graphics/texture/builtin_textures.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/screen_manager.h"
#include "graphics/texture/texture2d.h"
#include "graphics/image/texture_format.h"
#include "math/quaternion.h"
#include "math/vector3.h"
#include "objects/object_ref.h"
#include "modules/ui/gui/gui_state.h"
#include "render/effects/viewport_operations.h"
#include "runtime/input_event.h"

namespace {

// |W| at or below this projects to the origin.
constexpr float ProjectionEpsilon = 1e-5f;
// Added to the matrix scale before it is inverted for a reset-offset push.
constexpr float ScaleCompensation = 1e-5f;
// The clip texture matrix of an empty rect side (every point maps to the origin, which the
// shaders treat as outside), and the offset added to the mapped origin. The GUI shaders map the
// unit square onto the mask's inner texels, so the rect's outside lands on the transparent border.
constexpr float ClipFallbackScale = 0.0f;
constexpr float ClipOffset = 0.0f;
constexpr const char* ClipTextureMatrixName = "_GUIClipTextureMatrix";
constexpr const char* ClipTextureName = "_GUIClipTexture";
// The mask: one alpha byte per texel.
constexpr TextureFormatCode ClipMaskFormat = 1;
constexpr uint8_t MaskInside = 255;
constexpr uint8_t MaskOutside = 0;

Vector2f Minus(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
Vector2f Plus(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x + b.x, a.y + b.y); }
Vector2f Origin(const Rectf& rect) { return Vector2f(rect.x, rect.y); }

void ReportClipError(const char* message)
{
    ReportAt(message, ReportMode::Error);
}

}  // namespace

Vector2f ProjectGUIPoint(const Matrix4x4f& m, const Vector2f& p)
{
    const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3);
    const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3);
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 3);
    // Dividing by a w this small would give huge or non-finite coordinates.
    if (std::fabs(w) <= ProjectionEpsilon)
        return Vector2f();
    return Vector2f(x / w, y / w);
}

// ---- Event life ---------------------------------------------------------------------------------

void GUIClipStack::Reset(InputEvent& event)
{
    // Saved before Apply overwrites the event's pointer with local values. The event must arrive
    // with its absolute pointer: one that is still localised would have its local position stored
    // as the absolute one.
    absolutePointer = event.pointerPosition;
    previousAbsolutePointer = Minus(event.pointerPosition, event.delta);
    matrix.SetIdentity();
    inverse.SetIdentity();
    entries.Resize(0);
    GUIClipEntry root;
    // The root spans -10000 to 30000 on both axes. Its origin of -10000 and scroll of 10000 add up
    // to a shift of 0, so under the identity matrix the local pointer equals the absolute one.
    root.clipRect = Rectf(RootOrigin, RootOrigin, RootSize, RootSize);
    root.pushedRect = root.clipRect;
    root.scrollOffset = Vector2f(RootScroll, RootScroll);
    entries.PushBack(root);
    Apply(event, entries[0]);
}

void GUIClipStack::Push(InputEvent& event, const Rectf& rect, float scrollX, float scrollY,
                        const Vector2f& renderOffset, bool resetOffset)
{
    if (entries.Empty()) {
        ReportClipError("A GUI clip was pushed outside a GUI event");
        return;
    }
    const GUIClipEntry parent = entries[entries.Size() - 1];
    const Rectf& t = parent.clipRect;
    // The rect comes in the parent's content coordinates; adding the parent's clip origin and
    // scroll makes it absolute, the space in which it is cut.
    float left = rect.x + t.x + parent.scrollOffset.x;
    float top = rect.y + t.y + parent.scrollOffset.y;
    float right = rect.x + rect.width + t.x + parent.scrollOffset.x;
    float bottom = rect.y + rect.height + t.y + parent.scrollOffset.y;
    // The part cut off at the parent's left or top edge moves into the scroll, so the content
    // keeps its place on screen.
    if (left < t.x) {
        // For a parent clip at x = 100 with no scroll, a rect at -20 of width 50 covers 80 to 130.
        // It is cut to 100 to 130 and the scroll becomes -20, so absolute x = 100 reads as local
        // 100 - (100 - 20) = 20.
        scrollX += left - t.x;
        left = t.x;
    }
    if (top < t.y) {
        scrollY += top - t.y;
        top = t.y;
    }
    right = std::min(right, t.x + t.width);
    bottom = std::min(bottom, t.y + t.height);
    // A rect wholly outside the parent collapses to zero size instead of a negative one.
    // GUIRectContains then accepts no point, as its upper bounds are exclusive.
    if (right <= left)
        right = left;
    if (bottom <= top)
        bottom = top;

    GUIClipEntry entry;
    entry.clipRect = Rectf(left, top, right - left, bottom - top);
    entry.pushedRect = rect;
    if (!resetOffset) {
        entry.scrollOffset = Vector2f(scrollX, scrollY);
        entry.accumulatedScrollOffset = Plus(parent.accumulatedScrollOffset, entry.scrollOffset);
        entry.renderOffset = Plus(parent.renderOffset, renderOffset);
    } else {
        // The reciprocals of the matrix's diagonal, so rotation is not compensated. The small
        // addend keeps a scale of exactly zero from dividing by zero.
        const float a = 1.0f / (matrix.Get(0, 0) + ScaleCompensation);
        const float b = 1.0f / (matrix.Get(1, 1) + ScaleCompensation);
        const float w = right - left;
        const float h = bottom - top;
        // The rect shrinks or grows about its own centre: with a matrix scale of 2, a is about
        // 0.5, the width halves and the left edge moves in by a quarter of the old width.
        entry.clipRect = Rectf(left + (1.0f - a) * w * 0.5f, top + (1.0f - b) * h * 0.5f, w * a, h * b);
        // The scroll comes from the matrix's translation alone; scrollX and scrollY, with what the
        // cuts added to them, are not used in this branch.
        entry.scrollOffset = Vector2f(matrix.Get(0, 3) * a, matrix.Get(1, 3) * b);
        entry.accumulatedScrollOffset = Plus(parent.accumulatedScrollOffset, entry.scrollOffset);
        // Starts again from this entry's absolute position instead of adding to the parent's
        // offset, so the region's content begins at the render target's origin, moved by
        // renderOffset.
        entry.renderOffset = Plus(Plus(Origin(entry.clipRect), entry.scrollOffset), renderOffset);
    }
    entries.PushBack(entry);
    Apply(event, entries[entries.Size() - 1]);
}

void GUIClipStack::Pop(InputEvent& event)
{
    // The root has to stay until EndEvent, because Apply needs an entry to work from.
    if (entries.Size() <= 1) {
        ReportClipError("A GUI clip was popped without a matching push");
        return;
    }
    entries.Resize(entries.Size() - 1);
    Apply(event, entries[entries.Size() - 1]);
}

// For use after something Apply reads has changed without a push or pop, such as the matrix, the
// event's type or the active render target. It does nothing on an empty stack.
void GUIClipStack::Reapply(InputEvent& event)
{
    if (!entries.Empty())
        Apply(event, entries[entries.Size() - 1]);
}

void GUIClipStack::EndEvent(InputEvent& event)
{
    if (entries.Size() != 1 && event.type != InputEventType::Ignore && event.type != InputEventType::Used)
        ReportClipError(entries.Empty() ? "A GUI event ended without its clip root"
                                        : "A GUI event ended with clips pushed and not popped");
    if (entries.Empty())
        return;
    entries.Resize(entries.Size() - 1);
    // Rebuilt from the positions Reset saved, not by undoing the last shift, so clip and matrix
    // changes during the event do not affect the result.
    event.pointerPosition = absolutePointer;
    event.delta = Minus(absolutePointer, previousAbsolutePointer);
}

void GUIClipStack::SetMatrix(InputEvent& event, const Matrix4x4f& newMatrix)
{
    // The matrix is taken even when it cannot be inverted: later drawing uses it, while pointer
    // positions go on using the last good inverse and the top entry is not reapplied. Inverting
    // into a local keeps a failed result out of the member.
    matrix = newMatrix;
    Matrix4x4f newInverse;
    if (!Matrix4x4f::InvertFull(newMatrix, newInverse)) {
        ReportClipError("The GUI matrix has no inverse; pointer positions keep the previous one");
        return;
    }
    inverse = newInverse;
    Reapply(event);
}

// ---- Applying an entry ------------------------------------------------------------------------

void GUIClipStack::LocaliseEvent(InputEvent& event, const GUIClipEntry& entry)
{
    const Vector2f local = ProjectGUIPoint(inverse, absolutePointer);
    const Vector2f shift = Plus(entry.scrollOffset, Origin(entry.clipRect));
    // Tested before the shift is taken off, because clipRect is in absolute GUI coordinates, the
    // space the inverse matrix leads to.
    pointerInside = GUIRectContains(entry.clipRect, local);
    event.pointerPosition = Minus(local, shift);
    // The same shift is in both points and cancels, so the delta is the movement in GUI units:
    // under a matrix scale of 2, a pointer going from 10 to 20 gives 5. A scroll event keeps the
    // delta it has.
    if (event.type != InputEventType::Scroll)
        event.delta = Minus(event.pointerPosition, Minus(ProjectGUIPoint(inverse, previousAbsolutePointer), shift));
}

void GUIClipStack::Apply(InputEvent& event, const GUIClipEntry& entry)
{
    LocaliseEvent(event, entry);
    // The part of the content that shows, in the region's own coordinates: a scroll of -20 and a
    // clip width of 30 give 20 to 50. It must be set before ApplyToDevice, which passes it to the
    // shaders.
    visibleRect = Rectf(-entry.scrollOffset.x, -entry.scrollOffset.y, entry.clipRect.width, entry.clipRect.height);
    if (event.type == InputEventType::Repaint)
        ApplyToDevice(entry);
}

void GUIClipStack::ApplyToDevice(const GUIClipEntry& entry) const
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return;
    Rectf r = entry.clipRect;
    r.width = std::max(r.width, 0.0f);
    r.height = std::max(r.height, 0.0f);
    // From absolute GUI coordinates to those of the render target.
    r.x -= entry.renderOffset.x;
    r.y -= entry.renderOffset.y;

    float targetWidth = 0.0f;
    float targetHeight = 0.0f;
    // An active render texture takes precedence over the screen. When neither gives a positive
    // size, the viewport, the matrices and the clip uniforms all stay as they were.
    if (const RenderTexture* active = RenderTexture::GetActive(0)) {
        targetWidth = float(active->GetWidth());
        targetHeight = float(active->GetHeight());
    } else if (const ScreenManager* screen = ScreenManager::Get()) {
        targetWidth = float(screen->GetWidth());
        targetHeight = float(screen->GetHeight());
    }
    if (targetWidth <= 0.0f || targetHeight <= 0.0f)
        return;
    SetViewportFromRect(Rectf(0.0f, 0.0f, targetWidth, targetHeight));

    // The viewport covers the whole target while the projection spans only the region's size, so
    // positions are scaled by region over target. With a target 800 wide, a region 200 wide at x =
    // 100 and a GUI scale of 1, fx is 0.25: the region starts 25 units into a span of 200, which
    // is 100 pixels of 800.
    const float fx = r.width / targetWidth;
    const float fy = r.height / targetHeight;
    const Vector2f p = ProjectGUIPoint(matrix, Origin(r));
    Matrix4x4f placement;
    placement.SetTRS(Vector3f(p.x * fx, p.y * fy, 0.0f), Quaternionf::Identity(), Vector3f(fx, fy, 1.0f));
    // The content point at the region's top left corner, put through the same matrix and scale as
    // the drawing. Starting the projection there cancels the scroll.
    Vector2f q = ProjectGUIPoint(matrix, Vector2f(-entry.scrollOffset.x, -entry.scrollOffset.y));
    q = Vector2f(q.x * fx, q.y * fy);
    const float k = GUIState::Current().scale;
    // A larger GUI scale narrows the span, which enlarges what is drawn: a scale of 2 doubles it.
    const float w = entry.clipRect.width / k;
    const float h = entry.clipRect.height / k;
    Matrix4x4f ortho;
    // The bottom edge gets the larger y, so that y grows downwards as in GUI coordinates.
    ortho.SetOrtho(q.x, q.x + w, q.y + h, q.y, OrthoNear, OrthoFar);
    Matrix4x4f placed;
    Matrix4x4f::Multiply(placement, matrix, placed);
    Matrix4x4f projection;
    // Points meet the GUI matrix first, then the placement, then the orthographic projection. All
    // of it sits in the projection matrix, which is why the view matrix is set to the identity.
    Matrix4x4f::Multiply(ortho, placed, projection);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(Matrix4x4f());
    GUIClip::SetClipUniforms(visibleRect);
}

// ---- Conversions ---------------------------------------------------------------------------------

Vector2f GUIClipStack::UnclipPoint(const Vector2f& point) const
{
    const GUIClipEntry* top = Top();
    if (top == nullptr)
        return Vector2f();
    return Plus(Plus(ProjectGUIPoint(matrix, point), top->scrollOffset), Origin(top->clipRect));
}

Vector2f GUIClipStack::ClipPoint(const Vector2f& point) const
{
    const GUIClipEntry* top = Top();
    if (top == nullptr)
        return Vector2f();
    return Minus(Minus(ProjectGUIPoint(inverse, point), top->scrollOffset), Origin(top->clipRect));
}

Rectf GUIClipStack::UnclipRect(const Rectf& rect) const
{
    const GUIClipEntry* top = Top();
    if (top == nullptr)
        return Rectf();
    // Only an offset: unlike the point conversions, this leaves the GUI matrix out, so the size
    // passes through unchanged.
    return Rectf(rect.x + top->scrollOffset.x + top->clipRect.x, rect.y + top->scrollOffset.y + top->clipRect.y,
                 rect.width, rect.height);
}

Rectf GUIClipStack::ClipRect(const Rectf& rect) const
{
    const GUIClipEntry* top = Top();
    if (top == nullptr)
        return Rectf();
    return Rectf(rect.x - top->accumulatedScrollOffset.x - top->clipRect.x,
                 rect.y - top->accumulatedScrollOffset.y - top->clipRect.y, rect.width, rect.height);
}

Rectf GUIClipStack::GetTopRect() const
{
    const GUIClipEntry* top = Top();
    return top != nullptr ? top->pushedRect : Rectf();
}

Rectf GUIClipStack::GetTopAbsoluteRect() const
{
    const GUIClipEntry* top = Top();
    return top != nullptr ? top->clipRect : Rectf();
}

// ---- Clip uniforms and the mask --------------------------------------------------------------------

Matrix4x4f GUIClip::ClipTextureMatrix(const Rectf& rect)
{
    Matrix4x4f m;
    // Maps the rect's near edge to 0 and its far edge to 1: for x = 20 and width 30, 20 / 30 - 20
    // / 30 = 0 and 50 / 30 - 20 / 30 = 1.
    const float sx = rect.width > 0.0f ? 1.0f / rect.width : ClipFallbackScale;
    const float sy = rect.height > 0.0f ? 1.0f / rect.height : ClipFallbackScale;
    m.Get(0, 0) = sx;
    m.Get(1, 1) = sy;
    m.Get(0, 3) = ClipOffset - rect.x * sx;
    m.Get(1, 3) = ClipOffset - rect.y * sy;
    // The third row ignores the incoming z and gives the constant 1.
    m.Get(2, 2) = 0.0f;
    m.Get(2, 3) = 1.0f;
    m.Get(3, 3) = 1.0f;
    return m;
}

namespace {

// Kept for one start of the property registry: the ids start again with the shader system, and an
// id kept from an earlier start may name another property there.
ShaderPropertyId ClipTextureMatrixProperty()
{
    static uint32_t keptGeneration = 0;
    static ShaderPropertyId kept = NoShaderPropertyId;
    const uint32_t generation = ShaderPropertyRegistryGeneration();
    // Generation 0 is never treated as a match, so the name is looked up again for as long as the
    // registry reports it.
    if (generation == 0 || generation != keptGeneration) {
        kept = ShaderPropertyNameToID(ClipTextureMatrixName);
        // Read again after the lookup, so that the id is filed under the generation in force once
        // the lookup is done.
        keptGeneration = ShaderPropertyRegistryGeneration();
    }
    return kept;
}

}  // namespace

void GUIClip::SetClipUniforms(const Rectf& rect)
{
    Graphics::SetGlobalMatrix(ClipTextureMatrixProperty(), ClipTextureMatrix(rect));
}

namespace {

void ClipMaskPixel(Texture2D&, uint8_t* pixel, int32_t x, int32_t y, int32_t, int32_t)
{
    *pixel = GUIClipTexture::TexelAt(x, y);
}

}  // namespace

uint8_t GUIClipTexture::TexelAt(int32_t x, int32_t y)
{
    const bool inside = x >= 1 && x <= Size - 2 && y >= 1 && y <= Size - 2;
    return inside ? MaskInside : MaskOutside;
}

void GUIClipTexture::Ensure()
{
    // Kept by instance id and published at every call: a restart of the object system or of the
    // global shader values leaves neither a stale pointer nor a missing global behind.
    static int32_t maskId = 0;
    NativeObject* kept = ObjectRef::Dereference(maskId);
    // The type is checked before the cast, since the kept id may by now name an object of another
    // class.
    Texture2D* mask = kept != nullptr && kept->IsDerivedFrom(Texture2D::typeRecord) ? static_cast<Texture2D*>(kept)
                                                                                     : nullptr;
    if (mask == nullptr) {
        mask = BuiltinTextures::CreatePixels8("GUIClipMask", Size, Size, ClipMaskFormat, &ClipMaskPixel, 0, false);
        // maskId is left alone on failure, so the next call tries again.
        if (mask == nullptr)
            return;
        // Point sampling keeps the border's 0 from blending into the 255 inside, and clamping
        // repeats the border for coordinates beyond the unit square. With wrapping, pixels far
        // outside the rect would land on inner texels and be drawn.
        mask->GetSettings().filterMode = TextureSettings::FilterPoint;
        mask->GetSettings().wrapMode = TextureSettings::WrapClamp;
        mask->ApplySettings();
        maskId = mask->GetInstanceId();
    }
    Graphics::SetGlobalTexture(ShaderPropertyNameToID(ClipTextureName), mask);
}
