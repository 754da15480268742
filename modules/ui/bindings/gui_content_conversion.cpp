/*
 * Reads a script content object's fields by name and turns them into the text, tooltip and image
 * id that the controls draw. FromScript fills a record the caller owns, while FromScriptStatic
 * fills one of two shared records and returns a reference to it.
 */
#include "modules/ui/bindings/gui_content_conversion.h"

#include "core/log/report.h"
#include "modules/ui/gui/gui_style_resources.h"
#include "objects/native_object.h"
#include "scripting/script_api.h"
#include "scripting/script_wrapper.h"

namespace GUIContentConversion {

namespace {

// The field's offset counts from the start of the object, so it is added to the object's own
// address.
char* FieldAddress(ScriptObjectPtr object, const char* name)
{
    const ScriptFieldPtr field = ScriptClass::FieldByName(ScriptObject::Class(object), name);
    return field != nullptr ? reinterpret_cast<char*>(object) + ScriptField::Offset(field) : nullptr;
}

// Folds two cases into one null: a class without the field, and a field that holds no reference.
ScriptObjectPtr ReferenceAt(ScriptObjectPtr object, const char* name)
{
    const char* address = FieldAddress(object, name);
    return address != nullptr ? *reinterpret_cast<ScriptObjectPtr const*>(address) : nullptr;
}

void TextInto(ScriptObjectPtr object, const char* name, GUIText& out)
{
    const auto string = static_cast<ScriptStringPtr>(ReferenceAt(object, name));
    if (string == nullptr) {
        out.clear();
        return;
    }
    out.assign(ScriptString::Chars(string), size_t(ScriptString::Length(string)));
}

}  // namespace

void FromScript(ScriptObjectPtr object, GUIControlContent& out)
{
    if (object == nullptr) {
        ReportAt("A GUI content is null: the control shows nothing", ReportMode::Warning);
        // The record may still hold the previous control's content, so each member is reset before
        // returning.
        out.text.clear();
        out.tooltip.clear();
        out.image = 0;
        return;
    }
    TextInto(object, TextField, out.text);
    TextInto(object, TooltipField, out.tooltip);
    NativeObject* image = ScriptWrapper::NativeObjectOf(ReferenceAt(object, ImageField));
    // The image is kept as an instance id, not a pointer. It is resolved once here only to prove
    // it is a texture; any other object gives 0.
    out.image = image != nullptr && GUIStyleResources::TextureOf(image->GetInstanceId()) != nullptr
                    ? image->GetInstanceId()
                    : 0;
}

GUIControlContent& FromScriptStatic(ScriptObjectPtr object, int32_t record)
{
    // The next conversion into the same record overwrites the last, so a returned reference is
    // good only until then. Any nonzero record number picks the second one.
    static GUIControlContent records[2];
    GUIControlContent& out = records[record != 0 ? 1 : 0];
    FromScript(object, out);
    return out;
}

}  // namespace GUIContentConversion
