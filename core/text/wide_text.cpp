/*
 * Holds UTF-16 text and converts it from UTF-8, to and from script strings, and for platform
 * paths. Conversions and copies fill fresh storage first and hand it to a holder only once it is
 * complete, and Destroy frees whatever the holder owned before. Failed allocations and ill-formed
 * input end in an empty holder, not in an error. The free functions run the same conversion into a
 * CoreWideString, and the path variants then change the separators in place.
 */
#include "core/text/wide_text.h"

#include <cstring>
#include <utility>

#include "core/memory/memory_manager.h"
#include "core/services/service_slots.h"
#include "core/text/utf8_converter.h"

// The source ends up empty and not owning, so its destructor frees nothing. The label is copied
// along because units must be freed under the label they were allocated with.
WideText::WideText(WideText&& other) noexcept
    : data(std::exchange(other.data, nullptr)),
      length(std::exchange(other.length, 0u)),
      owned(std::exchange(other.owned, uint8_t{0})),
      label(other.label)
{
}

WideText WideText::FromUtf8(const char* text, MemoryLabel label)
{
    WideText result(label);
    const size_t byteLength = text != nullptr ? std::strlen(text) : 0;
    if (byteLength == 0)
        return result;
    // One unit per sequence, so byteLength units always suffice.
    auto* units = static_cast<char16_t*>(MemAlloc(byteLength * sizeof(char16_t), 16, label, 0));
    if (units == nullptr)
        return result;
    uint32_t unitCount = 0;
    // A result of no units gives the buffer back too, so a holder that owns storage never has
    // length 0.
    if (!Utf8ToUtf16(text, static_cast<uint32_t>(byteLength), units, unitCount) || unitCount == 0) {
        MemFree(units, label);
        return result;
    }
    result.data = units;
    result.length = unitCount;
    result.owned = 1;
    return result;
}

WideText WideText::Copy(const WideText& other, MemoryLabel label)
{
    WideText result(label);
    result.TakeCopy(other.data, other.length);
    return result;
}

void WideText::Assign(const WideText& other)
{
    if (&other == this)
        return;
    TakeCopy(other.data, other.length);
}

void WideText::TakeCopy(const char16_t* source, uint32_t count)
{
    char16_t* units = nullptr;
    if (count != 0) {
        units = static_cast<char16_t*>(MemAlloc(size_t{count} * sizeof(char16_t), 16, label, 0));
        if (units == nullptr)
            count = 0;
        else
            std::memcpy(units, source, size_t{count} * sizeof(char16_t));
    }
    // The old units go only after the copy is made, so source may point into this holder's own
    // storage. After a failed allocation the holder is empty and does not keep its former text.
    Destroy();
    if (units == nullptr)
        return;
    data = units;
    length = count;
    owned = 1;
}

void WideText::ViewScriptString(void* scriptString)
{
    Destroy();
    const ScriptBridgeSlots& bridge = GetScriptBridgeSlots();
    if (scriptString == nullptr || bridge.StringChars == nullptr)
        return;
    uint32_t units = 0;
    const char16_t* chars = bridge.StringChars(scriptString, &units);
    if (chars == nullptr)
        return;
    // Destroy left owned at 0, so these units are never freed here. The view holds only as long as
    // the script string keeps its characters in place.
    data = chars;
    length = units;
}

void* WideText::ToScriptString() const
{
    const ScriptBridgeSlots& bridge = GetScriptBridgeSlots();
    if (length == 0 || bridge.NewString == nullptr)
        return nullptr;
    // NewString receives no length, so the copy needs a terminating zero that the held units lack:
    // 5 units take 12 bytes.
    const size_t bytes = (size_t{length} + 1) * sizeof(char16_t);
    auto* terminated = static_cast<char16_t*>(MemAlloc(bytes, 16, LabelTempThread, 0));
    if (terminated == nullptr)
        return nullptr;
    std::memcpy(terminated, data, size_t{length} * sizeof(char16_t));
    terminated[length] = 0;
    void* scriptString = bridge.NewString(terminated);
    MemFree(terminated, LabelTempThread);
    return scriptString;
}

void WideText::Destroy()
{
    if (owned != 0)
        MemFree(const_cast<char16_t*>(data), label);
    data = nullptr;
    length = 0;
    owned = 0;
}

void Utf8ToWide(const char* text, uint32_t length, CoreWideString& out)
{
    out.clear();
    if (text == nullptr || length == 0)
        return;
    // A UTF-8 sequence never gives more units than it has bytes, so length is enough room. The
    // second resize cuts the text to what was written: the two bytes of U+00E9 leave one unit.
    out.resize(length);
    uint32_t unitCount = 0;
    if (!Utf8ToUtf16(text, length, out.data(), unitCount))
        unitCount = 0;
    out.resize(unitCount);
}

namespace {

void SlashesToBackslashes(CoreWideString& text)
{
    for (char16_t& unit : text) {
        if (unit == u'/')
            unit = u'\\';
    }
}

}  // namespace

void PathToWide(const char* text, CoreWideString& out)
{
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    Utf8ToWide(text, static_cast<uint32_t>(length), out);
    SlashesToBackslashes(out);
}

void PathToWide(const CoreString& text, CoreWideString& out)
{
    Utf8ToWide(text.data(), static_cast<uint32_t>(text.size()), out);
    SlashesToBackslashes(out);
}
