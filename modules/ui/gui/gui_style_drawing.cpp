/*
 * Draws one styled control in layers: the background, then the cursor, selection or underline of a
 * text field, then text and image. Draw and DrawWithTextSelection round the rect, choose the style
 * state and hand both to the helpers, while DrawForControl first works out hover, active and focus
 * from the hot and keyboard controls. The clip uniforms are shared by all layers: a helper that
 * narrows them sets the visible rect again before it returns, since later drawing counts on that.
 */
#include "modules/ui/gui/gui_style_drawing.h"

#include <algorithm>

#include "core/services/text_module_interface.h"
#include "graphics/device_matrix_scope.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/mesh/mesh_immediate_draw.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_draw_passes.h"
#include "graphics/shaders/shader_property_id.h"
#include "graphics/texture/builtin_textures.h"
#include "graphics/texture/texture.h"
#include "graphics/texture/texture2d.h"
#include "math/matrix4x4.h"
#include "modules/ui/gui/gui_clip_stack.h"
#include "modules/ui/gui/gui_state.h"
#include "modules/ui/gui/gui_style_layout.h"
#include "modules/ui/gui/gui_style_materials.h"
#include "modules/ui/gui/gui_style_resources.h"
#include "modules/ui/gui/gui_style_text.h"
#include "render/screen/immediate_texture_drawing.h"

