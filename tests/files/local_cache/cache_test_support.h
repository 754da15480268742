#pragma once
// Fixture of the local file cache tests: a temporary folder as the XDG cache folder (never
// the user's own), the file system created, and the cache reset around each test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/file_system.h"
#include "files/local_cache/cache_info_files.h"
#include "files/local_cache/file_cache.h"

class LocalCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = "/tmp/local_cache_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home = pattern;
        const char* previous = std::getenv("XDG_CACHE_HOME");
        hadPrevious = previous != nullptr;
        if (hadPrevious)
            previousValue = previous;
        setenv("XDG_CACHE_HOME", home.c_str(), 1);
        FileSystem::Create();
        GetFileCacheSlots().DefaultFolderName = [] { return CoreString(FolderName); };
    }
    void TearDown() override
    {
        FileCache::Get().Reset();
        GetFileCacheSlots() = FileCacheSlots{};
        FileSystem::Destroy();
        if (hadPrevious)
            setenv("XDG_CACHE_HOME", previousValue.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
        std::filesystem::remove_all(home);
    }

    static constexpr const char* FolderName = "Company_Product";
    std::string Root() const
    {
        return home + "/" + FileCache::RootParentName + "/" + FileCache::PreferredCacheName;
    }
    std::string FolderPath() const { return Root() + "/" + FolderName; }
    // An entry folder with one file of size bytes, last used at time (no information file
    // for time 0).
    std::string MakeEntry(const std::string& name, size_t size, int64_t time) const
    {
        const std::string path = FolderPath() + "/" + name;
        std::filesystem::create_directories(path);
        std::ofstream(path + "/data.bin", std::ios::binary) << std::string(size, 'd');
        if (time != 0) {
            CacheNameList names;
            names.emplace_back("data.bin");
            EXPECT_NE(WriteEntryInfo(path, names, time), 0u);
        }
        return path;
    }
    // Starts the cache and waits for the current folder's scan.
    CacheFolder& StartCache()
    {
        FileCache::Get().Init();
        CacheFolder* folder = FileCache::Get().CurrentFolder();
        EXPECT_NE(folder, nullptr);
        folder->WaitForScan();
        return *folder;
    }

    std::string home;
    bool hadPrevious = false;
    std::string previousValue;
};
