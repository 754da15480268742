// The script calls of downloads. Every entry checks its receiver before anything else. The
// bytes of a download are untrusted: they reach the archive and image readers only through the
// web download service, which gave the transfer its response limit.

#include "modules/web/bindings/web_download_bindings.h"

#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "core/text/url_escape.h"
#include "core/text/utf8_converter.h"
#include "files/assets/archive_request.h"
#include "files/assets/asset_archive.h"
#include "files/assets/asset_archive_manager.h"
#include "graphics/texture/texture2d.h"
#include "modules/web/bindings/web_binding_support.h"
#include "modules/web/cached_archive_download.h"
#include "modules/web/web_download.h"
#include "modules/web/web_request.h"
#include "modules/web/web_request_headers.h"
#include "platform/script_runtime/script_object_layout.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_api.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"

namespace WebDownloadBindings {

namespace {

// layoutSound means something only while layoutChecked is true. DropLayoutCheck clears both, and
// the next creation or class load checks again.
bool layoutChecked = false;
bool layoutSound = false;

WebRequestBase& RequestOf(ScriptObjectPtr self) { return HandleStyle::RecordOrThrow<WebRequestBase>(self); }

// Kind 2 holds an archive and offers no bytes: reported, and the caller decides what follows.
bool ReportIfArchiveKind(const WebRequestBase& request)
{
    if (request.Kind() != ArchiveRequest::HoldsArchiveKind)
        return false;
    ReportAt(CachedArchiveDownload::UnsupportedMessage, ReportMode::Error);
    return true;
}

// Creation calls run this before they make a request. The check runs here if no class load has run
// it yet; its verdict is then reused, while the exception is raised on every call as long as the
// layout is wrong.
void RaiseUnlessLayoutSound()
{
    if (!layoutChecked)
        CheckClassLayout();
    if (!layoutSound)
        ScriptException::ThrowD(BadLayoutFormat, ClassNamespace, ClassName);
}

// Stores the request, or raises (the request released) when the wrapper cannot take it.
void Store(ScriptObjectPtr self, WebRequest* request)
{
    // The request is released before raising, because no wrapper will ever hold the reference and
    // Dispose could not drop it.
    if (self == nullptr) {
        if (request != nullptr)
            request->Release();
        ScriptException::ThrowNullReference("%s", HandleStyle::MissingRecordMessage);
    }
    // The word is untyped and is read back as WebRequestBase by RequestOf and Dispose, so the
    // pointer is converted to that base before it is stored.
    HandleStyle::Bind(self, static_cast<WebRequestBase*>(request));
}

// The header text array's pairs; a later pair of the same name replaces the earlier value, and
// an odd last name without its value is left out.
WebRequestHeaders HeadersOf(ScriptArrayPtr texts)
{
    WebRequestHeaders headers;
    const uint32_t count = ScriptArray::Length(texts);
    // Testing index + 1 keeps both reads of a pair in range. With 5 texts the pairs are 0 and 1,
    // then 2 and 3; at index 4 the test 5 < 5 fails and the last name is dropped. An empty array
    // gives no headers.
    for (uint32_t index = 0; index + 1 < count; index += 2) {
        const auto name = static_cast<ScriptStringPtr>(ScriptArray::GetRef(texts, index));
        const auto value = static_cast<ScriptStringPtr>(ScriptArray::GetRef(texts, index + 1));
        const std::string nameText = ScriptString::ToStdString(name);
        const std::string valueText = ScriptString::ToStdString(value);
        headers.Set(CoreString(nameText.data(), nameText.size()), CoreString(valueText.data(), valueText.size()));
    }
    return headers;
}

// Passes an address, never null, so an empty text becomes an empty script string rather than null.
// Callers that want null for empty, such as GetError, test for it themselves.
ScriptStringPtr StringOf(const CoreString& text) { return WebRequestBindings::TextOrNull(&text); }

// The UTF-8 bytes of the whole text, embedded NULs included (the runtime's own conversion stops
// at the first); empty for null.
CoreString WholeTextOf(ScriptStringArg text)
{
    CoreString bytes;
    if (!text.IsNull())
        Utf16ToUtf8String(text.Chars(), uint32_t(text.Length()), bytes);
    return bytes;
}

// ===== Creation and release ======================================================================

void Create(ScriptObjectPtr self, ScriptStringArg url, ScriptArrayPtr postData, ScriptArrayPtr headerTexts)
{
    RaiseUnlessLayoutSound();
    const CoreString address = WebRequestBindings::TextOf(url);
    const WebRequestHeaders headers = HeadersOf(headerTexts);
    const void* body = postData != nullptr ? ScriptArray::ElementAddress(postData, 0, 1) : nullptr;
    // A length of -1 says there is no body at all, which keeps a null array distinct from an empty
    // one of length 0. LoadTextNow passes the same null and -1 for its plain request.
    const int64_t length = postData != nullptr ? int64_t(ScriptArray::Length(postData)) : -1;
    Store(self, WebDownload::Create(address.c_str(), body, length, headers));
}

void CreateCached(ScriptObjectPtr self, ScriptStringArg url, ScriptArrayPtr contentHash, uint32_t crc)
{
    // Checked before the copy below, which always reads ContentHashBytes bytes from the array.
    if (ScriptArray::Length(contentHash) != ContentHashBytes)
        ScriptException::ThrowC("The content hash of a cached download is %u bytes", ContentHashBytes);
    RaiseUnlessLayoutSound();
    Hash128 hash;
    // Ties the array length checked above to the size of the copy, so a change of Hash128 or of
    // the constant stops the build instead of reading past either one.
    static_assert(sizeof(hash) == ContentHashBytes);
    std::memcpy(&hash, ScriptArray::ElementAddress(contentHash, 0, 1), sizeof(hash));
    const CoreString address = WebRequestBindings::TextOf(url);
    Store(self, WebDownload::ConstructCached(address.c_str(), hash, crc));
}

// Takes the word without raising, so disposing twice, or disposing a wrapper that never got a
// request, does nothing.
void Dispose(ScriptObjectPtr self)
{
    auto* request = static_cast<WebRequestBase*>(HandleStyle::RecordWord(self));
    if (request == nullptr)
        return;
    // Cleared before the release, so later calls through this wrapper find no request and raise
    // instead of reaching a released one.
    HandleStyle::SetRecordWord(self, nullptr);
    request->Release();
}

// ===== Readers ===================================================================================

ScriptStringPtr GetText(ScriptObjectPtr self) { return StringOf(WebDownload::ResultText(RequestOf(self))); }

// Gives null only for the archive kind or when the array cannot be made. A running request without
// an error gives an empty array, a finished one its whole data, and one that has failed but is not
// done a copy of what has arrived so far.
ScriptArrayPtr GetBytes(ScriptObjectPtr self)
{
    WebRequestBase& request = RequestOf(self);
    if (ReportIfArchiveKind(request))
        return nullptr;
    if (request.IsDone())
        return WebRequestBindings::ByteArray(request.WaitForData(), request.WaitForSize());
    if (request.GetError().empty())
        return WebRequestBindings::ByteArray(nullptr, 0);
    // Failed but still winding down: the buffer is stable only under its lock.
    request.Lock();
    // The copy is made while the lock is held; the script array shares nothing with the buffer
    // after Unlock.
    ScriptArrayPtr bytes = WebRequestBindings::ByteArray(request.Data(), request.Size());
    request.Unlock();
    return bytes;
}

bool IsDone(ScriptObjectPtr self) { return RequestOf(self).IsDone(); }

ScriptStringPtr GetError(ScriptObjectPtr self)
{
    const CoreString error = RequestOf(self).GetError();
    // Null, not an empty string, tells the script that there is no error.
    return error.empty() ? nullptr : StringOf(error);
}

ScriptStringPtr GetUrl(ScriptObjectPtr self)
{
    const char* url = RequestOf(self).Url();
    // Unlike GetError, this never passes null on: a request without a URL reads as empty text.
    return ScriptString::NewFromUtf8(url != nullptr ? url : "");
}

float GetStatusA(ScriptObjectPtr self) { return RequestOf(self).DownloadProgress(); }
float GetStatusB(ScriptObjectPtr self) { return RequestOf(self).UploadProgress(); }
uint64_t GetStatusC(ScriptObjectPtr self)
{
    WebRequestBase& request = RequestOf(self);
    // The archive kind has no bytes to count and answers 0 without the error report that GetBytes
    // makes, so a script can poll it quietly.
    return request.Kind() == ArchiveRequest::HoldsArchiveKind ? 0 : request.Size();
}
int32_t GetValueD(ScriptObjectPtr self) { return RequestOf(self).Priority(); }
void SetValueD(ScriptObjectPtr self, int32_t priority) { RequestOf(self).SetPriority(priority); }

ScriptObjectPtr GetOwnerObject(ScriptObjectPtr self)
{
    return Binding::WrapperOf(WebDownload::GetResultObject(RequestOf(self)));
}

ScriptObjectPtr GetTexture(ScriptObjectPtr self, int32_t nonReadable)
{
    WebRequestBase& request = RequestOf(self);
    // The answer is deliberately unused: the kind is reported, and MakeTexture still decides what
    // the script receives.
    ReportIfArchiveKind(request);
    return Binding::WrapperOf(WebDownload::MakeTexture(request, Binding::ToBool(nonReadable)));
}

ScriptObjectPtr GetArchive(ScriptObjectPtr self)
{
    WebRequestBase& request = RequestOf(self);
    // The manager is tested first, so without one the answer is null and no kind is reported.
    // GetArchiveOfRequest tests in the opposite order and reports the kind even then.
    if (AssetArchiveManager::Get() == nullptr || ReportIfArchiveKind(request))
        return nullptr;
    return Binding::WrapperOf(WebDownload::OpenArchive(request));
}

ScriptObjectPtr GetArchiveOfRequest(ScriptObjectPtr self)
{
    WebRequestBase& request = RequestOf(self);
    if (ReportIfArchiveKind(request) || AssetArchiveManager::Get() == nullptr)
        return nullptr;
    return Binding::WrapperOf(GetArchiveOfRequest(&request));
}

// ===== Static calls ==============================================================================

ScriptStringPtr LoadTextNow(ScriptStringArg url)
{
    const CoreString address = WebRequestBindings::TextOf(url);
    // The request never gets a wrapper, so this function owns its reference and must release it on
    // every path.
    WebRequest* request = WebDownload::Create(address.c_str(), nullptr, -1, WebRequestHeaders{});
    // An unfinished request would read as an empty successful text.
    const bool done = request->IsDone();
    const CoreString text = done ? WebDownload::ResultText(*request) : CoreString();
    // Released before the possible raise below, which would otherwise leave the request without an
    // owner. The text is already a copy of its own by now, so StringOf can still use it.
    request->Release();
    if (!done)
        ScriptException::ThrowD("%s", NotFinishedMessage);
    return StringOf(text);
}

ScriptStringPtr EscapeUrl(ScriptStringArg text)
{
    // The byte count goes along with the pointer, so a NUL inside the text is escaped like any
    // other byte and does not end it.
    const CoreString bytes = WholeTextOf(text);
    return StringOf(Url::Escape(bytes.data(), bytes.size()));
}

ScriptStringPtr UnescapeUrl(ScriptStringArg text)
{
    const CoreString bytes = WholeTextOf(text);
    return StringOf(Url::Unescape(bytes.data(), bytes.size()));
}

void CheckSeparatorText(ScriptStringArg text)
{
    const CoreString bytes = WebRequestBindings::TextOf(text);
    // Null is tested apart from the comparison because TextOf turns it into empty text. Any
    // mismatch is only logged, and the script carries on.
    if (!text.IsNull() && bytes == SeparatorText)
        return;
    ReportAt(FormatString("The separator text '%s' is not '%s'", bytes.c_str(), SeparatorText).c_str(),
             ReportMode::Log);
}

void DropLayoutCheck() { layoutChecked = layoutSound = false; }
// Drops the check's result to give the class cache a plain callback; the verdict stays in
// layoutSound.
void RunLayoutCheck() { CheckClassLayout(); }

// The function's own name becomes the script-side name, so renaming a function listed this way
// also changes the call it answers. Release is written out in full because its function has a
// different name.
#define DOWNLOAD_ENTRY(name) BindNativeCall<&name>("Engine.Networking.WebDownload::" #name)

const NativeCallBinding Entries[] = {
    DOWNLOAD_ENTRY(Create),
    DOWNLOAD_ENTRY(CreateCached),
    // Dispose is the script's IDisposable member, which calls this.
    BindNativeCall<&Dispose>("Engine.Networking.WebDownload::Release"),
    DOWNLOAD_ENTRY(GetText),
    DOWNLOAD_ENTRY(GetBytes),
    DOWNLOAD_ENTRY(IsDone),
    DOWNLOAD_ENTRY(GetError),
    DOWNLOAD_ENTRY(GetUrl),
    DOWNLOAD_ENTRY(GetStatusA),
    DOWNLOAD_ENTRY(GetStatusB),
    DOWNLOAD_ENTRY(GetStatusC),
    DOWNLOAD_ENTRY(GetValueD),
    DOWNLOAD_ENTRY(SetValueD),
    DOWNLOAD_ENTRY(GetOwnerObject),
    DOWNLOAD_ENTRY(GetTexture),
    DOWNLOAD_ENTRY(GetArchive),
    DOWNLOAD_ENTRY(GetArchiveOfRequest),
    DOWNLOAD_ENTRY(LoadTextNow),
    DOWNLOAD_ENTRY(EscapeUrl),
    DOWNLOAD_ENTRY(UnescapeUrl),
    DOWNLOAD_ENTRY(CheckSeparatorText),
    NativeCallBinding::EndMark(),
};

#undef DOWNLOAD_ENTRY

}  // namespace

bool CheckClassLayout()
{
    // Set before the lookup, so a failed check counts as done and is not repeated at each
    // creation. A missing class leaves layoutSound false and returns without a report.
    layoutChecked = true;
    layoutSound = false;
    ScriptClassPtr klass = ScriptCore::FindClass(ScriptCore::CoreAssemblyName, ClassNamespace, ClassName);
    if (klass == nullptr)
        return false;
    const ScriptObjectLayout& layout = GetScriptObjectLayout();
    ScriptFieldPtr word = ScriptClass::FieldByName(klass, NativeWordField);
    // The instance size less the object header is the room the fields take. With a 16-byte header
    // and 8-byte pointers, an instance of 24 leaves 8 and passes; one more 8-byte field makes it
    // 32, leaves 16 and fails.
    const int32_t fieldBytes = ScriptClass::InstanceSize(klass) - int32_t(layout.objectHeaderSize);
    // A wrapper offset of 0 means no offset is known, and it must not match by accident.
    const bool wordInPlace = word != nullptr && layout.wrapperNativePointerOffset != 0 &&
                             ScriptField::Offset(word) == layout.wrapperNativePointerOffset;
    layoutSound = wordInPlace && fieldBytes == int32_t(sizeof(void*));
    if (!layoutSound)
        ReportAt(FormatString(BadLayoutFormat, ClassNamespace, ClassName).c_str(), ReportMode::Error);
    return layoutSound;
}

void Register()
{
    // The class cache callbacks are registered once for the process, while the call table is
    // registered again on every call of Register.
    static bool cacheRegistered = false;
    if (!cacheRegistered) {
        ScriptClassCache::Register(&RunLayoutCheck, &DropLayoutCheck);
        cacheRegistered = true;
    }
    // A registration starts a runtime whose classes are not checked yet.
    DropLayoutCheck();
    RegisterNativeCallTable(Entries);
}

}  // namespace WebDownloadBindings
