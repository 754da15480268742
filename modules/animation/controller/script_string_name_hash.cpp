#include "modules/animation/controller/script_string_name_hash.h"

#include <algorithm>

#include "core/containers/core_string.h"
#include "core/hash/crc32.h"
#include "core/text/utf8_converter.h"

namespace {

constexpr char16_t FirstNonAsciiUnit = 128;
// The low bytes are hashed a block at a time: a call of the table walk per unit costs more
// than the walk itself for the short names scripts pass on every parameter call.
constexpr uint32_t HashBlockUnits = 64;

}  // namespace

uint32_t NameHashUtf16(const char16_t* units, uint32_t count)
{
    uint32_t crc = Crc32::Start;
    uint8_t block[HashBlockUnits];
    for (uint32_t done = 0; done < count;) {
        const uint32_t length = std::min(HashBlockUnits, count - done);
        for (uint32_t i = 0; i < length; ++i)
            block[i] = static_cast<uint8_t>(units[done + i]);
        crc = Crc32::Update(crc, block, length);
        done += length;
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
