// Engine.Core.Caching (static): the local cache of downloaded files: its state and two
// switches (enabled, compression), the current folder's space, limit and expiration delay,
// clearing, removing folders, the entry queries, the check of a cached file and the list of
// cache folders. Nothing raises but a list asked for while the core assembly's folder record
// does not match the engine's; refusals are error reports.
//
// Folder names from scripts are joined to the cache root and checked to stay below it by the
// cache before anything is deleted.

#include <sys/statvfs.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "core/hash/hash128.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "files/local_cache/cache_folder.h"
#include "files/local_cache/file_cache.h"
#include "platform/script_runtime/script_object_layout.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/bindings/file_cache_state.h"
#include "scripting/core_binding_registration.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_array.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"

namespace {

// One cache folder as scripts hold it (Engine.Core.CacheFolderInfo): the path, the expiration
// delay in seconds and whether its entries are all registered. The core assembly's layout is
// checked against it after every assembly load.
struct ScriptCacheFolderRecord {
    ScriptStringPtr path;
    int32_t expirationDelay;
    int32_t ready;
};
static_assert(sizeof(ScriptCacheFolderRecord) == 16 && offsetof(ScriptCacheFolderRecord, expirationDelay) == 8,
              "a reference, then two 32-bit values");

constexpr const char* FolderRecordClassName = "CacheFolderInfo";
// Folder records are written into an array through a buffer on this stack, whose references
// the collector sees, a chunk at a time.
constexpr uint32_t FolderChunk = 16;

ScriptClassPtr folderRecordClass = nullptr;
bool folderRecordRegistered = false;

bool FieldAt(ScriptClassPtr klass, const char* name, size_t offset)
{
    ScriptFieldPtr field = ScriptClass::FieldByName(klass, name);
    return field != nullptr &&
           ScriptField::Offset(field) == offset + GetScriptObjectLayout().objectHeaderSize;
}

void BuildFolderRecordClass()
{
    folderRecordClass = nullptr;
    ScriptClassPtr klass =
        ScriptCore::FindClass(ScriptCore::CoreAssemblyName, CoreScriptNamespaces::Engine, FolderRecordClassName);
    if (klass == nullptr)
        return;
    if (ScriptClass::ArrayElementSize(klass) != int32_t(sizeof(ScriptCacheFolderRecord)) ||
        !FieldAt(klass, "path", offsetof(ScriptCacheFolderRecord, path)) ||
        !FieldAt(klass, "expirationDelay", offsetof(ScriptCacheFolderRecord, expirationDelay)) ||
        !FieldAt(klass, "ready", offsetof(ScriptCacheFolderRecord, ready))) {
        ReportAt(FormatString("The script struct %s.%s does not match the engine's cache folder record (%d bytes)",
                              CoreScriptNamespaces::Engine, FolderRecordClassName,
                              int32_t(sizeof(ScriptCacheFolderRecord)))
                     .c_str(),
                 ReportMode::Error);
        return;
    }
    folderRecordClass = klass;
}

void DropFolderRecordClass() { folderRecordClass = nullptr; }

ScriptClassPtr FolderRecordClass()
{
    if (!folderRecordRegistered) {
        ScriptClassCache::Register(&BuildFolderRecordClass, &DropFolderRecordClass);
        folderRecordRegistered = true;
    }
    if (folderRecordClass == nullptr)
        BuildFolderRecordClass();
    return folderRecordClass;
}

FileCache& Cache() { return FileCache::Get(); }

int32_t EffectiveState()
{
    FileCache& cache = Cache();
    return FileCacheState::Effective(FileCacheState::Of(cache), cache.IsEnabled());
}

// The byte size of the disk that holds the cache root (or, before the root is made, the
// nearest folder above it): no limit above it means anything.
int64_t LargestSizeLimit()
{
    std::string folder = FileCache::GetCacheRoot().c_str();
    struct statvfs disk {};
    while (statvfs(folder.c_str(), &disk) != 0) {
        const size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos || folder == "/")
            return 0;
        folder.resize(slash == 0 ? 1 : slash);
    }
    const uint64_t bytes = static_cast<uint64_t>(disk.f_blocks) * static_cast<uint64_t>(disk.f_frsize);
    return static_cast<int64_t>(std::min<uint64_t>(bytes, std::numeric_limits<int64_t>::max()));
}

void ReportNotReady(const char* what)
{
    ReportAt(FormatString("The file cache is not ready: %s", what).c_str(), ReportMode::Error);
}

int32_t ClearCache()
{
    if (EffectiveState() <= FileCacheState::NotSetUp) {
        ReportNotReady("it cannot be cleared");
        return 0;
    }
    return Cache().CurrentFolder()->Clear();
}

// Queries this platform's cache does not answer.
int32_t IsVersionCachedByName(ScriptStringArg) { return 0; }
int32_t GetCachedVersionByName(ScriptStringArg) { return -1; }

int64_t GetSpaceFree()
{
    CacheFolder* folder = Cache().CurrentFolder();
    return folder != nullptr ? folder->FreeBytesWithinLimit() : 0;
}

int64_t GetMaximumBytes()
{
    CacheFolder* folder = Cache().CurrentFolder();
    return folder != nullptr ? folder->MaximumBytes() : 0;
}

void SetMaximumBytes(int64_t bytes)
{
    CacheFolder* folder = Cache().CurrentFolder();
    if (folder == nullptr) {
        ReportNotReady("its size limit cannot be set");
        return;
    }
    const int64_t largest = LargestSizeLimit();
    if (bytes > largest) {
        ReportAt(FormatString("A cache size limit of %lld bytes is above the largest allowed (%lld bytes); the limit "
                              "stays %lld bytes",
                              static_cast<long long>(bytes), static_cast<long long>(largest),
                              static_cast<long long>(folder->MaximumBytes()))
                     .c_str(),
                 ReportMode::Error);
        return;
    }
    folder->SetMaximumSize(bytes);
}