namespace GUIStyleDrawing {

namespace {

using GUIStyleResources::TextureOf;

constexpr const char* ColorPropertyName = "_Color";
constexpr const char* MainTexturePropertyName = "_MainTex";

ColorRGBAf ForEnabled(const ColorRGBAf& colour, const GUIState& state) { return GUIForEnabled(colour, state.enabled != 0); }

void DrawBackground(GUIState& state, const GUIControlStyle& style, const GUIControlStyleState& chosen,
                    const Rectf& rect)
{
    // Set before the texture is looked up, so that a style without a background still leaves the
    // clip as DrawContent's early returns expect it.
    GUIClip::SetClipUniforms(state.clipStack.VisibleRect());
    Texture* texture = TextureOf(chosen.background.instanceId);
    if (texture == nullptr)
        return;
    const ColorRGBAf colour = ForEnabled(GUITint(state.color, state.backgroundColor), state);
    // The overflow makes the background larger than the control on each side. With x 10, width
    // 100, left 2 and right 3 it covers x 8 with width 105.
    const EdgeInsets& o = style.overflow;
    const Rectf grown(rect.x - float(o.left), rect.y - float(o.top), rect.width + float(o.left + o.right),
                      rect.height + float(o.top + o.bottom));
    const TextureBorders borders{style.border.left, style.border.right, style.border.top, style.border.bottom};
    Graphics::DrawTextureWithBorders(grown, texture, borders, PackColor(colour), GUIStyleMaterials::Texture(), -1);
}

// The generator's glyph quads at its origin inside target, with the font's texture through the
// text material's passes; the device's view and world matrices are the caller's again after.
void DrawText(const GUIControlStyle& style, TextGenerator& generator, const Rectf& target)
{
    TextModuleInterface* text = GUIStyleResources::Text();
    Font* font = GUIStyleResources::ChooseFont(style);
    Material* material = GUIStyleMaterials::Text();
    GraphicsDevice* device = GetThreadGraphicsDevice();
    GlobalShaderProperties* globals = GlobalShaderProperties::Get();
    Mesh* mesh = text != nullptr ? text->GetTextMesh(generator) : nullptr;
    // Everything that can be missing is checked before the material or the device is touched, so a
    // missing font or mesh changes nothing.
    if (font == nullptr || material == nullptr || device == nullptr || globals == nullptr || mesh == nullptr)
        return;
    // White keeps the material neutral: the text's colour was already given to the generator in
    // DrawContent. The texture is set for each draw because texts with different fonts go through
    // the same material.
    material->SetColor(ShaderPropertyNameToID(ColorPropertyName), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    material->SetTexture(ShaderPropertyNameToID(MainTexturePropertyName),
                         TextureOf(text->GetFontMetrics(*font).textureInstanceId));
    const Vector2f origin = text->GetTextOrigin(generator, target);
    // The scope restores the matrices on every way out, including the return for a missing data
    // block below.
    const DeviceMatrixScope saved(*device);
    Matrix4x4f view;
    // The text's position goes into the view matrix alone; the world matrix stays identity.
    view.SetTranslate(Vector3f(origin.x, origin.y, 0.0f));
    device->SetViewMatrix(view);
    Matrix4x4f world;
    world.SetIdentity();
    // A block acquired here must reach the Release at the end, so no return may be added between
    // the two without releasing it. The keyword scope uses the block's keywords and closes before
    // that Release.
    MaterialSharedData* block = material->AcquireSharedData();
    if (block == nullptr)
        return;
    if (block->shader != nullptr) {
        const ShaderKeywordScope keywords(block->keywords, *globals);
        const uint32_t passCount = GetShaderDrawPassCount(*block->shader);
        for (uint32_t pass = 0; pass < passCount; ++pass) {
            ShaderPassBoundState bound;
            const ShaderPassBoundState* applied = ShaderParameters::BindDrawPass(
                *device, *block->shader, pass, block->parameterState, &block->sheet, globals, nullptr, bound);
            // A pass that cannot be bound is skipped and the remaining ones still draw.
            if (applied != nullptr)
                DrawMeshNow(applied->channelMask, mesh, world, AllSubmeshes);
        }
    }
    block->Release();
}

// Sets the clip to the padded rect when the content overflows it and the style clips; false when
// that leaves nothing visible. clipped tells whether the clip was changed.
bool ClipOverflow(GUIState& state, const GUIControlStyle& style, const Rectf& padded, Vector2f contentSize,
                  bool& clipped)
{
    const Rectf& visible = state.clipStack.VisibleRect();
    clipped = false;
    // Content that fits in both directions needs no narrower clip, which spares setting it and
    // putting it back.
    if (style.clipping == 0 || (contentSize.x <= padded.width && contentSize.y <= padded.height)) {
        GUIClip::SetClipUniforms(visible);
        return true;
    }
    // The padded rect is shifted first and then cut to the visible rect. With no shift, padded x
    // 80 and width 40 in a visible range of 0 to 100 give left 80, right 100 and width 20. At
    // padded x 120 the right edge falls left of the left one, the width is held at 0 and the
    // answer is false with the clip unchanged.
    const Vector2f shift = style.contentOffset + style.clipOffset;
    const float left = std::max(padded.x + shift.x, visible.x);
    const float top = std::max(padded.y + shift.y, visible.y);
    const float right = std::min(padded.x + padded.width + shift.x, visible.x + visible.width);
    const float bottom = std::min(padded.y + padded.height + shift.y, visible.y + visible.height);
    const Rectf clip(left, top, std::max(right - left, 0.0f), std::max(bottom - top, 0.0f));
    if (clip.width == 0.0f || clip.height == 0.0f)
        return false;
    GUIClip::SetClipUniforms(clip);
    clipped = true;
    return true;
}

void DrawContent(GUIState& state, const GUIControlStyle& style, const GUIControlStyleState& chosen, const Rectf& rect,
                 const GUIControlContent& content)
{
    // Nothing to place: the background left the clip at the visible rect already.
    if (content.text.empty() && content.image == 0)
        return;
    // The image is drawn with this tint alone; the text also takes the text colour of the chosen
    // style state.
    const ColorRGBAf tint = GUITint(state.color, state.contentColor);
    const ColorRGBA32 textColour = PackColor(ForEnabled(GUITint(chosen.textColor, tint), state));
    // The generator stays null for an image-only style or an empty text, and the image stays null
    // for a text-only style or an id without a texture. Later steps test the pointers for that.
    TextGenerator* generator = style.imagePosition != GUIStyleLayout::ImageOnly && !content.text.empty()
                                   ? GUIStyleText::Generate(state, style, rect, content, &textColour)
                                   : nullptr;
    const Vector2f textSize = GUIStyleText::TextSize(generator);
    Texture* image = style.imagePosition != GUIStyleLayout::TextOnly ? TextureOf(content.image) : nullptr;
    // Nothing to place: the background left the clip at the visible rect already.
    if (generator == nullptr && image == nullptr)
        return;
    const Vector2f imageSize =
        image != nullptr ? Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight())) : Vector2f();
    const Rectf padded = GUIStyleLayout::Padded(style, rect);
    // Placement needs both sizes, so the text is generated and the texture looked up before
    // anything is drawn. The content size it returns decides below whether clipping is needed.
    const GUIStyleLayout::Placement placed =
        GUIStyleLayout::PlaceContent(style, padded, imageSize, textSize, GUIStyleResources::GetIconSize());
    bool clipped = false;
    if (!ClipOverflow(state, style, padded, placed.contentSize, clipped))
        return;
    // A rect of width zero has no room for its part, which is then skipped.
    if (placed.hasText && placed.textRect.width != 0.0f && generator != nullptr)
        DrawText(style, *generator, placed.textRect);
    if (placed.hasImage && placed.imageRect.width != 0.0f && image != nullptr)
        Graphics::DrawTextureWithBorders(placed.imageRect, image, TextureBorders{}, PackColor(ForEnabled(tint, state)),
                                         GUIStyleMaterials::Texture(), -1);
    if (clipped)
        GUIClip::SetClipUniforms(state.clipStack.VisibleRect());
}

void DrawSolid(const Rectf& rect, const ColorRGBAf& colour)
{
    // A filled rect is the built-in default texture tinted with the colour, drawn through the same
    // material as the backgrounds.
    Graphics::DrawTexture(rect, BuiltinTextures::GetDefault2D(), PackColor(colour), GUIStyleMaterials::Texture(), -1);
}

// The clip of the text editing visuals: the visible rect, or with clipping the padded rect within
// it moved by the offsets. Answers whether the clip was changed.
bool ClipEditing(GUIState& state, const GUIControlStyle& style, const Rectf& padded)
{
    const Rectf& visible = state.clipStack.VisibleRect();
    // The visible rect is set even for a style that does not clip, so a caller need not know which
    // clip was active before.
    GUIClip::SetClipUniforms(visible);
    if (style.clipping == 0)
        return false;
    const float left = std::max(padded.x, visible.x);
    const float top = std::max(padded.y, visible.y);
    const float right = std::min(padded.x + padded.width, visible.x + visible.width);
    const float bottom = std::min(padded.y + padded.height, visible.y + visible.height);
    const Vector2f shift = style.contentOffset + style.clipOffset;
    // Where the padded and visible rects do not meet, right minus left is negative; it is held at
    // 0, so the clip is empty instead of inverted.
    GUIClip::SetClipUniforms(
        Rectf(left + shift.x, top + shift.y, std::max(right - left, 0.0f), std::max(bottom - top, 0.0f)));
    return true;
}

// The cursor's position before the character, less the clip offset.
Vector2f EditingPosition(GUIState& state, const GUIControlStyle& style, const Rectf& rect,
                         const GUIControlContent& content, int32_t index)
{
    return GUIStyleText::GetCursorPixelPosition(state, style, rect, content, index) - style.clipOffset;
}

void DrawSelection(GUIState& state, const GUIControlStyle& style, const Rectf& rect, const GUIControlContent& content,
                   int32_t cursor, int32_t selection, const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor)
{
    // A disabled control shows neither cursor nor selection. Returning before ClipEditing leaves
    // the clip as it was.
    if (state.enabled == 0)
        return;
    const Rectf padded = GUIStyleLayout::Padded(style, rect);
    const bool clipped = ClipEditing(state, style, padded);
    const float lineHeight = GUIStyleText::GetLineHeight(style);
    const float right = padded.x + padded.width;
    // Equal indices mean an empty selection, which is drawn as a cursor bar one unit wide.
    if (cursor == selection) {
        Vector2f at = EditingPosition(state, style, rect, content, cursor);
        // After the last character the cursor can land on the right edge, where the clip would
        // hide it. With the edge at 200 and the cursor at 200, the bar moves to 199 and stays
        // visible.
        if (cursor == int32_t(content.text.size()) && at.x >= right)
            at.x -= 1.0f;
        DrawSolid(Rectf(at.x, at.y, 1.0f, lineHeight), GUITint(state.color, cursorColor));
    } else {
        const ColorRGBAf colour = GUITint(state.color, selectionColor);
        // The indices are ordered by min and max, so a selection made backwards draws the same.
        const Vector2f p = EditingPosition(state, style, rect, content, std::min(cursor, selection));
        const Vector2f q = EditingPosition(state, style, rect, content, std::max(cursor, selection));
        // Equal heights mean one line. The extra unit includes the end position: from x 10 to 50
        // the bar is 41 wide.
        if (p.y == q.y) {
            DrawSolid(Rectf(p.x, p.y, q.x - p.x + 1.0f, lineHeight), colour);
        } else {
            // Over several lines the selection is three rects: the rest of the first line, the
            // full lines between, and the start of the last line. With line height 15, p at (40,
            // 10), q at (30, 55), padded x 5 and width 100, they are x 40 to 105 at y 10, a block
            // at y 25 of height 30, and x 5 with width 26 at y 55. For two adjacent lines the
            // middle height is 0.
            DrawSolid(Rectf(p.x, p.y, right - p.x, lineHeight), colour);
            DrawSolid(Rectf(padded.x, p.y + lineHeight, padded.width, q.y - p.y - lineHeight), colour);
            // A selection that ends at the very start of a line would otherwise leave a strip one
            // unit wide there.
            if (q.x != padded.x)
                DrawSolid(Rectf(padded.x, q.y, q.x - padded.x + 1.0f, lineHeight), colour);
        }
    }
    if (clipped)
        GUIClip::SetClipUniforms(state.clipStack.VisibleRect());
}

void DrawRangeUnderline(GUIState& state, const GUIControlStyle& style, const Rectf& rect,
                        const GUIControlContent& content, int32_t start, int32_t end,
                        const GUIControlStyleState& chosen)
{
    if (state.enabled == 0)
        return;
    const Rectf padded = GUIStyleLayout::Padded(style, rect);
    const bool clipped = ClipEditing(state, style, padded);
    const ColorRGBAf colour = GUITint(GUITint(chosen.textColor, state.color), state.contentColor);
    const float lineHeight = GUIStyleText::GetLineHeight(style);
    // At least one unit thick, so the line does not vanish with small fonts.
    const float thickness = std::max(lineHeight * UnderlineThickness, 1.0f);
    Vector2f at = EditingPosition(state, style, rect, content, std::min(start, end));
    const Vector2f last = EditingPosition(state, style, rect, content, std::max(start, end));
    // The lambda reads at by reference, so moving at.y in the loop below moves the bars. The bar's
    // lower edge lies UnderlineOffset line heights below at.y, whatever its thickness.
    auto bar = [&](float fromX, float width) {
        DrawSolid(Rectf(fromX, at.y + UnderlineOffset * lineHeight - thickness, width, thickness), colour);
    };
    // Draws one bar for each line before the last, the first from the start position and the
    // others from the left padding. With line height 15, a start at y 10 and an end at y 40, bars
    // go at 10 and 25, and the one after the loop at 40. The tolerance keeps a small difference
    // between the rounded steps and last.y from adding a line.
    while (last.y - LineTolerance > at.y) {
        bar(at.x, padded.x + padded.width - at.x + 1.0f);
        at.y += GUIStyleLayout::Round(lineHeight);
        at.x = padded.x;
    }
    bar(at.x, last.x - at.x + 1.0f);
    if (clipped)
        GUIClip::SetClipUniforms(state.clipStack.VisibleRect());
}

}  // namespace

