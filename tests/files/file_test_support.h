#pragma once
// Test support of the file system: a fixture that creates the manager and a temporary
// folder, and a counting handler that serves that folder through the native handler while
// it counts calls and fails or lies on request.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <set>
#include <string>

#include "files/file_system.h"
#include "files/handlers/native_file_system_handler.h"

inline std::string Text(const CoreString& text) { return std::string(text.data(), text.size()); }

class CountingHandler : public NativeFileSystemHandler {
public:
    explicit CountingHandler(std::string prefix) : prefix(std::move(prefix)) {}

    bool OwnsPath(const char* path) override { return std::string(path).rfind(prefix, 0) == 0; }

    bool Open(FileEntry& entry, FileOpenMode mode, uint32_t flags) override
    {
        ++opens;
        return !failOpens && NativeFileSystemHandler::Open(entry, mode, flags);
    }
    bool Close(FileEntry& entry) override { return NativeFileSystemHandler::Close(entry) && !failCloses; }
    bool CreateDirectory(FileEntry& entry) override
    {
        ++directoriesCreated;
        return NativeFileSystemHandler::CreateDirectory(entry);
    }
    bool Exists(FileEntry& entry) override
    {
        return claimedToExist.count(entry.path) != 0 || NativeFileSystemHandler::Exists(entry);
    }
    uint64_t GetSize(FileEntry& entry) override
    {
        return claimedSize != 0 ? claimedSize : NativeFileSystemHandler::GetSize(entry);
    }

    std::string prefix;
    int opens = 0;
    int directoriesCreated = 0;
    bool failOpens = false;
    bool failCloses = false;
    uint64_t claimedSize = 0;
    std::set<std::string> claimedToExist;
};

class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* temporary = std::getenv("TMPDIR");
        std::string pattern = std::string(temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp") +
                              "/files_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        FileSystem::Create();
    }
    void TearDown() override
    {
        FileSystem::Destroy();
        std::filesystem::remove_all(root);
    }

    std::string Path(const std::string& relative) const { return root + "/" + relative; }
    void WriteFile(const std::string& relative, const std::string& contents) const
    {
        std::ofstream(Path(relative), std::ios::binary) << contents;
    }
    // Mounts a counting handler over the temporary folder; unmounted again in TearDown's
    // Destroy (the manager never owns mounted handlers).
    CountingHandler& MountCounter()
    {
        counter = std::make_unique<CountingHandler>(root);
        EXPECT_TRUE(FileSystem::Get().Mount(counter.get()));
        return *counter;
    }

    std::string root;
    std::unique_ptr<CountingHandler> counter;
};
