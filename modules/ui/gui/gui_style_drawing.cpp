#include "modules/ui/gui/gui_style_drawing.h"

#include <algorithm>

#include "graphics/texture/texture.h"
#include "math/color.h"
#include "modules/ui/gui/gui_clip_stack.h"
#include "modules/ui/gui/gui_state.h"
#include "modules/ui/gui/gui_style_layout.h"
#include "objects/object_ref.h"
#include "render/screen/immediate_texture_drawing.h"

namespace GUIStyleDrawing {

namespace {

ColorRGBAf Times(const ColorRGBAf& a, const ColorRGBAf& b) { return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a); }

ColorRGBAf ForEnabled(ColorRGBAf colour, const GUIState& state)
{
    if (state.enabled == 0)
        colour.a *= DisabledAlpha;
    return colour;
}

Texture* TextureOf(int32_t instanceId)
{
    NativeObject* object = ObjectRef::Dereference(instanceId);
    return object != nullptr && object->IsDerivedFrom(Texture::typeRecord) ? static_cast<Texture*>(object) : nullptr;
}

void DrawBackground(GUIState& state, const GUIControlStyle& style, const GUIControlStyleState& chosen,
                    const Rectf& rect)
{
    GUIClip::SetClipUniforms(state.clipStack.VisibleRect());
    Texture* texture = TextureOf(chosen.background.instanceId);
    if (texture == nullptr)
        return;
    const ColorRGBAf colour = ForEnabled(Times(state.color, state.backgroundColor), state);
    const EdgeInsets& o = style.overflow;
    const Rectf grown(rect.x - float(o.left), rect.y - float(o.top), rect.width + float(o.left + o.right),
                      rect.height + float(o.top + o.bottom));
    const TextureBorders borders{style.border.left, style.border.right, style.border.top, style.border.bottom};
    Graphics::DrawTextureWithBorders(grown, texture, borders, PackColor(colour), nullptr, -1);
}

void DrawContent(GUIState& state, const GUIControlStyle& style, const Rectf& rect, const GUIControlContent& content)
{
    Texture* image = style.imagePosition != GUIStyleLayout::TextOnly ? TextureOf(content.image) : nullptr;
    if (image == nullptr)
        return;
    const Vector2f imageSize(float(image->GetDataWidth()), float(image->GetDataHeight()));
    const Rectf padded = GUIStyleLayout::Padded(style, rect);
    const GUIStyleLayout::Placement placed = GUIStyleLayout::PlaceContent(style, padded, imageSize, Vector2f(), Vector2f());
    const Rectf& visible = state.clipStack.VisibleRect();
    bool clipped = false;
    if (style.clipping != 0 && (placed.contentSize.x > padded.width || placed.contentSize.y > padded.height)) {
        const float left = std::max(padded.x + style.contentOffset.x + style.clipOffset.x, visible.x);
        const float top = std::max(padded.y + style.contentOffset.y + style.clipOffset.y, visible.y);
        const float right = std::min(padded.x + padded.width + style.contentOffset.x + style.clipOffset.x,
                                     visible.x + visible.width);
        const float bottom = std::min(padded.y + padded.height + style.contentOffset.y + style.clipOffset.y,
                                      visible.y + visible.height);
        const Rectf clip(left, top, std::max(right - left, 0.0f), std::max(bottom - top, 0.0f));
        if (clip.width == 0.0f || clip.height == 0.0f)
            return;
        GUIClip::SetClipUniforms(clip);
        clipped = true;
    } else {
        GUIClip::SetClipUniforms(visible);
    }
    if (placed.hasImage && placed.imageRect.width != 0.0f) {
        const ColorRGBAf tint = ForEnabled(Times(state.color, state.contentColor), state);
        Graphics::DrawTextureWithBorders(placed.imageRect, image, TextureBorders{}, PackColor(tint), nullptr, -1);
    }
    if (clipped)
        GUIClip::SetClipUniforms(visible);
}

}  // namespace

Rectf DrawingRect(const GUIControlStyle& style, const Rectf& rect)
{
    const float w = style.fixedWidth != 0.0f ? style.fixedWidth : rect.width;
    const float h = style.fixedHeight != 0.0f ? style.fixedHeight : rect.height;
    const float x = GUIStyleLayout::Round(rect.x);
    const float y = GUIStyleLayout::Round(rect.y);
    return Rectf(x, y, GUIStyleLayout::Round(rect.x + w) - x, GUIStyleLayout::Round(rect.y + h) - y);
}

void Draw(GUIState& state, const GUIControlStyle& style, const Rectf& rect, const GUIControlContent& content,
          bool hover, bool active, bool on, bool focus)
{
    const Rectf drawn = DrawingRect(style, rect);
    const Rectf& visible = state.clipStack.VisibleRect();
    if (drawn.y + drawn.height < visible.y || drawn.y > visible.y + visible.height)
        return;
    const bool shownHover = hover && state.shared->hoverAllowed != 0;
    const GUIControlStyleState& chosen =
        GUIStyleLayout::ChooseState(style, shownHover, active, on, focus, state.enabled != 0);
    DrawBackground(state, style, chosen, drawn);
    DrawContent(state, style, drawn, content);
}

void DrawForControl(GUIState& state, const GUIControlStyle& style, const Rectf& rect,
                    const GUIControlContent& content, int32_t controlId, bool on)
{
    const int32_t hot = state.shared->hotControl;
    const bool inside = GUIRectContains(rect, state.Event().pointerPosition);
    const bool insideClip = inside && state.clipStack.PointerInside();
    bool hover = false;
    if (insideClip) {
        state.mouseUsed = 1;
        hover = hot == controlId || hot == 0;
    }
    const bool active = hot == controlId && state.enabled != 0 && inside;
    const bool focus = state.keyboardControl == controlId && state.enabled != 0 && state.keyboardFocusShown != 0;
    Draw(state, style, rect, content, hover, active, on, focus);
    if (content.tooltip.empty())
        return;
    if (insideClip || active || hot == controlId)
        state.SetMouseTooltip(content.tooltip);
    if (focus)
        state.SetKeyboardTooltip(content.tooltip);
}

}  // namespace GUIStyleDrawing
