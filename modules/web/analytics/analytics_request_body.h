#pragma once
// The body of one upload request, built from the first events of a batch: a JSON document
// (the header member, then the array of events), event lines (a header line, then one
// event a line) or, for a batch keyed to a single named event, that event's text posted to
// the address its key names. Events whose text is not one JSON object are never sent.

#include <cstdint>

#include "core/containers/core_string.h"

struct AnalyticsBatch;
struct AnalyticsUploadSettings;

// Between the line-header name and the header text in the first line of an event-lines body.
constexpr const char* AnalyticsLineHeaderSeparator = "=";
// Between the form number and the address in a single-event batch key.
constexpr char AnalyticsKeySeparator = ':';

struct AnalyticsRequestBody {
    CoreString text;
    CoreString address;
    uint32_t events = 0;   // valid events in the body
    uint32_t flagged = 0;  // of those, with flag bit 0
    uint32_t invalid = 0;  // considered and skipped
    // Items the body covers from the front of the batch (valid and invalid).
    uint32_t considered = 0;
};

namespace AnalyticsRequestBodies {

// An event text that is one JSON object: not empty, '{' first and '}' last.
bool IsValidEvent(const CoreString& text);
// The body form of a batch: its key's leading decimal number, or the settings' form when
// the key is empty.
int32_t FormOf(const CoreString& key, const AnalyticsUploadSettings& settings);
// Builds the next body. When every considered event is invalid they are removed from the
// batch (which becomes dirty) and the next ones are tried. False when nothing is left.
bool Build(AnalyticsBatch& batch, const AnalyticsUploadSettings& settings, AnalyticsRequestBody& out);
// SpookyHash V2 (seeds 0) of the bytes as 32 lower-case hexadecimal digits, the 16 bytes of
// the two halves in memory order, least significant byte first.
CoreString DigestText(const void* data, size_t length);

}  // namespace AnalyticsRequestBodies
