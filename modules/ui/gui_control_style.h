#pragma once
// The immediate-mode GUI's style record as far as its stored and JSON forms need it: the
// style, its eight interaction states and its four edge-inset records (math/edge_insets.h),
// with the defaults of a new style. Drawing, sizing and the module resources come with the
// GUI itself.
//
// Stored form (the lists below), in stream order: the name (a string, aligned); the eight
// states, each a node of the state type holding the background reference (12 bytes) and the
// text colour (four floats), 28 bytes; the border, margin, padding and overflow insets (four
// 32-bit words each); the font reference; font size, font style and alignment; word wrap and
// rich text (one byte each, then alignment); clipping and image position; the content offset;
// fixed width and height; stretch width and stretch height (one byte each, then alignment).
// The clip offset is not stored.

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/transfer/field_list.h"
#include "math/color.h"
#include "math/edge_insets.h"
#include "math/vector2.h"
#include "objects/object_ref.h"

// The stored field names of the style records, shared with their JSON forms.
namespace GUIStyleFieldName {
inline constexpr const char* StateType = "GUIControlStyleState";
inline constexpr const char* StyleType = "GUIControlStyle";
inline constexpr const char* TextureReferenceType = "ObjectRef<Texture>";
inline constexpr const char* FontReferenceType = "ObjectRef<Font>";
inline constexpr const char* Background = "background";
inline constexpr const char* TextColor = "textColor";
inline constexpr const char* Name = "name";
inline constexpr const char* States[8] = {"normal",   "hover",   "active",   "focused",
                                          "onNormal", "onHover", "onActive", "onFocused"};
inline constexpr const char* Insets[4] = {"border", "margin", "padding", "overflow"};
inline constexpr const char* Font = "font";
inline constexpr const char* FontSize = "fontSize";
inline constexpr const char* FontStyle = "fontStyle";
inline constexpr const char* Alignment = "alignment";
inline constexpr const char* WordWrap = "wordWrap";
inline constexpr const char* RichText = "richText";
inline constexpr const char* Clipping = "clipping";
inline constexpr const char* ImagePosition = "imagePosition";
inline constexpr const char* ContentOffset = "contentOffset";
inline constexpr const char* FixedWidth = "fixedWidth";
inline constexpr const char* FixedHeight = "fixedHeight";
inline constexpr const char* StretchWidth = "stretchWidth";
inline constexpr const char* StretchHeight = "stretchHeight";
}  // namespace GUIStyleFieldName

// One interaction state: the background texture (drawn only when it resolves to a live
// texture) and the text colour.
struct GUIControlStyleState {
    ObjectRef background;
    ColorRGBAf textColor{0.0f, 0.0f, 0.0f, 1.0f};

    static constexpr const char* TypeName = GUIStyleFieldName::StateType;
    static constexpr uint32_t MinimumStreamSize = FieldList::ReferenceStreamSize + 16;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Ref(GUIStyleFieldName::Background, GUIStyleFieldName::TextureReferenceType, background);
        visitor.Record(GUIStyleFieldName::TextColor, textColor);
    }
};

struct GUIControlStyle {
    CoreString name;
    GUIControlStyleState normal;
    GUIControlStyleState hover;
    GUIControlStyleState active;
    GUIControlStyleState focused;
    GUIControlStyleState onNormal;
    GUIControlStyleState onHover;
    GUIControlStyleState onActive;
    GUIControlStyleState onFocused;
    EdgeInsets border;
    EdgeInsets margin;
    EdgeInsets padding;
    EdgeInsets overflow;
    ObjectRef font;  // may be empty
    int32_t alignment = 0;  // row * 3 + column: rows upper, middle, lower; columns left, centre, right
    uint8_t wordWrap = 0;
    uint8_t richText = 1;
    int32_t clipping = 0;  // non-zero: clip content that does not fit
    int32_t imagePosition = 0;  // 0 image left of the text, 1 above it, 2 image only, 3 text only
    Vector2f contentOffset;
    Vector2f clipOffset;
    float fixedWidth = 0.0f;  // 0: not fixed
    float fixedHeight = 0.0f;
    int32_t fontSize = 0;  // 0: the font's own size
    int32_t fontStyle = 0;
    uint8_t stretchWidth = 1;
    uint8_t stretchHeight = 0;

    static constexpr const char* TypeName = GUIStyleFieldName::StyleType;
    static constexpr int32_t StateCount = 8;
    static constexpr int32_t InsetCount = 4;

    // The states and insets in stored order, the order every form of the record walks them in.
    GUIControlStyleState& State(int32_t index)
    {
        GUIControlStyleState* const states[StateCount] = {&normal,   &hover,   &active,   &focused,
                                                          &onNormal, &onHover, &onActive, &onFocused};
        return *states[index];
    }
    const GUIControlStyleState& State(int32_t index) const { return const_cast<GUIControlStyle*>(this)->State(index); }
    EdgeInsets& Inset(int32_t index)
    {
        EdgeInsets* const insets[InsetCount] = {&border, &margin, &padding, &overflow};
        return *insets[index];
    }
    const EdgeInsets& Inset(int32_t index) const { return const_cast<GUIControlStyle*>(this)->Inset(index); }

    // An empty name, then every fixed-size member.
    static constexpr uint32_t MinimumStreamSize =
        4 + 8 * GUIControlStyleState::MinimumStreamSize + 4 * EdgeInsets::MinimumStreamSize +
        FieldList::ReferenceStreamSize + 3 * 4 + 4 + 2 * 4 + 8 + 2 * 4 + 4;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String(GUIStyleFieldName::Name, name);
        visitor.Align();
        for (int32_t index = 0; index < StateCount; ++index)
            visitor.Record(GUIStyleFieldName::States[index], State(index));
        for (int32_t index = 0; index < InsetCount; ++index)
            visitor.Record(GUIStyleFieldName::Insets[index], Inset(index));
        visitor.Ref(GUIStyleFieldName::Font, GUIStyleFieldName::FontReferenceType, font);
        visitor.Int32(GUIStyleFieldName::FontSize, fontSize);
        visitor.Int32(GUIStyleFieldName::FontStyle, fontStyle);
        visitor.Int32(GUIStyleFieldName::Alignment, alignment);
        visitor.Bool(GUIStyleFieldName::WordWrap, wordWrap);
        visitor.Bool(GUIStyleFieldName::RichText, richText);
        visitor.Align();
        visitor.Int32(GUIStyleFieldName::Clipping, clipping);
        visitor.Int32(GUIStyleFieldName::ImagePosition, imagePosition);
        visitor.Record(GUIStyleFieldName::ContentOffset, contentOffset);
        visitor.Float(GUIStyleFieldName::FixedWidth, fixedWidth);
        visitor.Float(GUIStyleFieldName::FixedHeight, fixedHeight);
        visitor.Bool(GUIStyleFieldName::StretchWidth, stretchWidth);
        visitor.Bool(GUIStyleFieldName::StretchHeight, stretchHeight);
        visitor.Align();
    }
};
