#include "modules/web/analytics/analytics_file_writer.h"

#include "core/text/path_utilities.h"
#include "files/file_system.h"

bool AnalyticsFileWriter::Open(const CoreString& filePath)
{
    Close();
    path = filePath;
    writeFailed = false;
    total = 0;
    const CoreString folder = PathGetDirectoryAnySeparator(path);
    if (!folder.empty() && !FileSystem::CreateDirectoryRecursive(folder.c_str())) {
        writeFailed = true;
        return false;
    }
    if (FileSystem::IsDirectory(path.c_str())) {
        writeFailed = true;
        return false;
    }
    open = true;
    return true;
}

bool AnalyticsFileWriter::Write(const void* bytes, size_t length)
{
    if (!open || writeFailed)
        return false;
    if (!handle.IsOpen() && !handle.OpenPath(PathToAbsolute(path.c_str()).c_str(), FileOpenMode::Write, 0)) {
        writeFailed = true;
        return false;
    }
    if (length == 0)
        return true;
    uint64_t written = 0;
    if (!handle.Write(length, bytes, written) || written != length)
        writeFailed = true;
    total += written;
    return !writeFailed;
}

bool AnalyticsFileWriter::Close()
{
    if (!open)
        return !writeFailed;
    open = false;
    if (!handle.IsOpen())
        return false;
    const bool closed = handle.Close();
    return closed && !writeFailed;
}
