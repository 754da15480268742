/*
 * The public fields are the script, and the overrides read them at the moment of the call, so a
 * test can change the answers between two calls. Handlers given the same log vector leave their
 * calls there in the order in which they happened. Paths are compared as exact text, and
 * CreateFile is the one operation that changes the script, by adding to the existing paths.
 */
#pragma once
// A scripted handler for the manager and stack tests: it logs every call as
// "<name>.<operation>", answers from the sets it is given and serves reads from a text.

#include <set>
#include <string>
#include <vector>

#include "files/file_system_handler.h"

class RecordingHandler : public FileSystemHandler {
public:
    // The log is kept by reference, so the vector has to outlive the handler.
    RecordingHandler(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}

    bool Open(FileEntry& entry, FileOpenMode, uint32_t) override
    {
        Note("Open");
        return opens && existing.count(entry.path) != 0;
    }
    bool Read(FileEntry&, uint64_t size, void* destination, uint64_t& read) override
    {
        Note("Read");
        // No position is kept: each read starts at the first byte again. Asking for 8 bytes of
        // "bytes" yields 5, and still answers true.
        read = size < contents.size() ? size : contents.size();
        contents.copy(static_cast<char*>(destination), read);
        return true;
    }
    bool Close(FileEntry&) override
    {
        Note("Close");
        return true;
    }
    uint64_t GetSize(FileEntry&) override
    {
        Note("GetSize");
        return contents.size();
    }
    bool OwnsPath(const char* path) override
    {
        Note("OwnsPath");
        // The emptiness check is needed because an empty prefix matches the start of every path.
        return std::string(path).rfind(prefix, 0) == 0 && !prefix.empty();
    }
    bool IsFullPath(const char* path) override
    {
        Note("IsFullPath");
        return !prefix.empty() && std::string(path).find(prefix) != std::string::npos;
    }
    void ToFullPath(CoreString& out, const char* path) override
    {
        Note("ToFullPath");
        // Joined without a separator, so the prefix has to bring its own slash.
        out = fullPathPrefix.empty() ? CoreString(path) : CoreString((fullPathPrefix + path).c_str());
    }
    bool IsDirectory(FileEntry& entry) override
    {
        Note("IsDirectory");
        return directories.count(entry.path) != 0;
    }
    FileTime GetTime(FileEntry&) override
    {
        Note("GetTime");
        return FileTime{time};
    }
    bool CreateFile(FileEntry& entry) override
    {
        Note("CreateFile");
        // insert reports false for a path already present, so creating twice fails. With creates
        // off, nothing is inserted.
        return creates && existing.insert(entry.path).second;
    }
    bool Rename(FileEntry&, FileEntry&) override
    {
        Note("Rename");
        return true;
    }
    bool Enumerate(FileEntry&, DynamicArray<EnumeratedEntry>& list, bool, uint32_t, uint32_t) override
    {
        Note("Enumerate");
        // The directory asked for and the other arguments are ignored; all existing paths are
        // listed in sorted order.
        for (const std::string& path : existing) {
            EnumeratedEntry record{};
            // One byte is left over because std::string::copy writes no terminator; the zeroed
            // record supplies it.
            path.copy(record.path, sizeof(record.path) - 1);
            list.PushBack(record);
        }
        return !existing.empty();
    }
    bool Exists(FileEntry& entry) override
    {
        Note("Exists");
        return existing.count(entry.path) != 0;
    }

    void Note(const char* operation) { log.push_back(name + "." + operation); }

    std::string name;
    std::vector<std::string>& log;
    std::string prefix;          // OwnsPath: paths beginning with it; IsFullPath: containing it
    std::string fullPathPrefix;  // ToFullPath puts it in front; empty: the path unchanged
    std::set<std::string> existing;
    std::set<std::string> directories;
    std::string contents;
    uint64_t time = 0;
    bool opens = true;
    bool creates = true;
};
