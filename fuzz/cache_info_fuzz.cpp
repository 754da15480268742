// Fuzz target of the local cache's two information-file readers over text in memory:
// ParseEntryInfo with and without names, and ParseFolderInfo.
//
// Input: the whole input is the file's text. No read may go outside it, and the name list
// may never hold more names than the text has lines (so never more than its bytes): a
// stored count is not trusted.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "files/local_cache/cache_info_files.h"
#include "fuzz/fuzz_log_capture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool captured = [] {
        FuzzLog::Capture();
        return true;
    }();
    (void)captured;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    int64_t time = 0;
    CacheNameList names;
    const bool withNames = ParseEntryInfo(text, &time, &names);
    if (names.size() > size)
        std::abort();
    const bool withoutNames = ParseEntryInfo(text, &time, nullptr);
    // A file that reads with its names reads without them too.
    if (withNames && !withoutNames)
        std::abort();
    int64_t expiration = 0;
    int64_t oldest = 0;
    ParseFolderInfo(text, &expiration, &oldest);
    return 0;
}
