// The script calls of fonts: made by name or from installed faces, their names, material and
// metrics, glyph requests and the character information scripts read and replace.

#include <string>

#include "core/containers/dynamic_array.h"
#include "core/text/string_utilities.h"
#include "core/text/utf8_converter.h"
#include "graphics/materials/material.h"
#include "modules/text/font.h"
#include "modules/text/system_font_registry.h"
#include "modules/text/text_bindings.h"
#include "modules/text/text_script_classes.h"
#include "objects/native_object.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_api.h"
#include "scripting/script_array.h"

namespace {

using Binding::ThisOrThrow;

// Keeps the order of the array, which is the order in which faces are searched, and keeps
// duplicates. The callers reject a null array first.
FontNameList NamesFromArray(ScriptArrayPtr names)
{
    FontNameList out;
    const uint32_t count = ScriptArray::Length(names);
    for (uint32_t index = 0; index < count; ++index) {
        const auto text = static_cast<ScriptStringPtr>(ScriptArray::GetRef(names, index));
        // Passing c_str ends a name at its first zero character.
        out.emplace_back(ScriptString::ToStdString(text).c_str());
    }
    return out;
}

// A template so that the registry's vector and a font's own name list share one conversion to a
// script array.
template <class Names>
ScriptArrayPtr NamesToArray(const Names& names)
{
    CoreStringVector texts;
    for (const auto& name : names)
        texts.emplace_back(name.c_str());
    return Binding::StringVectorToArray(texts);
}

// Gives the script object self a new native font. If the font cannot be produced, it returns
// without an exception and self is left unconnected.
void Create(ScriptObjectPtr self, ScriptStringArg name)
{
    NativeObject* font = ProduceObject(&Font::typeRecord, 0, Label50, CreateMode::Normal);
    if (font == nullptr)
        return;
    NativeObject::ResetAndAwake(font);
    font->SetName(name.ToStdString().c_str());
    ScriptObject::GetOrCreateWrapperLocked(self, font);
}

// The native side makes the font together with its texture and material. When it returns null,
// self stays without a native font and no exception is raised from here.
void CreateDynamicFontFromNames(ScriptObjectPtr self, ScriptArrayPtr names, int32_t size)
{
    if (names == nullptr)
        ScriptException::ThrowArgumentNull("names");
    if (Font* font = Font::CreateDynamicFontFromNames(NamesFromArray(names), size))
        ScriptObject::GetOrCreateWrapperLocked(self, font);
}

ScriptArrayPtr GetInstalledFontNames()
{
    std::vector<CoreString> names;
    SystemFontRegistry::GetInstalledFontNames(names);
    return NamesToArray(names);
}

ScriptArrayPtr GetFontNames(ScriptObjectPtr self) { return NamesToArray(ThisOrThrow<Font>(self).Data().fontNames); }

// The font is resolved before the array is checked, so a dead font is reported ahead of a null
// argument. An empty array is accepted and passes on an empty list.
void SetFontNames(ScriptObjectPtr self, ScriptArrayPtr names)
{
    Font& font = ThisOrThrow<Font>(self);
    if (names == nullptr)
        ScriptException::ThrowArgumentNull("names");
    font.Data().SetFontNames(NamesFromArray(names));
}

ScriptObjectPtr GetMaterial(ScriptObjectPtr self)
{
    return Binding::WrapperOf(ObjectRef::Dereference(ThisOrThrow<Font>(self).GetMaterial()));
}

// A null material stores id 0, which clears the reference. Font::GetTexture then has just the
// font's own texture reference to go by.
void SetMaterial(ScriptObjectPtr self, ScriptObjectPtr material)
{
    Font& font = ThisOrThrow<Font>(self);
    const Material* native = Binding::ObjectOrNull<Material>(material);
    font.SetMaterialReference(native != nullptr ? native->GetInstanceId() : 0);
}

int32_t GetDynamic(ScriptObjectPtr self) { return ThisOrThrow<Font>(self).Data().IsDynamic() ? 1 : 0; }
// Scripts see whole pixels: the cast truncates, so an ascent of 12.9 reads as 12. The line height
// is cut the same way.
int32_t GetAscent(ScriptObjectPtr self) { return int32_t(ThisOrThrow<Font>(self).GetAscent()); }
int32_t GetLineHeight(ScriptObjectPtr self) { return int32_t(ThisOrThrow<Font>(self).GetLineSpacing()); }

int32_t HasCharacter(ScriptObjectPtr self, int32_t code)
{
    // The code is narrowed to one UTF-16 unit, so 65601 (0x10041) is looked up as 65, the letter
    // A. Size and style are passed as 0.
    return ThisOrThrow<Font>(self).Data().HasCharacter(uint32_t(uint16_t(code)), 0, 0) ? 1 : 0;
}

// Passes the text on as UTF-16 units, so the count is of units and not of characters: a character
// above U+FFFF takes two. The scale is fixed at 1, the same value GetCharacterInfo looks glyphs up
// with.
void RequestCharacters(ScriptObjectPtr self, ScriptStringArg text, int32_t size, int32_t style)
{
    Font& font = ThisOrThrow<Font>(self);
    const std::string utf8 = text.ToStdString();
    DynamicArray<char16_t> characters(Label69);
    Utf8ToUtf16Array(utf8.data(), uint32_t(utf8.size()), characters);
    font.Data().RequestCharacters(characters.Data(), int32_t(characters.Size()), size, 1.0f, uint32_t(style), nullptr);
}

// Reports on a glyph that is already cached and requests none itself, so scripts call
// RequestCharacters first with the same size and style. Returns 0 and leaves out untouched when
// the glyph is not there. Unlike HasCharacter, it does not narrow the code to 16 bits.
int32_t GetCharacterInfo(ScriptObjectPtr self, int32_t code, ScriptCharacterInfo* out, int32_t size, int32_t style)
{
    DynamicFont& font = ThisOrThrow<Font>(self).Data();
    if (out == nullptr)
        ScriptException::ThrowArgumentNull("info");
    const uint32_t character = uint32_t(code);
    if (!font.IsCharacterCached(character, size, uint32_t(style), 1.0f, nullptr))
        return 0;
    GlyphRecord glyph;
    bool flipped = false;
    font.GetCharacterInfo(character, size, uint32_t(style), 1.0f, glyph.uv, glyph.vert, flipped, nullptr);
    // The query above fills just the rectangles and the flipped flag. The key fields are copied
    // from the arguments, so the script gets back the size and style it asked with, even where
    // these are 0.
    glyph.index = character;
    glyph.flipped = flipped ? 1 : 0;
    glyph.advance = font.GetCharacterAdvance(character, size, uint32_t(style), 1.0f, nullptr);
    glyph.size = size;
    glyph.style = uint32_t(style);
    *out = FontScript::ToScript(glyph);
    return 1;
}

// Returns a copy of the font's current records, so edits to the array reach the font only through
// SetCharacters.
ScriptArrayPtr GetCharacters(ScriptObjectPtr self)
{
    const DynamicFont& font = ThisOrThrow<Font>(self).Data();
    const ScriptClassPtr infoClass = FontScriptClasses::ClassOrRaise(FontScriptClasses::Get().characterInfoClass,
                                                                      FontScriptClasses::CharacterInfoClassName);
    // The element size must be that of ScriptCharacterInfo, because the loop below writes the
    // elements through raw addresses with the same stride.
    ScriptArrayPtr array = ScriptArray::New(infoClass, sizeof(ScriptCharacterInfo), font.characters.Size());
    if (array == nullptr)
        return nullptr;
    for (uint32_t index = 0; index < font.characters.Size(); ++index)
        *reinterpret_cast<ScriptCharacterInfo*>(ScriptArray::ElementAddress(array, index, sizeof(ScriptCharacterInfo))) =
            FontScript::ToScript(font.characters[index]);
    return array;
}

// Replaces the whole list of records: characters absent from the array are gone afterwards, and an
// empty array clears the list.
void SetCharacters(ScriptObjectPtr self, ScriptArrayPtr infos)
{
    DynamicFont& font = ThisOrThrow<Font>(self).Data();
    if (infos == nullptr)
        ScriptException::ThrowArgumentNull("characterInfo");
    const uint32_t count = ScriptArray::Length(infos);
    // If the list cannot be resized, the call ends before a record is written or the lookup is
    // rebuilt.
    if (!font.characters.Resize(count))
        return;
    for (uint32_t index = 0; index < count; ++index)
        font.characters[index] = FontScript::FromScript(
            *reinterpret_cast<const ScriptCharacterInfo*>(ScriptArray::ElementAddress(infos, index, sizeof(ScriptCharacterInfo))));
    // Must follow the loop: the lookup is built from the records, and without this step it would
    // still describe the replaced ones.
    font.RebuildCharacterLookup();
}

// Joins the script class prefix to the member name at compile time. The function is a template
// argument, so each entry gets its own binding for that signature.
#define CALL(member, function) BindNativeCall<&function>("Engine.Core.Font::" member)

// The names must match the script side's declarations exactly. The end mark has to stay last, as
// the table is handed over without a count.
const NativeCallBinding Calls[] = {
    CALL("Create", Create),
    CALL("CreateDynamicFontFromNames", CreateDynamicFontFromNames),
    CALL("GetInstalledFontNames", GetInstalledFontNames),
    CALL("GetFontNames", GetFontNames),
    CALL("SetFontNames", SetFontNames),
    CALL("GetMaterial", GetMaterial),
    CALL("SetMaterial", SetMaterial),
    CALL("GetDynamic", GetDynamic),
    CALL("GetAscent", GetAscent),
    CALL("GetLineHeight", GetLineHeight),
    CALL("HasCharacter", HasCharacter),
    CALL("RequestCharacters", RequestCharacters),
    CALL("GetCharacterInfo", GetCharacterInfo),
    CALL("GetCharacters", GetCharacters),
    CALL("SetCharacters", SetCharacters),
    NativeCallBinding::EndMark(),
};

#undef CALL

}  // namespace

void TextBindings::RegisterFont() { RegisterNativeCallTable(Calls); }
