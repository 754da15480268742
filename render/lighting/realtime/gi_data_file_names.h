#pragma once
// Names and opening of the realtime lighting data files. A file is named after its item's data
// hash: the first two hex digits as a folder, all 32 digits, '.', then the type's suffix. Files
// are looked for in the scene's lighting data folder and, when that folder ends with
// LightingDataFolderSuffix, also in the fallback folder two levels up.

#include <cstdint>
#include <string_view>

#include "core/containers/core_string.h"
#include "core/hash/hash128.h"

class FileHandle;

// The suffix of a scene's lighting data folder, and the nine-character folder beside the
// scenes that holds data shared between them.
constexpr std::string_view LightingDataFolderSuffix = "_gidata";
constexpr std::string_view LightingDataFallbackFolder = "LightData";
static_assert(LightingDataFallbackFolder.size() == 9);

// The type suffixes (three characters each).
namespace GIDataSuffix {
constexpr std::string_view SystemRecord = "gsr";
constexpr std::string_view SystemBlob = "gsb";
constexpr std::string_view Descriptor = "gsd";
constexpr std::string_view Image = "gsi";
constexpr std::string_view Grid = "gsg";
constexpr std::string_view Layout = "gsl";
constexpr std::string_view ProbeSet = "gps";
constexpr std::string_view ProbeRecords = "gpr";
}  // namespace GIDataSuffix

CoreString MakeGIDataFileName(const Hash128& dataHash, std::string_view suffix);

// Opens folder/relativeName for reading, then the fallback location when the folder ends with
// the suffix. Unless quiet, a file found in neither reports an error (mode 1) naming it.
bool OpenWithFallback(FileHandle& handle, std::string_view folder, std::string_view relativeName, bool quiet);

// Whether a folder name taken from a scene's data may be used: relative, with plain segments
// only (no '.', '..' or empty ones), so that it stays inside the data folder.
bool IsSafeLightingDataFolder(std::string_view folder);
