#pragma once
// The response-header text of an upload request read into a status code and a map of header
// names (lower case) to values. The text is the server's: every read stays inside it.

#include <cstddef>
#include <cstdint>

#include "core/containers/core_string.h"
#include "core/containers/sorted_map.h"

namespace AnalyticsResponseHeaders {

constexpr const char* StatusLinePrefix = "HTTP/";
constexpr const char* NameValueSeparator = ": ";
// The status when the text holds no status line.
constexpr int32_t DefaultStatus = 200;
// Larger codes (a digit run that does not end) read as this.
constexpr int32_t LargestStatus = 999999;

using Map = SortedMap<CoreString, CoreString>;

// Splits the text at line feeds (a carriage return before one is dropped). A line starting
// with the status-line prefix gives the status: its second space-separated word's leading
// digits (the last such line wins). Any other line holding the separator gives one header.
// Answers whether a status line was found; status is DefaultStatus when not.
bool Parse(const char* text, size_t length, Map& headers, int32_t& status);

}  // namespace AnalyticsResponseHeaders
