#pragma once
// A folder of a fuzz target's own for the files its reader opens: made once per process under
// /dev/shm where it can be written (so that flushes and renames cost no disk work), else under
// /tmp, and removed when the process ends; and the reading back of what a reader wrote there.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace FuzzRunFolder {

inline std::string& Path()
{
    static std::string path;
    return path;
}

inline void Remove()
{
    std::error_code ignored;
    std::filesystem::remove_all(Path(), ignored);
}

// The folder, named after the target; made on the first call.
inline const std::string& Get(const char* targetName)
{
    if (Path().empty()) {
        const std::string pattern =
            std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/" + targetName + "_XXXXXX";
        std::string made = pattern;
        if (mkdtemp(made.data()) == nullptr)
            std::abort();
        Path() = made;
        std::atexit(&Remove);
    }
    return Path();
}

// The whole content of a file the reader wrote; empty when it does not open.
inline std::string ReadFile(const std::string& path)
{
    std::string bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            bytes.append(buffer, read);
        std::fclose(file);
    }
    return bytes;
}

}  // namespace FuzzRunFolder
