#pragma once
// The two information files of the local file cache, both text with one decimal number or
// name per line (lines end with '\n'; readers drop empty lines):
//   folder file  expiration time, the number 1, the last-use time of the oldest entry
//   entry file   -1, the entry's last-use time, the count N, then N file names
// Times are seconds since 1970-01-01 UTC. They are parsed and kept as 64-bit values (the
// format is unchanged, so files of 32-bit writers read the same); a number is its leading
// optional sign and digits, anything else reads as 0. A name count is never trusted beyond
// the lines present: a count above them fails the read as a missing line does.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/containers/core_string.h"
#include "core/memory/stl_allocator.h"

using CacheNameList = std::vector<CoreString, StlAllocator<CoreString, Label54>>;

// Both files are named this inside their folder.
constexpr const char* CacheInfoFileName = "__info";
// Information files larger than this do not read.
constexpr uint64_t CacheInfoFileMaxSize = 0x7FFFFFFE;

// The readers over text in memory. time, names, expiration and oldest may be null.
bool ParseEntryInfo(std::string_view text, int64_t* time, CacheNameList* names);
bool ParseFolderInfo(std::string_view text, int64_t* expiration, int64_t* oldest);
// The texts the writers store.
CoreString FormatEntryInfo(const CacheNameList& names, int64_t time);
CoreString FormatFolderInfo(int64_t expiration, int64_t oldest);

// The files of a folder (entry folder or cache folder).
bool ReadEntryInfo(std::string_view entryPath, int64_t* time, CacheNameList* names);
bool ReadFolderInfo(std::string_view folderPath, int64_t* expiration, int64_t* oldest);
// Bytes written; 0 when the file cannot be written.
uint64_t WriteEntryInfo(std::string_view entryPath, const CacheNameList& names, int64_t time);
uint64_t WriteEntryInfoNow(std::string_view entryPath, const CacheNameList& names);
bool WriteFolderInfo(std::string_view folderPath, int64_t expiration, int64_t oldest);

// time(2) seconds.
int64_t CacheNow();
