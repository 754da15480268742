// Fuzz target of the preference store's file parser (PreferenceStore::Read and ::Write over a
// store file of fuzzed text).
//
// Input: byte 0 is the length of a key and byte 1 the length of a value, taken from the bytes
// that follow (each up to its first zero byte, as the store takes C strings); the rest is the
// store file as found on disk. The target reads the key, writes the value under it, and reads
// it back: the value must come back whole, whatever the file held around it. Writing the same
// pair again must leave the rewritten file byte for byte as it was, since reading a written
// store gives back exactly the pairs that were written.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/containers/core_string.h"
#include "core/log/log.h"
#include "files/file_system.h"
#include "runtime/preference_store.h"

namespace {

constexpr const char* StoreName = "fuzz";
constexpr const char* DefaultValue = "\x03" "default";

// The folder made for the run; it goes when the process ends.
std::string runFolder;
void RemoveRunFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(runFolder, ignored);
}

bool QuietPrint(int32_t, const char*, va_list) { return false; }
void DropReport(const char*, int32_t, const char*, int32_t, uint32_t, int32_t, uint32_t, uint32_t) {}

// The configuration folder lives in memory where it can, so that the store's flush to disk
// costs nothing; it is made once and kept for the run.
const std::string& StoreFile()
{
    static const std::string path = [] {
        Log::SetPrintHook(&QuietPrint);
        Log::SetReportHook(&DropReport);
        char pattern[64];
        std::snprintf(pattern, sizeof(pattern), "%s/preference_store_fuzz_XXXXXX",
                      access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        runFolder = pattern;
        std::atexit(&RemoveRunFolder);
        setenv("XDG_CONFIG_HOME", pattern, 1);
        FileSystem::Create();
        const std::string folder = std::string(pattern) + "/" + PreferenceStore::FolderName;
        mkdir(folder.c_str(), 0700);
        return folder + "/" + StoreName + PreferenceStore::FileSuffix;
    }();
    return path;
}

std::string FileText(const std::string& path)
{
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            text.append(buffer, read);
        std::fclose(file);
    }
    return text;
}

std::string ReadValue(const char* key)
{
    CoreString value;
    PreferenceStore::Read(value, StoreName, key, DefaultValue);
    return std::string(value.data(), value.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = StoreFile();
    if (size < 2)
        return 0;
    size_t at = 2;
    const size_t keyLength = std::min<size_t>(data[0], size - at);
    const std::string keyBytes(reinterpret_cast<const char*>(data + at), keyLength);
    at += keyLength;
    const size_t valueLength = std::min<size_t>(data[1], size - at);
    const std::string valueBytes(reinterpret_cast<const char*>(data + at), valueLength);
    at += valueLength;
    const std::string key(keyBytes.c_str());
    const std::string value(valueBytes.c_str());

    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + at, 1, size - at, file);
        std::fclose(file);
    } else {
        std::abort();
    }
    (void)ReadValue(key.c_str());

    if (!PreferenceStore::Write(StoreName, key.c_str(), value.c_str()) || ReadValue(key.c_str()) != value)
        __builtin_trap();
    const std::string written = FileText(path);
    if (!PreferenceStore::Write(StoreName, key.c_str(), value.c_str()) || FileText(path) != written)
        __builtin_trap();
    return 0;
}
