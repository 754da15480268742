/*
 * Ties script wrappers to reference-counted command buffers through each wrapper's native word.
 * Wrapping a list stores every buffer with a reference of its own, lookups read the word and raise
 * when it is null, and release clears the word and gives the reference back. A wrapper that is not
 * released keeps its buffer's count raised.
 */
#include "render/bindings/command_buffer_wrappers.h"

#include <cstdint>

#include "render/bindings/render_script_classes.h"
#include "render/command_buffer.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"

CommandBuffer& RenderScript::CommandBufferOrThrow(ScriptObjectPtr wrapper)
{
    auto* buffer = static_cast<CommandBuffer*>(HandleStyle::RecordWord(wrapper));
    if (buffer == nullptr)
        ScriptException::ThrowNullReference("%s", HandleStyle::MissingRecordMessage);
    return *buffer;
}

ScriptArrayPtr RenderScript::WrapCommandBuffers(const CommandBufferEventLists::List* list)
{
    const ScriptClassPtr klass = ClassOrRaise(RenderScriptClassCache::Get().commandBufferClass,
                                              RenderScriptClassCache::CommandBufferClassName);
    const uint32_t count = list != nullptr ? list->Size() : 0;
    ScriptArrayPtr array = ScriptArray::New(klass, sizeof(void*), count);
    if (array == nullptr)
        return nullptr;
    for (uint32_t index = 0; index < count; ++index) {
        CommandBuffer* buffer = (*list)[index];
        ScriptObjectPtr wrapper = ScriptObject::New(klass);
        // A failed allocation takes no reference and leaves its slot unset, so later buffers keep
        // their index.
        if (wrapper == nullptr)
            continue;
        buffer->AddRef();
        HandleStyle::SetRecordWord(wrapper, buffer);
        ScriptArray::SetRef(array, index, wrapper);
    }
    return array;
}

void RenderScript::ReleaseCommandBufferWrapper(ScriptObjectPtr wrapper)
{
    auto* buffer = static_cast<CommandBuffer*>(HandleStyle::RecordWord(wrapper));
    if (buffer == nullptr)
        return;
    // Cleared before the release, so a second call finds null and returns.
    HandleStyle::SetRecordWord(wrapper, nullptr);
    buffer->Release();
}
