// Fuzz target of the preference store's file parser (PreferenceStore::Read and ::Write over a
// store file of fuzzed text).
//
// Input: byte 0 is the length of a key and byte 1 the length of a value, taken from the bytes
// that follow (each up to its first zero byte, as the store takes C strings); the rest is the
// store file as found on disk. The target reads the key, writes the value under it, and reads
// it back: the value must come back whole, whatever the file held around it. Writing the same
// pair again must leave the rewritten file byte for byte as it was, since reading a written
// store gives back exactly the pairs that were written.
//
// Then the same file through Preferences: the stored text read as a float (any text, the
// "%.9g" form or not), a float written under the key reads back bit for bit, deleting the key
// leaves it absent, and deleting everything leaves an empty store.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/containers/core_string.h"
#include "core/services/preferences.h"
#include "core/services/process_service_slots.h"
#include "files/file_system.h"
#include "fuzz/fuzz_log_capture.h"
#include "fuzz/fuzz_run_folder.h"
#include "runtime/preference_store.h"

namespace {

constexpr const char* StoreName = "fuzz";
constexpr const char* DefaultValue = "\x03" "default";

// The configuration folder is the run's folder, kept for the run.
const std::string& StoreFile()
{
    static const std::string path = [] {
        FuzzLog::Capture();
        const std::string& folder = FuzzRunFolder::Get("preference_store_fuzz");
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        FileSystem::Create();
        const std::string storeFolder = folder + "/" + PreferenceStore::FolderName;
        mkdir(storeFolder.c_str(), 0700);
        // Preferences reach the fuzzed store whichever store name they choose.
        PreferenceStoreSlots& slots = GetPreferenceStoreSlots();
        slots.Write = [](const char*, const char* key, const char* value) {
            return PreferenceStore::Write(StoreName, key, value);
        };
        slots.Read = [](CoreString& out, const char*, const char* key, const char* defaultValue) {
            PreferenceStore::Read(out, StoreName, key, defaultValue);
        };
        slots.SelectStore = [] { return int32_t(0); };
        slots.Delete = [](const char*, const char* key) { return PreferenceStore::Delete(StoreName, key); };
        slots.DeleteAll = [](const char*) { return PreferenceStore::DeleteAll(StoreName); };
        return storeFolder + "/" + StoreName + PreferenceStore::FileSuffix;
    }();
    return path;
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
    const std::string written = FuzzRunFolder::ReadFile(path);
    if (!PreferenceStore::Write(StoreName, key.c_str(), value.c_str()) || FuzzRunFolder::ReadFile(path) != written)
        __builtin_trap();

    (void)Preferences::GetFloat(key.c_str(), 0.5f);
    float number = 0.0f;
    std::memcpy(&number, data, std::min<size_t>(size, sizeof(number)));
    if (number == number) {  // NaN texts need not keep their payload bits
        const float read = Preferences::SetFloat(key.c_str(), number) ? Preferences::GetFloat(key.c_str(), 0.5f) : 0.5f;
        if (std::memcmp(&read, &number, sizeof(number)) != 0)
            __builtin_trap();
    }
    Preferences::DeleteKey(key.c_str());
    if (Preferences::HasKey(key.c_str()))
        __builtin_trap();
    Preferences::DeleteAll();
    if (!FuzzRunFolder::ReadFile(path).empty())
        __builtin_trap();
    return 0;
}
