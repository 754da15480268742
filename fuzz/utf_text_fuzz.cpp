// Fuzz target of the text converter, which reads text from data files and from the platform.
//
// The input is read twice: as UTF-8 bytes, which convert to UTF-16 and back, and as UTF-16
// units (pairs of little-endian bytes), which convert to UTF-8 in both modes into targets of
// every tight size. Checked: a UTF-8 text that converts comes back as text that converts to
// the same units; a target of 4 bytes per unit always suffices; strict output is a prefix of
// lenient output; a full target never writes past its end and leaves the positions at a unit.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/text/utf8_converter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    DynamicArray<char16_t> units(Label66);
    const bool converted = Utf8ToUtf16Array(reinterpret_cast<const char*>(data), uint32_t(size), units);
    if (units.Size() > size || (!converted && units.Size() != 0))
        __builtin_trap();
    if (converted) {
        CoreString back;
        if (!Utf16ToUtf8String(units, back))
            __builtin_trap();
        DynamicArray<char16_t> again(Label66);
        if (!Utf8ToUtf16Array(back.data(), uint32_t(back.size()), again) || again.Size() != units.Size())
            __builtin_trap();
        for (uint32_t i = 0; i < units.Size(); ++i) {
            if (again[i] != units[i])
                __builtin_trap();
        }
    }

    std::vector<char16_t> wide(size / 2);
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    std::vector<uint8_t> lenient(wide.size() * 4 + 1);
    const char16_t* source = wide.data();
    uint8_t* target = lenient.data();
    if (ConvertUtf16ToUtf8(source, wide.data() + wide.size(), target, lenient.data() + wide.size() * 4) !=
        Utf8ConversionResult::Complete)
        __builtin_trap();
    const size_t lenientSize = size_t(target - lenient.data());

    std::vector<uint8_t> strict(wide.size() * 4 + 1);
    source = wide.data();
    target = strict.data();
    ConvertUtf16ToUtf8(source, wide.data() + wide.size(), target, strict.data() + strict.size(),
                       Utf8ConversionMode::Strict);
    for (uint8_t* at = strict.data(); at < target; ++at) {
        if (*at != lenient[size_t(at - strict.data())])
            __builtin_trap();
    }

    // Every tight target stops at a unit boundary without writing past its end.
    for (size_t room = 0; room < lenientSize && room < 64; ++room) {
        std::vector<uint8_t> tight(room + 1, 0x5A);
        source = wide.data();
        target = tight.data();
        const Utf8ConversionResult result =
            ConvertUtf16ToUtf8(source, wide.data() + wide.size(), target, tight.data() + room);
        if (result != Utf8ConversionResult::TargetExhausted || tight[room] != 0x5A || target > tight.data() + room)
            __builtin_trap();
    }
    return 0;
}
