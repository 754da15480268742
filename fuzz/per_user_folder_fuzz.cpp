// Fuzz target of the per-user folder names, which come from the project settings' company and
// product names in the data. Input: byte 0 is the company name's length, taken from the bytes
// that follow; the rest is the product name. Checked: every candidate the lookup may use names
// a folder strictly inside the base (no empty, "." or ".." segment), and the lookup under an
// empty base folder finds nothing and offers only such a candidate.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/file_system.h"
#include "fuzz/fuzz_log_capture.h"
#include "fuzz/fuzz_run_folder.h"
#include "runtime/cache_folder_names.h"
#include "runtime/per_user_folders.h"

namespace {

const std::string& Base()
{
    static const std::string base = [] {
        FuzzLog::Capture();
        FileSystem::Create();
        const std::string folder = FuzzRunFolder::Get("per_user_folder_fuzz") + "/base";
        if (!FileSystem::CreateDirectoryRecursive(folder.c_str()))
            std::abort();
        return folder;
    }();
    return base;
}

bool StaysInside(std::string_view name)
{
    int32_t depth = 0;
    while (true) {
        const size_t slash = name.find_first_of("/\\");
        const std::string_view segment = name.substr(0, slash);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        ++depth;
        if (slash == std::string_view::npos)
            return depth > 0;
        name = name.substr(slash + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& base = Base();
    if (size < 1)
        return 0;
    const size_t companyLength = std::min<size_t>(data[0], size - 1);
    const std::string_view company(reinterpret_cast<const char*>(data + 1), companyLength);
    const std::string_view product(reinterpret_cast<const char*>(data + 1 + companyLength), size - 1 - companyLength);
    for (int32_t variant = 0; variant < FolderNameVariantCount; ++variant) {
        const CoreString name = PerUserFolderNameOf(company, product, variant);
        if (IsSafePerUserFolderName(name) && !StaysInside(std::string_view(name.data(), name.size())))
            __builtin_trap();
    }
    CoreString found;
    if (FindExistingPerUserFolder(base, company, product, found))
        __builtin_trap();  // the base stays empty
    if (!found.empty()) {
        const std::string_view path(found.data(), found.size());
        if (path.substr(0, base.size() + 1) != base + "/" || !StaysInside(path.substr(base.size() + 1)))
            __builtin_trap();
    }
    return 0;
}
