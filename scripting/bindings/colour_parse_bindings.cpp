// Engine.Core.ColorUtility (static): colour texts ("#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or a
// colour name) read into a 32-bit colour. The colour is written whatever the answer: all bits
// set for a text that is no colour.

#include <cstdint>

#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/bindings/html_colour_text.h"
#include "scripting/core_binding_registration.h"

namespace {

int32_t TryParseHtmlColor(ScriptStringArg text, uint32_t* colour)
{
    return HtmlColourText::Parse(text.ToStdString(), *colour);
}

const NativeCallBinding Calls[] = {
    BindNativeCall<&TryParseHtmlColor>("Engine.Core.ColorUtility::TryParseHtmlColor"),
    NativeCallBinding::EndMark(),
};

}  // namespace

void ColorParseBindings::Register() { RegisterNativeCallTable(Calls); }
