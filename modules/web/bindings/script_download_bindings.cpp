// The script download handler's calls and the glue that turns its deliveries into calls of the
// script object's overrides: bytes copied into the chunk array (or a new array of their size),
// then ReceiveData(array, count); an exception or a false answer stops the download.

#include "modules/web/bindings/script_download_bindings.h"

#include <cstring>
#include <new>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "modules/web/bindings/web_binding_support.h"
#include "modules/web/script_download_handler.h"
#include "modules/web/web_script_methods.h"
#include "platform/script_runtime/script_object_layout.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"
#include "scripting/script_invocation.h"

namespace ScriptDownloadBindings {

namespace {

constexpr int32_t ByteClassWord = 5;
constexpr const char* NoScriptObjectMessage = "A script download handler without its script object receives nothing";

// What the deliveries reach: the pinned script object, its overrides and the chunk array.
struct ScriptTarget {
    // A copy of the handle the handler owns, so ReleaseTarget leaves it alone; only chunkHandle is
    // the target's to free.
    ScriptGCHandle object = InvalidScriptGCHandle;  // the handler's
    // Each method handle stays empty when the base class or the script object has no such method;
    // CreateScript then leaves the matching delivery function unset, so the functions below never
    // run with an empty handle.
    ScriptMethodHandle receiveData;
    ScriptMethodHandle receiveContentLength;
    ScriptMethodHandle completeContent;
    ScriptMethodHandle getProgress;
    // chunkHandle, chunk and chunkLength change together, in SetChunkArray and FreeChunk. The pin
    // is what keeps the raw chunk pointer valid between deliveries, so chunk must never be set
    // without it.
    ScriptGCHandle chunkHandle = InvalidScriptGCHandle;
    ScriptArrayPtr chunk = nullptr;
    uint32_t chunkLength = 0;
};

// Folds a raised exception into a null result, for callers that have a fallback value and no use
// for the exception itself.
ScriptObjectPtr InvokeOrNull(ScriptInvocation& invocation)
{
    ScriptObjectPtr exception = nullptr;
    ScriptObjectPtr result = invocation.Invoke(&exception);
    return exception != nullptr ? nullptr : result;
}

// With a chunk set, count must be at most the chunk's length, which SetChunkArray passes on to the
// handler. Bytes past count are left from earlier deliveries: after 300 bytes land in a chunk of
// 1024, elements 300 to 1023 still hold old data. That is why the script gets count beside the
// array.
bool ReceiveData(void* userData, const uint8_t* data, uint32_t count)
{
    auto& target = *static_cast<ScriptTarget*>(userData);
    ScriptArrayPtr array = target.chunk;
    // No chunk is set, so this delivery gets its own array of exactly count elements. A failed
    // allocation answers false, the same answer as a script that wants to stop.
    if (array == nullptr) {
        ScriptCore* core = ScriptCore::Get();
        ScriptClassPtr byteClass = core != nullptr ? core->CommonClasses().ClassWordRef(ByteClassWord) : nullptr;
        array = ScriptArray::New(byteClass, 1, count);
        if (array == nullptr)
            return false;
    }
    std::memcpy(ScriptArray::ElementAddress(array, 0, 1), data, count);
    ScriptInvocation invocation;
    invocation.InitWithTarget(ScriptGCHandles::Target(target.object), target.receiveData);
    invocation.PushObject(reinterpret_cast<ScriptObjectPtr>(array));
    invocation.PushInt(int32_t(count));
    ScriptObjectPtr exception = nullptr;
    // The bool means something only when nothing was raised, so the exception is tested first
    // below.
    const bool keep = invocation.InvokeBool(&exception);
    return exception == nullptr && keep;
}

// Only an exception makes this answer false; whatever the override returns is ignored. A length of
// 3000000000 reaches the script as 2147483647.
bool ReceiveContentLength(void* userData, uint64_t length)
{
    auto& target = *static_cast<ScriptTarget*>(userData);
    ScriptInvocation invocation;
    invocation.InitWithTarget(ScriptGCHandles::Target(target.object), target.receiveContentLength);
    // The script side takes an int: lengths past its range arrive as its largest value.
    invocation.PushInt(length > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(length));
    ScriptObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
    return exception == nullptr;
}

void CompleteContent(void* userData)
{
    auto& target = *static_cast<ScriptTarget*>(userData);
    ScriptInvocation invocation;
    invocation.InitWithTarget(ScriptGCHandles::Target(target.object), target.completeContent);
    // The delivery returns nothing, so an exception has no answer to change and is not asked for.
    invocation.Invoke(nullptr);
}

float GetProgress(void* userData)
{
    auto& target = *static_cast<ScriptTarget*>(userData);
    ScriptInvocation invocation;
    invocation.InitWithTarget(ScriptGCHandles::Target(target.object), target.getProgress);
    // Null covers both an exception and a missing result; either way the progress reads as 0.
    ScriptObjectPtr result = InvokeOrNull(invocation);
    if (result == nullptr)
        return 0.0f;
    float value = 0.0f;
    // The override's float comes back boxed: its four bytes sit behind the object header, at the
    // address the layout gives. The value is passed on as it is, without clamping to a range.
    std::memcpy(&value, ScriptLayoutBoxedValue(GetScriptObjectLayout(), result), sizeof(value));
    return value;
}

// Can be called repeatedly: the handle is reset to the invalid value, so a second call frees
// nothing. Afterwards the target is in the state that makes ReceiveData allocate an array per
// delivery.
void FreeChunk(ScriptTarget& target)
{
    if (target.chunkHandle != InvalidScriptGCHandle)
        ScriptGCHandles::Free(target.chunkHandle);
    target.chunkHandle = InvalidScriptGCHandle;
    target.chunk = nullptr;
    target.chunkLength = 0;
}

// Registered as the delivery's release function. It undoes CreateScript's placement new by hand,
// destructor first and then MemFree with the same label the memory was allocated under.
void ReleaseTarget(void* userData)
{
    auto* target = static_cast<ScriptTarget*>(userData);
    FreeChunk(*target);
    target->~ScriptTarget();
    MemFree(target, Label86);
}

ScriptDownloadHandler& HandlerOf(ScriptObjectPtr self)
{
    // The native word is untyped and was stored as a DownloadHandler pointer, so it must be cast
    // back to that type first. The dynamic cast then turns a handler of another kind into null,
    // which raises like a missing one.
    auto* handler = dynamic_cast<ScriptDownloadHandler*>(static_cast<DownloadHandler*>(HandleStyle::RecordWord(self)));
    if (handler == nullptr)
        ScriptException::ThrowNullReference("%s", ScriptNullMessage);
    return *handler;
}

void CreateScript(ScriptObjectPtr self)
{
    ScriptDownloadHandler* handler = ScriptDownloadHandler::Create();
    // Must come before the target is filled: adopting is what creates the pinned handle that
    // target->object copies.
    WebRequestBindings::AdoptDownload(self, handler);
    if (self == nullptr) {
        ReportAt(NoScriptObjectMessage, ReportMode::Warning);
        handler->Detach();
        return;
    }
    auto* target = new (MemAlloc(sizeof(ScriptTarget), alignof(ScriptTarget), Label86, 0)) ScriptTarget();
    // The handler keeps the pinned handle of its script object; the target only uses it.
    target->object = handler->ScriptHandle();
    // The base class's methods serve as lookup keys: each is resolved against the script object's
    // class to find the implementation to call.
    const WebScriptMethods::Methods& base = WebScriptMethods::Get();
    ScriptDownloadHandler::Delivery delivery;
    delivery.target = target;
    delivery.release = &ReleaseTarget;
    // Each method the base class has: the script object's own implementation of it.
    auto implementation = [self](ScriptMethodHandle method) {
        return method.IsEmpty() ? ScriptMethodHandle{} : ScriptObject::VirtualMethod(self, method.method);
    };
    target->receiveData = implementation(base.receiveData);
    target->receiveContentLength = implementation(base.receiveContentLength);
    target->completeContent = implementation(base.completeContent);
    target->getProgress = implementation(base.getProgress);
    if (!target->receiveData.IsEmpty())
        delivery.receiveData = &ReceiveData;
    if (!target->receiveContentLength.IsEmpty())
        delivery.contentLength = &ReceiveContentLength;
    if (!target->completeContent.IsEmpty())
        delivery.completeContent = &CompleteContent;
    if (!target->getProgress.IsEmpty())
        delivery.progress = &GetProgress;
    // Attached last, once the target and all its functions are complete, since the handler may
    // call them from then on.
    handler->AttachDelivery(delivery);
}

void SetChunkArray(ScriptObjectPtr self, ScriptArrayPtr array)
{
    ScriptDownloadHandler& handler = HandlerOf(self);
    auto* target = static_cast<ScriptTarget*>(handler.DeliveryTarget());
    // Without a delivery target there is nowhere to keep a chunk, and the call does nothing.
    if (target == nullptr)
        return;
    FreeChunk(*target);
    // An empty array counts as none: it is not pinned, and the target stays as FreeChunk left it.
    if (array != nullptr && ScriptArray::Length(array) != 0) {
        target->chunkHandle = ScriptGCHandles::NewPinned(reinterpret_cast<ScriptObjectPtr>(array));
        target->chunk = array;
        target->chunkLength = ScriptArray::Length(array);
    }
    // Runs on both paths, so the handler also learns of a removed chunk, as length 0.
    handler.SetChunkLength(target->chunkLength);
}

const NativeCallBinding Calls[] = {
    BindNativeCall<&CreateScript>("Engine.Networking.DownloadHandler::CreateScript"),
    BindNativeCall<&SetChunkArray>("Engine.Networking.DownloadHandler::SetChunkArray"),
    NativeCallBinding::EndMark(),
};

}  // namespace

void Register() { RegisterNativeCallTable(Calls); }

}  // namespace ScriptDownloadBindings
