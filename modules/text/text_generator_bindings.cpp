// The script calls of a script's own text generator: the record made and freed with its managed
// object, populated from the script's settings, and its vertices, characters and lines copied out
// as arrays or into the script's lists.

#include <cstring>
#include <string>

#include "core/memory/labelled_new.h"
#include "math/color.h"
#include "math/vector2.h"
#include "modules/text/font.h"
#include "modules/text/script_text_generator.h"
#include "modules/text/text_bindings.h"
#include "modules/text/text_script_classes.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_api.h"
#include "scripting/script_list.h"

namespace {

using HandleStyle::RecordOrThrow;

// The script's settings record as the runtime lays it out: references first, then the values
// in declaration order (flags as 32-bit words).
struct ScriptGenerationSettings {
    // A managed reference, to be resolved to a native Font before use. The order and widths of
    // these fields are a contract with the script side: moving one shifts what the fields after it
    // read.
    ScriptObjectPtr font;
    // Four floats here; PopulateRecord packs them into the byte colour that the native settings
    // take.
    ColorRGBAf colour;
    int32_t fontSize;
    float scaleFactor;
    float lineSpacing;
    int32_t fontStyle;
    int32_t richText;
    int32_t bestFit;
    int32_t minimumSize;
    int32_t maximumSize;
    int32_t verticalOverflow;
    int32_t horizontalOverflow;
    int32_t updateBounds;
    int32_t anchor;
    Vector2f extents;
    Vector2f pivot;
    int32_t generateOutOfBounds;
    int32_t alignByGeometry;
};

// Gives the managed object its native record, which the other calls reach through RecordOrThrow.
// The memory label has to be the one ReleaseRecord passes.
void Initialise(ScriptObjectPtr self)
{
    HandleStyle::Bind(self, NewLabelled<ScriptTextGenerator>(Label68));
}

void ReleaseRecord(ScriptObjectPtr self) { HandleStyle::Release<ScriptTextGenerator>(self, Label68); }

// Lays the text out into the object's own record, with no shared cache involved. The return value
// is 1 or 0 for a valid result, while the details go out separately through errorFlags.
int32_t PopulateRecord(ScriptObjectPtr self, ScriptStringArg text, const ScriptGenerationSettings* settings, int32_t* errorFlags)
{
    ScriptTextGenerator& generator = RecordOrThrow<ScriptTextGenerator>(self);
    if (settings == nullptr)
        ScriptException::ThrowArgumentNull("settings");
    Font* font = Binding::ObjectOrNull<Font>(settings->font);
    // There is no default font on this path: a missing or destroyed font raises an exception in
    // the script, before the record is changed.
    if (font == nullptr)
        ScriptException::ThrowNullReferenceNoMessage();
    // Copied field by field because the two structures differ: 32-bit words become bools, the
    // float colour is packed, and some fields have other names.
    ScriptTextSettings native;
    native.colour = PackColor(settings->colour);
    native.fontSize = settings->fontSize;
    native.scaleFactor = settings->scaleFactor;
    native.lineSpacing = settings->lineSpacing;
    native.fontStyle = uint32_t(settings->fontStyle);
    native.richText = Binding::ToBool(settings->richText);
    native.bestFit = Binding::ToBool(settings->bestFit);
    native.minimumSize = settings->minimumSize;
    native.maximumSize = settings->maximumSize;
    native.verticalOverflow = settings->verticalOverflow;
    native.horizontalOverflow = settings->horizontalOverflow;
    native.updateBounds = Binding::ToBool(settings->updateBounds);
    native.anchor = settings->anchor;
    native.extents = settings->extents;
    native.pivot = settings->pivot;
    // These vertices are handed to the script as records, so the colours keep their ordinary
    // order; TextGenerator::Generate asks for the device's order for the mesh it builds.
    native.deviceColourOrder = false;
    // The script's generateOutOfBounds arrives under another name here. It is separate from
    // verticalOverflow, which is passed on as its own setting.
    native.verticalOverflowAllowed = Binding::ToBool(settings->generateOutOfBounds);
    native.alignByGeometry = Binding::ToBool(settings->alignByGeometry);
    // Held in a local so that the converted text stays alive for the whole Populate call.
    const std::string utf8 = text.ToStdString();
    const uint32_t flags = generator.Populate(utf8, &font->Data(), native);
    // The script side may pass no address for the flags. When it does, they are written whether or
    // not the result is valid.
    if (errorFlags != nullptr)
        *errorFlags = int32_t(flags);
    return generator.IsValid() ? 1 : 0;
}

// Fills x, y, width and height, with the corner fixed at zero: extents of 120 by 40 give 0, 0,
// 120, 40. The record is looked up before the output pointer is tested, so an object without one
// raises its own error first.
void GetRectExtents(ScriptObjectPtr self, float (*out)[4])
{
    const ScriptTextGenerator& generator = RecordOrThrow<ScriptTextGenerator>(self);
    if (out == nullptr)
        ScriptException::ThrowArgumentNull("extents");
    (*out)[0] = 0.0f;
    (*out)[1] = 0.0f;
    (*out)[2] = generator.GetExtents().x;
    (*out)[3] = generator.GetExtents().y;
}

// This and the two counts below answer 0 while the record is not valid, even if it still holds
// data. The array and list calls make no such test, so their lengths can differ from these counts.
int32_t GetVertexCount(ScriptObjectPtr self)
{
    const ScriptTextGenerator& generator = RecordOrThrow<ScriptTextGenerator>(self);
    return generator.IsValid() ? generator.GetVertexCount() : 0;
}
int32_t GetCharacterCount(ScriptObjectPtr self)
{
    const ScriptTextGenerator& generator = RecordOrThrow<ScriptTextGenerator>(self);
    return generator.IsValid() ? int32_t(generator.GetCharacters().Size()) : 0;
}
int32_t GetLineCount(ScriptObjectPtr self)
{
    const ScriptTextGenerator& generator = RecordOrThrow<ScriptTextGenerator>(self);
    return generator.IsValid() ? int32_t(generator.GetLines().Size()) : 0;
}
// Returned without testing the valid flag, unlike the counts above.
int32_t GetFontSizeUsed(ScriptObjectPtr self) { return RecordOrThrow<ScriptTextGenerator>(self).GetFontSizeUsed(); }

// Each output as a new array of its records, or into a script's list, whatever the valid flag.
template <class Record>
ScriptArrayPtr ToArray(const DynamicArray<Record>& records, ScriptClassPtr klass, const char* name)
{
    // The element class is settled before anything is allocated; a class that cannot be had raises
    // an error that carries the given name.
    const ScriptClassPtr elementClass = FontScriptClasses::ClassOrRaise(klass, name);
    ScriptArrayPtr array = ScriptArray::New(elementClass, sizeof(Record), records.Size());
    // If no array could be made, null goes back to the script and nothing is copied.
    if (array == nullptr)
        return nullptr;
    // Records are copied as raw bytes, so the native Record and the managed element must agree in
    // size and field order. Empty records give an array of length 0.
    for (uint32_t index = 0; index < records.Size(); ++index)
        std::memcpy(ScriptArray::ElementAddress(array, index, sizeof(Record)), &records[index], sizeof(Record));
    return array;
}
template <class Record>
void IntoList(ScriptObjectPtr list, const DynamicArray<Record>& records, ScriptClassPtr klass, const char* name)
{
    // The list belongs to the script and is filled in place, so there must be one; this is checked
    // before the class lookup.
    if (list == nullptr)
        ScriptException::ThrowArgumentNull("list");
    const ScriptClassPtr elementClass = FontScriptClasses::ClassOrRaise(klass, name);
    // The whole block goes over in one call, with the count and the byte size of a record, so the
    // same layout agreement holds as in ToArray.
    ScriptList::FromRecords(list, elementClass, records.Data(), records.Size(), sizeof(Record));
}

// The record lookup comes first, so a released object raises its error before any class or array
// is touched. The other array and list calls follow the same order.
ScriptArrayPtr GetVerticesArray(ScriptObjectPtr self)
{
    const ScriptTextGenerator& generator = RecordOrThrow<ScriptTextGenerator>(self);
    return ToArray(generator.GetVertices(), FontScriptClasses::Get().vertexClass, FontScriptClasses::VertexClassName);
}
// Takes the script's own list, which lets a caller reuse one list between calls where
// GetVerticesArray makes a new array.
void GetVertices(ScriptObjectPtr self, ScriptObjectPtr list)
{
    const ScriptTextGenerator& generator = RecordOrThrow<ScriptTextGenerator>(self);
    IntoList(list, generator.GetVertices(), FontScriptClasses::Get().vertexClass, FontScriptClasses::VertexClassName);
}
ScriptArrayPtr GetCharactersArray(ScriptObjectPtr self)
{
    const ScriptTextGenerator& generator = RecordOrThrow<ScriptTextGenerator>(self);
    return ToArray(generator.GetCharacters(), FontScriptClasses::Get().characterRecordClass,
                   FontScriptClasses::CharacterRecordClassName);
}
void GetCharacters(ScriptObjectPtr self, ScriptObjectPtr list)
{
    const ScriptTextGenerator& generator = RecordOrThrow<ScriptTextGenerator>(self);
    IntoList(list, generator.GetCharacters(), FontScriptClasses::Get().characterRecordClass,
             FontScriptClasses::CharacterRecordClassName);
}
// The array is a copy: a later PopulateRecord does not change lines the script already took.
ScriptArrayPtr GetLinesArray(ScriptObjectPtr self)
{
    const ScriptTextGenerator& generator = RecordOrThrow<ScriptTextGenerator>(self);
    return ToArray(generator.GetLines(), FontScriptClasses::Get().lineRecordClass, FontScriptClasses::LineRecordClassName);
}
void GetLines(ScriptObjectPtr self, ScriptObjectPtr list)
{
    const ScriptTextGenerator& generator = RecordOrThrow<ScriptTextGenerator>(self);
    IntoList(list, generator.GetLines(), FontScriptClasses::Get().lineRecordClass, FontScriptClasses::LineRecordClassName);
}

// Adjacent string literals join, so CALL("GetLines", GetLines) binds the name
// Engine.Core.TextGenerator::GetLines. The function is a template argument and must be known at
// compile time.
#define CALL(member, function) BindNativeCall<&function>("Engine.Core.TextGenerator::" member)

// The names have to match the script side's declarations letter for letter. EndMark closes the
// table, so a new call goes above it.
const NativeCallBinding Calls[] = {
    CALL("Initialise", Initialise),
    CALL("ReleaseRecord", ReleaseRecord),
    CALL("PopulateRecord", PopulateRecord),
    CALL("GetRectExtents", GetRectExtents),
    CALL("GetVertexCount", GetVertexCount),
    CALL("GetCharacterCount", GetCharacterCount),
    CALL("GetLineCount", GetLineCount),
    CALL("GetFontSizeUsed", GetFontSizeUsed),
    CALL("GetVertices", GetVertices),
    CALL("GetVerticesArray", GetVerticesArray),
    CALL("GetCharacters", GetCharacters),
    CALL("GetCharactersArray", GetCharactersArray),
    CALL("GetLines", GetLines),
    CALL("GetLinesArray", GetLinesArray),
    NativeCallBinding::EndMark(),
};

#undef CALL

}  // namespace

// The one function here with external linkage; the script calls cannot reach this code until it
// has run.
void TextBindings::RegisterGenerator() { RegisterNativeCallTable(Calls); }
