/*
 * Moves style records to and from named JSON fields through one templated member walk, so the
 * written and read names cannot drift apart. The OpenField overloads hide the one difference
 * between the two contexts: reading also takes a type name. The public functions choose the
 * context and open the node, and StyleMembers then fills it, opening a nested node for each state.
 */
#include "modules/ui/gui_control_style_json.h"

// The members of each form are walked once for both contexts: JsonWrite's operations take
// the values as const references, JsonRead's as references, under the same names.

namespace {

// Takes the type name only to drop it, so that StateForm can call either overload with the same
// arguments.
template <class Fill>
void OpenField(JsonWrite& writer, const char* name, uint32_t metaFlags, const char*, Fill fill)
{
    writer.WriteField(name, metaFlags, fill);
}

template <class Fill>
void OpenField(JsonRead& reader, const char* name, uint32_t metaFlags, const char* typeName, Fill fill)
{
    reader.ReadField(name, metaFlags, typeName, fill);
}

// State is deduced as const when writing and as mutable when reading, which lets one body serve
// both.
template <class Context, class State>
void StateForm(Context& context, State& state, const char* name, uint32_t metaFlags)
{
    OpenField(context, name, metaFlags, GUIStyleJsonName::StateType, [&] {
        context.TransferInstanceIdObject(state.background.instanceId, GUIStyleJsonName::Background);
        context.TransferColorRGBAf(state.textColor, GUIStyleJsonName::TextColor);
    });
}

// The order of the members is the form's, not the record's.
template <class Context, class Style>
void StyleMembers(Context& context, Style& style)
{
    context.TransferString(style.name, GUIStyleJsonName::Name);
    // State and States must keep the same order, since only the index pairs them: index 5 gives
    // onHover and "onHover". Reordering one alone would store a state under another's name.
    for (int32_t index = 0; index < GUIControlStyle::StateCount; ++index)
        StateForm(context, style.State(index), GUIStyleJsonName::States[index], 0);
    for (int32_t index = 0; index < GUIControlStyle::InsetCount; ++index)
        TransferEdgeInsets(context, style.Inset(index), GUIStyleJsonName::Insets[index]);
    context.TransferInstanceIdObject(style.font.instanceId, GUIStyleJsonName::Font);
    context.TransferInt32(style.fontSize, GUIStyleJsonName::FontSize);
    context.TransferInt32(style.fontStyle, GUIStyleJsonName::FontStyle);
    context.TransferInt32(style.alignment, GUIStyleJsonName::Alignment);
    context.TransferBool(style.wordWrap, GUIStyleJsonName::WordWrap);
    context.TransferBool(style.richText, GUIStyleJsonName::RichText);
    context.TransferInt32(style.clipping, GUIStyleJsonName::Clipping);
    context.TransferInt32(style.imagePosition, GUIStyleJsonName::ImagePosition);
    context.TransferVector2f(style.contentOffset, GUIStyleJsonName::ContentOffset);
    context.TransferFloat(style.fixedWidth, GUIStyleJsonName::FixedWidth);
    context.TransferFloat(style.fixedHeight, GUIStyleJsonName::FixedHeight);
    context.TransferBool(style.stretchWidth, GUIStyleJsonName::StretchWidth);
    context.TransferBool(style.stretchHeight, GUIStyleJsonName::StretchHeight);
}

}  // namespace

// The caller's metaFlags apply to a state transferred by itself; a state inside a style gets 0.
void TransferGUIControlStyleState(JsonWrite& writer, const GUIControlStyleState& state, const char* name,
                                  uint32_t metaFlags)
{
    StateForm(writer, state, name, metaFlags);
}

void TransferGUIControlStyleState(JsonRead& reader, GUIControlStyleState& state, const char* name,
                                  uint32_t metaFlags)
{
    StateForm(reader, state, name, metaFlags);
}

void TransferGUIControlStyle(JsonWrite& writer, const GUIControlStyle& style, const char* name, uint32_t metaFlags)
{
    writer.WriteField(name, metaFlags, [&] { StyleMembers(writer, style); });
}

void TransferGUIControlStyle(JsonRead& reader, GUIControlStyle& style, const char* name, uint32_t metaFlags)
{
    reader.ReadField(name, metaFlags, GUIStyleJsonName::StyleType, [&] { StyleMembers(reader, style); });
}

// Opens no field, because the reader already stands on the style's value; going through
// TransferGUIControlStyle would look for a named field inside it.
void ReadGUIControlStyleContent(JsonRead& reader, GUIControlStyle& style) { StyleMembers(reader, style); }
