#include "scripting/text_asset.h"

#include <cstdint>

#include "objects/native_class_registration.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_core.h"

void TextAsset::RegisterClass()
{
    RegisterNativeClass<TextAsset, NamedObject>("TextAsset");
}

void TextAsset::SetText(std::string_view value, int32_t raw)
{
    text.assign(value.data(), value.size());
    if (raw != 0 || ScriptCore::Get() == nullptr || !ScriptRuntimeApiInstalled())
        return;
    // Only the runtime's verdict on the bytes matters; the string is left to the collector. A
    // text too long for the runtime's length counts as refused.
    const ScriptRuntimeApi& api = GetScriptRuntimeApi();
    if (text.size() <= static_cast<size_t>(INT32_MAX) &&
        api.NewStringLength(api.CurrentDomain(), text.data(), static_cast<int32_t>(text.size())) != nullptr)
        return;
    CoreString kept;
    kept.reserve(text.size());
    for (const char byte : text) {
        if (static_cast<unsigned char>(byte) < 0x7F)
            kept.push_back(byte);
    }
    text.swap(kept);
}
