#pragma once
// Small helpers that several file-system handlers share (the memory file system, the
// mounted-archive registry, the archive mount point): prefix tests on paths, path copies
// into fixed path fields and the FileStream an open entry holds.

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/containers/core_string.h"
#include "core/text/path_utilities.h"
#include "files/file_system_handler.h"

// The prefix occurs anywhere in the path.
inline bool PrefixFound(const CoreString& prefix, const char* path)
{
    return std::strstr(path, prefix.c_str()) != nullptr;
}

// The path starts with the prefix (byte comparison over the prefix length).
inline bool PrefixMatches(const CoreString& prefix, const char* path)
{
    return std::strncmp(path, prefix.c_str(), prefix.size()) == 0;
}

// A prefix given to a handler loses one trailing slash.
inline CoreString PrefixWithoutTrailingSlash(const char* prefix)
{
    CoreString text = prefix != nullptr ? prefix : "";
    if (!text.empty() && (text.back() == '/' || text.back() == '\\'))
        text.pop_back();
    return text;
}

// Copies the text into a path field, cut at FileEntryPathMaxLength characters, with its NUL.
inline void CopyPath(char (&destination)[FileEntryPathCapacity], std::string_view text)
{
    const size_t length = std::min(text.size(), FileEntryPathMaxLength);
    std::memcpy(destination, text.data(), length);
    destination[length] = 0;
}

inline FileStream* OpenStreamOf(const FileEntry& entry) { return static_cast<FileStream*>(entry.openFile); }
