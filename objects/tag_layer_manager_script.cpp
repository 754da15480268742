/*
 * Converts a script string to UTF-8, looks the text up in the tag manager and raises through the
 * slots on failure, after which -1 is the answer if the raise returns.
 */
#include "objects/tag_layer_manager_script.h"

#include "core/containers/core_string.h"
#include "core/services/service_slots.h"
#include "core/text/format_string.h"
#include "core/text/utf8_converter.h"
#include "objects/script_bridge_object_slots.h"
#include "objects/tag_layer_manager.h"

int32_t TagIndexFromScriptString(void* scriptString)
{
    const ScriptBridgeObjectSlots& exceptions = GetScriptBridgeObjectSlots();
    if (scriptString == nullptr) {
        if (exceptions.ThrowArgumentNull != nullptr)
            exceptions.ThrowArgumentNull("tag");
        return -1;
    }

    // The text stays empty when the slot is empty or gives no characters; the empty name is then
    // looked up as usual.
    CoreString text;
    const ScriptBridgeSlots& bridge = GetScriptBridgeSlots();
    if (bridge.StringChars != nullptr) {
        uint32_t length = 0;
        const char16_t* units = bridge.StringChars(scriptString, &length);
        if (units != nullptr)
            Utf16ToUtf8String(units, length, text);
    }

    const TagLayerManager* manager = TagLayerManager::Get();
    const int32_t tag = manager != nullptr ? manager->TagFromName(text.c_str()) : -1;
    // Tag 0 is a valid answer, so only a negative index raises.
    if (tag < 0 && exceptions.ThrowViaCore != nullptr)
        exceptions.ThrowViaCore(FormatString("The tag \"%s\" is not defined", text.c_str()).c_str());
    return tag;
}
