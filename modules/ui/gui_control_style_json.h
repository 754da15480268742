#pragma once
// The JSON forms of the GUI style records, over the named operations of JsonWrite and
// JsonRead (one operation of each per record, with the named-field signature), and their
// JsonForms, so that arrays of edge insets and of styles travel too (states travel only
// inside a style).
//
// Forms (no version member; names below):
//   EdgeInsets            left, right, top, bottom (ints)
//   GUIControlStyleState  background (instance-id object), textColor (ColorRGBAf form)
//   GUIControlStyle       name; the eight states; border, margin, padding, overflow; font
//                         (instance-id object); fontSize, fontStyle; alignment; wordWrap,
//                         richText (booleans); clipping, imagePosition; contentOffset
//                         (Vector2f form); fixedWidth, fixedHeight; stretchWidth,
//                         stretchHeight (booleans). The clip offset is not part of the form.

#include "modules/ui/gui_control_style.h"
#include "serialize/json_forms.h"

namespace GUIStyleJsonName {
inline constexpr const char* EdgeInsetsType = "EdgeInsets";
inline constexpr const char* StateType = "GUIControlStyleState";
inline constexpr const char* StyleType = "GUIControlStyle";
inline constexpr const char* Left = "left";
inline constexpr const char* Right = "right";
inline constexpr const char* Top = "top";
inline constexpr const char* Bottom = "bottom";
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
}  // namespace GUIStyleJsonName

void TransferEdgeInsets(JsonWrite& writer, const EdgeInsets& insets, const char* name, uint32_t metaFlags = 0);
void TransferEdgeInsets(JsonRead& reader, EdgeInsets& insets, const char* name, uint32_t metaFlags = 0);
void TransferGUIControlStyleState(JsonWrite& writer, const GUIControlStyleState& state, const char* name,
                                  uint32_t metaFlags = 0);
void TransferGUIControlStyleState(JsonRead& reader, GUIControlStyleState& state, const char* name,
                                  uint32_t metaFlags = 0);
void TransferGUIControlStyle(JsonWrite& writer, const GUIControlStyle& style, const char* name,
                             uint32_t metaFlags = 0);
void TransferGUIControlStyle(JsonRead& reader, GUIControlStyle& style, const char* name, uint32_t metaFlags = 0);

// Content readers: the reader's current value into the record (array elements).
void ReadEdgeInsetsContent(JsonRead& reader, EdgeInsets& insets);
void ReadGUIControlStyleContent(JsonRead& reader, GUIControlStyle& style);

template <>
struct JsonForm<EdgeInsets> {
    static constexpr const char* TypeName = GUIStyleJsonName::EdgeInsetsType;
    static void Write(JsonWrite& writer, const EdgeInsets& value, const char* name, uint32_t metaFlags)
    {
        TransferEdgeInsets(writer, value, name, metaFlags);
    }
    static void ReadContent(JsonRead& reader, EdgeInsets& value) { ReadEdgeInsetsContent(reader, value); }
};

template <>
struct JsonForm<GUIControlStyle> {
    static constexpr const char* TypeName = GUIStyleJsonName::StyleType;
    static void Write(JsonWrite& writer, const GUIControlStyle& value, const char* name, uint32_t metaFlags)
    {
        TransferGUIControlStyle(writer, value, name, metaFlags);
    }
    static void ReadContent(JsonRead& reader, GUIControlStyle& value) { ReadGUIControlStyleContent(reader, value); }
};
