#include "scripting/bindings/binding_glue.h"

#include "platform/script_runtime/script_object_layout.h"
#include "scripting/script_core.h"

bool Binding::ReturnFalse() { return false; }

ScriptArrayPtr Binding::StringVectorToArray(const CoreStringVector& texts)
{
    ScriptCore* core = ScriptCore::Get();
    ScriptClassPtr stringClass = core != nullptr ? core->CommonClasses().String() : nullptr;
    const ScriptObjectLayout& layout = GetScriptObjectLayout();
    ScriptArrayPtr array = ScriptArray::New(stringClass, static_cast<int32_t>(layout.referenceElementSize), texts.size());
    if (array == nullptr)
        return nullptr;
    for (size_t index = 0; index < texts.size(); ++index) {
        const CoreString& text = texts[index];
        ScriptArray::SetRef(array, index, ScriptString::NewFromUtf8Len(text.data(), static_cast<int32_t>(text.size())));
    }
    return array;
}

void Binding::ThrowIfNegative(int32_t value, const char* what)
{
    if (value < 0)
        ScriptException::ThrowA("The %s %d is negative", what, value);
}

void* HandleStyle::RecordWord(ScriptObjectPtr wrapper)
{
    return wrapper != nullptr ? ScriptLayoutWrapperNativePointer(GetScriptObjectLayout(), wrapper) : nullptr;
}

void HandleStyle::SetRecordWord(ScriptObjectPtr wrapper, void* record)
{
    if (wrapper != nullptr)
        ScriptLayoutSetWrapperNativePointer(GetScriptObjectLayout(), wrapper, record);
}
