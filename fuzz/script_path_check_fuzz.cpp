// Fuzz target of the script assembly path check (ScriptPathCheck): the runtime asks it about
// every assembly path before a load, and scripts and stored data choose those paths. The input
// is the path text ('\' and '/' both separators, embedded zero bytes cut it short).
//
// Checked: a path the check accepts has a folder ('\' read as '/') whose absolute form is
// one of the listed folders, and no path is accepted while the list is empty.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/text/path_utilities.h"
#include "fuzz/fuzz_log_capture.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "scripting/script_runtime_start.h"

namespace {

// The fake runtime receives the folders; the list holds their absolute forms.
void SetUpOnce()
{
    static const bool ready = [] {
        FuzzLog::Capture();
        static ScriptFakeRuntime runtime;
        if (!runtime.Install())
            std::abort();
        const char* folders[] = {"/fuzz/assemblies", "relative/assemblies", ""};
        ScriptRuntimeSetPaths(folders, "/etc");
        return true;
    }();
    (void)ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUpOnce();
    const std::string path(reinterpret_cast<const char*>(data), size);
    if (ScriptPathCheck(path.c_str()) == 0)
        return 0;
    CoreString folder(path.c_str());
    NormalizePathSeparators(folder);
    const CoreString absolute = ScriptAbsoluteFolder(PathGetDirectory(folder));
    bool listed = false;
    for (const CoreString& entry : ScriptAssemblyFolders())
        listed = listed || (!entry.empty() && entry == absolute);
    if (!listed)
        std::abort();
    return 0;
}
