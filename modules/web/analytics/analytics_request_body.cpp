#include "modules/web/analytics/analytics_request_body.h"

#include <cstring>

#include "core/hash/spooky_hash.h"
#include "modules/web/analytics/analytics_batch.h"
#include "modules/web/analytics/analytics_queue_item.h"
#include "modules/web/analytics/analytics_upload_settings.h"

namespace {

void AppendJsonName(CoreString& out, const CoreString& name)
{
    out += '"';
    out += name;
    out += '"';
}

// The events of one body attempt, starting at the batch's front.
void Fill(const AnalyticsBatch& batch, const AnalyticsUploadSettings& settings, int32_t form, uint32_t limit,
          AnalyticsRequestBody& out)
{
    out.text.clear();
    out.events = out.flagged = out.invalid = 0;
    out.considered = limit;
    const bool document = form == AnalyticsUploadSettings::DocumentForm;
    if (document) {
        out.address = settings.documentAddress;
        out.text += '{';
        if (!batch.header.empty()) {
            AppendJsonName(out.text, settings.documentHeaderName);
            out.text += ':';
            out.text += batch.header;
            out.text += ',';
        }
        AppendJsonName(out.text, settings.documentEventsName);
        out.text += ":[";
    } else {
        out.address = settings.linesAddress;
        if (!batch.header.empty()) {
            out.text += settings.lineHeaderName;
            out.text += AnalyticsLineHeaderSeparator;
            out.text += batch.header;
            out.text += '\n';
        }
    }
    for (uint32_t index = 0; index < limit; ++index) {
        const AnalyticsQueueItem* item = batch.items[index];
        if (!AnalyticsRequestBodies::IsValidEvent(item->text)) {
            ++out.invalid;
            continue;
        }
        if (document && out.events > 0)
            out.text += ',';
        out.text += item->text;
        if (!document)
            out.text += '\n';
        ++out.events;
        if ((item->flags & AnalyticsItemSendNow) != 0)
            ++out.flagged;
    }
    if (document)
        out.text += "]}";
}

}  // namespace

bool AnalyticsRequestBodies::IsValidEvent(const CoreString& text)
{
    return !text.empty() && text.front() == '{' && text.back() == '}';
}

int32_t AnalyticsRequestBodies::FormOf(const CoreString& key, const AnalyticsUploadSettings& settings)
{
    if (key.empty())
        return settings.bodyForm;
    int64_t value = 0;
    for (const char c : key) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

bool AnalyticsRequestBodies::Build(AnalyticsBatch& batch, const AnalyticsUploadSettings& settings,
                                   AnalyticsRequestBody& out)
{
    const int32_t form = FormOf(batch.key, settings);
    while (!batch.items.empty()) {
        uint32_t limit = static_cast<uint32_t>(batch.items.size());
        if (settings.maxEventsPerRequest != 0 && limit > settings.maxEventsPerRequest)
            limit = settings.maxEventsPerRequest;
        if (form == AnalyticsUploadSettings::SingleEventForm) {
            const size_t separator = batch.key.find(AnalyticsKeySeparator);
            out.address = separator == CoreString::npos || separator + 1 == batch.key.size()
                              ? batch.key
                              : batch.key.substr(separator + 1);
            out.text = batch.items[0]->text;
            out.events = 1;
            out.flagged = (batch.items[0]->flags & AnalyticsItemSendNow) != 0 ? 1 : 0;
            out.invalid = 0;
            out.considered = 1;
            return true;
        }
        Fill(batch, settings, form, limit, out);
        if (out.events > 0)
            return true;
        batch.RemoveFront(limit);
        batch.dirty = true;
    }
    return false;
}

CoreString AnalyticsRequestBodies::DigestText(const void* data, size_t length)
{
    uint64_t halves[2] = {0, 0};
    SpookyHash128(data, length, &halves[0], &halves[1]);
    static constexpr char Digits[] = "0123456789abcdef";
    CoreString text(32, '0');
    for (int32_t byte = 0; byte < 16; ++byte) {
        const uint8_t value = static_cast<uint8_t>(halves[byte / 8] >> (8 * (byte % 8)));
        text[2 * byte] = Digits[value >> 4];
        text[2 * byte + 1] = Digits[value & 15];
    }
    return text;
}
