// The content cache of generated materials: GeneratorState's folder of the local file cache.
//
// A material's folder is an entry folder of the file cache's current folder, named by the hex
// of its 16-byte content hash; its info file (the entry info of the file cache) lists the
// output files by plain name, each the 8-digit hex of the output's archive id. The file cache
// accounts for the folder as one entry of its total size.
//
// Safety: names read from an info file are never turned into paths. Each path is the folder's
// (from the cache root and the hash) and the name of one of the state's own outputs; a listed
// name that is not such a file name is dropped from the list.

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/containers/core_string.h"
#include "files/codecs/lz4_codec.h"
#include "files/file.h"
#include "files/local_cache/cache_folder.h"
#include "files/local_cache/cache_info_files.h"
#include "files/local_cache/file_cache.h"
#include "graphics/generated/cache_file.h"
#include "graphics/generated/generator_state.h"
#include "graphics/generated/material_job_manager.h"

namespace {

bool IsCachedMode(int32_t mode) { return mode == 4 || mode == 5; }

CoreString HashName(const Hash128& hash)
{
    static const char Digits[] = "0123456789abcdef";
    CoreString name;
    for (uint8_t byte : hash.bytes) {
        name.push_back(Digits[byte >> 4]);
        name.push_back(Digits[byte & 15]);
    }
    return name;
}

CoreString OutputFileName(const OutputRecord& output)
{
    char name[16];
    std::snprintf(name, sizeof(name), "%08x", output.ArchiveId());
    return CoreString(name);
}

CoreString OutputFilePath(const CoreString& folder, const OutputRecord& output)
{
    return folder + "/" + OutputFileName(output);
}

// The list as the state's own outputs name their files: anything else is dropped.
CacheNameList OwnNames(const CacheNameList& listed, const GeneratorState& state)
{
    CacheNameList kept;
    for (const CoreString& name : listed) {
        bool own = false;
        for (const OutputRecord& output : state.outputs)
            own = own || OutputFileName(output) == name;
        bool duplicate = false;
        for (const CoreString& done : kept)
            duplicate = duplicate || done == name;
        if (own && !duplicate)
            kept.push_back(name);
    }
    return kept;
}

void RemoveName(CacheNameList& names, const CoreString& name)
{
    for (auto each = names.begin(); each != names.end();) {
        if (*each == name)
            each = names.erase(each);
        else
            ++each;
    }
}

void DeleteFile(const CoreString& path)
{
    if (FileCache::CheckInsideRoot(path, "deleting a generated cache file")) {
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(path.c_str()), ignored);
    }
}

bool ReadNames(const CoreString& folder, CacheNameList& names)
{
    return ReadEntryInfo(folder, nullptr, &names);
}

// Reads the output's file; with headerOnly only its header is checked.
bool ReadCachedOutput(const CoreString& folder, const OutputRecord& output, MaterialJobManager::ImageMap* images,
                      bool headerOnly)
{
    File file;
    if (!file.Open(OutputFilePath(folder, output).c_str(), FileOpenMode::Read, 0))
        return false;
    bool ok = CacheFile::CheckHeader(file);
    if (ok && !headerOnly) {
        CachedImage image;
        ok = CacheFile::Read(file, image, output.activeFormat);
        if (ok) {
            GeneratorImage& entry = (*images)[output.textureId];
            MemFree(entry.pixels, Label77);
            entry.pixels = image.pixels;
            entry.width = image.width;
            entry.height = image.height;
            entry.format = image.format;
            entry.flags = image.flags;
            entry.mipCount = image.mipCount;
        }
    }
    file.Close();
    return ok;
}

bool WriteCachedOutput(const CoreString& folder, const OutputRecord& output, const GeneratorImage& image)
{
    const CoreString path = OutputFilePath(folder, output);
    std::error_code ignored;
    const bool exists = std::filesystem::exists(std::filesystem::path(path.c_str()), ignored);
    if (exists && (output.uploadState == OutputUploadState::StoredPixels ||
                   output.uploadState == OutputUploadState::GeneratorResult))
        return true;
    const uint64_t size = CacheFile::ImageBytes(image.width, image.height, output.activeFormat, image.mipCount);
    if (size == 0 || size > Lz4Compressor::MaxInputSize)
        return false;
    // Room for the largest file LZ4 can make of it; a full cache leaves the output out silently.
    Lz4Compressor bound;
    CacheFolder* cacheFolder = FileCache::Get().CurrentFolder();
    if (cacheFolder == nullptr || !cacheFolder->MakeRoom(bound.GetBound(uint32_t(size)) + CacheFile::HeaderBytes))
        return false;
    File file;
    if (!file.Open(path.c_str(), FileOpenMode::Write, 0))
        return false;
    CachedImage cached;
    cached.pixels = static_cast<uint8_t*>(image.pixels);
    cached.width = image.width;
    cached.height = image.height;
    cached.format = image.format;
    cached.flags = image.flags;
    cached.mipCount = image.mipCount;
    const bool written = CacheFile::Write(cached, uint32_t(size), file);
    return file.Close() && written;
}

