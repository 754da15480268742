/*
 * Turns a data hash into a relative file name and opens such names below a lighting folder.
 * OpenWithFallback tries the given folder first, then the shared folder if the suffix matches, and
 * reports only when no attempt succeeded.
 */
#include "render/lighting/realtime/gi_data_file_names.h"

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "core/text/path_utilities.h"
#include "files/file_handle.h"
#include "files/file_system.h"

namespace {

// The open the data files use: mode 0 (read) with flags 3.
constexpr uint32_t DataFileOpenFlags = 3;

bool IsAbsolutePath(std::string_view path) { return !path.empty() && path[0] == '/'; }

bool OpenJoined(FileHandle& handle, std::string_view folder, std::string_view relativeName)
{
    CoreString path = PathJoin(folder, relativeName);
    // The folder alone decides: a relative or empty one has the joined path made absolute before
    // the open.
    if (!IsAbsolutePath(folder))
        path = PathToAbsolute(path.c_str());
    return handle.OpenPath(path.c_str(), FileOpenMode::Read, DataFileOpenFlags);
}

}  // namespace

CoreString MakeGIDataFileName(const Hash128& dataHash, std::string_view suffix)
{
    const CoreString digits = dataHash.ToHexString();
    const std::string_view all(digits.c_str(), digits.size());
    // Digits that begin with 3fa9 give the folder 3f, and in it a file whose name begins with
    // 3fa9.
    return PathAppend(PathJoin(all.substr(0, 2), all).c_str(), suffix);
}

bool OpenWithFallback(FileHandle& handle, std::string_view folder, std::string_view relativeName, bool quiet)
{
    if (OpenJoined(handle, folder, relativeName))
        return true;
    // The length is tested first, since the unsigned subtraction would wrap round for a shorter
    // folder.
    if (folder.size() >= LightingDataFolderSuffix.size() &&
        folder.substr(folder.size() - LightingDataFolderSuffix.size()) == LightingDataFolderSuffix) {
        // Assets/Maps/Hall_gidata leads to Assets/Maps and then Assets, so the second attempt
        // looks in Assets/LightData.
        const CoreString parent = PathGetDirectory(PathGetDirectory(folder).c_str());
        const CoreString fallback = PathJoin(parent.c_str(), LightingDataFallbackFolder);
        if (OpenJoined(handle, fallback.c_str(), relativeName))
            return true;
    }
    if (!quiet) {
        // A string view need not end in a zero, so its length is passed along with the pointer.
        const CoreString message =
            FormatString("Realtime lighting data file '%.*s' could not be opened", int(relativeName.size()), relativeName.data());
        ReportAt(message.c_str(), ReportMode::Error);
    }
    return false;
}

bool IsSafeLightingDataFolder(std::string_view folder)
{
    return !folder.empty() && !IsAbsolutePath(folder) && PathHasOnlyPlainSegments(folder);
}