int64_t GetSpaceOccupied()
{
    CacheFolder* folder = Cache().CurrentFolder();
    return folder != nullptr ? folder->UsedBytes() : 0;
}

int32_t GetExpirationDelay()
{
    CacheFolder* folder = Cache().CurrentFolder();
    return folder != nullptr ? folder->ExpirationDelay() : 0;
}

// A delay above the longest is reported and clamped by the folder, which then writes its
// information file.
void SetExpirationDelay(int32_t seconds)
{
    if (EffectiveState() > FileCacheState::NotSetUp)
        Cache().CurrentFolder()->SetExpirationDelay(seconds);
}

int32_t GetEnabled() { return Cache().IsEnabled(); }

int32_t SetEnabled(int32_t value)
{
    if (EffectiveState() <= FileCacheState::PartlyReady) {
        ReportNotReady("it cannot be switched on or off yet");
        return 0;
    }
    Cache().SetEnabled(Binding::ToBool(value));
    return 1;
}

int32_t GetCompressionEnabled() { return Cache().IsCompressionEnabled(); }

int32_t SetCompressionEnabled(int32_t value)
{
    Cache().SetCompressionEnabled(Binding::ToBool(value));
    return 1;
}

int32_t GetReady()
{
    CacheFolder* folder = Cache().CurrentFolder();
    return folder != nullptr && folder->IsReady();
}

// An empty name clears the whole root.
int32_t CleanCacheFolder(ScriptStringArg name)
{
    if (EffectiveState() <= FileCacheState::PartlyReady) {
        ReportNotReady("its folders cannot be removed");
        return 0;
    }
    return Cache().ClearFolder(name.ToStdString());
}

int32_t IsVersionCached(ScriptStringArg address, const Hash128* hash)
{
    return Cache().IsCached(address.ToStdString(), *hash);
}

int32_t MarkAsUsed(ScriptStringArg address, const Hash128* hash)
{
    return Cache().MarkUsed(address.ToStdString(), *hash);
}

int32_t CheckCachedFile(ScriptStringArg folder, ScriptStringArg address, ScriptStringArg file, const Hash128* hash,
                        uint32_t size, uint32_t crc)
{
    return hash != nullptr &&
           Cache().CheckEntry(folder.ToStdString(), address.ToStdString(), file.ToStdString(), *hash, size, crc);
}

ScriptArrayPtr GetCacheFolders()
{
    if (EffectiveState() < FileCacheState::Ready) {
        ReportNotReady("its folders cannot be listed");
        return nullptr;
    }
    const ScriptClassPtr klass = FolderRecordClass();
    if (klass == nullptr)
        ScriptException::ThrowD("The script struct %s.%s is missing or does not match the engine's",
                                CoreScriptNamespaces::Engine, FolderRecordClassName);
    const CacheFolderList& folders = Cache().GetFolderList();
    ScriptArrayPtr array = ScriptArray::New(klass, int32_t(sizeof(ScriptCacheFolderRecord)), folders.size());
    const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(folders.size()), ScriptArray::Length(array));
    ScriptCacheFolderRecord chunk[FolderChunk];
    for (uint32_t first = 0; first < count; first += FolderChunk) {
        const uint32_t size = std::min(FolderChunk, count - first);
        for (uint32_t index = 0; index < size; ++index) {
            CacheFolder& folder = *folders[first + index];
            const CoreString path = FileCache::GetCachePath(folder.Name(), false);
            chunk[index] = ScriptCacheFolderRecord{
                ScriptString::NewFromUtf8Len(path.data(), static_cast<int32_t>(path.size())),
                folder.ExpirationDelay(), folder.IsReady() ? 1 : 0};
        }
        ScriptArray::CopyValues(array, first, chunk, size);
    }
    return array;
}

#define CACHING_CALL(function) BindNativeCall<&function>("Engine.Core.Caching::" #function)

const NativeCallBinding Calls[] = {
    CACHING_CALL(ClearCache),
    CACHING_CALL(IsVersionCachedByName),
    CACHING_CALL(GetCachedVersionByName),
    CACHING_CALL(GetSpaceFree),
    CACHING_CALL(GetMaximumBytes),
    CACHING_CALL(SetMaximumBytes),
    CACHING_CALL(GetSpaceOccupied),
    CACHING_CALL(GetExpirationDelay),
    CACHING_CALL(SetExpirationDelay),
    CACHING_CALL(GetEnabled),
    CACHING_CALL(SetEnabled),
    CACHING_CALL(GetCompressionEnabled),
    CACHING_CALL(SetCompressionEnabled),
    CACHING_CALL(GetReady),
    CACHING_CALL(CleanCacheFolder),
    CACHING_CALL(IsVersionCached),
    CACHING_CALL(MarkAsUsed),
    CACHING_CALL(CheckCachedFile),
    CACHING_CALL(GetCacheFolders),
    NativeCallBinding::EndMark(),
};

#undef CACHING_CALL

}  // namespace

int32_t FileCacheState::Of(FileCache& cache)
{
    CacheFolder* folder = cache.CurrentFolder();
    if (folder == nullptr || FileCache::GetCacheRoot().empty())
        return NotSetUp;
    return folder->IsReady() ? Ready : PartlyReady;
}

void FileCacheBindings::Register() { RegisterNativeCallTable(Calls); }
