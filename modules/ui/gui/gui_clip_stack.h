#pragma once
// GUIClipStack: nested clip regions with scroll offsets, and the GUI matrix, of one GUI state.
// Every change re-localises the current event's pointer into the top region, so that controls
// hit-test in their own coordinates; on repaint events it also sets the device's viewport and
// projection, so that drawing in region coordinates lands in place, and the clip uniforms that
// discard pixels outside the region (GUIClip::SetClipUniforms). Main thread only.
//
// The root entry (pushed by Reset) spans a huge square whose scroll offset brings its
// coordinates back to absolute ones. Entries live in a doubling array, the root at index 0.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/matrix4x4.h"
#include "math/rect.h"
#include "math/vector2.h"

struct InputEvent;

struct GUIClipEntry {
    Rectf clipRect;          // absolute GUI coordinates, cut to the parent's clip rect
    Rectf pushedRect;        // as pushed, in the parent's coordinates
    Vector2f scrollOffset;
    Vector2f accumulatedScrollOffset;  // the parent's plus this one's
    Vector2f renderOffset;   // clip coordinates to render-target coordinates
};
static_assert(sizeof(GUIClipEntry) == 14 * sizeof(float), "a clip entry is 14 floats");

class GUIClipStack {
public:
    // The root entry: origin, size and the scroll that undoes the origin.
    static constexpr float RootOrigin = -10000.0f;
    static constexpr float RootSize = 40000.0f;
    static constexpr float RootScroll = -RootOrigin;

    // Starts an event's clipping: identity matrix, only the root entry, applied.
    void Reset(InputEvent& event);
    // A region for rect (in the top region's coordinates), scrolled by (scrollX, scrollY).
    // With resetOffset the GUI matrix's scale and translation are compensated instead.
    void Push(InputEvent& event, const Rectf& rect, float scrollX, float scrollY, const Vector2f& renderOffset,
              bool resetOffset);
    void Pop(InputEvent& event);
    void Reapply(InputEvent& event);
    // Reports unbalanced entries (unless the event is Ignore or Used), removes the root and
    // gives the event back its absolute pointer and delta.
    void EndEvent(InputEvent& event);
    // Empties the stack without checks (after a script exception).
    void Clear() { entries.Resize(0); }

    void SetMatrix(InputEvent& event, const Matrix4x4f& matrix);
    const Matrix4x4f& GetMatrix() const { return matrix; }

    // ---- Conversions (zero without an entry) ---------------------------------------------------
    Vector2f UnclipPoint(const Vector2f& point) const;
    Vector2f ClipPoint(const Vector2f& point) const;
    Rectf UnclipRect(const Rectf& rect) const;
    Rectf ClipRect(const Rectf& rect) const;
    Rectf GetTopRect() const;
    Rectf GetTopAbsoluteRect() const;

    const Rectf& VisibleRect() const { return visibleRect; }
    bool PointerInside() const { return pointerInside; }
    const Vector2f& AbsolutePointer() const { return absolutePointer; }
    uint32_t EntryCount() const { return entries.Size(); }
    const GUIClipEntry* Top() const { return entries.Empty() ? nullptr : &entries[entries.Size() - 1]; }

private:
    void Apply(InputEvent& event, const GUIClipEntry& entry);
    void LocaliseEvent(InputEvent& event, const GUIClipEntry& entry);
    void ApplyToDevice(const GUIClipEntry& entry) const;

    DynamicArray<GUIClipEntry> entries{Label93};
    Matrix4x4f matrix;
    Matrix4x4f inverse;
    Vector2f absolutePointer;
    Vector2f previousAbsolutePointer;
    Rectf visibleRect;
    bool pointerInside = false;
};

// The GUI's hit test: x <= p.x < x + width and y <= p.y < y + height.
inline bool GUIRectContains(const Rectf& rect, const Vector2f& p)
{
    return rect.x <= p.x && p.x < rect.x + rect.width && rect.y <= p.y && p.y < rect.y + rect.height;
}

// Projects p through m: (X, Y, W) = m (p, 0, 1); (X / W, Y / W), or (0, 0) when W is about 0.
Vector2f ProjectGUIPoint(const Matrix4x4f& m, const Vector2f& p);

namespace GUIClip {
// The GUI shaders' clip texture matrix, which maps rect onto the unit square of the clip mask.
Matrix4x4f ClipTextureMatrix(const Rectf& rect);
// Sets it as the global clip texture matrix the GUI shaders read.
void SetClipUniforms(const Rectf& rect);
}  // namespace GUIClip

namespace GUIClipTexture {
inline constexpr int32_t Size = 16;
// The mask's texel: 255 inside 1..14 on both axes, 0 on the one-texel border.
uint8_t TexelAt(int32_t x, int32_t y);
// Makes the 16 x 16 clip mask (255 inside, 0 on the one-texel border) once and publishes it as
// the global texture the GUI shaders sample.
void Ensure();
}  // namespace GUIClipTexture