Rectf DrawingRect(const GUIControlStyle& style, const Rectf& rect)
{
    // A fixed size of 0 means that the style sets none and the caller's size counts.
    const float w = style.fixedWidth != 0.0f ? style.fixedWidth : rect.width;
    const float h = style.fixedHeight != 0.0f ? style.fixedHeight : rect.height;
    const float x = GUIStyleLayout::Round(rect.x);
    const float y = GUIStyleLayout::Round(rect.y);
    // The far edges are rounded, not the size, so two rects that share an edge still share it
    // afterwards. With rounding to nearest, x 10.4 and width 20.3 give edges 10 and 31, thus width
    // 21, although the width alone would round to 20.
    return Rectf(x, y, GUIStyleLayout::Round(rect.x + w) - x, GUIStyleLayout::Round(rect.y + h) - y);
}

void Draw(GUIState& state, const GUIControlStyle& style, const Rectf& rect, const GUIControlContent& content,
          bool hover, bool active, bool on, bool focus)
{
    const Rectf drawn = DrawingRect(style, rect);
    const Rectf& visible = state.clipStack.VisibleRect();
    // Skips controls wholly above or below the visible rect, which spares a long scrolled list the
    // text generation. Controls off to the side are not tested here and are left to the clip.
    if (drawn.y + drawn.height < visible.y || drawn.y > visible.y + visible.height)
        return;
    // The shared flag takes the hover look away from all controls at once; it is applied here, so
    // callers may pass hover as they find it.
    const bool shownHover = hover && state.shared->hoverAllowed != 0;
    const GUIControlStyleState& chosen =
        GUIStyleLayout::ChooseState(style, shownHover, active, on, focus, state.enabled != 0);
    DrawBackground(state, style, chosen, drawn);
    DrawContent(state, style, chosen, drawn, content);
}

