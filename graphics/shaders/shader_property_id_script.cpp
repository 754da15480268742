/*
 * Encodes a script's property name as UTF-8 and passes it to the shader property registry. A null
 * string skips the lookup, and a short string whose direct conversion fails takes the same
 * std::string path as a long one.
 */
#include "graphics/shaders/shader_property_id_script.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/utf8_converter.h"
#include "scripting/script_api.h"

namespace {
// The most UTF-8 bytes one UTF-16 unit becomes (a surrogate pair's two units give four).
constexpr uint32_t Utf8BytesPerUnit = 3;
}  // namespace

ShaderPropertyId ShaderPropertyIdFromScriptString(ScriptStringPtr scriptString)
{
    if (scriptString == nullptr)
        return NoShaderPropertyId;
    const int32_t length = ScriptString::Length(scriptString);
    if (length >= 0 && length < ScriptString::DirectConversionLimit) {
        uint8_t buffer[ScriptString::DirectConversionLimit * Utf8BytesPerUnit];
        const char16_t* source = ScriptString::Chars(scriptString);
        uint8_t* target = buffer;
        // Three bytes are reserved for each unit, so a string below the limit cannot run out of
        // room.
        if (ConvertUtf16ToUtf8(source, source + length, target, buffer + sizeof(buffer)) ==
            Utf8ConversionResult::Complete)
            return ShaderPropertyNameToID(
                std::string_view(reinterpret_cast<const char*>(buffer), static_cast<size_t>(target - buffer)));
    }
    const std::string text = ScriptString::ToStdString(scriptString);
    return ShaderPropertyNameToID(text);
}
