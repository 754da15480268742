#include "modules/web/analytics/analytics_download.h"

void AnalyticsDownload::Complete()
{
    request.Finish();
    changed = true;
    if (const CoreString* received = request.FindResponseHeader(TagHeader))
        tag = *received;
    if (const CoreString* condition = request.Headers().Find(CoreString(ConditionHeader)))
        changed = *condition != tag;
    if (request.GetResult() != AnalyticsRequest::Result::Success)
        return;
    const CoreString& body = request.ResponseBody();
    if (writer.Open(filePath)) {
        writer.Write(body.data(), body.size());
        writer.Close();
    }
}
