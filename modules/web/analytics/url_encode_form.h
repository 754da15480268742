#pragma once
// UrlEncodeForm: a text as a value of a form-encoded body. A space becomes a plus sign; a
// control byte, a byte above 126 and every reserved character become a percent sign and two
// upper-case hexadecimal digits; letters, digits and "-_.~" pass unchanged.

#include <cstddef>

#include "core/containers/core_string.h"

CoreString UrlEncodeForm(const char* text, size_t length);
