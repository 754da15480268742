#include "modules/audio/script_sample_buffers.h"

#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"

ScriptArrayPtr ScriptSampleBuffers::GetClipArray(uint32_t length)
{
    if (clipArray != nullptr && clipLength == length)
        return clipArray;
    if (clipHandle != InvalidScriptGCHandle)
        ScriptGCHandles::Free(clipHandle);
    clipArray = nullptr;
    clipHandle = InvalidScriptGCHandle;
    clipLength = 0;
    const ScriptCore* core = ScriptCore::Get();
    ScriptClassPtr floatClass = core != nullptr ? core->CommonClasses().Float() : nullptr;
    if (floatClass == nullptr)
        return nullptr;
    ScriptArrayPtr made = ScriptArray::New(floatClass, int32_t(sizeof(float)), length);
    if (made == nullptr)
        return nullptr;
    clipHandle = ScriptGCHandles::NewPinned(made);
    clipArray = made;
    clipLength = length;
    return clipArray;
}

void ScriptSampleBuffers::FreeArrays()
{
    std::lock_guard<std::mutex> guard(clipLock);
    if (clipHandle != InvalidScriptGCHandle && ScriptRuntimeApiInstalled())
        ScriptGCHandles::Free(clipHandle);
    clipArray = nullptr;
    clipHandle = InvalidScriptGCHandle;
    clipLength = 0;
}
