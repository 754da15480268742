// FileCache::CheckEntry: a cached download checked against the size and CRC-32 its user
// expects, before the user opens it.

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/containers/dynamic_array.h"
#include "core/hash/crc32.h"
#include "core/text/path_utilities.h"
#include "files/file_handle.h"
#include "files/file_system.h"
#include "files/local_cache/cache_info_files.h"
#include "files/local_cache/file_cache.h"

namespace {

// The file is read for its CRC in pieces of this many bytes.
constexpr uint64_t CrcPieceSize = 0x10000;

// One name inside the entry folder, never a path.
bool IsPlainName(std::string_view name)
{
    // The explicit length 3 keeps the NUL in the set; without it the view would end after the two
    // slashes.
    constexpr std::string_view Separators("/\\\0", 3);
    return !name.empty() && name != "." && name != ".." && name.find_first_of(Separators) == std::string_view::npos;
}

// Reads exactly size bytes, which CheckEntry has already matched against the file. For 150000
// bytes the pieces are 65536, 65536 and 18928.
bool HasCrc(const char* path, uint64_t size, uint32_t expected)
{
    FileHandle file;
    if (!file.OpenPath(path, FileOpenMode::Read, 0))
        return false;
    DynamicArray<uint8_t> piece(LabelTempThread);
    if (!piece.Resize(static_cast<uint32_t>(CrcPieceSize)))
        return false;
    uint32_t crc = Crc32::Start;
    uint64_t offset = 0;
    while (offset < size) {
        uint64_t read = 0;
        // A short read only moves offset by what arrived. A read of 0 has to fail, or a file that
        // shrank meanwhile would keep the loop running forever.
        if (!file.ReadAt(offset, std::min(CrcPieceSize, size - offset), piece.Data(), read) || read == 0)
            return false;
        crc = Crc32::Update(crc, piece.Data(), static_cast<size_t>(read));
        offset += read;
    }
    file.Close();
    return Crc32::Finish(crc) == expected;
}

}  // namespace

// Runs the cheap tests first and reads the file's content last; the first failing test answers
// false.
bool FileCache::CheckEntry(std::string_view folderName, std::string_view address, std::string_view fileName,
                           const Hash128& hash, uint32_t size, uint32_t crc)
{
    if (!IsPlainName(fileName))
        return false;
    const CoreString entryName = CacheFolder::EntryName(address, hash);
    CoreString entryPath;
    // An empty folder name selects the current folder.
    if (folderName.empty()) {
        if (currentFolder == nullptr)
            return false;
        entryPath = currentFolder->EntryPath(entryName, false);
    } else {
        entryPath = GetCachePath(PathJoin(folderName, entryName), false);
    }
    // folderName is not held to a plain name as fileName is, so the joined path is tested against
    // the root before anything is read there.
    if (entryPath.empty() || !IsInsideRoot(entryPath))
        return false;
    CacheNameList names;
    // The name must be listed in the entry's information file; a file that merely lies in the
    // folder is refused.
    if (!ReadEntryInfo(entryPath, nullptr, &names) ||
        std::find(names.begin(), names.end(), CoreString(fileName)) == names.end())
        return false;
    const CoreString filePath = PathJoin(entryPath, fileName);
    if (!FileSystem::IsFile(filePath.c_str()) || FileSystem::GetFileSize(filePath.c_str()) != size)
        return false;
    // An expected CRC of 0 means none was given, and the matching size is then enough.
    return crc == 0 || HasCrc(filePath.c_str(), size, crc);
}
