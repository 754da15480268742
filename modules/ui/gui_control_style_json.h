#pragma once
// The JSON forms of the GUI style records, over the named operations of JsonWrite and
// JsonRead (one operation of each per record, with the named-field signature), and their
// JsonForms, so that arrays of styles travel too (states travel only inside a style). The
// edge insets' form is serialize/edge_insets_json.h.
//
// Forms (no version member; the names are the stored forms' own):
//   GUIControlStyleState  background (instance-id object), textColor (ColorRGBAf form)
//   GUIControlStyle       name; the eight states; border, margin, padding, overflow; font
//                         (instance-id object); fontSize, fontStyle; alignment; wordWrap,
//                         richText (booleans); clipping, imagePosition; contentOffset
//                         (Vector2f form); fixedWidth, fixedHeight; stretchWidth,
//                         stretchHeight (booleans). The clip offset is not part of the form.

#include "modules/ui/gui_control_style.h"
#include "serialize/edge_insets_json.h"
#include "serialize/json_forms.h"

namespace GUIStyleJsonName {
inline constexpr const char* StateType = GUIStyleFieldName::StateType;
inline constexpr const char* StyleType = GUIStyleFieldName::StyleType;
inline constexpr const char* Background = GUIStyleFieldName::Background;
inline constexpr const char* TextColor = GUIStyleFieldName::TextColor;
inline constexpr const char* Name = GUIStyleFieldName::Name;
inline constexpr const char* Font = GUIStyleFieldName::Font;
inline constexpr const char* FontSize = GUIStyleFieldName::FontSize;
inline constexpr const char* FontStyle = GUIStyleFieldName::FontStyle;
inline constexpr const char* Alignment = GUIStyleFieldName::Alignment;
inline constexpr const char* WordWrap = GUIStyleFieldName::WordWrap;
inline constexpr const char* RichText = GUIStyleFieldName::RichText;
inline constexpr const char* Clipping = GUIStyleFieldName::Clipping;
inline constexpr const char* ImagePosition = GUIStyleFieldName::ImagePosition;
inline constexpr const char* ContentOffset = GUIStyleFieldName::ContentOffset;
inline constexpr const char* FixedWidth = GUIStyleFieldName::FixedWidth;
inline constexpr const char* FixedHeight = GUIStyleFieldName::FixedHeight;
inline constexpr const char* StretchWidth = GUIStyleFieldName::StretchWidth;
inline constexpr const char* StretchHeight = GUIStyleFieldName::StretchHeight;
inline constexpr const char* const (&States)[8] = GUIStyleFieldName::States;
inline constexpr const char* const (&Insets)[4] = GUIStyleFieldName::Insets;
}  // namespace GUIStyleJsonName

void TransferGUIControlStyleState(JsonWrite& writer, const GUIControlStyleState& state, const char* name,
                                  uint32_t metaFlags = 0);
void TransferGUIControlStyleState(JsonRead& reader, GUIControlStyleState& state, const char* name,
                                  uint32_t metaFlags = 0);
void TransferGUIControlStyle(JsonWrite& writer, const GUIControlStyle& style, const char* name,
                             uint32_t metaFlags = 0);
void TransferGUIControlStyle(JsonRead& reader, GUIControlStyle& style, const char* name, uint32_t metaFlags = 0);

// Content readers: the reader's current value into the record (array elements).
void ReadGUIControlStyleContent(JsonRead& reader, GUIControlStyle& style);

template <>
struct JsonForm<GUIControlStyle> {
    static constexpr const char* TypeName = GUIStyleJsonName::StyleType;
    static void Write(JsonWrite& writer, const GUIControlStyle& value, const char* name, uint32_t metaFlags)
    {
        TransferGUIControlStyle(writer, value, name, metaFlags);
    }
    static void ReadContent(JsonRead& reader, GUIControlStyle& value) { ReadGUIControlStyleContent(reader, value); }
};
