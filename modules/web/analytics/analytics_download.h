#pragma once
// AnalyticsDownload: one file fetched into a store's folder: a GET of the address whose
// response body becomes the file, and the entity tag that lets the next fetch ask only
// for a changed file.

#include "core/containers/core_string.h"
#include "modules/web/analytics/analytics_file_writer.h"
#include "modules/web/analytics/analytics_request.h"

struct AnalyticsDownload {
    static constexpr const char* TagHeader = "ETag";
    static constexpr const char* ConditionHeader = "If-None-Match";

    // Writes an accepted response's body into the target file; reads the tag and decides
    // whether the content changed.
    void Complete();

    AnalyticsFileWriter writer;
    AnalyticsRequest request;
    CoreString tag;
    bool changed = false;
    CoreString fileName;
    CoreString filePath;
};
