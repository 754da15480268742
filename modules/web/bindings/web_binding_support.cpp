/*
 * Ties native handlers to their script objects and converts text and bytes between the two sides.
 * One pair of templates serves uploads and downloads: Adopt stores the handler in the object's
 * native word and a pinned handle to the object in the handler, and ReleaseOf undoes both links
 * before dropping a reference. The pin keeps the script object alive until it is freed, so the two
 * steps must stay paired.
 */
#include "modules/web/bindings/web_binding_support.h"

#include <cstring>
#include <string>

#include "modules/web/download_handler.h"
#include "modules/web/upload_handler.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_core.h"

namespace WebRequestBindings {

namespace {

constexpr int32_t ByteClassWord = 5;

template <class Handler>
bool Adopt(ScriptObjectPtr self, Handler* handler)
{
    // The word is untyped: it must be read back as this same Handler type, as ReleaseOf does.
    HandleStyle::SetRecordWord(self, handler);
    // Detach comes before the free, while the old handle is still valid.
    if (handler->ScriptHandle() != InvalidScriptGCHandle) {
        handler->Detach();
        ScriptGCHandles::Free(handler->ScriptHandle());
        handler->SetScriptHandle(InvalidScriptGCHandle);
    }
    if (self != nullptr)
        handler->SetScriptHandle(ScriptGCHandles::NewPinned(self));
    return handler->Attach(self);
}

template <class Handler>
void ReleaseOf(ScriptObjectPtr self)
{
    // A cleared word reads as null, so a second release does nothing.
    auto* handler = static_cast<Handler*>(HandleStyle::RecordWord(self));
    if (handler == nullptr)
        return;
    handler->Detach();
    if (handler->ScriptHandle() != InvalidScriptGCHandle) {
        ScriptGCHandles::Free(handler->ScriptHandle());
        handler->SetScriptHandle(InvalidScriptGCHandle);
    }
    // Cleared before Release, so the script object never points at a handler that may be gone.
    HandleStyle::SetRecordWord(self, nullptr);
    handler->Release();
}

}  // namespace

ScriptStringPtr TextOrNull(const CoreString* text)
{
    return text != nullptr ? ScriptString::NewFromUtf8Len(text->data(), int32_t(text->size())) : nullptr;
}

ScriptArrayPtr ByteArray(const uint8_t* bytes, uint64_t count)
{
    ScriptCore* core = ScriptCore::Get();
    ScriptClassPtr byteClass = core != nullptr ? core->CommonClasses().ClassWordRef(ByteClassWord) : nullptr;
    // Null bytes give an empty array even when count is not 0.
    ScriptArrayPtr array = ScriptArray::New(byteClass, 1, uintptr_t(bytes != nullptr ? count : 0));
    if (array != nullptr && count != 0 && bytes != nullptr)
        std::memcpy(ScriptArray::ElementAddress(array, 0, 1), bytes, size_t(count));
    return array;
}

CoreString TextOf(ScriptStringArg text)
{
    if (text.IsNull())
        return CoreString();
    const std::string bytes = text.ToStdString();
    return CoreString(bytes.data(), bytes.size());
}

bool AdoptUpload(ScriptObjectPtr self, UploadHandler* handler) { return Adopt(self, handler); }
bool AdoptDownload(ScriptObjectPtr self, DownloadHandler* handler) { return Adopt(self, handler); }
void ReleaseUpload(ScriptObjectPtr self) { ReleaseOf<UploadHandler>(self); }
void ReleaseDownload(ScriptObjectPtr self) { ReleaseOf<DownloadHandler>(self); }

}  // namespace WebRequestBindings
