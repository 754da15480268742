// Fuzz target of the system font registry's probe of a font file, which reads whatever files
// the system font folders hold. The input is written as one font file and probed face by face
// (a collection may announce any face count); every face the registry keeps must have a
// family name and point at that file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "modules/text/font_library.h"
#include "modules/text/system_font_registry.h"
#include "platform/fonts/system_font_folders.h"

namespace {

struct Setting {
    std::filesystem::path folder;
    CoreString file;

    Setting()
    {
        folder = std::filesystem::temp_directory_path() / ("system-font-file-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "empty");
        file = CoreString((folder / "face.ttf").c_str());
        // The registry's own scan finds nothing: only the probed file is in it.
        SystemFontFolders::SetTreesForTests({CoreString((folder / "empty").c_str())});
        FontLibrary::Create();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setting setting;
    if (size > 65536)
        return 0;
    FILE* out = std::fopen(setting.file.c_str(), "wb");
    if (out == nullptr)
        return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    SystemFontRegistry::Destroy();
    SystemFontRegistry::AddFile(setting.file);
    std::vector<CoreString> names;
    SystemFontRegistry::GetInstalledFontNames(names);
    for (const CoreString& name : names) {
        if (name.empty())
            __builtin_trap();
        for (uint32_t style = 0; style < 4; ++style) {
            const CoreString styled = SystemFontRegistry::StyledName("", style);
            if (name.size() > styled.size() && name.compare(name.size() - styled.size(), styled.size(), styled) == 0) {
                const SystemFontFile found = SystemFontRegistry::FindFile({name.substr(0, name.size() - styled.size()), style});
                if (!found.path.empty() && (found.path != setting.file || found.faceIndex < 0))
                    __builtin_trap();
            }
        }
    }
    return 0;
}
