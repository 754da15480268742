#pragma once
// AnalyticsFileWriter: writes one file of a store's folder whole, in as many pieces as the
// caller has: the folder is made with its parents on Open, the file is created (or
// truncated) on the first write, and a failed open makes every later write write nothing.

#include <cstddef>
#include <cstdint>

#include "core/containers/core_string.h"
#include "files/file_handle.h"

class AnalyticsFileWriter {
public:
    AnalyticsFileWriter() = default;
    ~AnalyticsFileWriter() { Close(); }
    AnalyticsFileWriter(const AnalyticsFileWriter&) = delete;
    AnalyticsFileWriter& operator=(const AnalyticsFileWriter&) = delete;

    // False when the folder cannot be made or the path names something other than a file.
    bool Open(const CoreString& filePath);
    // True when every byte was written.
    bool Write(const void* bytes, size_t length);
    // True when the file was written without failure and closed.
    bool Close();
    uint64_t Total() const { return total; }
    bool Failed() const { return writeFailed; }

private:
    CoreString path;
    FileHandle handle;
    bool open = false;
    bool writeFailed = false;
    uint64_t total = 0;
};
