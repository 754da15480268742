#pragma once
// The per-user folder the local file cache lives in, and the text conversions from the
// platform's wide texts. On Linux the application-data folder is the XDG cache folder and
// every text is UTF-8 already: the conversions copy, and the path form still turns '\'
// into '/'.

#include <cstddef>

#include "core/containers/core_string.h"

// $XDG_CACHE_HOME when it is an absolute path, else $HOME/.cache (HOME absolute), else empty.
// Read on every call, so that a changed environment is seen.
CoreString GetLocalAppDataFolder();

// The first length bytes of the text (length 0: empty). The code page is accepted for the
// callers' sake; every text here is UTF-8.
void WideToUtf8(const char* wide, size_t length, CoreString& out, uint32_t codePage);
// The NUL-terminated text; null gives an empty text.
void WideCStringToUtf8(const char* wide, CoreString& out);
// The same, with every '\' turned into '/'.
void WidePathToUtf8(const char* wide, CoreString& out);
