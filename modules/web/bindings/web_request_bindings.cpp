// The script calls of web requests. Every entry checks its receiver before anything else; a
// setter checks the request's state before it changes anything, so a refused value stays as it
// was.

#include "modules/web/bindings/web_request_bindings.h"

#include <string>

#include "modules/web/bindings/web_binding_support.h"
#include "modules/web/download_handler.h"
#include "modules/web/http_request.h"
#include "modules/web/http_request_operation.h"
#include "modules/web/redirect_policy.h"
#include "modules/web/upload_handler.h"
#include "modules/web/web_request_error.h"
#include "scripting/bindings/async_operation_object.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"

namespace WebRequestBindings {

namespace {

// Turns a script object into its native request by reading the object's native-pointer word.
// Create leaves that word null when it fails and Release clears it, so either case raises the
// null-reference exception here. The throw does not return, which is why the dereference below
// needs no further check.
HttpRequest& RequestOf(ScriptObjectPtr self)
{
    auto* request = static_cast<HttpRequest*>(HandleStyle::RecordWord(self));
    if (request == nullptr)
        ScriptException::ThrowNullReference("%s", RequestNullMessage);
    return *request;
}

// A setter's module code raised as the invalid-operation exception with its message.
void RaiseIfFailed(int32_t code, const char* setter)
{
    // WebError::Ok is the one code that returns, so a setter that passes its result here carries
    // on only if the request accepted the value.
    if (code == WebError::Ok)
        return;
    // This case is split off because its text names the setter that was called, for example
    // "SetUrl: the request was already sent and can no longer be changed". Other codes bring their
    // own message, which goes in as an argument to "%s" so that a percent sign in it is not read
    // as a format.
    if (code == WebError::NotModifiable)
        ScriptException::ThrowD("%s: the request was already sent and can no longer be changed", setter);
    ScriptException::ThrowD("%s", WebRequestErrorMessage(code));
}

// ===== Requests ==================================================================================

void Create(ScriptObjectPtr self)
{
    // Not initialised: reported by Create, and the word stays null.
    if (HttpRequest* request = HttpRequest::Create())
        HandleStyle::SetRecordWord(self, request);
}

// Gives up the script object's reference. It reads the word itself instead of going through
// RequestOf, so releasing an object twice, or one whose Create failed, does nothing instead of
// raising.
void Release(ScriptObjectPtr self)
{
    auto* request = static_cast<HttpRequest*>(HandleStyle::RecordWord(self));
    if (request == nullptr)
        return;
    // The word is cleared before the reference is dropped, so the script object never holds a
    // pointer to a request that may already be destroyed. Later calls on this object then raise
    // the null-reference exception.
    HandleStyle::SetRecordWord(self, nullptr);
    request->Release();
}

// Starts the request and wraps the native operation in a script object that the caller can wait
// on.
ScriptObjectPtr Send(ScriptObjectPtr self)
{
    HttpRequest& request = RequestOf(self);
    HttpRequestOperation* operation = request.Send();
    // A null operation is how the request refuses to be sent again; it has to be caught before the
    // wrapper is built around it.
    if (operation == nullptr)
        ScriptException::ThrowD("Send: the request was already sent; a request is sent once");
    return AsyncOperationObject::New(operation);
}

// Goes straight to the transport without looking at the request's state, so it raises only for a
// null or released request.
void Abort(ScriptObjectPtr self) { RequestOf(self).Transport().Abort(); }

ScriptStringPtr GetUrl(ScriptObjectPtr self) { return TextOrNull(&RequestOf(self).Url()); }
void SetUrl(ScriptObjectPtr self, ScriptStringArg url)
{
    HttpRequest& request = RequestOf(self);
    // A null script string becomes an empty URL, so the request itself decides whether to take it.
    // Its verdict comes back as a code, which RaiseIfFailed turns into the exception.
    RaiseIfFailed(request.SetUrl(url.IsNull() ? CoreString() : CoreString(url.ToStdString().c_str())), "SetUrl");
}

int32_t GetMethod(ScriptObjectPtr self) { return RequestOf(self).Method(); }
void SetMethod(ScriptObjectPtr self, int32_t kind) { RaiseIfFailed(RequestOf(self).SetMethod(kind), "SetMethod"); }

ScriptStringPtr GetCustomMethod(ScriptObjectPtr self) { return TextOrNull(&RequestOf(self).CustomMethod()); }
void SetCustomMethod(ScriptObjectPtr self, ScriptStringArg method)
{
    HttpRequest& request = RequestOf(self);
    // As with the URL, null is passed on as empty text instead of being refused here.
    const CoreString text = method.IsNull() ? CoreString() : CoreString(method.ToStdString().c_str());
    RaiseIfFailed(request.SetCustomMethod(text), "SetCustomMethod");
}

// The request keeps its timeout in milliseconds while scripts work in seconds. The integer
// division drops the rest: 2500 ms reads back as 2.
int32_t GetTimeout(ScriptObjectPtr self) { return RequestOf(self).TimeoutMs() / 1000; }
void SetTimeout(ScriptObjectPtr self, int32_t seconds)
{
    RaiseIfFailed(RequestOf(self).SetTimeoutSeconds(seconds), "SetTimeout");
}

int32_t GetRedirectLimit(ScriptObjectPtr self) { return RequestOf(self).RedirectLimit(); }
void SetRedirectLimit(ScriptObjectPtr self, int32_t limit)
{
    HttpRequest& request = RequestOf(self);
    // The state is tested before the range so that a request already sent reports that reason even
    // when the limit is also too high. RaiseIfFailed throws for this code, so the range check
    // below runs only on a new request.
    if (request.State() != HttpRequest::StateNew)
        RaiseIfFailed(WebError::NotModifiable, "SetRedirectLimit");
    // Only the upper bound is tested here, because it raises an argument exception with its own
    // message. MaxLimit itself passes and MaxLimit + 1 is refused; lower values go to the
    // request's own setter, whose code decides.
    if (limit > RedirectPolicy::MaxLimit)
        ScriptException::ThrowC("%s", RedirectLimitMessage);
    RaiseIfFailed(request.SetRedirectLimit(limit), "SetRedirectLimit");
}

bool GetPostHeaderFlag(ScriptObjectPtr self) { return RequestOf(self).PostHeaderFlag(); }
void SetPostHeaderFlag(ScriptObjectPtr self, int32_t value)
{
    // The script's boolean arrives as a 32-bit integer and is reduced to a C++ bool before it
    // reaches the request.
    RaiseIfFailed(RequestOf(self).SetPostHeaderFlag(Binding::ToBool(value)), "SetPostHeaderFlag");
}

bool GetExpectHeaderFlag(ScriptObjectPtr self) { return RequestOf(self).ExpectHeaderFlag(); }
void SetExpectHeaderFlag(ScriptObjectPtr self, int32_t value)
{
    RaiseIfFailed(RequestOf(self).SetExpectHeaderFlag(Binding::ToBool(value)), "SetExpectHeaderFlag");
}

ScriptStringPtr GetRequestHeader(ScriptObjectPtr self, ScriptStringArg name)
{
    HttpRequest& request = RequestOf(self);
    // A null name gives null, the same answer as for a header that was not set, but only after the
    // receiver was checked.
    if (name.IsNull())
        return nullptr;
    return TextOrNull(request.Headers().Find(CoreString(name.ToStdString().c_str())));
}

void SetRequestHeader(ScriptObjectPtr self, ScriptStringArg name, ScriptStringArg value)
{
    HttpRequest& request = RequestOf(self);
    // Both texts are handed over with their lengths, so a zero byte inside a name or value does
    // not cut it short before the request sees it. Null counts as empty for either one.
    const std::string nameText = name.IsNull() ? std::string() : name.ToStdString();
    const std::string valueText = value.IsNull() ? std::string() : value.ToStdString();
    RaiseIfFailed(request.SetRequestHeader(CoreString(nameText.data(), nameText.size()),
                                           CoreString(valueText.data(), valueText.size())),
                  "SetRequestHeader");
}

// The script object of an attached handler, through the handle the handler keeps; null
// without a handler.
ScriptObjectPtr ScriptObjectOf(ScriptGCHandle handle, bool attached)
{
    // No handler attached is an ordinary answer and gives null. An attached handler whose script
    // object can't be reached is an error and raises, so scripts can tell the two cases apart.
    if (!attached)
        return nullptr;
    // An invalid handle is never looked up; it ends in the same exception as a handle whose target
    // is gone.
    ScriptObjectPtr object = handle != InvalidScriptGCHandle ? ScriptGCHandles::Target(handle) : nullptr;
    if (object == nullptr)
        ScriptException::ThrowNullReference("%s", HandlerGoneMessage);
    return object;
}

ScriptObjectPtr GetUploadHandler(ScriptObjectPtr self)
{
    const UploadHandler* handler = RequestOf(self).GetUploadHandler();
    // The handler pointer is tested twice because ScriptObjectOf needs both facts: the handle to
    // look up, and whether there was a handler at all.
    return ScriptObjectOf(handler != nullptr ? handler->ScriptHandle() : InvalidScriptGCHandle, handler != nullptr);
}

ScriptObjectPtr GetDownloadHandler(ScriptObjectPtr self)
{
    const DownloadHandler* handler = RequestOf(self).GetDownloadHandler();
    return ScriptObjectOf(handler != nullptr ? handler->ScriptHandle() : InvalidScriptGCHandle, handler != nullptr);
}

void SetUploadHandler(ScriptObjectPtr self, ScriptObjectPtr handler)
{
    HttpRequest& request = RequestOf(self);
    // The word carries no type, so the cast is right only if the object's word was stored as an
    // UploadHandler pointer. A null word is not refused here but passed on to the request as a
    // null handler.
    auto* native = static_cast<UploadHandler*>(HandleStyle::RecordWord(handler));
    RaiseIfFailed(request.SetUploadHandler(native), "SetUploadHandler");
}

void SetDownloadHandler(ScriptObjectPtr self, ScriptObjectPtr handler)
{
    HttpRequest& request = RequestOf(self);
    // The word must hold the pointer as a DownloadHandler, whichever concrete handler it belongs
    // to, since the cast cannot adjust it. Null is passed on, as for the upload handler.
    auto* native = static_cast<DownloadHandler*>(HandleStyle::RecordWord(handler));
    RaiseIfFailed(request.SetDownloadHandler(native), "SetDownloadHandler");
}

// Answers from the same state that SetRedirectLimit tests, so scripts can ask before they call a
// setter instead of catching the exception.
bool IsModifiable(ScriptObjectPtr self) { return RequestOf(self).State() == HttpRequest::StateNew; }
bool IsDone(ScriptObjectPtr self) { return RequestOf(self).IsDone(); }
bool IsError(ScriptObjectPtr self) { return RequestOf(self).State() == HttpRequest::StateError; }

// The result is shown only in the error state. In other states, whether new, running or
// successful, the answer is 0, so 0 alone does not mean that the request has finished.
int32_t GetErrorCode(ScriptObjectPtr self)
{
    const HttpRequest& request = RequestOf(self);
    return request.State() == HttpRequest::StateError ? request.Result() : 0;
}

ScriptStringPtr GetErrorText(ScriptObjectPtr self)
{
    const HttpRequest& request = RequestOf(self);
    if (request.State() != HttpRequest::StateError)
        return nullptr;
    // Null also comes back for an error code that has no message, so a null text does not prove
    // success; IsError does.
    const char* message = WebRequestErrorMessage(request.Result());
    return message != nullptr ? ScriptString::NewFromUtf8(message) : nullptr;
}

int64_t GetResponseCode(ScriptObjectPtr self)
{
    const HttpRequest& request = RequestOf(self);
    // Minus one means not done yet, while 0 means done without a response. A finished request
    // whose last response had status 404 returns 404.
    if (!request.IsDone())
        return -1;
    const HttpResponse* last = request.LastResponse();
    return last != nullptr ? last->Status() : 0;
}

ScriptStringPtr GetResponseHeader(ScriptObjectPtr self, ScriptStringArg name)
{
    const HttpRequest& request = RequestOf(self);
    // Headers are read only from a finished request; until then the answer is null, just as for a
    // header the response did not have.
    const HttpResponse* last = request.IsDone() ? request.LastResponse() : nullptr;
    if (last == nullptr || name.IsNull())
        return nullptr;
    return TextOrNull(last->Headers().Find(CoreString(name.ToStdString().c_str())));
}

ScriptArrayPtr GetResponseHeaderNames(ScriptObjectPtr self)
{
    const HttpRequest& request = RequestOf(self);
    const HttpResponse* last = request.IsDone() ? request.LastResponse() : nullptr;
    // A response without headers gives null, not an empty array, so scripts have to test for null
    // before they loop.
    if (last == nullptr || last->Headers().Size() == 0)
        return nullptr;
    CoreStringVector names;
    for (const WebHeaderMap::Entry& entry : last->Headers().Entries())
        names.push_back(entry.first);
    return Binding::StringVectorToArray(names);
}

float GetUploadProgress(ScriptObjectPtr self)
{
    const HttpRequest& request = RequestOf(self);
    // NotStartedProgress is -1, which keeps a request that was never sent apart from one that was
    // sent but has moved nothing yet, at 0.
    return request.State() == HttpRequest::StateNew ? NotStartedProgress : request.UploadProgress();
}

float GetDownloadProgress(ScriptObjectPtr self)
{
    const HttpRequest& request = RequestOf(self);
    return request.State() == HttpRequest::StateNew ? NotStartedProgress : request.DownloadProgress();
}

// Unlike the progress values, the byte counters have no special answer for a request that was not
// sent; they pass on whatever the request holds.
uint64_t GetUploadedBytes(ScriptObjectPtr self) { return RequestOf(self).UploadedBytes(); }
uint64_t GetDownloadedBytes(ScriptObjectPtr self) { return RequestOf(self).DownloadedBytes(); }

// Joins class, separator and name into one literal at compile time, as in
// "Engine.Networking.HttpRequest::Send". This works only with string literals, so the rows spell
// out the class name instead of using the RequestClass constant.
#define WEB_ENTRY(cls, name, function) BindNativeCall<&function>(cls "::" name)

// Each row ties a script-side name to a function above. The name must match the script declaration
// exactly, and new rows go before the end mark that closes the table.
const NativeCallBinding RequestEntries[] = {
    WEB_ENTRY("Engine.Networking.HttpRequest", "Create", Create),
    WEB_ENTRY("Engine.Networking.HttpRequest", "Release", Release),
    WEB_ENTRY("Engine.Networking.HttpRequest", "Send", Send),
    WEB_ENTRY("Engine.Networking.HttpRequest", "Abort", Abort),
    WEB_ENTRY("Engine.Networking.HttpRequest", "GetUrl", GetUrl),
    WEB_ENTRY("Engine.Networking.HttpRequest", "SetUrl", SetUrl),
    WEB_ENTRY("Engine.Networking.HttpRequest", "GetMethod", GetMethod),
    WEB_ENTRY("Engine.Networking.HttpRequest", "SetMethod", SetMethod),
    WEB_ENTRY("Engine.Networking.HttpRequest", "GetCustomMethod", GetCustomMethod),
    WEB_ENTRY("Engine.Networking.HttpRequest", "SetCustomMethod", SetCustomMethod),
    WEB_ENTRY("Engine.Networking.HttpRequest", "GetTimeout", GetTimeout),
    WEB_ENTRY("Engine.Networking.HttpRequest", "SetTimeout", SetTimeout),
    WEB_ENTRY("Engine.Networking.HttpRequest", "GetRedirectLimit", GetRedirectLimit),
    WEB_ENTRY("Engine.Networking.HttpRequest", "SetRedirectLimit", SetRedirectLimit),
    WEB_ENTRY("Engine.Networking.HttpRequest", "GetPostHeaderFlag", GetPostHeaderFlag),
    WEB_ENTRY("Engine.Networking.HttpRequest", "SetPostHeaderFlag", SetPostHeaderFlag),
    WEB_ENTRY("Engine.Networking.HttpRequest", "GetExpectHeaderFlag", GetExpectHeaderFlag),
    WEB_ENTRY("Engine.Networking.HttpRequest", "SetExpectHeaderFlag", SetExpectHeaderFlag),
    WEB_ENTRY("Engine.Networking.HttpRequest", "GetRequestHeader", GetRequestHeader),
    WEB_ENTRY("Engine.Networking.HttpRequest", "SetRequestHeader", SetRequestHeader),
    WEB_ENTRY("Engine.Networking.HttpRequest", "GetUploadHandler", GetUploadHandler),
    WEB_ENTRY("Engine.Networking.HttpRequest", "SetUploadHandler", SetUploadHandler),
    WEB_ENTRY("Engine.Networking.HttpRequest", "GetDownloadHandler", GetDownloadHandler),
    WEB_ENTRY("Engine.Networking.HttpRequest", "SetDownloadHandler", SetDownloadHandler),
    WEB_ENTRY("Engine.Networking.HttpRequest", "IsModifiable", IsModifiable),
    WEB_ENTRY("Engine.Networking.HttpRequest", "IsDone", IsDone),
    WEB_ENTRY("Engine.Networking.HttpRequest", "IsError", IsError),
    WEB_ENTRY("Engine.Networking.HttpRequest", "GetErrorCode", GetErrorCode),
    WEB_ENTRY("Engine.Networking.HttpRequest", "GetErrorText", GetErrorText),
    WEB_ENTRY("Engine.Networking.HttpRequest", "GetResponseCode", GetResponseCode),
    WEB_ENTRY("Engine.Networking.HttpRequest", "GetResponseHeader", GetResponseHeader),
    WEB_ENTRY("Engine.Networking.HttpRequest", "GetResponseHeaderNames", GetResponseHeaderNames),
    WEB_ENTRY("Engine.Networking.HttpRequest", "GetUploadProgress", GetUploadProgress),
    WEB_ENTRY("Engine.Networking.HttpRequest", "GetDownloadProgress", GetDownloadProgress),
    WEB_ENTRY("Engine.Networking.HttpRequest", "GetUploadedBytes", GetUploadedBytes),
    WEB_ENTRY("Engine.Networking.HttpRequest", "GetDownloadedBytes", GetDownloadedBytes),
    NativeCallBinding::EndMark(),
};

#undef WEB_ENTRY

}  // namespace

// Registers the request's calls first and then those of the handlers, so one call covers the whole
// module.
void Register()
{
    RegisterNativeCallTable(RequestEntries);
    RegisterHandlerCalls();
}

}  // namespace WebRequestBindings
