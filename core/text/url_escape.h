#pragma once
// Percent-escaping of URL texts, byte by byte, so that any bytes (binary ones and embedded NULs
// included) survive a round trip: Unescape(Escape(bytes)) gives the bytes back.
//
// Escape keeps ASCII letters, digits and "-_.~" and writes every other byte as '%' and two
// upper-case hexadecimal digits. Unescape turns '%' and two hexadecimal digits (either case)
// into their byte and '+' into a space (the form convention, which Escape never produces); a
// '%' not followed by two digits stays as it is.

#include <cstddef>

#include "core/containers/core_string.h"

namespace Url {

CoreString Escape(const char* text, size_t length);
CoreString Unescape(const char* text, size_t length);

}  // namespace Url
