#include "modules/animation/controller/script_string_name_hash.h"

#include "core/containers/core_string.h"
#include "core/hash/crc32.h"
#include "core/text/utf8_converter.h"
#include "platform/script_runtime/script_object_layout.h"
#include "platform/script_runtime/script_runtime_api.h"

uint32_t NameHashOfUnits(const char16_t* units, uint32_t count)
{
    if (units == nullptr)
        return 0;
    uint32_t crc = Crc32::Start;
    if (Crc32::UpdateAsciiUnits(crc, units, count))
        return Crc32::Finish(crc);
    CoreString utf8;
    // A text the conversion refuses is left empty, which hashes to 0.
    Utf16ToUtf8String(units, count, utf8);
    return Crc32OfCString(utf8.c_str());
}

uint32_t ScriptStringNameHash(ScriptStringArg name)
{
    if (name.IsNull())
        return 0;
    // Parameter calls by name hash on every call: the layout is fetched once for both words.
    const ScriptObjectLayout& layout = GetScriptObjectLayout();
    const int32_t length = ScriptLayoutStringLength(layout, name.string);
    return NameHashOfUnits(ScriptLayoutStringChars(layout, name.string), static_cast<uint32_t>(length));
}
