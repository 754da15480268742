#include "modules/animation/controller/script_string_name_hash.h"

#include "core/containers/core_string.h"
#include "core/hash/crc32.h"
#include "core/text/utf8_converter.h"

namespace {

constexpr char16_t FirstNonAsciiUnit = 128;

}  // namespace

uint32_t NameHashUtf16(const char16_t* units, uint32_t count)
{
    uint32_t crc = Crc32::Start;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t low = static_cast<uint8_t>(units[i]);
        crc = Crc32::Update(crc, &low, 1);
    }
    return Crc32::Finish(crc);
}

uint32_t NameHashOfUnits(const char16_t* units, uint32_t count)
{
    if (units == nullptr)
        return 0;
    bool ascii = true;
    for (uint32_t i = 0; i < count && ascii; ++i)
        ascii = units[i] < FirstNonAsciiUnit;
    if (ascii)
        return NameHashUtf16(units, count);
    CoreString utf8;
    // Units that do not convert (a lone surrogate) leave the text empty, which hashes to 0.
    Utf16ToUtf8String(units, count, utf8);
    return Crc32OfCString(utf8.c_str());
}

uint32_t ScriptStringNameHash(ScriptStringArg name)
{
    if (name.IsNull())
        return 0;
    return NameHashOfUnits(name.Chars(), static_cast<uint32_t>(name.Length()));
}