void DrawForControl(GUIState& state, const GUIControlStyle& style, const Rectf& rect,
                    const GUIControlContent& content, int32_t controlId, bool on)
{
    const int32_t hot = state.shared->hotControl;
    // The pointer is tested against the caller's rect, before DrawingRect applies the fixed size
    // and the rounding.
    const bool inside = GUIRectContains(rect, state.Event().pointerPosition);
    const bool insideClip = inside && state.clipStack.PointerInside();
    bool hover = false;
    if (insideClip) {
        // Set even when another control is hot and this one therefore shows no hover.
        state.mouseUsed = 1;
        hover = hot == controlId || hot == 0;
    }
    // A hot control loses its pressed look while the pointer is off its rect and regains it when
    // the pointer returns, because hotControl itself is not changed here.
    const bool active = hot == controlId && state.enabled != 0 && inside;
    const bool focus = state.keyboardControl == controlId && state.enabled != 0 && state.keyboardFocusShown != 0;
    Draw(state, style, rect, content, hover, active, on, focus);
    if (content.tooltip.empty())
        return;
    // The hot control keeps its tooltip while the pointer is dragged off it: with hot control 5
    // and the pointer outside, control 5 is not active but still sets the text.
    if (insideClip || active || hot == controlId)
        state.SetMouseTooltip(content.tooltip);
    if (focus)
        state.SetKeyboardTooltip(content.tooltip);
}

