#pragma once
// The form of a URL or proxy address that may be written to the log: its scheme, host, port
// and path. The user part (a name and password before '@') and the query and fragment (where
// signed URLs carry their tokens and keys) never reach the log; the texts a web request answers
// to its caller keep the whole address.

#include "core/containers/core_string.h"

namespace UrlForLog {

// "scheme://user:password@host:port/path?query#fragment" gives "scheme://host:port/path"; an
// address without a scheme ("user:password@host:port") keeps its host and port. Null gives "".
CoreString Cut(const char* address);

// text with every occurrence of address replaced by its cut form (an error text that names
// the request's URL, logged).
CoreString CutIn(const CoreString& text, const char* address);

}  // namespace UrlForLog
