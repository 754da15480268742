#pragma once
// A memory file system under "refuse:/" whose files of one name cannot be deleted while the
// refusal holds (they can still be written): what a batch folder looks like when another
// process keeps its events file open, or its permissions forbid the deletion. Mounted while
// it lives. Path operations pass through this handler; open files go to the memory file
// system directly.

#include <cstring>
#include <string>

#include "files/file_entry.h"
#include "files/file_system.h"
#include "files/handlers/memory_file_system.h"

class RefusingFileSystem final : public FileSystemHandler {
public:
    static constexpr const char* Prefix = "refuse:/";

    explicit RefusingFileSystem(const char* refusedName) : refused(std::string("/") + refusedName)
    {
        FileSystem::Get().Mount(this);
    }
    ~RefusingFileSystem() override { FileSystem::Get().Unmount(this); }

    bool refusing = true;

    bool OwnsPath(const char* path) override { return Inner().OwnsPath(path); }
    void ToFullPath(CoreString& out, const char* path) override { Inner().ToFullPath(out, path); }
    bool IsFullPath(const char* path) override { return Inner().IsFullPath(path); }
    void AttachEntry(FileEntry& entry) override
    {
        Inner().AttachEntry(entry);
        entry.handler = this;
    }
    void DetachEntry(FileEntry& entry) override { Inner().DetachEntry(entry); }
    bool IsDirectory(FileEntry& entry) override { return Inner().IsDirectory(entry); }
    bool CreateFile(FileEntry& entry) override { return Inner().CreateFile(entry); }
    bool CreateDirectory(FileEntry& entry) override { return Inner().CreateDirectory(entry); }
    bool Exists(FileEntry& entry) override { return Inner().Exists(entry); }
    bool CheckAccess(FileEntry& entry, int32_t kind) override { return Inner().CheckAccess(entry, kind); }
    uint64_t GetSize(FileEntry& entry) override { return Inner().GetSize(entry); }
    bool Enumerate(FileEntry& entry, DynamicArray<EnumeratedEntry>& list, bool recursive, uint32_t reserved,
                   uint32_t filter) override
    {
        return Inner().Enumerate(entry, list, recursive, reserved, filter);
    }
    // A refused file stays; a folder holding one loses everything else and stays too.
    bool Delete(FileEntry& entry, bool recursive) override
    {
        if (refusing && IsRefused(entry.path))
            return false;
        const std::string holder = std::string(entry.path) + refused;
        if (refusing && recursive && Inner().Exists(Entry(holder))) {
            DynamicArray<EnumeratedEntry> children(Label68);
            Inner().Enumerate(entry, children, false, 0, 0);
            for (uint32_t index = 0; index < children.Size(); ++index) {
                const char* name = std::strrchr(children[index].path, '/');
                const std::string child = std::string(entry.path) + (name != nullptr ? name : "/");
                if (!IsRefused(child.c_str()))
                    Inner().Delete(Entry(child), true);
            }
            return false;
        }
        return Inner().Delete(entry, recursive);
    }

private:
    FileSystemHandler& Inner() { return memory; }
    bool IsRefused(const char* path) const
    {
        const size_t length = std::strlen(path);
        return length >= refused.size() && refused == path + length - refused.size();
    }
    // An entry bound straight to the memory file system.
    FileEntry& Entry(const std::string& path)
    {
        scratch.Release();
        std::strncpy(scratch.path, path.c_str(), FileEntryPathMaxLength);
        Inner().AttachEntry(scratch);
        return scratch;
    }

    MemoryFileSystem memory{Prefix};
    std::string refused;
    FileEntry scratch;
};
