/*
 * Creates a uniquely named folder on construction and removes it on destruction, with static
 * helpers to write and read whole files; Path is empty when the folder could not be made, which
 * users have to check.
 */
#pragma once
// A fresh folder under /tmp for one test, removed with everything in it afterwards, and the
// file-system manager made for the test when none exists yet.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/file_system.h"

class AnalyticsTestFolder {
public:
    AnalyticsTestFolder()
    {
        if (!FileSystem::IsCreated()) {
            FileSystem::Create();
            madeFileSystem = true;
        }
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array.
        char pattern[] = "/tmp/analytics_test_XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            path = pattern;
    }
    ~AnalyticsTestFolder()
    {
        // With an error code remove_all reports a failure there instead of throwing out of the
        // destructor.
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
        // A manager that existed before this object is left alone.
        if (madeFileSystem)
            FileSystem::Destroy();
    }
    AnalyticsTestFolder(const AnalyticsTestFolder&) = delete;
    AnalyticsTestFolder& operator=(const AnalyticsTestFolder&) = delete;

    const std::string& Path() const { return path; }

    static void WriteFile(const std::string& file, const std::string& content)
    {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }
    // A file that cannot be opened gives an empty string, not an error.
    static std::string ReadFile(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string path;
    bool madeFileSystem = false;
};
