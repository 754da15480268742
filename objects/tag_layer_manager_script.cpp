#include "objects/tag_layer_manager_script.h"

#include "core/containers/core_string.h"
#include "core/services/service_slots.h"
#include "core/text/format_string.h"
#include "objects/script_bridge_object_slots.h"
#include "objects/tag_layer_manager.h"

namespace {

// UTF-16 units to UTF-8; an unpaired surrogate becomes U+FFFD. The core's converter goes
// the other way only.
void AppendUtf16AsUtf8(const char16_t* units, uint32_t count, TempString& out)
{
    for (uint32_t index = 0; index < count; ++index) {
        uint32_t codePoint = units[index];
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && index + 1 < count && units[index + 1] >= 0xDC00 &&
            units[index + 1] <= 0xDFFF) {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (units[index + 1] - 0xDC00u);
            ++index;
        } else if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            codePoint = 0xFFFD;
        }
        if (codePoint < 0x80) {
            out.push_back(static_cast<char>(codePoint));
        } else if (codePoint < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else if (codePoint < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
    }
}

}  // namespace

int32_t TagIndexFromScriptString(void* scriptString)
{
    const ScriptBridgeObjectSlots& exceptions = GetScriptBridgeObjectSlots();
    if (scriptString == nullptr) {
        if (exceptions.ThrowArgumentNull != nullptr)
            exceptions.ThrowArgumentNull("tag");
        return -1;
    }

    TempString text;
    const ScriptBridgeSlots& bridge = GetScriptBridgeSlots();
    if (bridge.StringChars != nullptr) {
        uint32_t length = 0;
        const char16_t* units = bridge.StringChars(scriptString, &length);
        if (units != nullptr)
            AppendUtf16AsUtf8(units, length, text);
    }

    const TagLayerManager* manager = TagLayerManager::Get();
    const int32_t tag = manager != nullptr ? manager->TagFromName(text.c_str()) : -1;
    if (tag < 0 && exceptions.ThrowViaCore != nullptr)
        exceptions.ThrowViaCore(FormatString("The tag \"%s\" is not defined", text.c_str()).c_str());
    return tag;
}
