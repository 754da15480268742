#pragma once
// Process-wide libcurl initialisation shared by the web request core and the web request
// module.
//
// libcurl's global initialisation runs at most once while it stands; its clean-up runs when
// the module's users have all released it and no core request is alive any more, so no
// transfer ever runs on a cleaned-up library. The clean-up clears the initialised flag, so
// the next user initialises again. The flag and both counts sit under one lock, because
// requests are created on any thread.

#include <cstdint>

#include "core/containers/core_string.h"

namespace HttpStartup {

// The library's global calls; tests replace them to count and to fail. initialize takes
// curl_global_init's flags and answers its result code (0 for success).
struct LibraryCalls {
    int32_t (*initialize)(int64_t flags);
    void (*cleanUp)();
};

// Initialises libcurl with CURL_GLOBAL_ALL unless it stands initialised. A failure is
// reported (mode 17); the library counts as initialised in either case, as a second
// attempt would fail the same way.
void InitializeOnce();

// The web request module's use: Acquire counts a user and initialises; Release uncounts it
// and cleans up at the last one unless core requests are alive (the last of those then
// cleans up). A Release without a matching Acquire is refused with a report.
void Acquire();
void Release();

// The web request core's use: one call per request, from its construction and from its
// destruction.
void CoreRequestCreated();
void CoreRequestDestroyed();

bool IsInitialized();
int32_t UserCount();
int32_t CoreRequestCount();

// The file of trusted certificate authorities that replaces the system's for every
// transfer: empty (the system's authorities) unless a test sets its own authority.
// Verification itself is never switched off.
void SetAuthorityFile(const char* path);
CoreString AuthorityFile();

// Installs the library calls; null restores curl_global_init and curl_global_cleanup.
void SetLibraryCalls(const LibraryCalls* calls);

}  // namespace HttpStartup