void DrawWithTextSelection(GUIState& state, const GUIControlStyle& style, const Rectf& rect,
                           const GUIControlContent& content, bool hover, bool active, bool on, bool focus,
                           bool underline, int32_t cursorIndex, int32_t selectionIndex, const ColorRGBAf& cursorColor,
                           const ColorRGBAf& selectionColor)
{
    const Rectf drawn = DrawingRect(style, rect);
    const GUIControlStyleState& chosen = GUIStyleLayout::ChooseState(style, hover, active, on, focus, state.enabled != 0);
    DrawBackground(state, style, chosen, drawn);
    // The editing visuals come after the background and before the content, so the glyphs lie on
    // top of the selection colour.
    if (focus) {
        if (underline) {
            DrawRangeUnderline(state, style, drawn, content, cursorIndex, selectionIndex, chosen);
            // The range is shown by the underline, so the selection is collapsed and DrawSelection
            // draws just the cursor. With cursor 3 and selection 7, the text from 3 to 7 is
            // underlined and a bar stands at 3.
            selectionIndex = cursorIndex;
        }
        DrawSelection(state, style, drawn, content, cursorIndex, selectionIndex, cursorColor, selectionColor);
    }
    DrawContent(state, style, chosen, drawn, content);
}

void DrawCursor(GUIState& state, const GUIControlStyle& style, const Rectf& rect, const GUIControlContent& content,
                int32_t index, const ColorRGBAf& cursorColor)
{
    if (state.enabled == 0)
        return;
    // Unlike the functions above, this one neither rounds the rect nor sets a clip: the caller
    // passes the rect it drew the text with, and the bar is drawn under the clip uniforms then in
    // force.
    const Vector2f at = EditingPosition(state, style, rect, content, index);
    DrawSolid(Rectf(at.x, at.y, 1.0f, GUIStyleText::GetLineHeight(style)), GUITint(state.color, cursorColor));
}

}  // namespace GUIStyleDrawing
