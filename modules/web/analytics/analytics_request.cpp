#include "modules/web/analytics/analytics_request.h"

#include <cstring>

#include "modules/web/web_request.h"

AnalyticsRequest::~AnalyticsRequest() { Cancel(); }

void AnalyticsRequest::SetBody(const char* bytes, size_t length)
{
    body = bytes;
    bodyLength = length;
}

void AnalyticsRequest::AddHeader(const char* name, const CoreString& value) { headers.Set(CoreString(name), value); }

void AnalyticsRequest::AddHeaders(const WebRequestHeaders& extra)
{
    for (const auto& entry : extra.Entries())
        headers.Set(entry.first, entry.second);
}

void AnalyticsRequest::Send()
{
    Cancel();
    status = 0;
    result = Result::Pending;
    responseHeaders.Entries().clear();
    responseBody.clear();
    finishTaken.store(false, std::memory_order_relaxed);
    WebRequest* request = WebRequest::Create(address.c_str(), bodyLength > 0 ? body : nullptr,
                                             static_cast<int64_t>(bodyLength), headers);
    running.store(request, std::memory_order_release);
}

// Once taken, the request belongs to the thread that finishes it, which may release it at any
// moment: the flag is looked at before the request is.
bool AnalyticsRequest::TakeFinished()
{
    if (finishTaken.load(std::memory_order_acquire))
        return false;
    WebRequest* request = running.load(std::memory_order_acquire);
    if (request == nullptr || !request->IsDone())
        return false;
    return !finishTaken.exchange(true, std::memory_order_acq_rel);
}

void AnalyticsRequest::Finish()
{
    WebRequest* request = running.exchange(nullptr, std::memory_order_acq_rel);
    if (request == nullptr)
        return;
    request->Wait();
    const CoreString text = request->ResponseHeaders();
    const uint8_t* data = request->Data();
    responseBody.assign(reinterpret_cast<const char*>(data != nullptr ? data : reinterpret_cast<const uint8_t*>("")),
                        data != nullptr ? static_cast<size_t>(request->Size()) : 0);
    const bool statusFound = AnalyticsResponseHeaders::Parse(text.data(), text.size(), responseHeaders, status);
    if (request->Result() != 0 && !statusFound)
        status = 0;
    result = status >= 200 && status <= 204 ? Result::Success : Result::Failure;
    request->Release();
}

void AnalyticsRequest::Cancel()
{
    WebRequest* request = running.exchange(nullptr, std::memory_order_acq_rel);
    if (request == nullptr)
        return;
    request->Abort();
    request->Release();
}

const CoreString* AnalyticsRequest::FindResponseHeader(const char* name) const
{
    CoreString key(name);
    auto& map = const_cast<AnalyticsResponseHeaders::Map&>(responseHeaders);
    if (const CoreString* value = map.Find(key))
        return value;
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return map.Find(key);
}
