// Engine.Core.TextAsset: the text of a text asset as a string and as its bytes. The text may hold
// any bytes: the string ends at the first zero byte, the byte array keeps every byte.
#include <cstring>

#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_core.h"
#include "scripting/text_asset.h"

namespace {

using Binding::ThisOrThrow;

ScriptStringPtr GetText(ScriptObjectPtr self)
{
    const CoreString& text = ThisOrThrow<TextAsset>(self).Text();
    const void* zero = std::memchr(text.data(), 0, text.size());
    const size_t length = zero != nullptr ? size_t(static_cast<const char*>(zero) - text.data()) : text.size();
    return ScriptString::NewFromUtf8Len(text.data(), static_cast<int32_t>(length));
}

ScriptArrayPtr GetBytes(ScriptObjectPtr self)
{
    const CoreString& text = ThisOrThrow<TextAsset>(self).Text();
    ScriptCore* core = ScriptCore::Get();
    const ScriptClassPtr byteClass = core != nullptr ? core->CommonClasses().Byte() : nullptr;
    if (byteClass == nullptr)
        ScriptException::ThrowD("The runtime's Byte class is not known");
    ScriptArrayPtr array = ScriptArray::New(byteClass, 1, text.size());
    if (array != nullptr && !text.empty())
        std::memcpy(ScriptArray::ElementAddress(array, 0, 1), text.data(), text.size());
    return array;
}

const NativeCallBinding Calls[] = {
    BindNativeCall<&GetText>("Engine.Core.TextAsset::GetText"),
    BindNativeCall<&GetBytes>("Engine.Core.TextAsset::GetBytes"),
    NativeCallBinding::EndMark(),
};

}  // namespace

void TextAssetBindings::Register() { RegisterNativeCallTable(Calls); }