void DeleteFolder(const CoreString& folder)
{
    if (!folder.empty())
        FileCache::DeleteBelowRoot(folder);
}

}  // namespace

CoreString GeneratorState::CacheFolderPath(bool create) const
{
    CacheFolder* folder = FileCache::Get().CurrentFolder();
    if (folder == nullptr)
        return CoreString();
    return folder->EntryPath(HashName(contentHash), create);
}

bool GeneratorState::IsFullyCached() const
{
    const CoreString folder = CacheFolderPath(false);
    CacheNameList names;
    if (folder.empty() || !ReadNames(folder, names) || OwnNames(names, *this).empty())
        return false;
    for (const OutputRecord& output : outputs) {
        if (!ReadCachedOutput(folder, output, nullptr, true))
            return false;
    }
    return true;
}

bool GeneratorState::LoadFromCache(MaterialJobManager& manager, GeneratorOutputIdSet& loaded)
{
    if (!IsCachedMode(generationMode) || (flags & GeneratorStateFlags::CacheBypassed) != 0)
        return false;
    const CoreString folder = CacheFolderPath(false);
    CacheNameList listed;
    if (folder.empty() || !ReadNames(folder, listed))
        return false;
    CacheNameList names = OwnNames(listed, *this);
    if (names.empty())
        return false;
    bool result = true;
    MaterialJobManager::ImageMap images;
    for (const OutputRecord& output : outputs) {
        if (output.textureId == 0)
            continue;
        if (ReadCachedOutput(folder, output, &images, false)) {
            loaded.insert(output.ArchiveId());
        } else {
            result = false;
            DeleteFile(OutputFilePath(folder, output));
            RemoveName(names, OutputFileName(output));
        }
    }
    manager.SetCachedImages(images);
    if (names.empty()) {
        DeleteFolder(folder);
        return false;
    }
    const int64_t now = CacheNow();
    WriteEntryInfo(folder, names, now);
    if (CacheFolder* cacheFolder = FileCache::Get().CurrentFolder())
        cacheFolder->TouchEntry(folder, now);
    return result;
}

void GeneratorState::StoreInCache(MaterialJobManager& manager, const GeneratorOutputIdSet& loaded)
{
    if (!IsCachedMode(generationMode) ||
        (flags & (GeneratorStateFlags::Cached | GeneratorStateFlags::CacheBypassed)) != 0)
        return;
    const CoreString folder = CacheFolderPath(true);
    if (folder.empty())
        return;
    CacheNameList listed;
    ReadNames(folder, listed);
    CacheNameList names = OwnNames(listed, *this);
    for (const auto& [textureId, image] : manager.RunImages()) {
        const OutputRecord* output = nullptr;
        for (const OutputRecord& each : outputs) {
            if (each.textureId == textureId) {
                output = &each;
                break;
            }
        }
        if (output == nullptr || loaded.count(output->ArchiveId()) != 0)
            continue;
        const CoreString name = OutputFileName(*output);
        if (WriteCachedOutput(folder, *output, image)) {
            bool listedAlready = false;
            for (const CoreString& each : names)
                listedAlready = listedAlready || each == name;
            if (!listedAlready)
                names.push_back(name);
        } else {
            DeleteFile(OutputFilePath(folder, *output));
            RemoveName(names, name);
        }
    }
    if (names.empty()) {
        DeleteFolder(folder);
        return;
    }
    WriteEntryInfo(folder, names, CacheNow());
    if (CacheFolder* cacheFolder = FileCache::Get().CurrentFolder())
        cacheFolder->RegisterEntry(folder, DirectorySize(folder));
    flags |= GeneratorStateFlags::Cached;
}
